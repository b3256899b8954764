#include "ui/timeline/live_page.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ui/timeline/history_jump.h"
#include "ui/threads/thread_summaries.h"

namespace tovren::ui::timeline {

bool same_list(const std::weak_ptr<const MessageList>& held, const std::shared_ptr<const MessageList>& list) {
  return list && !held.expired() && !held.owner_before(list) && !list.owner_before(held);
}

bool add_reaction(ChatMessage& message, const UnattachedReaction& r) {
  std::vector<ChatReaction>& reactions = message.reactions;
  auto chip = std::find_if(reactions.begin(), reactions.end(), [&](const ChatReaction& c) { return c.key == r.key; });
  if (chip == reactions.end()) chip = reactions.insert(reactions.end(), ChatReaction{r.key, {}, {}});
  if (std::find(chip->event_ids.begin(), chip->event_ids.end(), r.event_id) != chip->event_ids.end()) return false;
  chip->event_ids.push_back(r.event_id);
  chip->senders.push_back(r.sender);
  return true;
}

// Attaches each reaction whose message is now loaded; the others keep waiting.
bool attach_reactions(TimelineState& t, std::vector<ChatMessage>& messages) {
  if (t.unattached_reactions.empty()) return false;
  bool added = false;
  std::unordered_map<std::string, ChatMessage*> by_id;
  for (ChatMessage& m : messages)
    if (!m.event_id.empty()) by_id.emplace(m.event_id, &m);
  std::erase_if(t.unattached_reactions, [&](const UnattachedReaction& r) {
    auto found = by_id.find(r.target_event_id);
    if (found == by_id.end()) return false;
    if (add_reaction(*found->second, r)) added = true;
    return true;
  });
  return added;
}

void add_reactions(TimelineState& t, std::vector<UnattachedReaction> more) {
  for (UnattachedReaction& r : more)
    if (std::find(t.unattached_reactions.begin(), t.unattached_reactions.end(), r) == t.unattached_reactions.end())
      t.unattached_reactions.push_back(std::move(r));
}

std::vector<ChatMessage> without_duplicate_events(std::vector<ChatMessage> messages, std::size_t* removed) {
  if (removed) *removed = 0;
  // The ids are looked at where they are (no copy of each), and the page is moved only when it has
  // an event twice.
  std::unordered_set<std::string_view> seen;
  seen.reserve(messages.size());
  std::vector<bool> again(messages.size());
  bool any = false;
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (!messages[i].event_id.empty() && !seen.insert(messages[i].event_id).second) again[i] = any = true;
  seen.clear();
  if (!any) return messages;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (!again[i]) {
      if (kept != i) messages[kept] = std::move(messages[i]);
      ++kept;
    }
  if (removed) *removed = messages.size() - kept;
  messages.resize(kept);
  return messages;
}

std::vector<ChatMessage> merge_live_page(const std::vector<ChatMessage>& shown, std::vector<ChatMessage> page) {
  std::unordered_set<std::string_view> in_page;
  in_page.reserve(page.size());
  for (const ChatMessage& m : page)
    if (!m.event_id.empty()) in_page.insert(m.event_id);
  std::size_t reached = 0;
  while (reached < shown.size() && !(!shown[reached].event_id.empty() && in_page.contains(shown[reached].event_id))) ++reached;
  if (reached == 0) return page;
  std::vector<ChatMessage> merged;
  merged.reserve(reached + page.size());
  merged.insert(merged.end(), shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(reached));
  merged.insert(merged.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
  return merged;
}

void prepare_live_page(MessagePage& page, const std::shared_ptr<const MessageList>& shown, LiveMerge& merge,
                       std::optional<MessageListChanges>& changes) {
  page.messages = without_duplicate_events(std::move(page.messages), &merge.duplicates_removed);
  threads::keep_thread_roots_with_summaries(page.messages);
  if (merge.onto_shown && shown) {
    merge.shown = shown;
    merge.merged = merge_live_page(*shown, page.messages);
    changes = compare_page(shown, *merge.merged);
  } else {
    changes = compare_page(shown, page.messages);
  }
}

bool show_live_page(RootUpdate& update, LivePage live, const std::optional<std::string>& selected_before) {
  RootState& state = update.state;
  MessagePage& page = live.page;
  if (page.room_id != selected_before || page.room_id != state.selected_room_id) return false;
  TimelineState& t = state.timeline;
  if (t.history_window || t.thread_pane.thread_root) {
    append_live_context_messages(update, page.messages);
    return false;
  }
  if (!live.prepared) {
    page.messages = without_duplicate_events(std::move(page.messages), &live.merge.duplicates_removed);
    threads::keep_thread_roots_with_summaries(page.messages);
  }
  // The shown list is this room's live timeline when the page before was this room's (or its kept
  // timeline was put back), as the pass saw it then and as it is now; only then does the page
  // merge onto it.
  const bool onto_shown = live.merge.onto_shown && state.loops.page_room == page.room_id && t.messages;
  std::vector<ChatMessage> messages;
  if (onto_shown && live.merge.merged && same_list(live.merge.shown, t.messages)) {
    messages = std::move(*live.merge.merged);
  } else if (onto_shown) {
    // The list changed since the page was made ready: merged here, and the rows redrawn whole.
    messages = merge_live_page(*t.messages, std::move(page.messages));
    live.changes.reset();
    live.merged_rows.reset();
  } else {
    messages = std::move(page.messages);
    if (live.merge.merged) {  // made ready as a merge that did not happen
      live.changes.reset();
      live.merged_rows.reset();
    }
  }
  add_reactions(t, std::move(live.reactions));
  // A reaction new to a message changes its row, which the comparison did not see.
  if (attach_reactions(t, messages)) live.changes.reset();
  // Held weakly: the replaced list goes where its other holders free it (off the UI thread), not
  // at the end of this block.
  const std::weak_ptr<const MessageList> before = t.messages;
  state.loops.page_room = page.room_id;
  state.loops.page_read_due = false;
  ++state.loops.message_page_generation;
  state.loops.rooms_with_new_events.erase(page.room_id);
  state.undecryptable_count = page.undecryptable_count;
  t.gap_unfilled = page.gap_before;
  t.replace_messages(std::move(messages));
  if (live.merge.duplicates_removed > 0)
    t.timeline_notice = "Removed " + std::to_string(live.merge.duplicates_removed) + " duplicate timeline event(s)";
  else
    t.timeline_notice.reset();
  // The rows follow what changed when the page was compared with the list it replaces.
  std::shared_ptr<MessageListChanges> note;
  if (live.changes && same_list(live.changes->base, before.lock())) {
    note = std::make_shared<MessageListChanges>(std::move(*live.changes));
    note->result = t.messages;
  }
  t.message_changes = std::move(note);
  draft_ui::drop_echoed_pending_rows(state);  // pending rows: the echoes replace their rows
  draft_ui::take_prepared_merge(state, std::move(live.merged_rows));
  if (!t.older_page_token) t.older_page_token = std::move(page.older_token);
  return true;
}

}  // namespace tovren::ui::timeline
