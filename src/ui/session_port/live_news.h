// What the window's refresh pass takes from the session as news comes: a bell the session's
// handlers ring each time they note something, and the open room's newest stretch as the store
// holds it, with the reactions whose message the stretch lacks.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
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

}  // namespace tovren::ui
