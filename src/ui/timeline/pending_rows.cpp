/*
 * Keeps the messages being sent in step with the open room's list. Each pending row lives under
 * its room, with a send state under its transaction id, until an echo of it turns up in the loaded
 * messages and both are dropped. What the list shows is a merge of messages and rows, kept in
 * state.timeline.pending_merge, so an unchanged state gives back the same list pointer. The merge
 * is made on demand by messages_with_pending_rows, or ahead of time from copied input by
 * pending_rows_of_page and merge_pending_rows, then installed by take_prepared_merge.
 * pending_merge_changes tells how the shown list follows the one before.
 */
#include "ui/timeline/pending_rows.h"

#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <utility>

#include "ui/root/root_update.h"
#include "ui/root/tovren.h"
#include "ui/draft_ui/pending_rows_sync.h"
#include "ui/timeline/thread_summaries.h"

namespace tovren::ui::timeline {

namespace {

bool is_local_id(const std::string& event_id) { return event_id.starts_with("local:"); }

// The lists a merge made before are freed on a pool thread: taking thousands of messages apart
// costs the UI thread a good part of a frame. Only lists nothing else holds go.
void free_replaced_merge(PendingMerge replaced) {
  constexpr std::size_t worth_a_thread = 1000;
  auto alone = [&](const std::shared_ptr<const std::vector<ChatMessage>>& list) {
    // A use count of one means the replaced merge is the last owner, so letting it go really frees
    // the messages. A list that something else still holds costs nothing to release here.
    return list && list.use_count() == 1 && list->size() >= worth_a_thread;
  };
  if (!alone(replaced.source) && !alone(replaced.merged)) return;
  // The lambda is mutable so that it can empty its own capture: the lists are freed while the job
  // runs, wherever the job object itself is destroyed later.
  QThreadPool::globalInstance()->start([replaced = std::move(replaced)]() mutable { replaced = PendingMerge{}; });
}

// The result points into the pending_rows map, so it must not be used after the room's entry is
// erased.
std::vector<ChatMessage>* open_room_rows(RootState& state) {
  if (!state.selected_room_id) return nullptr;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  return found == state.timeline.pending_rows.end() ? nullptr : &found->second;
}

ChatMessage* find_row(std::vector<ChatMessage>& rows, const std::string& transaction_id) {
  auto found = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.transaction_id == transaction_id; });
  return found == rows.end() ? nullptr : &*found;
}

// Nullopt covers three cases alike: a row without a transaction id, a send with no state, and a
// send not yet accepted.
std::optional<std::string> accepted_event_id(const RootState& state, const ChatMessage& row) {
  if (!row.transaction_id) return std::nullopt;
  auto found = state.timeline.send_states.find(*row.transaction_id);
  return found == state.timeline.send_states.end() ? std::nullopt : found->second.event_id;
}

// The open room's rows that its list shows: outside threads and not yet echoed.
std::vector<ChatMessage> shown_rows(const RootState& state) {
  std::vector<ChatMessage> shown;
  // A history window shows no pending rows, so the merge functions see an empty set here and leave
  // the messages as they are.
  if (!state.selected_room_id || state.timeline.history_window) return shown;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  if (found == state.timeline.pending_rows.end()) return shown;
  // Both branches below must be lasting objects of the same type, so the reference binds to the
  // loaded list without copying it.
  static const std::vector<ChatMessage> none;
  const std::vector<ChatMessage>& messages = state.timeline.messages ? *state.timeline.messages : none;
  for (const ChatMessage& row : found->second)
    if (!row.thread.root && !timeline_has_echo(row, accepted_event_id(state, row), messages)) shown.push_back(row);
  return shown;
}

}  // namespace

void add_pending_row(RootState& state, const std::string& room_id, ChatMessage row) {
  if (!row.transaction_id) return;
  // Must come before the row is moved from on the next line, as it still reads the row's
  // transaction id.
  state.timeline.send_states[*row.transaction_id] = SendState{room_id, std::nullopt, std::nullopt};
  state.timeline.pending_rows[room_id].push_back(std::move(row));
}

