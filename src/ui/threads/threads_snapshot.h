// What the thread browser and the thread pane draw: the browser's rows, group headers and state
// block, and the pane's header, follow control, notice and reply status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovren::ui {

struct ThreadRowSnapshot {
  std::string event_id;
  std::string preview;
  std::string started_by;  // "Started by alice · 3 replies"
  std::string activity;    // empty: no activity time
  std::string author;      // names the generated avatar
  std::string author_id;   // the root's sender, whose user id colours it
  std::optional<std::string> group_header;
  bool operator==(const ThreadRowSnapshot&) const = default;
};

struct ThreadsSnapshot {
  // The header button and the popover.
  bool available = false;  // a room is selected in a signed-in session or the sample workspace
  bool browser_open = false;
  bool loading = false;
  std::string error;
  bool has_more = false;
  std::vector<ThreadRowSnapshot> rows;
  std::string empty_title;  // shown when no row is and nothing is loading or failed
  std::string empty_text;
  // The pane.
  bool pane_open = false;
  std::string root_event_id;
  bool replies_loading = false;
  std::string replies_error;
  std::string follow_label;
  std::string follow_tooltip;
  bool followed = false;
  bool follow_busy = false;
  std::string follow_notice;
  std::string reply_placeholder;
  bool operator==(const ThreadsSnapshot&) const = default;
};

}  // namespace tovren::ui
