// The thread browser's slice of the root state: the thread roots listed so far for one room, the
// next page's token and the listing in flight. The thread pane's own
// fields sit in the timeline's ThreadPaneState, which every reset of the pane renews.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

struct ThreadBrowserState {
  std::vector<ChatMessage> threads;  // in the order the pages were merged
  std::optional<std::string> thread_list_error;
  std::optional<std::string> threads_next_batch;
  std::optional<std::string> room_id;  // the room the list belongs to
  bool threads_loading = false;  // the popover's open state is the layer flag `thread_browser`
  // Raised whenever the browser closes or the list is reset: a listing started before is dropped.
  std::uint64_t thread_list_generation = 0;
  std::string filter_text;  // the browser's filter field, as typed
};

}  // namespace tovren::ui
