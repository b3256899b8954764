// The member panel's snapshot from the root state.
#pragma once

#include <string>
#include <vector>

#include "ui/members/members_snapshot.h"
#include "ui/root/root_state.h"

namespace tovren::ui {

std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members);
MemberListSnapshot build_member_list_snapshot(const RootState& root);

}  // namespace tovren::ui
