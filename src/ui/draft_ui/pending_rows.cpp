#include "ui/draft_ui/pending_rows.h"
#include "ui/test_seams.h"

#include "ui/lists/free_elsewhere.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "drafts/outbox.h"
#include "ui/app/root_update.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::draft_ui {

using timeline::MessageList;
using timeline::MessageListChanges;

namespace {

bool is_local_id(const std::string& event_id) { return event_id.starts_with("local:"); }

// The lists a merge made before are freed on a pool thread: taking thousands of messages apart
// costs the UI thread a good part of a frame. Only lists nothing else holds go.
void free_replaced_merge(PendingMerge replaced) {
  auto alone = [&](const std::shared_ptr<const std::vector<ChatMessage>>& list) {
    return list && list.use_count() == 1 && list->size() >= worth_freeing_elsewhere;
  };
  if (alone(replaced.source) || alone(replaced.merged)) free_on_a_pool_thread(std::move(replaced));
}

std::vector<ChatMessage>* open_room_rows(RootState& state) {
  if (!state.selected_room_id) return nullptr;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  return found == state.timeline.pending_rows.end() ? nullptr : &found->second;
}

ChatMessage* find_row(std::vector<ChatMessage>& rows, const std::string& transaction_id) {
  auto found = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.transaction_id == transaction_id; });
  return found == rows.end() ? nullptr : &*found;
}

std::optional<std::string> accepted_event_id(const RootState& state, const ChatMessage& row) {
  if (!row.transaction_id) return std::nullopt;
  auto found = state.timeline.send_states.find(*row.transaction_id);
  return found == state.timeline.send_states.end() ? std::nullopt : found->second.event_id;
}

