// The composer family's slices of the root state, one section each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

// The composer's member completion: the "@name" being typed, the members it offers and the search
// of the room's members on the homeserver that follows a pause in typing.
namespace tovren::ui::composer {

// An "@" and the text typed after it, up to the caret (byte offsets into the composer text).
struct MentionQuery {
  std::string query;
  std::size_t at = 0;
  std::size_t cursor = 0;
  bool operator==(const MentionQuery&) const = default;
};

struct MentionPickerState {
  std::vector<MemberSummary> candidates;  // copies, in the order shown
  std::optional<MentionQuery> query;      // present while the popup is open
  std::optional<std::string> room_id;     // the room the query was typed in
  std::optional<std::string> error;       // why the member search failed
  std::size_t selected = 0;
  std::uint64_t generation = 0;  // raised by every new search; an answer of another one is dropped
  bool searching = false;
  // The newest generation, read by a waiting search before it asks the homeserver: a search that
  // a later keystroke replaced never reaches the server.
  std::shared_ptr<std::atomic<std::uint64_t>> latest = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace tovren::ui::composer

// The composer's slice of the root state: what its status area tells about the drafts file and
// the attachments being copied into a draft.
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
