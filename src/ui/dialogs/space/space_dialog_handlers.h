// The space dialog's handlers: opening it in each of its modes, the choices of its forms, the
// submits with their tasks, the tasks' outcomes and its dismissal. Joining by address
// (modes 2 and 5) goes through the join dialog's own handlers (ui/join).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/root_update.h"
#include "ui/session_port/room_creation.h"

namespace tovren::ui::space_dialog {

// The text inputs of the dialog (the address input is shared with the join dialog and, in the
// start-chat and invite modes, takes the user ID).
inline constexpr InputName name_input = InputName::SpaceName;
inline constexpr InputName topic_input = InputName::SpaceTopic;
inline constexpr InputName address_input = InputName::SpaceAddress;
inline constexpr InputName alias_input = InputName::SpaceAlias;
inline constexpr InputName founders_input = InputName::SpaceFounders;

// Inviting someone into a space, the mode after those of space_dialog_state.h, and the most
// direct-chat partners it suggests.
inline constexpr int invite_to_space = 7;
inline constexpr std::size_t invite_suggestion_limit = 5;

// The founders typed into "space-founders": cut at every comma and white space, empty pieces dropped,
// in typed order.
std::vector<std::string> split_founders(const std::string& text);
// Only room version "12" gives a room's creators permanent power, and so has founders.
bool room_version_supports_founders(const std::string& version);
// A submit runs, or (creating a space) the room versions are still loading.
bool space_dialog_working(const RootState& state);

// Whether one of the modes this family draws is open (the menu, creating, adding, starting a chat).
bool space_dialog_open(const RootState& state);
// The layer of a mode: "add-space-menu-layer" for the menu, "space-dialog-overlay" for the others.
std::string_view layer_of_mode(int mode);

// Opens the dialog in `mode` (signed in only), cancelling a close still running; the typed texts
// stay. The join modes open the join dialog.
void open_space_dialog(RootUpdate& u, int mode);
// Creating a room, inside `parent` when given: it starts as a chat room, "Restricted" inside a
// space and "Invite only" outside one.
void open_create_room_dialog(RootUpdate& u, std::optional<std::string> parent);
// Adding an existing room to `space_id`, with the address input emptied.
void open_add_existing_room(RootUpdate& u, const std::string& space_id);
// Inviting someone into `space_id` (the scope menu's "Invite"): the menu closes and the user-ID
// field starts empty.
void open_space_invite_dialog(RootUpdate& u, const std::string& space_id);

// The direct-chat partners the invite mode suggests for what is typed (at most
// `invite_suggestion_limit`, by display name then user ID; the own user never).
std::vector<MemberSummary> collect_invite_candidates(const RootState& state);
// A suggestion chosen: its user ID becomes the invitee (ignored while the invitation runs).
void select_invite_suggestion(RootUpdate& u, const std::string& user_id);

// The cards and switches; each change is ignored while a submit runs (the switches of the chat and
// federation are not, as the form never locks them).
void choose_room_access(RootUpdate& u, int value);
void choose_room_type(RootUpdate& u, int value);
void set_directory_listed(RootUpdate& u, bool listed);
void set_federated(RootUpdate& u, bool federated);
void set_direct_chat_encrypted(RootUpdate& u, bool encrypted);
// The create-space form's advanced options: shown or hidden, and the room version chosen there.
void toggle_space_advanced(RootUpdate& u);
void choose_room_version(RootUpdate& u, std::string version);
// The room versions load of the create-space opening `generation`; a later opening or a close
// drops it.
void apply_room_versions_result(RootUpdate& u, std::uint64_t generation, Result<port::RoomVersionChoices> loaded);

// What a space creation asks of the homeserver, from the form: the chosen room version (none for
// the server's default) and the typed founders only when that version has founders.
port::NewSpace new_space_request(const RootState& state);
// What a room creation asks of the homeserver, from the form: the address only for a public room
// (its leading "#"s and any server part dropped), "Restricted" only inside a parent space.
port::NewRoom new_room_request(const RootState& state);

// The submit of the open mode (the button and Enter); each returns at once while a submit runs.
void submit_space_dialog(RootUpdate& u);
void submit_create_space(RootUpdate& u);
void submit_create_room(RootUpdate& u);
void submit_add_existing_room(RootUpdate& u);
void submit_start_chat(RootUpdate& u);
void submit_space_invite(RootUpdate& u);

void apply_create_space_result(RootUpdate& u, port::CreationOutcome out);
void apply_create_room_result(RootUpdate& u, port::CreationOutcome out);
void apply_start_chat_result(RootUpdate& u, port::CreationOutcome out);
void apply_add_existing_room_result(RootUpdate& u, const std::string& space_id, Status added);
// The invitation of the dialog opening `generation`; one of a closed or later opening is dropped.
void apply_space_invite_result(RootUpdate& u, std::uint64_t generation, Status invited);

// The close button, the dimmed area and Escape: nothing while a submit runs, except an invitation,
// which the homeserver finishes without the dialog.
void dismiss_space_dialog(RootUpdate& u);
// The end of every close: the mode, the space it acted on and the per-opening choices reset.
void close_space_dialog(RootState& state);

}  // namespace tovren::ui::space_dialog
