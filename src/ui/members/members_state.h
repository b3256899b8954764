// The member panel's slice of the root state: whether it is shown and the open profile popup.
#pragma once

#include <optional>
#include <string>

#include "records/records.h"
#include "ui/pickers/option_menus.h"

namespace tovren::ui {

struct UserProfilePopup {
  MemberSummary member;
  double x = 0, y = 0;
  std::optional<std::string> room_id;  // the room the person was picked in, for moderation
};

struct MembersState {
  bool visible = false;
  std::optional<UserProfilePopup> profile_popup;
  MemberMembership filter = MemberMembership::Joined;  // the panel's filter and sort pickers
  pickers::MemberSort sort = pickers::MemberSort::RoleAndPresence;
};

}  // namespace tovren::ui
