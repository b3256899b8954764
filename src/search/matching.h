// Searching the index: the documents that hold every query word and pass the author and date
// filters, newest (or oldest) first, with the matched byte ranges of their bodies.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "search/search_store.h"

namespace tovren::search {

inline constexpr std::size_t max_search_results = 500;

struct SearchRequest {
  std::optional<std::set<std::string>> scope;  // none: all conversations
  std::optional<std::uint64_t> on_or_after;    // inclusive, ms since 1970 UTC
  std::optional<std::uint64_t> before;         // exclusive
  std::string text;
  std::string author;
  bool oldest_first = false;
  std::size_t limit = 50;
};

struct MatchRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MatchRange&) const = default;
};

struct MessageSearchResult {
  std::string room_id;
  std::string room_name;
  std::string event_id;
  std::string sender;
  std::string sender_name;
  std::string body;
  std::uint64_t timestamp = 0;
  std::vector<MatchRange> match_ranges;
  bool formatted = false;  // the message came with a formatted body (Document::formatted)
  bool operator==(const MessageSearchResult&) const = default;
};

struct SearchOutcome {
  std::optional<std::uint64_t> oldest_indexed;
  std::vector<MessageSearchResult> results;
  std::uint64_t total_matches = 0;
  std::uint64_t messages_searched = 0;
  std::uint64_t conversations_searched = 0;
  std::uint64_t conversations_complete = 0;
  std::uint64_t locked_messages = 0;
  bool limit_reached = false;
  bool operator==(const SearchOutcome&) const = default;
};

struct ResultSnippet {
  std::string text;
  std::vector<MatchRange> ranges;
  bool operator==(const ResultSnippet&) const = default;
};

inline constexpr const char* date_order_text = "The Before date must be later than the On or after date.";

// Blocking; holds the store's lock for the whole run.
Result<SearchOutcome> run_message_search(SearchStore& store, const SearchRequest& request);
// The occurrences of the folded words in one body, merged: empty when a word does not occur.
std::optional<std::vector<MatchRange>> match_body(std::string_view body, const std::vector<std::string>& words);
ResultSnippet build_result_snippet(const MessageSearchResult& result);

}  // namespace tovren::search
