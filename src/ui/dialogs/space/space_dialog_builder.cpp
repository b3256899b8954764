/*
 * Turns the root state into the snapshot the space dialog is drawn from, leaving the root
 * unchanged. An integer mode selects the add menu or one of the forms, and small helpers map it to
 * titles, descriptions and labels. The snapshot is filled in stages: a closed dialog returns the
 * defaults, the menu returns early, and a form gets its shared fields before those of its own
 * mode. The access cards come from a separate function that reads the same root state.
 */
#include "ui/dialogs/space/space_dialog_builder.h"

#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/pickers/option_menus.h"
#include "ui/app/root_state.h"
#include "ui/session_port/accounts.h"
#include "ui/app/status_notice.h"

namespace tovren::ui {

namespace {
using namespace space_dialog;

// The parsed server is wrapped twice, so both layers are tested before the double dereference. If
// either is empty, or there is no session, the result is an empty string.
std::string server_name(const RootState& root) {
  if (!root.session) return {};
  auto server = port::user_id_server(root.own_user_id);
  return server && *server ? **server : std::string();
}

// The default branch serves add_space_menu but also catches any mode without a case, so a new mode
// needs its own entry here and in description_of to avoid showing the menu's texts.
std::string title_of(int mode) {
  switch (mode) {
    case create_space: return "New Space";
    case create_room: return "Create Room";
    case add_existing_room: return "Add Existing Room";
    case start_chat: return "Create Chat";
    case invite_to_space: return "Invite to Space";
    default: return "Add a Space";
  }
}

std::string description_of(int mode, const std::string& server) {
  switch (mode) {
    case create_space: return "Build a space for your community.";
    case create_room: return "Build a Room for Real-Time Conversations.";
    case add_existing_room:
      return "Enter a Matrix room ID or paste its matrix.to link. You must be allowed to manage this space.";
    case start_chat: return "Start a private, encrypted chat by entering a user ID.";
    case invite_to_space:
      return "Choose a DM contact or enter user:server. The @ is optional; a username alone uses " + server + ".";
    default: return "Create a home for your community, or join an existing space.";
  }
}

// The close button names the dialog it closes; the space modes share "community".
std::string close_label_of(int mode) {
  switch (mode) {
    case create_room: return "Close create room dialog";
    case start_chat: return "Close create chat dialog";
    default: return "Close community dialog";
  }
}

// Inviting is tested first because it has its own busy text. For the others busy wins over the
// mode: add_existing_room reads "Working..." while busy and "Add Room" otherwise.
std::string submit_label_of(int mode, bool busy) {
  if (mode == invite_to_space) return busy ? "Checking account and inviting..." : "Invite";
  if (busy) return "Working...";
  return mode == add_existing_room ? "Add Room" : "Create";
}
}  // namespace

std::vector<SpaceChoiceCard> access_choice_cards(const RootState& root) {
  const SpaceDialogState& dialog = root.space_dialog;
  const bool offer_restricted = root.layers.space_dialog_mode == create_room && root.space_dialog_space.has_value();
  // The restricted flag counts only while its card is offered. With restricted and is_public both
  // set but no parent space, the choice falls through to public, so the selected value always
  // belongs to a card in the list.
  const int selected = dialog.restricted && offer_restricted ? access_restricted
                       : dialog.is_public                    ? access_public
                                                             : access_private;
  std::vector<SpaceChoiceCard> cards;
  if (offer_restricted)
    cards.push_back({"access-restricted", "Restricted", "Only members of the parent space can join.", "", access_restricted, false});
  cards.push_back({"access-private", "Invite only", "Only people with an invite can join.", "", access_private, false});
  cards.push_back({"access-public", "Public", "Anyone with the address can join.", "", access_public, false});
  for (SpaceChoiceCard& card : cards) card.selected = card.value == selected;
  return cards;
}

SpaceDialogSnapshot build_space_dialog_snapshot(const RootState& root) {
  SpaceDialogSnapshot s;
  // Has to precede the next line, which dereferences the optional mode.
  if (!space_dialog_open(root)) return s;
  const int mode = *root.layers.space_dialog_mode;
  const SpaceDialogState& dialog = root.space_dialog;
  s.title = title_of(mode);
  s.description = description_of(mode, server_name(root));
  // The menu needs only the title and description. Its closing state is looked up under a
  // different layer name from the form's, so the two can animate out separately.
  if (mode == add_space_menu) {
    s.menu_open = true;
    s.menu_closing = is_layer_closing(root, "add-space-menu-layer");
    return s;
  }
  s.dialog_open = true;
  s.dialog_closing = is_layer_closing(root, "space-dialog-overlay");
  s.busy = dialog.busy;
  s.working = space_dialog_working(root);
  s.creating_space = mode == create_space;
  s.creating_room = mode == create_room;
  s.adding_existing_room = mode == add_existing_room;
  s.starting_chat = mode == start_chat;
  s.inviting = mode == invite_to_space;
  // Reads s.working, so it must stay below the line that sets it. The placeholders further down
  // depend on the mode flags in the same way.
  s.submit_label = submit_label_of(mode, s.working);
  s.close_label = close_label_of(mode);
  // The address input is shared by the modes: what it asks for follows the mode.
  if (s.starting_chat || s.inviting) s.address_placeholder = "@someone:" + port::example_server_name();
  if (s.creating_room) s.topic_placeholder = "What is this room about?";
  s.error = plain_error_text(dialog.error.value_or(""));
  if (s.creating_room) {
    s.room_types = {{"room-type-chat", "Chat Room", "A room for text conversations.", "hash", room_type_chat, false},
                    {"room-type-voice", "Voice Room", "A room for voice conversations.", "speaker", room_type_voice, false}};
    for (SpaceChoiceCard& card : s.room_types) card.selected = card.value == dialog.room_type;
    s.room_alias_shown = dialog.is_public;
  }
  if (s.creating_space || s.creating_room) s.access = access_choice_cards(root);
  if (s.creating_space) {
    const std::string server = server_name(root);
    s.alias_suffix = ":" + server;
    s.alias_hint = "An optional address people can use to find this space. Must be unique on " + server + ".";
    s.advanced_open = dialog.advanced_open;
    s.advanced_label = dialog.advanced_open ? "Hide advanced options" : "Advanced options";
    s.room_version_label = dialog.chosen_room_version.value_or("Server default");
    s.room_version_enabled = !dialog.room_versions_loading && !dialog.busy && !dialog.room_versions.empty();
    for (const auto& e : pickers::space_room_version_menu(dialog.room_versions, dialog.chosen_room_version))
      s.room_versions.push_back({e.value, e.checked});
    // The order matters: the chosen version is tested before it is dereferenced. With "Server
    // default" no version is chosen, so the founders stay hidden even when the advanced options
    // are open.
    s.founders_shown = dialog.advanced_open && dialog.chosen_room_version &&
                       room_version_supports_founders(*dialog.chosen_room_version);
    s.founders_you = "You: " + root.own_user_id;
    s.directory_hint = dialog.is_public ? "Make this space searchable in your homeserver's public directory."
                                        : "Show this space in your homeserver's public directory. Joining still requires an invitation.";
  }
  if (s.inviting) {
    // The preview is set only when the typed text completes to a user ID; until then it keeps its
    // default. The user's own ID is passed along as context for completing a partial entry.
    if (auto user = port::complete_user_id(dialog.texts.address, root.own_user_id)) s.invite_preview = "Invite " + *user;
    for (const MemberSummary& m : collect_invite_candidates(root))
      s.invite_suggestions.push_back({m.user_id, m.name, "Select " + m.name + " (" + m.user_id + ")"});
  }
  // Copied for every form, whatever its mode, so these values alone do not tell whether an option
  // applies.
  s.directory_listed = dialog.directory_listed;
  s.federated = dialog.federated;
  s.chat_encrypted = dialog.direct_chat_encrypted;
  return s;
}

}  // namespace tovren::ui
