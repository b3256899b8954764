#include "ui/timeline/live_news_apply.h"

#include <algorithm>
#include <set>
#include <utility>

#include "ui/threads/thread_summaries.h"
#include "ui/timeline/live_page.h"
#include "ui/timeline/message_page_merge.h"

namespace tovren::ui::timeline {

namespace {

// News is about the newest messages: looked for from the end.
std::optional<std::size_t> position_of(const MessageList& list, const std::string& event_id) {
  if (event_id.empty()) return std::nullopt;
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i].event_id == event_id) return i;
  return std::nullopt;
}

// The row with its thread's summary as the newest page gives it: counted from the replies the
// page holds.
ChatMessage with_thread_summary(ChatMessage row, const std::vector<ChatMessage>& replies) {
  const bool has_replies =
      std::any_of(replies.begin(), replies.end(), [&](const ChatMessage& r) { return r.thread.root == row.event_id; });
  if (!has_replies && row.thread.reply_count == 0) return row;
  std::vector<ChatMessage> list;
  list.push_back(std::move(row));
  for (const ChatMessage& r : replies)
    if (r.thread.root == list.front().event_id) list.push_back(r);
  threads::attach_thread_summaries(list);
  return std::move(list.front());
}

bool remove_reaction(ChatMessage& row, const std::string& event_id) {
  for (auto chip = row.reactions.begin(); chip != row.reactions.end(); ++chip) {
    auto at = std::find(chip->event_ids.begin(), chip->event_ids.end(), event_id);
    if (at == chip->event_ids.end()) continue;
    const auto index = at - chip->event_ids.begin();
    chip->event_ids.erase(at);
    if (index < static_cast<std::ptrdiff_t>(chip->senders.size())) chip->senders.erase(chip->senders.begin() + index);
    if (chip->event_ids.empty()) row.reactions.erase(chip);
    return true;
  }
  return false;
}

}  // namespace

std::optional<NewsMerged> merge_live_news(const MessageList& shown, const LiveNews& news) {
  NewsMerged out;
  out.messages = shown;
  MessageList& list = out.messages;
  std::set<std::size_t> touched;
  for (const ChatMessage& fresh : news.replaced) {
    const auto at = position_of(list, fresh.event_id);
    if (!at) return std::nullopt;
    ChatMessage row = with_thread_summary(fresh, news.thread_replies);
    row.reactions = std::move(list[*at].reactions);  // the news brings those that move below
    list[*at] = std::move(row);
    touched.insert(*at);
  }
  for (const ChatMessage& m : news.new_messages) {
    if (m.thread.root) continue;  // a reply inside a thread belongs to the thread's pane
    ChatMessage row = with_thread_summary(m, news.thread_replies);
    // A message shown meanwhile (a page read since) is taken in its place.
    if (const auto at = position_of(list, m.event_id)) {
      merge_reactions(row, list[*at]);
      list[*at] = std::move(row);
      touched.insert(*at);
    } else {
      list.push_back(std::move(row));
    }
  }
  for (const UnattachedReaction& r : news.reactions) {
    const auto at = position_of(list, r.target_event_id);
    if (!at) return std::nullopt;
    if (add_reaction(list[*at], r)) touched.insert(*at);
  }
  for (const LiveNews::RemovedReaction& r : news.removed_reactions) {
    const auto at = position_of(list, r.message_id);
    if (!at) return std::nullopt;
    if (remove_reaction(list[*at], r.event_id)) touched.insert(*at);
  }
  MessageListChanges& changes = out.changes;
  changes.kept = shown.size();
  for (std::size_t at : touched)
    if (at < shown.size() && !(list[at] == shown[at])) changes.changed.push_back(at);
  return out;
}

void prepare_live_news(const LiveNews& news, const std::shared_ptr<const MessageList>& shown, LiveNewsMerge& merge) {
  if (!shown || news.could_not_tell) return;
  merge.shown = shown;
  merge.merged = merge_live_news(*shown, news);
}

bool show_live_news(RootUpdate& update, LiveNewsUpdate live, const std::optional<std::string>& selected_before) {
  RootState& state = update.state;
  LiveNews& news = live.news;
  if (news.room_id != selected_before || news.room_id != state.selected_room_id) return false;
  TimelineState& t = state.timeline;
  // Read against the room's live timeline: a history window or a thread opened since, or another
  // list shown, leave the page to be read whole.
  if (t.history_window || t.thread_pane.thread_root || state.loops.page_room != news.room_id || !t.messages ||
      news.could_not_tell) {
    state.loops.page_read_due = true;
    return false;
  }
  std::optional<NewsMerged> merged;
  if (live.merge.merged && same_list(live.merge.shown, t.messages)) {
    merged = std::move(live.merge.merged);
  } else {
    // The list changed since the news was made ready (an older page, an echo): merged here.
    merged = merge_live_news(*t.messages, news);
    live.merged_rows.reset();
  }
  if (!merged) {
    state.loops.page_read_due = true;
    return false;
  }
  std::optional<MessageListChanges> changes = std::move(merged->changes);
  add_reactions(t, std::move(news.unattached));
  // A waiting reaction new to a message changes its row, which the merge did not see.
  if (attach_reactions(t, merged->messages)) changes.reset();
  // The note holds the replaced list weakly: it goes where its other holders free it (off the UI
  // thread), not at the end of this block.
  std::shared_ptr<MessageListChanges> note;
  if (changes) {
    note = std::make_shared<MessageListChanges>(std::move(*changes));
    note->base = t.messages;
  }
  ++state.loops.message_page_generation;
  state.loops.rooms_with_new_events.erase(news.room_id);
  t.replace_messages(std::move(merged->messages));
  if (note) note->result = t.messages;
  t.message_changes = std::move(note);
  draft_ui::drop_echoed_pending_rows(state);  // pending rows: the echoes replace their rows
  draft_ui::take_prepared_merge(state, std::move(live.merged_rows));
  return true;
}

}  // namespace tovren::ui::timeline
