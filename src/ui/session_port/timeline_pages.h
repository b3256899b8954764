// Pages of a conversation's messages for the timeline: the newest page when a conversation is
// opened, and the page before the oldest loaded message when the user pages back.
#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "records/records.h"
#include "ui/session_port/session_port.h"
#include "ui/session_port/loops.h"  // the reactions waiting for their message

namespace tovren::ui {

// Lets go what the session keeps in memory of the timelines of rooms the list no longer holds (the
// conversions of their events).
void forget_left_room_timelines(const std::unordered_set<std::string>& room_ids);

struct RoomPage {
  std::vector<ChatMessage> messages;  // oldest first
  std::vector<UnattachedReaction> unattached_reactions;
  std::optional<std::string> older_token;  // none: the start of the history is in the page
  std::uint64_t event_count = 0;           // messages of the page that could not be decrypted
  bool operator==(const RoomPage&) const = default;
};

// The room's newest page (no token) or the page before the token's; the failure's text is the
// timeline task's ("timed out waiting for the Matrix timeline task" after 30 seconds).
QCoro::Task<Outcome<Result<RoomPage>>> load_room_page(SessionHandle session, std::string room_id,
                                                      std::optional<std::string> older_token);

// What this device already holds of the room, without asking the homeserver ("Reading cached
// history timed out" after 20 seconds); the page's token leads to the history before it.
QCoro::Task<Outcome<Result<RoomPage>>> read_cached_history(SessionHandle session, std::string room_id);

// Fresh copies of the listed events from what this device holds, each once, in ascending id order
// (an edit comes through the message it replaces when that one is listed); no homeserver request.
// "Conversation is no longer joined", "Updating cached search history timed out" after 20 seconds.
QCoro::Task<Outcome<Result<RoomPage>>> update_search_history(SessionHandle session, std::string room_id,
                                                             std::vector<std::string> event_ids);

}  // namespace tovren::ui
