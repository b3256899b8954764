/*
 * Turns the root state into the plain values that the notification popup draws, without changing
 * the root. The snapshot builder looks up the room named by the sidebar, and the picker's rows
 * come from that room's level, default and inherited flag. When there is nothing to show, the
 * result is a default snapshot with `open` false.
 */
#include "ui/notifications/notification_popup_builder.h"

#include "ui/app/status_notice.h"

namespace tovren::ui::notifications {

namespace {
// Gives the last part of an option's id, so the texts have to stay distinct from one another.
std::string choice_suffix(std::optional<NotificationLevel> choice) {
  if (!choice) return "None";
  switch (*choice) {
    case NotificationLevel::All: return "Some(All)";
    case NotificationLevel::Mentions: return "Some(Mentions)";
    case NotificationLevel::Off: return "Some(Off)";
  }
  return "None";
}
}  // namespace

std::string default_level_name(NotificationLevel level) {
  switch (level) {
    case NotificationLevel::All: return "All messages";
    case NotificationLevel::Mentions: return "Mentions and keywords";
    case NotificationLevel::Off: return "Off";
  }
  return "All messages";
}

std::vector<LevelOption> level_options(const RoomSummary& room) {
  if (room.kind == RoomKind::Direct) return {};
  struct Row {
    std::optional<NotificationLevel> choice;
    const char* label;
  };
  const Row rows[] = {{std::nullopt, "Use Default"},
                      {NotificationLevel::All, "All Messages"},
                      {NotificationLevel::Mentions, "Mentions & Keywords"},
                      {NotificationLevel::Off, "Nothing"}};
  std::vector<LevelOption> options;
  for (const Row& row : rows) {
    LevelOption o;
    o.id = "notification-mode-" + room.id + "-" + choice_suffix(row.choice);
    o.label = row.label;
    o.choice = row.choice;
    if (!row.choice) o.detail = default_level_name(room.notification_default);
    // An inherited room selects only "Use Default", even if its current mode equals one of the
    // levels: mode Mentions with the inherited flag set leaves "Mentions & Keywords" unselected.
    o.selected = row.choice ? !room.notification_inherited && room.notification_mode == *row.choice : room.notification_inherited;
    options.push_back(std::move(o));
  }
  return options;
}

NotificationPopupSnapshot build_notification_popup_snapshot(const RootState& root) {
  NotificationPopupSnapshot s;
  if (!root.sidebar.notification_popup_room || !root.workspace_shown()) return s;
  const std::string& id = *root.sidebar.notification_popup_room;
  const RoomSummary* room = nullptr;
  for (const RoomSummary& candidate : root.rooms) {
    // A direct conversation is passed over like an unknown id, so the popup stays closed for it.
    if (candidate.id == id && candidate.kind != RoomKind::Direct) {
      room = &candidate;
      break;
    }
  }
  if (!room) return s;
  s.open = true;
  s.room_id = room->id;
  s.options = level_options(*room);
  s.saving = root.notifications.saving.contains(room->id);
  if (auto e = root.notifications.room_action_errors.find(room->id); e != root.notifications.room_action_errors.end())
    s.error = plain_error_text(e->second);
  return s;
}

}  // namespace tovren::ui::notifications
