// The thread summaries of a conversation's roots, from the replies loaded here and the summaries
// the homeserver bundled: a root shows the larger of its server count and its distinct loaded
// replies (never their sum), up to three participants in order of first appearance, and its latest
// reply by time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.h"

namespace tovren::ui::threads {

// Rewrites the summaries of the roots in `list` from the replies in `extra` and `list` (in that
// order) and the roots' own summaries; rows not yet sent count for nothing, `extra` is not changed.
void attach_thread_summaries(std::vector<ChatMessage>& list, const std::vector<ChatMessage>& extra = {});

// The conversation's own list: its thread roots with the summaries the replies it holds give
// them, without those replies, which the thread pane shows.
void keep_thread_roots_with_summaries(std::vector<ChatMessage>& list);

// "1 reply", "2 replies"; and the summary's spoken label, "Open thread, " and that count.
std::string thread_reply_count_text(std::uint64_t count);
std::string thread_summary_accessible(std::uint64_t count);
// "Last reply" and the time of the latest reply in local time ("%e %b, %H:%M"); empty without one.
std::string thread_last_reply_text(const std::optional<std::int64_t>& latest_ms);

}  // namespace tovren::ui::threads
