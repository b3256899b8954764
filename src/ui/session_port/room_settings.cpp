/*
 * Carries out room settings changes and member moderation, and reports each as an outcome that
 * names its room. Most public functions only pack their arguments into a lambda and pass it to one
 * of two shared runners, which check the session, await the change and read the room list again
 * after a success. The directory listing, event permission, upgrade and the two loading functions
 * are coroutines of their own, because their results or their list reads differ. In all of them
 * the session is moved into the outcome last, after every call that still needs it.
 */
#include "ui/session_port/room_settings.h"

#include <functional>
#include <utility>

#include "matrix/invites/invites.h"
#include "matrix/media/room_avatar.h"
#include "matrix/permissions/event_permissions.h"
#include "matrix/rooms/room_list.h"
#include "matrix/rooms/room_settings.h"
#include "matrix/session/session_handle.h"
#include "matrix/timeline/member_tasks.h"

namespace tovren::ui::port {

namespace {

Status no_session() { return fail("no session"); }

// Turns a failed list read into nullopt, so it cannot make a change that already succeeded look
// failed. The session is taken by reference, so a caller must await the task at once, while its
// own handle is still alive.
QCoro::Task<std::optional<std::vector<RoomSummary>>> rooms_after(const SessionHandle& session) {
  auto rooms = co_await matrix::load_room_list(session);
  if (!rooms) co_return std::nullopt;
  co_return std::move(*rooms);
}

// Runs one change and, after a success, reads the room list again.
QCoro::Task<Outcome<SettingsChange>> settings_change(SessionHandle session, std::string room_id,
                                                     std::function<QCoro::Task<Status>(matrix::SessionPtr)> change) {
  // The outcome starts as a failure with no list, so the early return below needs only the room id
  // filled in.
  SettingsChange out{room_id, no_session(), std::nullopt};
  if (!session) co_return Outcome<SettingsChange>{{}, 0, std::move(out)};
  // The change is a by-value parameter and so lives in this coroutine's frame; whatever its lambda
  // captured stays valid until the awaited task is done.
  out.changed = co_await change(session);
  if (out.changed) out.rooms = co_await rooms_after(session);
  co_return Outcome<SettingsChange>{std::move(session), 0, std::move(out)};
}

// The counterpart of settings_change for one member: the same steps, with the user and the action
// copied into the outcome so the caller can tell which request it answers.
QCoro::Task<Outcome<MemberChange>> member_change(SessionHandle session, std::string room_id, std::string user_id,
                                                 MemberAction action,
                                                 std::function<QCoro::Task<Status>(matrix::SessionPtr)> change) {
  MemberChange out{room_id, user_id, action, no_session(), std::nullopt};
  if (!session) co_return Outcome<MemberChange>{{}, 0, std::move(out)};
  out.changed = co_await change(session);
  if (out.changed) out.rooms = co_await rooms_after(session);
  co_return Outcome<MemberChange>{std::move(session), 0, std::move(out)};
}

}  // namespace

// Not a coroutine: it returns the runner's task, and its parameters are gone before that task need
// have finished. The lambda therefore captures copies; capturing by reference would dangle. The
// other thin wrappers follow the same rule.
QCoro::Task<Outcome<SettingsChange>> save_room_name(SessionHandle session, std::string room_id, std::string name) {
  return settings_change(std::move(session), room_id, [room_id, name](matrix::SessionPtr s) {
    // Name and topic share one matrix call. Here the topic is nullopt, and save_room_topic passes
    // nullopt for the name instead. An empty string is still a value, different from nullopt.
    return matrix::set_room_name_and_topic(std::move(s), room_id, name, std::nullopt);
  });
}

QCoro::Task<Outcome<SettingsChange>> save_room_topic(SessionHandle session, std::string room_id, std::string topic) {
  return settings_change(std::move(session), room_id, [room_id, topic](matrix::SessionPtr s) {
    return matrix::set_room_name_and_topic(std::move(s), room_id, std::nullopt, topic);
  });
}

QCoro::Task<Outcome<SettingsChange>> remove_room_picture(SessionHandle session, std::string room_id) {
  return settings_change(std::move(session), room_id,
                         [room_id](matrix::SessionPtr s) { return matrix::remove_room_avatar(std::move(s), room_id); });
}

QCoro::Task<Outcome<SettingsChange>> add_room_address(SessionHandle session, std::string room_id, std::string address) {
  return settings_change(std::move(session), room_id, [room_id, address](matrix::SessionPtr s) {
    return matrix::add_room_address(std::move(s), room_id, address);
  });
}

QCoro::Task<Outcome<SettingsChange>> remove_room_address(SessionHandle session, std::string room_id, std::string address) {
  return settings_change(std::move(session), room_id, [room_id, address](matrix::SessionPtr s) {
    return matrix::remove_room_address(std::move(s), room_id, address);
  });
}

QCoro::Task<Outcome<SettingsChange>> set_main_room_address(SessionHandle session, std::string room_id, std::string address) {
  return settings_change(std::move(session), room_id, [room_id, address](matrix::SessionPtr s) {
    return matrix::set_main_room_address(std::move(s), room_id, address);
  });
}

QCoro::Task<Outcome<SettingsChange>> save_join_rule(SessionHandle session, std::string room_id, std::string rule,
                                                    std::vector<std::string> allow) {
  return settings_change(std::move(session), room_id, [room_id, rule, allow](matrix::SessionPtr s) {
    return matrix::set_join_rule(std::move(s), room_id, rule, allow);
  });
}

QCoro::Task<Outcome<SettingsChange>> save_history_visibility(SessionHandle session, std::string room_id, std::string value) {
  return settings_change(std::move(session), room_id, [room_id, value](matrix::SessionPtr s) {
    return matrix::set_history_visibility(std::move(s), room_id, value);
  });
}

QCoro::Task<Outcome<SettingsChange>> enable_room_encryption(SessionHandle session, std::string room_id) {
  return settings_change(std::move(session), room_id,
                         [room_id](matrix::SessionPtr s) { return matrix::enable_room_encryption(std::move(s), room_id); });
}

// Skips the shared runner because the room list is not read again here: rooms stays empty even
// after a success, so its absence does not mean that a read failed.
QCoro::Task<Outcome<SettingsChange>> set_directory_listing(SessionHandle session, std::string room_id, bool listed) {
  SettingsChange out{room_id, no_session(), std::nullopt};
  if (!session) co_return Outcome<SettingsChange>{{}, 0, std::move(out)};
  out.changed = co_await matrix::set_directory_listing(session, room_id, listed);
  co_return Outcome<SettingsChange>{std::move(session), 0, std::move(out)};
}

QCoro::Task<Outcome<MemberChange>> act_on_member(SessionHandle session, std::string room_id, MemberAction action,
                                                 std::string user_id) {
  // Inviting has its own matrix call, so it is handled before the mapping below, which has no case
  // for it.
  if (action == MemberAction::invite) {
    // The invitee's profile is checked first, and both requests share one 30-second bound.
    return member_change(std::move(session), room_id, user_id, action, [=](matrix::SessionPtr s) {
      return matrix::invite_user(std::move(s), room_id, user_id);
    });
  }
  // Whatever is neither kick nor ban becomes unban. That holds while invite has returned above and
  // unban is the only action left; a new enumerator would silently unban unless it gets its own
  // case.
  const auto matrix_action = action == MemberAction::kick ? matrix::MemberAction::kick
                             : action == MemberAction::ban ? matrix::MemberAction::ban
                                                           : matrix::MemberAction::unban;
  return member_change(std::move(session), room_id, user_id, action, [=](matrix::SessionPtr s) {
    return matrix::act_on_member(std::move(s), room_id, matrix_action, user_id);
  });
}

QCoro::Task<Outcome<MemberChange>> set_member_power_level(SessionHandle session, std::string room_id, std::string user_id,
                                                          std::int64_t level) {
  return member_change(std::move(session), room_id, user_id, MemberAction::invite, [=](matrix::SessionPtr s) {
    return matrix::set_member_power_level(std::move(s), room_id, user_id, level);
  });
}

QCoro::Task<Outcome<SettingsChange>> apply_permission_levels(SessionHandle session, std::string room_id, PermissionLevels l) {
  // Filled by position, so the order here must match the fields of PowerLevelChanges; all seven
  // have the same type, and the compiler would not notice a swap. With only ban set to 50, the
  // third value is 50 and the other six are nullopt.
  const matrix::PowerLevelChanges changes{l.invite, l.kick, l.ban, l.redact, l.events_default, l.state_default, l.users_default};
  return settings_change(std::move(session), room_id, [room_id, changes](matrix::SessionPtr s) {
    return matrix::apply_power_level_changes(std::move(s), room_id, changes);
  });
}

QCoro::Task<Outcome<EventPermissionChange>> set_event_permission(SessionHandle session, std::string room_id,
                                                                 std::string event_type, std::optional<std::int64_t> level,
                                                                 std::uint64_t generation) {
  // Room id, event type and level are copied before the first two are moved into the call below,
  // so the outcome still says what was asked.
  EventPermissionChange out{room_id, event_type, level, no_session(), std::nullopt};
  if (!session) co_return Outcome<EventPermissionChange>{{}, generation, std::move(out)};
  auto changed = co_await matrix::set_event_permission(session, std::move(room_id), std::move(event_type), level);
  if (changed) {
    // An empty Status is success; it replaces the initial "no session" failure. The event levels
    // before and after are filled only on this branch and stay empty maps after a failure.
    out.changed = {};
    out.events_before = std::move(changed->before);
    out.events_after = std::move(changed->after);
    out.rooms = co_await rooms_after(session);
  } else {
    out.changed = std::unexpected(std::move(changed.error()));
  }
  co_return Outcome<EventPermissionChange>{std::move(session), generation, std::move(out)};
}

QCoro::Task<Outcome<UpgradeOutcome>> upgrade_room(SessionHandle session, std::string room_id, std::string version) {
  UpgradeOutcome out{room_id, std::unexpected(Error("no session")), std::nullopt};
  if (!session) co_return Outcome<UpgradeOutcome>{{}, 0, std::move(out)};
  out.replacement = co_await matrix::upgrade_room(session, room_id, std::move(version));
  // Not conditional on the replacement, unlike the other changes: rooms may hold a list after a
  // failed upgrade, so success must be judged by replacement alone.
  out.rooms = co_await rooms_after(session);
  co_return Outcome<UpgradeOutcome>{std::move(session), 0, std::move(out)};
}

QCoro::Task<Outcome<SettingsDetails>> load_room_settings_details(SessionHandle session, std::string room_id) {
  // This outcome has no error field. Without a session it keeps the defaults, 2 for the listing
  // and no room versions.
  SettingsDetails out{room_id};
  if (!session) co_return Outcome<SettingsDetails>{{}, 0, std::move(out)};
  auto details = co_await matrix::load_room_settings_details(session, room_id);
  out.directory_listed = details.directory_listed;
  out.room_versions = std::move(details.room_versions);
  co_return Outcome<SettingsDetails>{std::move(session), 0, std::move(out)};
}

// The generation is handed back on both paths, even without a session, so the caller can match
// every answer to its request.
QCoro::Task<Outcome<BannedMembers>> load_banned_members(SessionHandle session, std::string room_id, std::uint64_t generation) {
  BannedMembers out{room_id, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<BannedMembers>{{}, generation, std::move(out)};
  out.members = co_await matrix::load_banned_members(session, room_id);
  co_return Outcome<BannedMembers>{std::move(session), generation, std::move(out)};
}

}  // namespace tovren::ui::port
