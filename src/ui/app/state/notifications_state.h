// The notification family's slice of the root state: rooms whose level is being saved, the read
// receipts started per conversation, Mark as Read requests in flight, each room's last action
// failure, and the local marks that keep the room list showing what the user did.
#pragma once

#include <map>
#include <set>
#include <string>

#include "ui/app/local_room_marks.h"

namespace tovren::ui {

struct NotificationsState {
  notifications::LocalRoomMarks marks;
  std::set<std::string> saving;                             // rooms whose level change is in flight
  std::map<std::string, std::string> room_action_errors;    // room id -> last failure text
  std::map<std::string, std::string> receipted_events;      // conversation key -> event id
  std::set<std::string> read_changes_pending;               // rooms whose Mark as Read runs
  // Whether the conversation's list is at its newest end, as the list last reported it.
  bool timeline_at_end = true;
};

}  // namespace tovren::ui
