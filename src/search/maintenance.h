// Keeping the conversations' indexes up to date: pages of messages, redactions, the limits.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "search/search_store.h"

namespace tovren::search {

inline constexpr std::size_t max_room_documents = 20'000;
inline constexpr std::uint64_t max_room_body_bytes = 8'388'608;

// Indexes one page (any order) under the store's lock and writes the conversation's file.
Status index_messages(SearchStore& store, const std::string& room_id, const std::string& room_name,
                      const std::vector<ChatMessage>& page, bool reached_start);
// Records redacted events one at a time, writing after each; the first error ends the loop.
Status record_redactions(SearchStore& store, const std::string& room_id, const std::vector<std::string>& event_ids);

// A decimal text with an optional leading "+"; none for anything else or an overflow.
std::optional<std::uint64_t> parse_timestamp(std::string_view text);

}  // namespace tovren::search