bool same_list(const std::weak_ptr<const MessageList>& a, const std::weak_ptr<const MessageList>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Brings the watch to the open room's messages. A list that a refresh's page made of the one
// watched is looked at only where the page brought new or changed messages (the others were
// looked at before); any other list starts the watch afresh.
void follow_messages(const RootState& state) {
  EchoWatch& watch = state.timeline.echo_watch;
  const std::shared_ptr<const MessageList>& list = state.timeline.messages;
  const std::string& room = *state.selected_room_id;
  if (watch.room_id == room && !watch.list.expired() && watch.list.lock() == list) return;
  const MessageListChanges* note = state.timeline.message_changes.get();
  const bool follows = note && list && watch.room_id == room && !watch.rows.empty() && same_list(note->base, watch.list) &&
                       note->result.lock() == list && note->tail == 0 && note->gone == 0 && note->dropped <= note->kept &&
                       list->size() + note->dropped >= note->kept;
  if (!follows) {
    watch = EchoWatch{room, list, {}};
    return;
  }
  watch.list = list;
  // The page's messages: the watched list's after its first `dropped`, then the new ones.
  const std::size_t head = note->kept - note->dropped;
  const std::size_t added = list->size() + note->dropped - note->kept;
  auto look_at = [&](const ChatMessage& m) {
    if (m.event_id.empty() || is_local_id(m.event_id)) return;
    for (auto& [transaction_id, row] : watch.rows)
      if (!row.echoed && (m.transaction_id == transaction_id ||
                          (row.accepted_event_id && !row.accepted_event_id->empty() && m.event_id == *row.accepted_event_id)))
        row.echoed = true;
  };
  for (std::size_t i = head; i < head + added; ++i) look_at((*list)[i]);
  for (std::size_t i : note->changed)
    if (i >= note->dropped && i < note->kept) look_at((*list)[i - note->dropped]);
}

// Whether the thread pane shows the thread the row is a reply in, in the open room.
bool pane_shows_thread_of(const RootState& state, const ChatMessage& row) {
  const ThreadPaneState& pane = state.timeline.thread_pane;
  return row.thread.root && pane.thread_root == row.thread.root && pane.thread_room_id && pane.thread_room_id == state.selected_room_id;
}

// Whether the open room's messages hold the row's echo, looking through them only for a row not
// looked for in the list the watch follows (a new row, or one the homeserver took since).
bool open_room_has_echo(const RootState& state, const ChatMessage& row) {
  static const std::vector<ChatMessage> none;
  const std::optional<std::string> accepted = accepted_event_id(state, row);
  // A reply inside a thread never joins the conversation's list, so its echo is never seen there.
  // The pane showing its thread keeps it until the thread's own list holds the echo; for any other
  // thread the homeserver's acceptance settles it.
  if (row.thread.root) {
    if (pane_shows_thread_of(state, row)) return timeline_has_echo(row, accepted, state.timeline.thread_pane.messages);
    return accepted && !accepted->empty();
  }
  if (!row.transaction_id || !state.selected_room_id) return timeline_has_echo(row, accepted, state.timeline.messages ? *state.timeline.messages : none);
  follow_messages(state);
  EchoWatch& watch = state.timeline.echo_watch;
  auto known = watch.rows.find(*row.transaction_id);
  if (known != watch.rows.end() && known->second.accepted_event_id == accepted) return known->second.echoed;
  const bool echoed = timeline_has_echo(row, accepted, state.timeline.messages ? *state.timeline.messages : none);
  watch.rows[*row.transaction_id] = EchoWatch::Row{accepted, echoed};
  return echoed;
}

// Whether `rows` end `list` after its first `before` messages.
bool rows_end_list(const std::vector<ChatMessage>& list, std::size_t before, const std::vector<ChatMessage>& rows) {
  if (list.size() != before + rows.size()) return false;
  return std::equal(rows.begin(), rows.end(), list.begin() + static_cast<std::ptrdiff_t>(before));
}

// How a merged list follows the list shown before it when only rows changed: the rows `was`
// ended `before` and `now` end `after` (both after the same messages), the first of `now` are
// those of `was` (their content may differ), the others new. None for any other change.
std::shared_ptr<const MessageListChanges> rows_changes(const std::shared_ptr<const MessageList>& before, const std::vector<ChatMessage>& was,
                                                       const std::shared_ptr<const MessageList>& after, const std::vector<ChatMessage>& now,
                                                       std::size_t messages) {
  if (!before || !after || now.size() < was.size() || !rows_end_list(*before, messages, was) || !rows_end_list(*after, messages, now))
    return nullptr;
  auto note = std::make_shared<MessageListChanges>();
  note->base = before;
  note->result = after;
  note->kept = before->size();
  for (std::size_t i = 0; i < was.size(); ++i) {
    if (was[i].transaction_id != now[i].transaction_id) return nullptr;
    if (!(was[i] == now[i])) note->changed.push_back(messages + i);
  }
  return note;
}

// The open room's waiting rows, or none while no room or a stretch of history shows.
const std::vector<ChatMessage>* open_room_rows(const RootState& state) {
  if (!state.selected_room_id || state.timeline.history_window) return nullptr;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  return found == state.timeline.pending_rows.end() ? nullptr : &found->second;
}

// Whether the open room's list shows a waiting row: outside threads and not yet echoed.
bool shown_in_list(const RootState& state, const ChatMessage& row) { return !row.thread.root && !open_room_has_echo(state, row); }

std::vector<ChatMessage> shown_rows(const RootState& state) {
  std::vector<ChatMessage> shown;
  if (const std::vector<ChatMessage>* rows = open_room_rows(state))
    for (const ChatMessage& row : *rows)
      if (shown_in_list(state, row)) shown.push_back(row);
  return shown;
}

// Whether shown_rows(state) would give `rows`, without copying them.
bool shown_rows_are(const RootState& state, const std::vector<ChatMessage>& rows) {
  std::size_t at = 0;
  if (const std::vector<ChatMessage>* waiting = open_room_rows(state))
    for (const ChatMessage& row : *waiting) {
      if (!shown_in_list(state, row)) continue;
      if (at == rows.size() || !(rows[at] == row)) return false;
      ++at;
    }
  return at == rows.size();
}

// The open room's accepted sends whose events its lists now show: what finds a send's row again is
// its echo from here on, and the drafts file keeps only the sends still on their way.
void forget_shown_accepted_sends(const RootState& state) {
  const std::shared_ptr<DraftStore>& store = state.timeline.drafts.store;
  if (!store || !state.selected_room_id) return;
  const std::string& room = *state.selected_room_id;
  if (state.timeline.messages) prune_accepted_sends(*store, room, *state.timeline.messages);
  const ThreadPaneState& pane = state.timeline.thread_pane;
  if (pane.thread_root && pane.thread_room_id == room) prune_accepted_sends(*store, room, pane.messages);
}

}  // namespace

void add_pending_row(RootState& state, const std::string& room_id, ChatMessage row) {
  if (!row.transaction_id) return;
  state.timeline.send_states[*row.transaction_id] = SendState{room_id, std::nullopt, std::nullopt};
  state.timeline.pending_rows[room_id].push_back(std::move(row));
}

