/*
 * Looks up, adds and removes single reaction events in a message's reaction entries, which are
 * found by key or by event id. Within an entry, event_ids[j] and senders[j] belong together, so
 * additions and removals touch both lists to keep the pairs aligned.
 */
#include "ui/emoji/reaction_events.h"

#include <algorithm>
#include <cstddef>

namespace tovren::ui {

std::optional<std::string> own_reaction_event(const ChatMessage& message, std::string_view key,
                                              std::string_view own_user) {
  auto entry = std::ranges::find(message.reactions, key, &ChatReaction::key);
  if (entry == message.reactions.end()) return std::nullopt;
  auto sender = std::ranges::find(entry->senders, own_user);
  if (sender == entry->senders.end()) return std::nullopt;
  const auto j = static_cast<std::size_t>(sender - entry->senders.begin());
  // A sender without a paired event id is treated as having no event.
  if (j >= entry->event_ids.size()) return std::nullopt;
  return entry->event_ids[j];
}

void add_reaction_event(ChatMessage& message, const std::string& key, const std::string& event_id,
                        const std::string& sender) {
  // The id is sought under every key, so adding the same event twice leaves the message unchanged.
  for (const auto& reaction : message.reactions)
    if (std::ranges::find(reaction.event_ids, event_id) != reaction.event_ids.end()) return;
  auto entry = std::ranges::find(message.reactions, key, &ChatReaction::key);
  if (entry == message.reactions.end()) {
    message.reactions.push_back(ChatReaction{key, {event_id}, {sender}});
    return;
  }
  entry->event_ids.push_back(event_id);
  entry->senders.push_back(sender);
}

void remove_reaction_event(ChatMessage& message, std::string_view event_id) {
  for (auto it = message.reactions.begin(); it != message.reactions.end(); ++it) {
    auto place = std::ranges::find(it->event_ids, event_id);
    if (place == it->event_ids.end()) continue;
    const auto j = place - it->event_ids.begin();
    it->event_ids.erase(place);
    if (j < static_cast<std::ptrdiff_t>(it->senders.size())) it->senders.erase(it->senders.begin() + j);
    // An entry goes with its last event; erasing invalidates the iterator, so the function returns
    // right after.
    if (it->event_ids.empty()) message.reactions.erase(it);
    return;
  }
}

}  // namespace tovren::ui
