// The composer's member completion: the "@name" being typed, the members it offers and the search
// of the room's members on the homeserver that follows a pause in typing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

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
