// What the window's refresh pass takes from the session as news comes: a bell the session's
// handlers ring each time they note something, and the open room's newest stretch as the store
// holds it, with the reactions whose message the stretch lacks.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/shared_rooms.h"
#include "ui/session_port/loops.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

// Runs `listener` (on the session's thread; it must only post) each time the handlers note
// something new; returns the number `stop_news_listener` takes. One listener per session.
std::uint64_t listen_for_news(const SessionHandle& session, std::function<void()> listener);
void stop_news_listener(const SessionHandle& session, std::uint64_t number);

// Profiling: from now on each sync keeps when its answer arrived (before it is parsed and stored);
// when the latest did, nothing before that.
void note_sync_answer_times();
std::optional<std::chrono::steady_clock::time_point> last_sync_answer_time();

// The summaries of the `named` rooms and of any other the store changed since the room list was last
// read, each built alone, in no particular order; nothing when the whole list must be read again (the
// first read, a change of the whole account, a room joined, left or invited, a member's presence).
QCoro::Task<Outcome<Result<std::optional<SharedRoomList>>>> load_changed_rooms(SessionHandle session, std::vector<std::string> named);

// The notice brings no event, only a change of what its room's row shows (a receipt, the room's tags
// or read marker) or, with no room, of what any room's row may show (the account's own settings).
bool is_row_change(const SessionNotice& notice);

struct LivePageRead {
  MessagePage page;
  std::vector<UnattachedReaction> unattached_reactions;  // reactions whose message the page lacks
};
QCoro::Task<Outcome<Result<LivePageRead>>> load_live_page(SessionHandle session, std::string room_id);

// What the notices name in the open room, read by name against the messages shown (its live
// timeline), converted as the newest page converts them.
struct LiveNews {
  std::string room_id;
  // Not settled by name (an event outside the newest stretch, state, an event still encrypted, a
  // message between shown ones, a failed read): the newest page is read instead, and nothing
  // else here holds.
  bool could_not_tell = false;
  std::vector<ChatMessage> new_messages;  // after the shown ones, in the store's order; no thread replies
  std::vector<ChatMessage> replaced;      // fresh rows of shown messages, by event id, without reactions
  std::vector<ChatMessage> thread_replies;  // of the roots above, in the store's order: their summaries count them
  std::vector<UnattachedReaction> reactions;    // new, to shown messages
  std::vector<UnattachedReaction> unattached;   // new, to messages the page does not hold
  struct RemovedReaction {
    std::string event_id;    // the redacted reaction
    std::string message_id;  // the shown message whose chip had it
    bool operator==(const RemovedReaction&) const = default;
  };
  std::vector<RemovedReaction> removed_reactions;
};
// The event ids the room's notices are about; nothing when one of them cannot be read by name (an
// item with no event of its own: a room key arrived, events decrypted late, the member list
// stored, a gap filled).
std::optional<std::vector<std::string>> live_news_event_ids(const std::vector<SessionNotice>& notices, const std::string& room_id);
QCoro::Task<Outcome<Result<LiveNews>>> load_live_news(SessionHandle session, std::string room_id, std::vector<std::string> event_ids,
                                                      std::shared_ptr<const std::vector<ChatMessage>> shown);

}  // namespace tovren::ui