void mark_send_accepted(RootState& state, const std::string& room_id, const std::string& transaction_id,
                        const std::string& event_id) {
  auto rows = state.timeline.pending_rows.find(room_id);
  if (rows == state.timeline.pending_rows.end()) return;
  ChatMessage* row = find_row(rows->second, transaction_id);
  if (!row) return;
  row->pending = false;
  state.timeline.send_states[transaction_id] = SendState{room_id, event_id, std::nullopt};
  if (state.selected_room_id == room_id) drop_echoed_pending_rows(state);
}

bool timeline_has_echo(const ChatMessage& row, const std::optional<std::string>& accepted_event_id,
                       const std::vector<ChatMessage>& messages) {
  // The echo is among the newest messages: look from the end.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const ChatMessage& m = *it;
    if (m.event_id.empty() || is_local_id(m.event_id)) continue;
    if (row.transaction_id && m.transaction_id == row.transaction_id) return true;
    if (accepted_event_id && !accepted_event_id->empty() && m.event_id == *accepted_event_id) return true;
  }
  return false;
}

void insert_message_by_timestamp(std::vector<ChatMessage>& messages, ChatMessage row) {
  const std::int64_t time = read_message_time(row.timestamp).value_or(std::numeric_limits<std::int64_t>::max());
  auto later = std::find_if(messages.begin(), messages.end(),
                            [&](const ChatMessage& m) { return read_message_time(m.timestamp).value_or(0) > time; });
  messages.insert(later, std::move(row));
}

void drop_echoed_pending_rows(RootState& state) {
  forget_shown_accepted_sends(state);
  std::vector<ChatMessage>* rows = open_room_rows(state);
  if (!rows || !state.timeline.messages || state.timeline.history_window) return;
  std::erase_if(*rows, [&](const ChatMessage& row) {
    if (!open_room_has_echo(state, row)) return false;
    if (row.transaction_id) {
      state.timeline.send_states.erase(*row.transaction_id);
      state.timeline.echo_watch.rows.erase(*row.transaction_id);
    }
    return true;
  });
  if (rows->empty()) state.timeline.pending_rows.erase(*state.selected_room_id);
}

std::shared_ptr<const std::vector<ChatMessage>> messages_with_pending_rows(const RootState& state) {
  // A push that changed neither the messages nor the rows keeps the list it made, so the list
  // view sees the same messages and leaves its rows alone. The rows are compared where they are:
  // every push of a room with a waiting row asks.
  PendingMerge& memo = state.timeline.pending_merge;
  const bool memo_shown = memo.merged && state.selected_room_id && memo.source == state.timeline.messages &&
                          memo.room_id == *state.selected_room_id;
  if (memo_shown && !memo.rows.empty() && shown_rows_are(state, memo.rows)) return memo.merged;
  std::vector<ChatMessage> rows = shown_rows(state);
  if (rows.empty()) return state.timeline.messages;
  std::vector<ChatMessage> merged;
  merged.reserve((state.timeline.messages ? state.timeline.messages->size() : 0) + rows.size());
  if (state.timeline.messages) merged = *state.timeline.messages;
  for (const ChatMessage& row : rows) insert_message_by_timestamp(merged, row);
  auto list = std::make_shared<const std::vector<ChatMessage>>(std::move(merged));
  // A row that came, or one whose send was taken: the list follows the one shown before (the same
  // messages with the rows before, or with none) where those rows are, and no other row is compared.
  const std::size_t messages = state.timeline.messages ? state.timeline.messages->size() : 0;
  std::shared_ptr<const MessageListChanges> note =
      memo_shown ? rows_changes(memo.merged, memo.rows, list, rows, messages) : rows_changes(state.timeline.messages, {}, list, rows, messages);
  free_replaced_merge(std::exchange(memo, PendingMerge{state.timeline.messages, *state.selected_room_id, std::move(rows), std::move(list),
                                                        std::move(note), nullptr}));
  return memo.merged;
}

std::vector<ChatMessage> thread_messages_with_pending_rows(const RootState& state) {
  std::vector<ChatMessage> shown = state.timeline.thread_pane.messages;
  if (!state.selected_room_id) return shown;
  auto rows = state.timeline.pending_rows.find(*state.selected_room_id);
  if (rows == state.timeline.pending_rows.end()) return shown;
  for (const ChatMessage& row : rows->second)
    if (pane_shows_thread_of(state, row) && !open_room_has_echo(state, row)) insert_message_by_timestamp(shown, row);
  return shown;
}

