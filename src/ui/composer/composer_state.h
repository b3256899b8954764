// The composer's slice of the root state: what its status area tells about the drafts file and
// the attachments being copied into a draft.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tovren::ui {

struct ComposerState {
  bool drafts_loading = false;  // the account's drafts are being read
  // Writing the drafts before closing failed: the user may close without saving them.
  bool close_refused = false;
  std::uint64_t drafts_save_generation = 0;  // raised by each retried save; the latest writes
  // The thread pane's reply composer: the conversation key of its draft while the room's composer
  // is in the main slot (the room's key while a thread bracket runs), and whether its input exists.
  std::optional<std::string> thread_draft_key;
  bool thread_input_ready = false;
  // The thread whose draft the pane's reply field shows (its conversation key); none while closed.
  std::optional<std::string> thread_draft_shown;
};

}  // namespace tovren::ui
