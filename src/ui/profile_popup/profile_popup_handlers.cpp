/*
 * Opens and closes the profile popup and carries out its actions on the root state. Opening
 * toggles the popup record, attaches the room it came from and asks the session in the background
 * whether the person's identity changed. Results of such tasks come back through the apply
 * functions, which have to allow for a popup that has since closed or moved to another person.
 * Moderation reads its target from the popup, so the target is copied out before the popup is
 * closed and the action is sent on.
 */
#include "ui/profile_popup/profile_popup_handlers.h"

#include "ui/window_avatars/avatar_cache.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/members/members_handlers.h"
#include "ui/navigation/awaited_room.h"
#include "ui/rail/rail_handlers.h"
#include "ui/session_port/verification.h"

namespace tovren::ui::profile_popup {

namespace {
// The pending question goes with the popup; left behind, it could show again when the same person
// is next opened.
void close_now(RootUpdate& u) {
  u.state.profile_popup.confirmation.reset();
  close_layer_now(u, layer_id);
}
}  // namespace

void open_user_profile(RootUpdate& u, const MemberSummary& member, double x, double y,
                       std::optional<std::string> room_id) {
  // A close still playing from the previous popup is called off first, so that it does not take
  // the newly opened one with it.
  cancel_layer_close(u.state, layer_id);
  u.state.profile_popup.confirmation.reset();
  members::toggle_profile_popup(u, member, x, y);
  u.state.profile_popup.identity_changed_user.reset();
  // The toggle closed the popup, so there is no record to attach a room to and nothing to load.
  if (!u.state.members.profile_popup) return;
  u.state.members.profile_popup->room_id = std::move(room_id);
  // Copied because the task and its callback run later, when the popup record may be gone.
  const std::string user_id = u.state.members.profile_popup->member.user_id;
  // The own account is not asked about, nor is anything asked without a session.
  if (!u.state.session || user_id.empty() || user_id == u.state.own_user_id) return;
  u.start("load_identity_change", [session = u.state.session, user_id] { return port::load_identity_change(session, user_id); },
          [user_id](RootUpdate& next, Result<bool>&& changed, std::uint64_t) { apply_identity_change(next, user_id, std::move(changed)); });
}

void apply_identity_change(RootUpdate& u, const std::string& user_id, Result<bool> changed) {
  const auto& popup = u.state.members.profile_popup;
  // The answer may arrive after the popup closed or turned to someone else; applied then, it would
  // flag the wrong person.
  if (!popup || popup->member.user_id != user_id) return;
  // A failed read leaves the flag as it is and tells the user in the status line.
  if (!changed) {
    u.state.status_text = "Could not read whether " + user_id + "'s identity changed: " + changed.error().full_text();
    return;
  }
  if (*changed) {
    u.state.profile_popup.identity_changed_user = user_id;
  } else {
    u.state.profile_popup.identity_changed_user.reset();
  }
}

void acknowledge_identity_change(RootUpdate& u) {
  const auto& popup = u.state.members.profile_popup;
  // Goes on just when the notice belongs to the person on the card; an unset flag never equals a
  // user id.
  if (!popup || !u.state.session || u.state.profile_popup.identity_changed_user != popup->member.user_id) return;
  const std::string user_id = popup->member.user_id;
  u.start("acknowledge_identity_change",
          [session = u.state.session, user_id] { return port::acknowledge_identity_change(session, user_id); },
          [user_id](RootUpdate& next, Status&& done, std::uint64_t) { apply_identity_acknowledged(next, user_id, std::move(done)); });
}

void apply_identity_acknowledged(RootUpdate& u, const std::string& user_id, Status done) {
  // On failure the flag stays set, so the notice remains and the user can try again.
  if (!done) {
    u.state.status_text = "Could not acknowledge the identity change: " + done.error().full_text();
    return;
  }
  // Another person may have been flagged while the request ran; that notice is kept.
  if (u.state.profile_popup.identity_changed_user == user_id) u.state.profile_popup.identity_changed_user.reset();
  u.state.status_text = identity_acknowledged_status;
}

// Builds a bare record from the message's id and name, then replaces it whole with the room's
// record if the sender is listed, which also brings the avatar, level and membership. With no room
// selected the popup opens without a room, and so without moderation.
void open_sender_profile(RootUpdate& u, const std::string& user_id, const std::string& name, double x, double y) {
  if (user_id.empty()) return;
  const RoomSummary* room = u.state.selected_room();
  MemberSummary member;
  member.user_id = user_id;
  member.name = name;
  if (room)
    for (const MemberSummary& m : room->members)
      if (m.user_id == user_id) member = m;
  open_user_profile(u, member, x, y, room ? std::optional<std::string>(room->id) : std::nullopt);
}

void dismiss(RootUpdate& u) {
  if (!u.state.members.profile_popup) return;
  dismiss_popup_layer(u, layer_id);
}

// A group room holding the same person does not count, since the kind is tested before the
// members.
bool is_direct_chat_with(const RoomSummary& room, const std::string& user_id) {
  if (room.kind != RoomKind::Direct) return false;
  for (const MemberSummary& m : room.members)
    if (m.user_id == user_id) return true;
  return false;
}

void start_direct_chat(RootUpdate& u, const std::string& user_id) {
  // The popup closes whether a chat is found, created or cannot be started for lack of a session.
  close_now(u);
  for (const RoomSummary& room : u.state.rooms) {
    // The first direct room in list order wins when there are several with this person.
    if (!is_direct_chat_with(room, user_id)) continue;
    rail::open_direct_message(u, room.id);
    return;
  }
  if (!u.state.session) return;
  u.state.status_text = "Starting a chat with " + user_id + "...";
  u.start("open_direct_chat", [session = u.state.session, user_id] { return open_direct_chat_task(session, user_id); },
          [](RootUpdate& next, port::CreationOutcome&& out, std::uint64_t) { apply_open_chat_result(next, std::move(out)); });
}

// Both parameters are taken by value, so the coroutine owns them across its suspension; references
// could outlive what they point to.
QCoro::Task<Outcome<port::CreationOutcome>> open_direct_chat_task(SessionHandle session, std::string user_id) {
  // New direct chats are encrypted, as the start-chat form makes them unless told otherwise.
  co_return co_await port::create_direct_chat(std::move(session), std::move(user_id), true);
}

void apply_open_chat_result(RootUpdate& u, port::CreationOutcome out) {
  // Without a room id there is nothing to open, so the scope and room list stay untouched.
  if (!out.room_id) {
    u.state.status_text = "Could not open chat: " + out.room_id.error().full_text();
    return;
  }
  // The reread list is optional: the chat exists even when the list is missing, and the old list
  // is then kept.
  if (out.rooms) {
    u.state.replace_room_list(std::move(*out.rooms));
    avatar::schedule_avatar_downloads(u);
  }
  // The direct messages take the window; the new chat opens there once the sync brings it.
  rail::select_scope(u, "direct");
  navigation::await_room(u.state, *out.room_id, NavigationScope{NavigationScope::Kind::Direct, {}});
  u.state.status_text = "Chat opened";
}

void show_device_verification_hint(RootUpdate& u) {
  u.state.status_text = "Choose a specific device in Account settings to verify it.";
}

namespace {
// The room the popup was opened from and the person it shows, when both are still there.
struct Target {
  std::string room_id;
  MemberSummary member;
};
// Returns copies, which lets the callers close the popup and still act on the room and person. It
// gives nothing for a popup opened without a room or whose room has left the state.
std::optional<Target> target(const RootState& s) {
  const auto& popup = s.members.profile_popup;
  if (!popup || !popup->room_id || !s.room_by_id(*popup->room_id)) return std::nullopt;
  return Target{*popup->room_id, popup->member};
}

// Only stores the question; the action is sent by confirm. A second question replaces the first.
void ask(RootUpdate& u, SettingsConfirmation::Kind kind) {
  auto t = target(u.state);
  if (!t) return;
  const std::string name = t->member.name.empty() ? t->member.user_id : t->member.name;
  // Room, person and name are fixed here, so the answer acts on what was asked.
  u.state.profile_popup.confirmation = SettingsConfirmation{kind, t->room_id, t->member.user_id, name};
}
}  // namespace

void invite_shown_member(RootUpdate& u) {
  auto t = target(u.state);
  if (!t) return;
  // Closing comes after the target was read, since the popup record is its source.
  close_now(u);
  members::act_on_member(u, t->room_id, port::MemberAction::invite, t->member.user_id);
}

void unban_shown_member(RootUpdate& u) {
  auto t = target(u.state);
  if (!t) return;
  close_now(u);
  members::act_on_member(u, t->room_id, port::MemberAction::unban, t->member.user_id);
}

void ask_kick(RootUpdate& u) { ask(u, SettingsConfirmation::Kind::kick); }
void ask_ban(RootUpdate& u) { ask(u, SettingsConfirmation::Kind::ban); }

void confirm(RootUpdate& u) {
  // A copy, not a reference: close_now resets the stored confirmation before its fields are used
  // below.
  const std::optional<SettingsConfirmation> c = u.state.profile_popup.confirmation;
  if (!c) return;
  close_now(u);
  // Anything that is not a ban is sent as a kick; ask_kick and ask_ban store no other kind here.
  const auto action = c->kind == SettingsConfirmation::Kind::ban ? port::MemberAction::ban : port::MemberAction::kick;
  members::act_on_member(u, c->room_id, action, c->user_id);
}

// Drops the question and leaves the popup open.
void cancel_confirmation(RootUpdate& u) { u.state.profile_popup.confirmation.reset(); }

}  // namespace tovren::ui::profile_popup
