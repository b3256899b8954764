// What a click on a link does, wherever the window shows one: a Matrix link opens its room, or for
// a user their profile card; any other link goes to the desktop's opener, which takes only web and
// mail links (timeline::open_link_on_desktop, as a middle click does). Handlers on the update step,
// UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/room_links.h"

namespace tovren::ui::links {

// The scope a room opened from a link is shown in: Direct for a direct chat, else the first space
// of the room list whose scope holds it (its child list or its cached hierarchy), else Home.
NavigationScope link_scope(const RootState& state, const RoomSummary& room);

// A primary click (or the keyboard's activation) on a link at window position (x, y). An alias of
// no joined room is asked of the homeserver first ("Opening #alias…"; nothing without a session).
void open_link(RootUpdate& u, const std::string& link, double x, double y);

// The profile card of a linked person, at (x, y): the member record of the shown room, else of any
// room, at once; a person no room knows shows their localpart until their profile arrives. The
// same person's link again closes the card.
void open_user_link(RootUpdate& u, const std::string& user_id, double x, double y);
// The linked person's profile: shown only while the card still shows that person.
void apply_linked_profile(RootUpdate& u, port::LinkedProfile profile);

// The homeserver's answer for the alias of link number `generation`, opened while `shown_room` was
// shown: the joined room it names opens (at the link's event), anything else (no answer, a room not
// joined) goes to the join dialog with the alias. Dropped once another link was opened or another
// room is shown.
void apply_resolved_alias(RootUpdate& u, std::uint64_t generation, const std::optional<std::string>& shown_room,
                          const std::string& alias, const std::optional<std::string>& event_id, Result<std::string> room_id);

// "Copy link": the link's text as shown, unchanged.
void copy_link(RootUpdate& u, const std::string& link);

}  // namespace tovren::ui::links
