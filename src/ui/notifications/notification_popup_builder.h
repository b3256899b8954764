// The channel notification popup as its view draws it: the room whose level is chosen, its four
// options, "Saving…" while a change is stored and the room's last failure.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/root_state.h"

namespace tovren::ui::notifications {

struct LevelOption {
  std::string id;  // "notification-mode-" + room id + "-None" / "-Some(All)" ...
  std::string label;
  std::string detail;  // under "Use Default": the name of the room's default level
  std::optional<NotificationLevel> choice;
  bool selected = false;
  bool operator==(const LevelOption&) const = default;
};

struct NotificationPopupSnapshot {
  bool open = false;
  std::string room_id;
  std::vector<LevelOption> options;  // empty for a direct conversation
  bool saving = false;
  std::string error;  // empty: none
  bool operator==(const NotificationPopupSnapshot&) const = default;
};

// "All messages", "Mentions and keywords", "Off".
std::string default_level_name(NotificationLevel level);
// The picker of a room: nothing for a direct conversation.
std::vector<LevelOption> level_options(const RoomSummary& room);
NotificationPopupSnapshot build_notification_popup_snapshot(const RootState& root);

}  // namespace tovren::ui::notifications
