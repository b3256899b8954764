// The invitation cards from the root state: one card per invited room of the room list, in the
// list's order, and the last answer's failure.
#pragma once

#include <string>
#include <vector>

#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"
#include "ui/app/root_state.h"

namespace tovren::ui::invites {

inline constexpr const char* working_label = "Working...";
inline constexpr const char* pane_title = "Invites";
inline constexpr const char* no_invitations_text = "No pending invitations";

struct InvitationCard {
  std::string element_id;  // "invite-" + room id
  std::string room_id;
  std::string name;
  std::string topic;
  std::vector<std::string> badges;  // "Encrypted", "Direct Message", "Space", "Shared room", in that order
  std::string inviter;              // "From: " + the inviter's name, or "From: Unknown"
  AvatarHandle avatar;              // the room's picture once loaded; its initials tile until then
  // The inviter's block ("invite-sender-" + room id) that opens their profile; none without an
  // inviter.
  std::string sender_element_id;
  std::string inviter_name;
  // Its "View profile": opens the inviter's profile popup.
  ControlAvailability profile;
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
