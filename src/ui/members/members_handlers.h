// What the member panel's events do: closing it, a member's profile popup and its avatars, the
// filter with its banned-members read, and inviting, kicking, banning and unbanning.
#pragma once

#include <QStringList>

#include <cstdint>
#include <string>

#include "records/records.h"
#include "ui/app/state/members_state.h"
#include "ui/app/root_update.h"
#include "ui/session_port/member_search.h"
#include "ui/session_port/room_settings.h"

namespace tovren::ui::members {

void close_panel(RootUpdate& u);
// A second click on the same member closes the popup; another member's opens it at (x, y).
void toggle_profile_popup(RootUpdate& u, const MemberSummary& member, double x, double y);
// Avatars the panel's rows need, asked for only while the panel shows that room.
// The popup's backdrop: the popup closes.
void dismiss_profile_popup(RootUpdate& u);
// "profile-copy-link": the shown user's permalink goes to the clipboard and the popup closes.
void copy_profile_link(RootUpdate& u);
void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources);

// Another room is shown: back to Joined, with no banned list or confirmation of the room left.
void forget_room_choices(MembersState& st);
// The filter applies to the shown room; choosing Banned reads the room's banned members.
void set_member_filter(RootUpdate& u, MemberMembership filter);
// Reads the banned members of the shown room; nothing while a read is in flight or signed out.
void load_banned_members(RootUpdate& u);
// A finished read: applied only while it is the newest one and the panel shows its room.
void apply_member_panel_banned(RootUpdate& u, port::BannedMembers banned, std::uint64_t generation);

// The member panel, or the room settings' Members tab, of a room whose summary lists as many members
// as it may reads the room's whole list from the store, once for each room it shows; the list is let
// go once neither shows it (run after each step). The settings' tab, drawn over the panel, comes first.
void schedule_whole_member_list(RootUpdate& u);
void apply_whole_member_list(RootUpdate& u, port::RoomMembers members, std::uint64_t generation);

void ask_kick(RootUpdate& u, const std::string& user_id);
void ask_ban(RootUpdate& u, const std::string& user_id);
void confirm_moderation(RootUpdate& u);
void cancel_moderation(RootUpdate& u);
void unban_member(RootUpdate& u, const std::string& user_id);
// Invites the user ID typed into the panel's invite field to the shown room.
void invite_member(RootUpdate& u);
// Invites, kicks, bans or unbans the user in that room, with the one set of texts the Members tab,
// the member panel and the profile card share (they act on a room whose settings need not be open).
void act_on_member(RootUpdate& u, const std::string& room_id, port::MemberAction action, const std::string& user_id);
// A member change's outcome (a permission change's too): the success sentence or the failure
// opening followed by the error, and the room list read after a success.
void apply_member_result(RootUpdate& u, port::MemberChange out, std::string success, std::string failure);

}  // namespace tovren::ui::members
