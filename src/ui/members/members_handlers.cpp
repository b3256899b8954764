#include "ui/members/members_handlers.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/members/members_builder.h"
#include "ui/root/tovren.h"
#include "ui/root/view_utilities.h"

namespace tovren::ui::members {

namespace {
// Back to the Joined filter with no banned list: a read still in flight is then dropped.
void forget_banned(MembersState& st) {
  ++st.banned_generation;
  st.banned.clear();
  st.banned_room.clear();
  st.banned_loading = false;
  st.banned_error.reset();
}
}  // namespace

void forget_room_choices(MembersState& st) {
  st.filter = MemberMembership::Joined;
  st.filter_room.clear();
  st.moderation.reset();
  forget_banned(st);
}

void close_panel(RootUpdate& u) {
  u.state.members.visible = false;
  forget_room_choices(u.state.members);
  u.focus("composer-input");
}

void toggle_profile_popup(RootUpdate& u, const MemberSummary& member, double x, double y) {
  auto& popup = u.state.members.profile_popup;
  if (popup && popup->member.user_id == member.user_id) {
    popup.reset();
    u.state.layers.user_profile_popup = false;
    return;
  }
  popup = UserProfilePopup{member, x, y};
  u.state.layers.user_profile_popup = true;
  if (member.avatar_url)
    u.effect([source = QString::fromStdString(*member.avatar_url)](Tovren& t) { t.request_avatar_downloads({source}); });
}

void dismiss_profile_popup(RootUpdate& u) {
  u.state.members.profile_popup.reset();
  u.state.layers.user_profile_popup = false;
}

void copy_profile_link(RootUpdate& u) {
  auto& popup = u.state.members.profile_popup;
  if (!popup) return;
  const QString link = QString::fromStdString(user_permalink(popup->member.user_id));
  dismiss_profile_popup(u);
  u.state.status_text = "User link copied";
  u.effect([link](Tovren&) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(link);
  });
}

void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources) {
  const RoomSummary* room = u.state.selected_room();
  if (!u.state.members.visible || !room || room->id != room_id) return;
  u.effect([sources](Tovren& t) { t.request_avatar_downloads(sources); });
}

void set_member_filter(RootUpdate& u, MemberMembership filter) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  MembersState& st = u.state.members;
  if (st.banned_room != room->id) forget_banned(st);
  st.filter = filter;
  st.filter_room = room->id;
  if (filter == MemberMembership::Banned) load_banned_members(u);
}

void load_banned_members(RootUpdate& u) {
  const RoomSummary* room = u.state.selected_room();
  MembersState& st = u.state.members;
  if (!room || !u.state.session || st.banned_loading) return;
  if (st.banned_room != room->id) forget_banned(st);
  st.banned_loading = true;
  st.banned_error.reset();
  st.banned_room = room->id;
  const std::uint64_t generation = ++st.banned_generation;
  u.start("member_panel_banned",
          [session = u.state.session, room_id = room->id, generation] {
            return port::load_banned_members(session, room_id, generation);
          },
          [](RootUpdate& next, port::BannedMembers&& banned, std::uint64_t generation) {
            apply_member_panel_banned(next, std::move(banned), generation);
          });
}

void apply_member_panel_banned(RootUpdate& u, port::BannedMembers banned, std::uint64_t generation) {
  MembersState& st = u.state.members;
  const RoomSummary* room = u.state.selected_room();
  if (generation != st.banned_generation || !room || room->id != banned.room_id || st.banned_room != banned.room_id) return;
  st.banned_loading = false;
  if (!banned.members) {
    st.banned_error = "Could not load banned members.";
    return;
  }
  st.banned = std::move(*banned.members);
  for (MemberSummary& m : st.banned) m.membership = MemberMembership::Banned;
}

namespace {
void ask(RootUpdate& u, MemberModeration::Kind kind, const std::string& user_id) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  std::string name = user_id;
  for (const MemberSummary& m : room->members)
    if (m.user_id == user_id && !m.name.empty()) name = m.name;
  u.state.members.moderation = MemberModeration{kind, room->id, user_id, name};
}

void act(RootUpdate& u, const std::string& room_id, port::MemberAction action, const std::string& user_id, std::string progress,
         std::string success, std::string failure) {
  if (!u.state.session) return;
  u.state.status_text = std::move(progress);
  u.start("member_panel_action",
          [session = u.state.session, room_id, action, user_id] { return port::act_on_member(session, room_id, action, user_id); },
          [success = std::move(success), failure = std::move(failure)](RootUpdate& next, port::MemberChange&& out,
                                                                      std::uint64_t) {
            apply_member_panel_change(next, std::move(out), success, failure);
          });
}
}  // namespace

void ask_kick(RootUpdate& u, const std::string& user_id) { ask(u, MemberModeration::Kind::kick, user_id); }
void ask_ban(RootUpdate& u, const std::string& user_id) { ask(u, MemberModeration::Kind::ban, user_id); }
void cancel_moderation(RootUpdate& u) { u.state.members.moderation.reset(); }

void confirm_moderation(RootUpdate& u) {
  auto& pending = u.state.members.moderation;
  if (!pending) return;
  const MemberModeration m = *pending;
  pending.reset();
  if (m.kind == MemberModeration::Kind::kick)
    act(u, m.room_id, port::MemberAction::kick, m.user_id, "Kicking " + m.user_id + "...", "Member kicked",
        "Could not kick member: ");
  else
    act(u, m.room_id, port::MemberAction::ban, m.user_id, "Banning " + m.user_id + "...", "Member banned",
        "Could not ban member: ");
}

void unban_member(RootUpdate& u, const std::string& user_id) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  act(u, room->id, port::MemberAction::unban, user_id, "Unbanning " + user_id + "...", "Member unbanned",
      "Could not unban member: ");
}

void invite_member(RootUpdate& u) {
  const RoomSummary* room = u.state.selected_room();
  if (!room) return;
  auto it = u.state.text_mirrors.find("member_invite");
  const std::string user_id =
      it == u.state.text_mirrors.end() ? std::string() : QString::fromStdString(it->second).trimmed().toStdString();
  if (user_id.empty()) {
    u.state.status_text = "Enter a Matrix user ID first";
    return;
  }
  act(u, room->id, port::MemberAction::invite, user_id, "Inviting " + user_id + "...", "Invitation sent", "Invitation failed: ");
}

void apply_member_panel_change(RootUpdate& u, port::MemberChange out, std::string success, std::string failure) {
  const bool done = out.changed.has_value();
  const bool unbanned = done && out.action == port::MemberAction::unban;
  const std::string room_id = out.room_id, user_id = out.user_id;
  room_settings::apply_member_result(u, std::move(out), std::move(success), std::move(failure));
  MembersState& st = u.state.members;
  if (unbanned && st.banned_room == room_id)
    std::erase_if(st.banned, [&](const MemberSummary& m) { return m.user_id == user_id; });
}

}  // namespace tovren::ui::members
