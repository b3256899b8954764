// The member panel's snapshot from the root state: the members of the chosen membership that match
// the search, sorted and grouped into sections, with what the own power level allows on each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/members/members_snapshot.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

std::vector<MemberRow> member_rows_from_summaries(const RootState& root, const std::string& room_id,
                                                  const std::vector<MemberSummary>& members);
// Whether the member panel shows: asked for, and beside a conversation rather than a view that
// took the conversation's place.
bool member_panel_shown(const RootState& root);
MemberListSnapshot build_member_list_snapshot(const RootState& root);

namespace members {
// The members `room` is known to have: the whole list read from the store for a room whose summary
// lists only its first `max_summary_members` (while the member panel or the room settings' Members
// tab shows it), else the summary's.
const std::vector<MemberSummary>& known_members(const RoomSummary& room);
// The member's name in `room` (as `known_members` holds it), else the user id: what a confirmation names.
std::string member_name_or_id(const RoomSummary& room, const std::string& user_id);
// The filter that applies to the shown room: the chosen one only in the room it was chosen in.
MemberMembership shown_filter(const RootState& root);
// The search as typed into "Search members": trimmed and lower-cased.
std::string member_query(const RootState& root);
// The member's presence as the window shows it: the own user's is the one the user widget shows
// (the homeserver need not send the own presence with the room's members) once it is known; until
// then the member's own, as the store kept it.
MemberPresence shown_presence(const RootState& root, const MemberSummary& member);
// 0 founders, 1 admins, 2 moderators, then by `presence` (shown_presence): 3 online or away, 4
// unknown, 5 offline.
unsigned member_group(const MemberSummary& member, MemberPresence presence);
const char* member_group_title(unsigned group);
// The icon of a section heading ("Online · 12" or its title alone): a crown for founders, shields
// for admins and moderators, the inbox for invited, the lock for banned, a person otherwise.
const char* member_section_icon(std::string_view heading);
// An action on another member that asks for `needed`: off below it, and off on a member whose
// level is not below the own one, each with the reason as its tooltip.
ControlAvailability moderate(std::int64_t own, std::int64_t needed, const MemberSummary& target);
// What the kick or ban confirmation says about a member, wherever it is asked: the room settings,
// the member panel or the profile popup.
struct ModerationConfirmationText {
  std::string title, text, confirm_label;
};
ModerationConfirmationText moderation_confirmation_text(SettingsConfirmation::Kind kind, const std::string& display_name);
}  // namespace members

}  // namespace tovren::ui
