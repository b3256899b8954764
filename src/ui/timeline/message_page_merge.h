// A page of a conversation's history merged into the messages a history window shows: a message
// listed already is replaced in place by its fresh copy (keeping reactions only the old copy
// knew), replies inside a thread stay out, and new messages go after (a newer page) or before (an
// older page) the listed ones.
#pragma once

#include <vector>

#include "records/records.h"

namespace tovren::ui::timeline {

std::vector<ChatMessage> merge_message_page(std::vector<ChatMessage> listed, std::vector<ChatMessage> page, bool append);
// Adds to `fresh` the reactions and the reacting events of `old` it lacks; nothing of `fresh` is
// removed or reordered.
void merge_reactions(ChatMessage& fresh, const ChatMessage& old);

}  // namespace tovren::ui::timeline
