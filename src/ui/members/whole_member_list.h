// The whole member list of the room the member panel shows, when that room's summary lists only its
// first `max_summary_members` (the panel's handlers read it from the store). Kept apart from the
// root state, whose copies of the room list stay small: one list, for the one room shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui::members {

struct WholeMemberList {
  std::vector<MemberSummary> members;  // empty until the read lands
  std::string room_id;                 // the room it was read for, or is being read for
  // The room's newest event when the read started: a later one (a join among them) reads again.
  std::optional<std::string> basis;
  bool loading = false;
  std::uint64_t generation = 0;  // only the newest read is applied
};

// The window thread's list.
WholeMemberList& whole_member_list();

}  // namespace tovren::ui::members
