// The invitation cards from the root state: one card per invited room of the room list, in the
// list's order, and the last answer's failure.
#pragma once

#include <string>
#include <vector>

#include "ui/root/root_state.h"

namespace tovren::ui::invites {

inline constexpr const char* working_label = "Working...";

struct InvitationCard {
  std::string element_id;  // "invite-" + room id
  std::string room_id;
  std::string name;
  std::string topic;
  std::vector<std::string> badges;  // "Encrypted", "Direct Message", "Space", "Shared room", in that order
  std::string inviter;              // "From: " + the inviter's name, or "From: Unknown"
  std::string decline_label;        // "Decline", or "Working..." while this card's answer runs
  std::string accept_label;
  bool working = false;
  bool operator==(const InvitationCard&) const = default;
};

struct InvitationsSnapshot {
  std::vector<InvitationCard> cards;
  std::string error;
  bool operator==(const InvitationsSnapshot&) const = default;
};

InvitationsSnapshot build_invitations_snapshot(const RootState& state);

}  // namespace tovren::ui::invites
