// What the user-profile popup does: opening it for a person, its Message, Copy link and Verify
// actions, and the moderation of that person in the room it was opened from.
#pragma once

#include <optional>
#include <string>

#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/session_port/room_creation.h"

namespace tovren::ui::profile_popup {

inline constexpr const char* layer_id = "user-profile-popup-layer";
inline constexpr const char* identity_acknowledged_status = "Identity change acknowledged";

// Opens the popup for the member at the window point (x, y), or closes it when it already shows
// that person. `room_id` is the room whose members the person was picked from, for moderation.
void open_user_profile(RootUpdate& u, const MemberSummary& member, double x, double y,
                       std::optional<std::string> room_id);
// A sender's name or avatar in the open room's timeline: the room's member record when it has
// one, else the sender as the message names them.
void open_sender_profile(RootUpdate& u, const std::string& user_id, const std::string& name, double x, double y);
// A click outside the card, or Escape: the animated close.
void dismiss(RootUpdate& u);

// "profile-message-user": opens the direct chat with the person, created when there is none.
void start_direct_chat(RootUpdate& u, const std::string& user_id);
QCoro::Task<Outcome<port::CreationOutcome>> open_direct_chat_task(SessionHandle session, std::string user_id);
void apply_open_chat_result(RootUpdate& u, port::CreationOutcome out);
// Whether the room is a direct chat with exactly that user id among its members.
bool is_direct_chat_with(const RoomSummary& room, const std::string& user_id);

// "profile-verify-user": says where a device is verified; the popup stays open.
void show_device_verification_hint(RootUpdate& u);

// Whether the shown person's verified identity changed, asked of the session when the popup opens.
void apply_identity_change(RootUpdate& u, const std::string& user_id, Result<bool> changed);
// "profile-acknowledge-identity": the user saw the change; the person's rows stop showing it.
void acknowledge_identity_change(RootUpdate& u);
void apply_identity_acknowledged(RootUpdate& u, const std::string& user_id, Status done);

// Moderation: invite and unban at once; kick and ban after a confirmation that keeps the room and person.
void invite_shown_member(RootUpdate& u);
void unban_shown_member(RootUpdate& u);
void ask_kick(RootUpdate& u);
void ask_ban(RootUpdate& u);
void confirm(RootUpdate& u);
void cancel_confirmation(RootUpdate& u);

}  // namespace tovren::ui::profile_popup
