// Answering an invitation from its card: Accept joins the room, which opens once the sync brings
// the join; Decline leaves it.
#pragma once

#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/invitations.h"

namespace tovren::ui::invites {

inline constexpr const char* accepted_text = "Invite accepted";
inline constexpr const char* declined_text = "Invite declined";

// Does nothing while an invitation is being answered, without a session, or for a room that is
// not a listed invitation; otherwise records the room as the one being answered, clears the last
// failure and starts the answer.
void respond_to_invitation(RootUpdate& u, const std::string& room_id, bool accept);
// The inviter's profile popup for a listed invitation whose inviter is a user id (others: nothing).
void open_inviter_profile(RootUpdate& u, const std::string& room_id, double x, double y);
// The answer's outcome for the root's session (older sessions' outcomes never arrive here).
void apply_invitation_answer(RootUpdate& u, port::InvitationAnswer answer);

}  // namespace tovren::ui::invites