std::optional<PendingRowsOfPage> pending_rows_of_page(const RootState& state) {
  if (!state.selected_room_id || state.timeline.history_window) return std::nullopt;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  if (found == state.timeline.pending_rows.end()) return std::nullopt;
  PendingRowsOfPage out{*state.selected_room_id, {}, {}};
  for (const ChatMessage& row : found->second)
    if (!row.thread.root) {
      out.rows.push_back(row);
      out.accepted_event_ids.push_back(accepted_event_id(state, row));
    }
  if (out.rows.empty()) return std::nullopt;
  return out;
}

std::optional<PreparedMerge> merge_pending_rows(const std::vector<ChatMessage>& page, const PendingRowsOfPage& pending) {
  PreparedMerge out{pending.room_id, {}, nullptr};
  for (std::size_t i = 0; i < pending.rows.size(); ++i)
    if (!timeline_has_echo(pending.rows[i], pending.accepted_event_ids[i], page)) out.rows.push_back(pending.rows[i]);
  if (out.rows.empty()) return std::nullopt;
  // With room for the rows, so putting them in moves none of the messages to a new block.
  std::vector<ChatMessage> merged;
  merged.reserve(page.size() + out.rows.size());
  merged.insert(merged.end(), page.begin(), page.end());
  for (const ChatMessage& row : out.rows) insert_message_by_timestamp(merged, row);
  out.merged = std::make_shared<const std::vector<ChatMessage>>(std::move(merged));
  return out;
}

void take_prepared_merge(RootState& state, std::optional<PreparedMerge> prepared) {
  if (!prepared || state.selected_room_id != prepared->room_id || !state.timeline.messages) return;
  std::vector<ChatMessage> rows = shown_rows(state);
  if (rows != prepared->rows) return;
  // The rows stayed the newest ones, before and after: the merged list follows the one before it
  // as the page followed the messages, the rows a tail kept in place.
  PendingMerge& memo = state.timeline.pending_merge;
  const MessageListChanges* page = state.timeline.message_changes.get();
  std::shared_ptr<MessageListChanges> note;
  if (page && memo.merged && memo.source && memo.room_id == prepared->room_id && memo.rows == rows &&
      page->base.lock() == memo.source && page->result.lock() == state.timeline.messages &&
      rows_end_list(*memo.merged, memo.source->size(), rows) &&
      rows_end_list(*prepared->merged, state.timeline.messages->size(), rows)) {
    note = std::make_shared<MessageListChanges>(*page);
    note->base = memo.merged;
    note->result = prepared->merged;
    note->kept = memo.merged->size();
    note->tail = page->tail + rows.size();
  }
  free_replaced_merge(std::exchange(
      memo, PendingMerge{state.timeline.messages, prepared->room_id, std::move(rows), std::move(prepared->merged), std::move(note), nullptr}));
}

std::shared_ptr<const MessageListChanges> pending_merge_changes(const RootState& state,
                                                                const std::shared_ptr<const std::vector<ChatMessage>>& shown) {
  PendingMerge& memo = state.timeline.pending_merge;
  if (memo.merged && shown == memo.merged) return memo.changes;
  const std::shared_ptr<const MessageListChanges>& page = state.timeline.message_changes;
  // Every row's echo came with the page: the merged list shown before loses its rows at the end.
  if (page && memo.merged && memo.source && shown == state.timeline.messages && memo.room_id == state.selected_room_id &&
      page->tail == 0 && page->gone == 0 && page->base.lock() == memo.source && page->result.lock() == shown) {
    if (memo.echoed && memo.echoed->result.lock() == shown) return memo.echoed;
    if (rows_end_list(*memo.merged, memo.source->size(), memo.rows)) {
      auto note = std::make_shared<MessageListChanges>(*page);
      note->base = memo.merged;
      note->kept = memo.merged->size();
      note->gone = memo.rows.size();
      memo.echoed = std::move(note);
      return memo.echoed;
    }
  }
  return page;
}

std::optional<std::string> failed_send_error(const RootState& state, const std::string& row_key) {
  if (!row_key.starts_with("local:")) return std::nullopt;
  auto found = state.timeline.send_states.find(row_key.substr(6));
  if (found == state.timeline.send_states.end()) return std::nullopt;
  return found->second.error;
}

}  // namespace tovren::ui::draft_ui
