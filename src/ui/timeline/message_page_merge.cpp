#include "ui/timeline/message_page_merge.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace tovren::ui::timeline {

void merge_reactions(ChatMessage& fresh, const ChatMessage& old) {
  for (const ChatReaction& was : old.reactions) {
    auto same = std::find_if(fresh.reactions.begin(), fresh.reactions.end(), [&](const ChatReaction& r) { return r.key == was.key; });
    if (same == fresh.reactions.end()) {
      fresh.reactions.push_back(was);
      continue;
    }
    // The two lists are paired by position: an event without its sender is left out.
    const std::size_t pairs = std::min(was.event_ids.size(), was.senders.size());
    for (std::size_t i = 0; i < pairs; ++i) {
      if (std::find(same->event_ids.begin(), same->event_ids.end(), was.event_ids[i]) != same->event_ids.end()) continue;
      same->event_ids.push_back(was.event_ids[i]);
      same->senders.push_back(was.senders[i]);
    }
  }
}

std::vector<ChatMessage> merge_message_page(std::vector<ChatMessage> listed, std::vector<ChatMessage> page, bool append) {
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < listed.size(); ++i) at[listed[i].event_id] = i;
  std::vector<ChatMessage> added;
  for (ChatMessage& incoming : page) {
    if (incoming.thread.root) continue;  // a reply inside a thread belongs to the thread's pane
    auto found = at.find(incoming.event_id);
    if (found == at.end()) {
      at.emplace(incoming.event_id, listed.size() + added.size());
      added.push_back(std::move(incoming));
    } else if (found->second < listed.size()) {
      merge_reactions(incoming, listed[found->second]);
      listed[found->second] = std::move(incoming);
    }
    // Otherwise an earlier copy in this page came first and stays.
  }
  if (append) {
    listed.insert(listed.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return listed;
  }
  added.insert(added.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
  return added;
}

}  // namespace tovren::ui::timeline
