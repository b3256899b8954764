// The conversation column's join preview: a space's room the user has not joined, shown as a card
// with its name, topic, member count and join rule, the last join failure and the join button.
#pragma once

#include <string>
#include <vector>

#include "ui/app/root_state.h"

namespace tovren::ui::preview {

inline constexpr const char* join_button_id = "join-preview-room";
inline constexpr const char* join_button_accessible = "Join channel";
inline constexpr const char* no_topic_text = "Join this channel to view its messages.";

struct JoinPreviewSnapshot {
  bool shown = false;
  std::string room_id;
  std::vector<std::string> via;
  std::string title;         // "#" + name
  std::string topic;         // trimmed, or the invitation to join
  std::string members_line;  // "{} members  ·  {}"
  std::string error;         // "Could not join: {}", empty without a failure
  bool joining = false;      // the button then reads "Joining…" and takes no click
  std::string button_label;  // "Join Channel", "Retry Join", "Joining…"

  bool operator==(const JoinPreviewSnapshot&) const = default;
};

// The hierarchy entry of the previewed room: the first of any space's that has its id.
const SpaceRoomSummary* previewed_hierarchy_room(const RootState& state);

JoinPreviewSnapshot build_join_preview_snapshot(const RootState& state);

}  // namespace tovren::ui::preview