// Acceptance does not remove the row: it stops being pending and stays until its echo is loaded.
// The echo may have come before this answer, so the open room's rows are checked at once.
void mark_send_accepted(RootState& state, const std::string& room_id, const std::string& transaction_id,
                        const std::string& event_id) {
  auto rows = state.timeline.pending_rows.find(room_id);
  if (rows == state.timeline.pending_rows.end()) return;
  ChatMessage* row = find_row(rows->second, transaction_id);
  // With the row gone, no state is written, so a late answer leaves no send state behind for a row
  // that was already dropped.
  if (!row) return;
  row->pending = false;
  // Set before the drop below, which reads the event id from here to find an echo that carries no
  // transaction id. It also clears an earlier error.
  state.timeline.send_states[transaction_id] = SendState{room_id, event_id, std::nullopt};
  if (state.selected_room_id == room_id) drop_echoed_pending_rows(state);
}

bool timeline_has_echo(const ChatMessage& row, const std::optional<std::string>& accepted_event_id,
                       const std::vector<ChatMessage>& messages) {
  // The echo is among the newest messages: look from the end.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    const ChatMessage& m = *it;
    // Local entries are no echoes: without this, a list holding a local row with the same
    // transaction id would make that row count as its own echo.
    if (m.event_id.empty() || is_local_id(m.event_id)) continue;
    // The row's id is tested first because two empty optionals compare equal, and any message
    // without a transaction id would then match.
    if (row.transaction_id && m.transaction_id == row.transaction_id) return true;
    if (accepted_event_id && !accepted_event_id->empty() && m.event_id == *accepted_event_id) return true;
  }
  return false;
}

// The row goes before the first message with a strictly later time, so rows with equal times keep
// the order they are inserted in. With messages at 10, 20, 20 and 30, a row at 20 lands just
// before 30. A row whose time can't be read counts as the latest and goes to the end; a message
// whose time can't be read counts as 0.
void insert_message_by_timestamp(std::vector<ChatMessage>& messages, ChatMessage row) {
  const std::int64_t time = read_message_time(row.timestamp).value_or(std::numeric_limits<std::int64_t>::max());
  auto later = std::find_if(messages.begin(), messages.end(),
                            [&](const ChatMessage& m) { return read_message_time(m.timestamp).value_or(0) > time; });
  messages.insert(later, std::move(row));
}

void drop_echoed_pending_rows(RootState& state) {
  std::vector<ChatMessage>* rows = open_room_rows(state);
  if (!rows || !state.timeline.messages || state.timeline.history_window) return;
  std::erase_if(*rows, [&](const ChatMessage& row) {
    if (!timeline_has_echo(row, accepted_event_id(state, row), *state.timeline.messages)) return false;
    // The state goes only after the echo check, which needs its event id, and together with the
    // row, so neither outlives the other here.
    if (row.transaction_id) state.timeline.send_states.erase(*row.transaction_id);
    return true;
  });
  // An emptied entry is removed, and `rows` points to nothing from here on.
  if (rows->empty()) state.timeline.pending_rows.erase(*state.selected_room_id);
}

// The state is const, yet the kept merge is rewritten through it, so a call that only seems to
// read must not run beside another use of the same state.
std::shared_ptr<const std::vector<ChatMessage>> messages_with_pending_rows(const RootState& state) {
  std::vector<ChatMessage> rows = shown_rows(state);
  if (rows.empty()) return state.timeline.messages;
  // A push that changed neither the messages nor the rows keeps the list it made, so the list
  // view sees the same messages and leaves its rows alone.
  PendingMerge& memo = state.timeline.pending_merge;
  // The source is compared by pointer, which is cheap, and relies on a new list object for changed
  // messages; the rows are compared by value, as they are copied anew on each call.
  if (memo.merged && memo.source == state.timeline.messages && memo.room_id == *state.selected_room_id && memo.rows == rows)
    return memo.merged;
  std::vector<ChatMessage> merged = state.timeline.messages ? *state.timeline.messages : std::vector<ChatMessage>();
  for (const ChatMessage& row : rows) insert_message_by_timestamp(merged, row);
  // The new merge takes its place before the old one is handed off. It carries no change record,
  // so pending_merge_changes returns null for it.
  free_replaced_merge(std::exchange(memo, PendingMerge{state.timeline.messages, *state.selected_room_id, std::move(rows),
                                                        std::make_shared<const std::vector<ChatMessage>>(std::move(merged)),
                                                        nullptr, nullptr}));
  return memo.merged;
}

