// Rows of messages the user sent that the homeserver has not echoed yet, made from the outbox
// (pending_rows_sync.h): shown at once in their room ("local:" + transaction id as their row key),
// greyed while the send runs, marked "Not sent" with Retry and Remove once it failed, and replaced
// by the event when the sync brings it. The timeline shows them merged into its messages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/state/timeline_records.h"  // the list changes record

namespace tovren::ui {

struct RootState;

namespace draft_ui {

inline constexpr const char* send_failed_label = "Not sent";
inline constexpr const char* retry_send_label = "Retry";
inline constexpr const char* retry_send_tooltip = "Retry this message";
inline constexpr const char* remove_send_label = "Remove";

// The homeserver took the send: the row keeps its place, no longer greyed, until its echo comes.
void mark_send_accepted(RootState& state, const std::string& room_id, const std::string& transaction_id,
                        const std::string& event_id);
// Whether `messages` holds the homeserver's copy of the row: an event carrying its transaction id,
// or the event id the send was given.
bool timeline_has_echo(const ChatMessage& row, const std::optional<std::string>& accepted_event_id,
                       const std::vector<ChatMessage>& messages);
// Inserts the row before the first message that is newer; equal times keep the listed ones first,
// and a row whose time cannot be read goes last.
void insert_message_by_timestamp(std::vector<ChatMessage>& messages, ChatMessage row);
// Forgets the open room's rows whose echo is among its loaded messages.
void drop_echoed_pending_rows(RootState& state);
// The open room's messages as the list shows them: its loaded messages with its rows not yet
// echoed in time order (rows of a thread stay out). The same list object while neither changes.
std::shared_ptr<const std::vector<ChatMessage>> messages_with_pending_rows(const RootState& state);
// The thread pane's messages as its list shows them: the open thread's loaded messages with the
// rows of replies sent into it whose echo the thread has not brought yet, in time order.
std::vector<ChatMessage> thread_messages_with_pending_rows(const RootState& state);
// A refresh's page merged with the open room's rows off the UI thread: the rows as read on the UI
// thread when the page was read, then the merged list made of the page on a pool thread, then
// taken by the update step after the page became the room's messages (when the rows it shows are
// still these), so the step copies no message.
struct PendingRowsOfPage {
  std::string room_id;
  std::vector<ChatMessage> rows;  // outside threads
  std::vector<std::optional<std::string>> accepted_event_ids;  // of each row
};
struct PreparedMerge {
  std::string room_id;
  std::vector<ChatMessage> rows;  // those without their echo in the page
  std::shared_ptr<const std::vector<ChatMessage>> merged;
};
// None while the open room shows no rows of its own.
std::optional<PendingRowsOfPage> pending_rows_of_page(const RootState& state);
// Safe on any thread; none when every row has its echo in the page.
std::optional<PreparedMerge> merge_pending_rows(const std::vector<ChatMessage>& page, const PendingRowsOfPage& pending);
void take_prepared_merge(RootState& state, std::optional<PreparedMerge> prepared);
// How the list messages_with_pending_rows gives follows the one it gave before, when known.
std::shared_ptr<const timeline::MessageListChanges> pending_merge_changes(const RootState& state,
                                                                          const std::shared_ptr<const std::vector<ChatMessage>>& shown);
// The error of a failed row by its row key; none for a row that is not a failed send.
std::optional<std::string> failed_send_error(const RootState& state, const std::string& row_key);

}  // namespace draft_ui
}  // namespace tovren::ui
