// What the mentions inbox draws: its header button, notice, rows and "Load older mentions", from
// the root state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/root_state.h"

namespace tovren::ui::panes {

inline constexpr const char* mentions_description =
    "Mentions and highlighted messages across your conversations. Encrypted history is limited to messages available on "
    "this device.";
inline constexpr const char* mentions_title = "Mentions";
inline constexpr const char* more_mentions_label = "Load older mentions";
inline constexpr const char* open_mention_label = "Open mention in conversation";
inline constexpr std::size_t mention_body_limit = 500;  // characters, not bytes

struct MentionRow {
  std::string element_id;  // "mention-" + position
  std::string room_id;
  std::string event_id;
  std::string room_label;  // "Space / Room", the room's name, or its id when it is not listed
  std::string sender;      // display name, else user id
  std::string time_text;
  std::string body;
  // What a screen reader names the entry by: who, where and what ("bob in Chat: the board is set up").
  std::string accessible_name;
  bool operator==(const MentionRow&) const = default;
};

struct MentionsPaneSnapshot {
  std::string refresh_label;  // "Refresh", or "Loading…" while a load runs
  bool loading = false;
  std::string notice;
  std::string empty_text;  // shown without rows: "Loading mentions…" or "No mentions available."
  std::vector<MentionRow> rows;
  bool show_more = false;  // "Load older mentions"
  bool operator==(const MentionsPaneSnapshot&) const = default;
};

MentionsPaneSnapshot build_mentions_pane_snapshot(const RootState& state);
// The local time of a server time as "%d %b %Y · %H:%M"; `fallback` when it has no calendar date.
std::string mention_time_text(std::int64_t timestamp_ms, const std::string& fallback);

}  // namespace tovren::ui::panes
