// What the member list's snapshot is built from, as far as a push can change it. Rebuilding the
// rows of a room's hundreds of members costs a good part of a step, and most pushes (a message
// arriving, a row waiting for its echo) change none of it: a push that finds these inputs as it
// noted them at the last build keeps the list as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/root_state.h"

namespace tovren::ui::members {

struct MemberListInputs {
  bool visible = false;
  std::optional<std::string> room_id;
  std::vector<MemberSummary> members;
  std::int64_t own_power_level = 0;
  RoomPowerLevelsInfo power_levels;
  MemberMembership filter = MemberMembership::Joined;
  pickers::MemberSort sort = pickers::MemberSort::RoleAndPresence;
  std::string filter_room;
  std::vector<MemberSummary> banned;
  std::string banned_room;
  bool banned_loading = false;
  std::optional<std::string> banned_error;
  std::optional<SettingsConfirmation> moderation;
  std::string query;
  std::uint64_t scope_switch = 0;
  SessionHandle session;
  const void* image_cache = nullptr;
  const void* loaded_images = nullptr;
  std::string own_user_id;
  std::optional<std::string> own_typing_room;
  std::set<std::string> typing_members;
  std::string typing_members_room;

  bool operator==(const MemberListInputs&) const = default;
};

MemberListInputs member_list_inputs(const RootState& root);
// Whether `root` gives what `inputs` noted, without copying the members.
bool same_member_list_inputs(const MemberListInputs& inputs, const RootState& root);

}  // namespace tovren::ui::members
