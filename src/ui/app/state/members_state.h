// The member panel's slice of the root state: whether it is shown, the open profile popup, the
// filter and sort, the banned members read for one room, and an open kick or ban confirmation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "ui/app/settings_confirmation.h"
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
  // The room the filter was chosen in: any other room (or a closed panel) shows Joined.
  std::string filter_room;
  // Banned members are not part of the room's summary: read from the homeserver on demand, for
  // one room; only the newest read is applied, and only while it is still that room.
  std::vector<MemberSummary> banned;
  std::string banned_room;
  bool banned_loading = false;
  std::uint64_t banned_generation = 0;
  std::optional<std::string> banned_error;
  // A kick or ban waiting for its confirmation, kept with the room and member it was asked for.
  std::optional<SettingsConfirmation> moderation;
  // What the panel's search and invite fields hold, as typed.
  std::string search_text;
  std::string invite_text;
};

}  // namespace tovren::ui
