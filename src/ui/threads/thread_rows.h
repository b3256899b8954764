// How the thread browser draws one thread and orders the list: the root's one-line preview, its
// activity time and label, the author's name, and the filter, the order and the two groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace tovren::ui::threads {

inline constexpr std::int64_t recent_thread_window_ms = 604'800'000;  // seven days

// White space runs become one blank; nothing left gives "Message".
std::string thread_preview_text(std::string_view body);
// The latest reply's time when it is above 0, else the root's own time when it parses above 0.
std::optional<std::int64_t> thread_activity_time(const ChatMessage& root);
// "Active just now", "Active 5m ago", ..., "Active Mar 5, 2026" from seven days on.
std::string thread_activity_label(std::int64_t activity_ms, std::int64_t now_ms);
// The display name, else the user id's local part.
std::string thread_author_name(const ChatMessage& root);
// "Started by alice · 3 replies".
std::string thread_started_by(const ChatMessage& root);
// Trimmed and lower-cased (the filter's query).
std::string thread_filter_query(std::string_view text);
bool thread_matches_filter(const std::string& query, const ChatMessage& root);

struct ThreadListEntry {
  const ChatMessage* root = nullptr;
  std::optional<std::int64_t> activity;
  std::optional<std::string> group_header;  // "Recently active" or "Older threads" before this row
};
// The threads that match, newest activity first (undated last, the sort stable), with the group
// headers placed.
std::vector<ThreadListEntry> arrange_threads(const std::vector<ChatMessage>& threads, const std::string& query,
                                             std::int64_t now_ms);

}  // namespace tovren::ui::threads