// Copies the rows and their accepted event ids out of the state, so that merge_pending_rows needs
// no RootState. Echoes are not looked for here, since that has to be done against the page being
// merged.
std::optional<PendingRowsOfPage> pending_rows_of_page(const RootState& state) {
  if (!state.selected_room_id || state.timeline.history_window) return std::nullopt;
  auto found = state.timeline.pending_rows.find(*state.selected_room_id);
  if (found == state.timeline.pending_rows.end()) return std::nullopt;
  PendingRowsOfPage out{*state.selected_room_id, {}, {}};
  for (const ChatMessage& row : found->second)
    if (!row.thread.root) {
      out.rows.push_back(row);
      // Pushed for every row, even when empty: merge_pending_rows pairs the two lists by index.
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

namespace {
// Whether `rows` end `list` after its first `before` messages.
bool rows_end_list(const std::vector<ChatMessage>& list, std::size_t before, const std::vector<ChatMessage>& rows) {
  // The size test comes first because it also keeps the start position below within the list. A
  // list of 52 with 50 messages before leaves exactly 2 rows to compare.
  if (list.size() != before + rows.size()) return false;
  return std::equal(rows.begin(), rows.end(), list.begin() + static_cast<std::ptrdiff_t>(before));
}
}  // namespace

// The merge is stored with state.timeline.messages as its source, so the page it was made from
// must already be in place when this is called.
void take_prepared_merge(RootState& state, std::optional<PreparedMerge> prepared) {
  if (!prepared || state.selected_room_id != prepared->room_id || !state.timeline.messages) return;
  std::vector<ChatMessage> rows = shown_rows(state);
  // A row was added, changed or echoed since the input was copied. The prepared list is dropped,
  // and messages_with_pending_rows makes a fresh one when next asked.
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
    // The page's record is copied, then turned to the merged lists. With 100 messages, 3 new ones
    // and 2 rows, the merged list grows from 102 to 105: kept becomes 102 and the tail grows by 2.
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
  // The record may be null here, when the merge could not be tied to the one before it.
  if (memo.merged && shown == memo.merged) return memo.changes;
  const std::shared_ptr<const MessageListChanges>& page = state.timeline.message_changes;
  // Every row's echo came with the page: the merged list shown before loses its rows at the end.
  if (page && memo.merged && memo.source && shown == state.timeline.messages && memo.room_id == state.selected_room_id &&
      page->tail == 0 && page->gone == 0 && page->base.lock() == memo.source && page->result.lock() == shown) {
    // Kept so that asking again for the same list returns the same record instead of making
    // another.
    if (memo.echoed && memo.echoed->result.lock() == shown) return memo.echoed;
    if (rows_end_list(*memo.merged, memo.source->size(), memo.rows)) {
      auto note = std::make_shared<MessageListChanges>(*page);
      note->base = memo.merged;
      // With 100 messages and 2 rows shown before, kept is 102 and gone is 2, the rows that stood
      // at the end.
      note->kept = memo.merged->size();
      note->gone = memo.rows.size();
      memo.echoed = std::move(note);
      return memo.echoed;
    }
  }
  return page;
}

// The row key is the local prefix, six characters long, followed by the transaction id:
// "local:abc" looks up "abc". Nullopt means no known error, whether the key is not local, the send
// is unknown or it has not failed.
std::optional<std::string> failed_send_error(const RootState& state, const std::string& row_key) {
  if (!row_key.starts_with("local:")) return std::nullopt;
  auto found = state.timeline.send_states.find(row_key.substr(6));
  if (found == state.timeline.send_states.end()) return std::nullopt;
  return found->second.error;
}

void retry_send(RootUpdate& u, const std::string& row_key) { draft_ui::retry_failed_send(u, row_key); }

void remove_send(RootUpdate& u, const std::string& row_key) { draft_ui::remove_failed_send(u, row_key); }

}  // namespace tovren::ui::timeline
