// The space dialog's handlers and snapshot on a plain root state: opening each mode, the access
// and room-type choices, the keys, what each submit refuses and starts, and what each outcome
// leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/dialogs/space/space_dialog_builder.h"
#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/join/join_handlers.h"
#include "ui/keyboard/escape_order.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/navigation/awaited_room.h"
#include "ui/app/root_update.h"
#include "root_fixtures.h"

namespace tovren::ui::space_dialog_test {
namespace {

using namespace space_dialog;

// The ID doubles as the name, so tests can tell rooms apart by ID alone. The name is copied from
// r.id because id has already been moved from at that point. Members, parents and children keep
// their defaults, and a test that needs them fills them in.
RoomSummary room(std::string id, RoomKind kind) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  return r;
}

// The common starting point: a session, one space and one ordinary room. The server part of the
// own user ID, hs.example, comes back in the alias suffix, the alias hint and the completed
// invitees, so changing it here breaks those expectations.
RootState signed_in() {
  RootState state;
  state.session = placeholder_session();
  state.own_user_id = "@alice:hs.example";
  state.replace_room_list({room("!space:x", RoomKind::Space), room("!old:x", RoomKind::Text)});
  return state;
}

// Keeps the order of the cards, so comparing the result checks order as well as content. With
// selected_only set, a match against a one-element list also proves that no second card is
// selected.
std::vector<std::string> card_ids(const std::vector<SpaceChoiceCard>& cards, bool selected_only = false) {
  std::vector<std::string> ids;
  for (const SpaceChoiceCard& c : cards)
    if (!selected_only || c.selected) ids.push_back(c.element_id);
  return ids;
}

// Ordered as text, not by number, which is why "2" comes last. The snapshot is expected to offer
// the versions in exactly this order.
const std::vector<std::string> offered_versions = {"1", "10", "11", "12", "2"};

// The create-space opening's room-versions load answering as the homeserver would.
void versions_loaded(RootState& state, std::optional<std::string> default_version = "10",
                     std::vector<std::string> available = offered_versions) {
  RootUpdate u(state);
  // Answers with the current generation, so the result counts as belonging to the latest opening.
  // It must therefore be called after the dialog is opened, since an answer carrying an earlier
  // generation is dropped.
  apply_room_versions_result(u, state.space_dialog.generation,
                             port::RoomVersionChoices{std::move(default_version), std::move(available)});
}

// The parent space alone decides both the cards offered and the one selected. With "!space:x"
// there are three cards and restricted is selected. Without a parent the restricted card is
// missing and private is selected.
TEST(SpaceDialog, CreatingARoomStartsRestrictedInsideASpaceAndInviteOnlyOutside) {
  struct Case {
    const char* name;
    std::optional<std::string> parent;
    std::vector<std::string> cards;
    std::string selected;
  };
  const Case cases[] = {
      {"inside a space", "!space:x", {"access-restricted", "access-private", "access-public"}, "access-restricted"},
      {"outside any space", std::nullopt, {"access-private", "access-public"}, "access-private"},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    // Dirty values are planted before the opening. If the opening did not reset them, the public
    // card and the voice type would show as selected instead of the defaults.
    state.space_dialog.is_public = true;  // left from an earlier opening
    state.space_dialog.room_type = room_type_voice;
    RootUpdate u(state);
    open_create_room_dialog(u, c.parent);
    SpaceDialogSnapshot s = build_space_dialog_snapshot(state);
    EXPECT_TRUE(s.dialog_open && s.creating_room) << c.name;
    EXPECT_EQ(s.title, "Create Room") << c.name;
    EXPECT_EQ(card_ids(s.access), c.cards) << c.name;
    EXPECT_EQ(card_ids(s.access, true), std::vector<std::string>{c.selected}) << c.name;
    EXPECT_EQ(card_ids(s.room_types, true), std::vector<std::string>{"room-type-chat"}) << c.name;
    EXPECT_EQ(u.focus_target, std::optional<std::string>("space-name")) << c.name;
  }
  // Signed out, nothing opens.
  RootState signed_out;
  RootUpdate u(signed_out);
  open_create_room_dialog(u, std::nullopt);
  open_space_dialog(u, add_space_menu);
  EXPECT_FALSE(signed_out.layers.space_dialog_mode.has_value());
}

TEST(SpaceDialog, AccessChoicesAndTheirDisplay) {
  struct Case {
    const char* name;
    std::optional<std::string> parent;
    // A plain int rather than a closed set of choices, so a row can pass a value such as 7 that no
    // card stands for. That choice must leave the opening's selection as it was.
    int chosen;
    bool busy;
    std::string selected;
  };
  const Case cases[] = {
      {"restricted in a space", "!space:x", access_restricted, false, "access-restricted"},
      {"invite only in a space", "!space:x", access_private, false, "access-private"},
      {"public in a space", "!space:x", access_public, false, "access-public"},
      {"public outside a space", std::nullopt, access_public, false, "access-public"},
      // Without a parent the restricted flag means nothing to the display.
      {"restricted outside a space", std::nullopt, access_restricted, false, "access-private"},
      {"a click while a submit runs", "!space:x", access_public, true, "access-restricted"},
      {"a value no card has", "!space:x", 7, false, "access-restricted"},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_create_room_dialog(u, c.parent);
    // Set between the opening and the choice, so only the choice meets the busy state. In the busy
    // row public is clicked, yet the restricted card selected by the opening must remain.
    state.space_dialog.busy = c.busy;
    choose_room_access(u, c.chosen);
    EXPECT_EQ(card_ids(build_space_dialog_snapshot(state).access, true), std::vector<std::string>{c.selected}) << c.name;
  }
  RootState state = signed_in();
  RootUpdate u(state);
  open_create_room_dialog(u, "!space:x");
  choose_room_type(u, room_type_voice);
  EXPECT_EQ(card_ids(build_space_dialog_snapshot(state).room_types, true), std::vector<std::string>{"room-type-voice"});
  state.space_dialog.busy = true;
  choose_room_type(u, room_type_chat);
  EXPECT_EQ(state.space_dialog.room_type, room_type_voice) << "ignored while a submit runs";
}

// Escape reaches the dialog through the window's Escape order; Enter and Return in its fields
// submit the open mode.
TEST(SpaceDialog, KeysDismissTheModesLayerAndSubmitTheMode) {
  enum class Key { Escape, Enter };
  struct Case {
    const char* name;
    int mode;
    bool busy;
    Key key;
    const char* closing;  // the layer whose close starts, empty for none
    bool submitted;
  };
  const Case cases[] = {
      {"escape in the menu", add_space_menu, false, Key::Escape, "add-space-menu-layer", false},
      {"escape in a form", create_space, false, Key::Escape, "space-dialog-overlay", false},
      {"escape while creating", create_room, true, Key::Escape, "", false},
      {"enter in the menu", add_space_menu, false, Key::Enter, "", false},
      {"enter in the chat mode", start_chat, false, Key::Enter, "", true},
      {"enter while starting the chat", start_chat, true, Key::Enter, "", false},
  };
  // The opening gets its own RootUpdate, so the tasks counted on u are only those the key started.
  // Dismissing and submitting both act on the same state behind the two updates.
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate open(state);
    open_space_dialog(open, c.mode);
    state.space_dialog.busy = c.busy;
    // A complete user ID, so the chat row that is not busy passes validation and starts one task.
    // With the field empty, a missing task would not show whether busy or the validation had
    // stopped it.
    state.space_dialog.texts.address = "@bob:x";
    RootUpdate u(state);
    // Escape goes through the window's dismissal order, while Enter is stood for by a direct call
    // to the submit that picks the action from the open mode. In the menu there is nothing to
    // submit, so that call starts no task.
    if (c.key == Key::Escape) EXPECT_TRUE(dismiss_topmost_overlay(u, {})) << c.name << ": the open dialog takes Escape";
    else submit_space_dialog(u);
    // Both layers are checked in every row. An empty closing matches neither name, so such a row
    // demands that no layer is closing, and a named one demands that the other layer stays still.
    EXPECT_EQ(is_layer_closing(state, "add-space-menu-layer"), std::string(c.closing) == "add-space-menu-layer") << c.name;
    EXPECT_EQ(is_layer_closing(state, "space-dialog-overlay"), std::string(c.closing) == "space-dialog-overlay") << c.name;
    EXPECT_EQ(u.tasks.size(), c.submitted ? 1u : 0u) << c.name;
    // Reduced motion is off here, so a dismissal only starts the closing animation and the mode
    // stays set. The tests that turn reduce_motion on see the mode cleared as soon as the
    // dismissal returns.
    EXPECT_TRUE(state.layers.space_dialog_mode.has_value()) << c.name << ": the close runs after the animation";
  }
}

TEST(SpaceDialog, TheMenuOpensTheCreateAndJoinModes) {
  RootState state = signed_in();
  RootUpdate u(state);
  open_space_dialog(u, add_space_menu);
  SpaceDialogSnapshot menu = build_space_dialog_snapshot(state);
  EXPECT_TRUE(menu.menu_open);
  EXPECT_FALSE(menu.dialog_open);
  EXPECT_EQ(menu.title, "Add a Space");
  // The join mode is opened through the same entry point but is shown by another dialog. The space
  // dialog must then report itself closed, or both would be drawn.
  open_space_dialog(u, join_space);
  EXPECT_TRUE(join::join_dialog_open(state));
  EXPECT_FALSE(space_dialog_open(state)) << "the join dialog draws the join modes";
  open_space_dialog(u, create_space);
  // Without this answer the form is still waiting for its room versions and the submit label reads
  // "Working..." instead of "Create".
  versions_loaded(state);
  SpaceDialogSnapshot form = build_space_dialog_snapshot(state);
  EXPECT_TRUE(form.creating_space);
  EXPECT_EQ(card_ids(form.access), (std::vector<std::string>{"access-private", "access-public"}));
  EXPECT_EQ(form.alias_suffix, ":hs.example");
  EXPECT_EQ(form.alias_hint, "An optional address people can use to find this space. Must be unique on hs.example.");
  EXPECT_EQ(form.submit_label, "Create");
}

TEST(SpaceDialog, SubmitsRefuseWhatTheyCannotSend) {
  struct Case {
    const char* name;
    int mode;
    // A pointer to member, so each row can type into the one text its mode reads: the name for the
    // two create modes, the address for the chat and add modes.
    std::string SpaceDialogTexts::* field;
    const char* typed;
    const char* error;  // empty: the task starts
    const char* task;
  };
  // The link rows depend on percent-decoding. "%23lobby%3Ax" becomes "#lobby:x", an alias, and is
  // refused with the alias message. "!r%3Ax?via=y" becomes the room ID "!r:x" with its query left
  // aside, and is accepted. A user link is refused like any other text that names no room.
  const Case cases[] = {
      {"a space without a name", create_space, &SpaceDialogTexts::name, "   ", "A space name is required", ""},
      {"a space named", create_space, &SpaceDialogTexts::name, " Guild ", "", "create_space"},
      {"a room without a name", create_room, &SpaceDialogTexts::name, "", "A room name is required", ""},
      {"a room named", create_room, &SpaceDialogTexts::name, "Forge", "", "create_room"},
      {"a chat with a bare name", start_chat, &SpaceDialogTexts::address, "bob", "Please enter a valid User ID.", ""},
      {"a chat without a server", start_chat, &SpaceDialogTexts::address, "@bob", "Please enter a valid User ID.", ""},
      {"a chat with a user id", start_chat, &SpaceDialogTexts::address, " @bob:x ", "", "start_chat"},
      {"adding a plain word", add_existing_room, &SpaceDialogTexts::address, "lobby", "Enter a Matrix room ID or matrix.to room link", ""},
      {"adding a user link", add_existing_room, &SpaceDialogTexts::address, "https://matrix.to/#/@bob:x", "Enter a Matrix room ID or matrix.to room link", ""},
      {"adding an alias", add_existing_room, &SpaceDialogTexts::address, "#lobby:x", "Adding a room requires its room ID, not an alias", ""},
      {"adding an alias link", add_existing_room, &SpaceDialogTexts::address, "https://matrix.to/#/%23lobby%3Ax", "Adding a room requires its room ID, not an alias", ""},
      {"adding a room id link", add_existing_room, &SpaceDialogTexts::address, "https://matrix.to/#/!r%3Ax?via=y", "", "add_room_to_space"},
      {"adding a room id", add_existing_room, &SpaceDialogTexts::address, "!r:x", "", "add_room_to_space"},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate open(state);
    // Adding a room needs the space it goes into, so this mode has its own opener that takes the
    // space ID. The other modes open by mode alone.
    if (c.mode == add_existing_room) open_add_existing_room(open, "!space:x");
    else open_space_dialog(open, c.mode);
    // A submit through submit_space_dialog is ignored while the room versions load. Without this
    // answer, the unnamed space would show no error and the named one would start no task.
    if (c.mode == create_space) versions_loaded(state);
    state.space_dialog.texts.*c.field = c.typed;
    // A fresh update, so the load_room_versions task queued by opening the space form is not
    // counted as the submit's task.
    RootUpdate u(state);
    submit_space_dialog(u);
    EXPECT_EQ(state.space_dialog.error.value_or(""), c.error) << c.name;
    // A refusal must leave the dialog idle so the user can correct the text and submit again. Only
    // a submit that starts its task sets busy.
    EXPECT_EQ(state.space_dialog.busy, std::string(c.error).empty()) << c.name;
    // An assertion that stops the test, because the first task is read just below. Carrying on
    // with a wrong count would hide the real failure.
    ASSERT_EQ(u.tasks.size(), std::string(c.task).empty() ? 0u : 1u) << c.name;
    if (!u.tasks.empty()) {
      EXPECT_EQ(u.tasks[0].name, c.task) << c.name;
      EXPECT_EQ(build_space_dialog_snapshot(state).submit_label, "Working...") << c.name;
      // One submit at a time, and the card stays while it runs.
      RootUpdate again(state);
      submit_space_dialog(again);
      // Unlike the invite mode, which may close while its request runs, these modes hold the
      // dialog open until their outcome arrives. The dismissal must not even start the closing
      // animation.
      dismiss_space_dialog(again);
      EXPECT_TRUE(again.tasks.empty()) << c.name;
      EXPECT_FALSE(is_layer_closing(state, "space-dialog-overlay")) << c.name;
    }
  }
}

TEST(SpaceDialog, ASpaceAddressIsOnlyItsLocalPart) {
  // With the leading "#" and ":hs.example" the full alias would be 1 + 300 + 11 = 312 characters,
  // well past the 255 bytes Matrix allows. The characters themselves are fine, so this reaches the
  // length message and not the one about the form of the name.
  const std::string too_long(300, 'g');
  const struct {
    std::string typed;
    const char* error;
  } cases[] = {
      {"guild", ""},
      {"#guild", "Enter only the address name, without #, a server suffix or spaces."},
      {"guild:hs.example", "Enter only the address name, without #, a server suffix or spaces."},
      {"the guild", "Enter only the address name, without #, a server suffix or spaces."},
      {too_long, "That address is not valid. Choose a shorter address name."},
  };
  for (const auto& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, create_space);
    state.space_dialog.texts.name = "Guild";
    state.space_dialog.texts.alias = c.typed;
    // Called directly, while this opening's room versions are still loading. The address errors
    // are expected all the same, so they do not depend on the versions having arrived.
    submit_create_space(u);
    EXPECT_EQ(state.space_dialog.error.value_or(""), c.error) << c.typed;
  }
}

TEST(SpaceDialog, ARoomRequestTakesTheAddressOnlyWhenPublic) {
  struct Case {
    const char* name;
    std::optional<std::string> parent;
    int access;
    const char* alias;
    std::optional<std::string> address;
    bool restricted, is_public;
  };
  // A room address is cleaned up where a space address is refused. " ##forge:other " is trimmed,
  // loses its leading hashes and is cut at the colon, leaving "forge". "##" leaves nothing, which
  // must become no address rather than an empty one. Rooms that are not public drop the typed
  // address altogether.
  const Case cases[] = {
      {"public, typed with a hash and a server", std::nullopt, access_public, " ##forge:other ", "forge", false, true},
      {"public, only hashes", std::nullopt, access_public, "##", std::nullopt, false, true},
      {"invite only keeps no address", std::nullopt, access_private, "forge", std::nullopt, false, false},
      {"restricted inside a space", "!space:x", access_restricted, "forge", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_create_room_dialog(u, c.parent);
    choose_room_access(u, c.access);
    state.space_dialog.texts.name = " Forge ";
    state.space_dialog.texts.alias = c.alias;
    // Builds the request from the state without submitting, so the mapping from the form to the
    // request can be checked field by field with no task involved.
    port::NewRoom r = new_room_request(state);
    EXPECT_EQ(r.name, "Forge") << c.name;
    EXPECT_EQ(r.address_name, c.address) << c.name;
    EXPECT_EQ(r.restricted, c.restricted) << c.name;
    EXPECT_EQ(r.is_public, c.is_public) << c.name;
    EXPECT_EQ(r.parent_space, c.parent) << c.name;
  }
}

// A successful outcome: the new room's ID together with the room list read after the creation. A
// failure is built elsewhere with an error in place of the ID and no list.
port::CreationOutcome created(std::string id, std::vector<RoomSummary> rooms) {
  return {std::move(id), std::move(rooms)};
}

TEST(SpaceDialog, SuccessesCloseTheDialogAndOpenWhatWasMade) {
  {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, create_space);
    versions_loaded(state);
    state.space_dialog.texts.name = "Guild";
    // Set so that the check after the success can show it is cleared. A listing choice left over
    // would otherwise carry into the next space.
    state.space_dialog.directory_listed = true;
    submit_create_space(u);
    // Two tasks, because u also received the opening: load_room_versions comes first and
    // create_space second. The name check below therefore looks at index 1.
    ASSERT_EQ(u.tasks.size(), 2u);
    EXPECT_EQ(u.tasks[1].name, "create_space");
    RootUpdate done(state);
    // The list brought by the outcome already holds the new space, so the first open_awaited_room
    // can move the scope there. The handler alone is not relied on for the move.
    apply_create_space_result(done, created("!guild:x", {room("!guild:x", RoomKind::Space)}));
    navigation::open_awaited_room(done);  // as the update step does after every handler
    EXPECT_FALSE(state.layers.space_dialog_mode.has_value());
    EXPECT_FALSE(state.space_dialog.busy);
    EXPECT_EQ(state.scope, (NavigationScope{NavigationScope::Kind::Space, "!guild:x"}));
    EXPECT_EQ(state.status_text, "Space created");
    EXPECT_EQ(state.space_dialog.texts.name, "");
    EXPECT_FALSE(state.space_dialog.directory_listed);
  }
  {
    RootState state = signed_in();
    RootUpdate u(state);
    open_create_room_dialog(u, "!space:x");
    state.space_dialog.texts.name = "Forge";
    submit_create_room(u);
    RoomSummary forge = room("!forge:x", RoomKind::Text);
    // Only the child names its parent here, and the space does not list the room among its
    // children. That is the half-synced state in which the room must not be opened yet.
    forge.parents = {"!space:x"};
    RoomSummary space = room("!space:x", RoomKind::Space);
    // Puts the user inside the space before the result arrives, so the checks can show that the
    // scope neither falls back to Home while the room waits nor changes once it opens.
    state.scope = {NavigationScope::Kind::Space, "!space:x"};
    RootUpdate done(state);
    apply_create_room_result(done, created("!forge:x", {space, forge}));
    navigation::open_awaited_room(done);
    EXPECT_FALSE(state.layers.space_dialog_mode.has_value());
    // The space does not list it yet: it waits instead of opening in Home.
    EXPECT_NE(state.selected_room_id, std::optional<std::string>("!forge:x"));
    EXPECT_EQ(state.scope, (NavigationScope{NavigationScope::Kind::Space, "!space:x"}));
    space.children = {"!forge:x"};
    RootUpdate synced(state);
    // The later room list has the link in both directions. The awaited room must survive the first
    // attempt, because this second open_awaited_room is what selects it, with no further creation
    // result.
    state.replace_room_list({space, forge});
    navigation::open_awaited_room(synced);
    EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!forge:x"));
    EXPECT_EQ(state.scope, (NavigationScope{NavigationScope::Kind::Space, "!space:x"}));
    EXPECT_FALSE(state.space_dialog_space.has_value());
    EXPECT_EQ(state.status_text, "Room created");
  }
  {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, start_chat);
    state.space_dialog.texts.address = "@bob:x";
    submit_start_chat(u);
    RootUpdate done(state);
    // The new room's Direct kind is what leads the scope to the direct chats. The older text room
    // is in the list too, so selecting "!dm:x" shows that the ID decides and not the position in
    // the list.
    apply_start_chat_result(done, created("!dm:x", {room("!old:x", RoomKind::Text), room("!dm:x", RoomKind::Direct)}));
    navigation::open_awaited_room(done);
    EXPECT_EQ(state.scope.kind, NavigationScope::Kind::Direct);
    EXPECT_EQ(state.selected_room_id, std::optional<std::string>("!dm:x"));
    EXPECT_EQ(state.space_dialog.texts.address, "");
    EXPECT_EQ(state.status_text, "Chat created");
  }
  {
    RootState state = signed_in();
    RootUpdate u(state);
    open_add_existing_room(u, "!space:x");
    state.space_dialog.texts.address = "!old:x";
    submit_add_existing_room(u);
    RootUpdate done(state);
    // A default Status is a success. This handler is given the space ID because the added room is
    // not opened. What has to follow is a reload of that space's hierarchy, checked below through
    // hierarchy_loading.
    apply_add_existing_room_result(done, "!space:x", Status{});
    EXPECT_FALSE(state.layers.space_dialog_mode.has_value());
    EXPECT_EQ(state.status_text, "Room added to space");
    EXPECT_TRUE(state.navigation.hierarchy_loading.contains("!space:x")) << "the space's rooms are read again";
  }
}

TEST(SpaceDialog, FailuresStayInTheOpenDialog) {
  struct Case {
    const char* name;
    int mode;
    std::string error;
  };
  const Case cases[] = {{"space", create_space, "Could not create space: refused"},
                        {"room", create_room, "Could not create room: refused"},
                        {"chat", start_chat, "Could not create chat: refused"},
                        {"add", add_existing_room, "Could not add room to space: refused"}};
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, c.mode);
    // Busy is set by hand instead of through a submit, so the rows need no valid input. Each
    // result handler must clear it on failure, or the dialog could neither be submitted again nor
    // dismissed.
    state.space_dialog.busy = true;
    state.space_dialog.texts.name = "Typed";
    // The error takes the place of the new room's ID, and the empty second part means that no room
    // list came with it.
    port::CreationOutcome failed{std::unexpected(Error("refused")), std::nullopt};
    if (c.mode == create_space) apply_create_space_result(u, std::move(failed));
    else if (c.mode == create_room) apply_create_room_result(u, std::move(failed));
    else if (c.mode == start_chat) apply_start_chat_result(u, std::move(failed));
    else apply_add_existing_room_result(u, "!space:x", std::unexpected(Error("refused")));
    EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(c.mode)) << c.name;
    EXPECT_FALSE(state.space_dialog.busy) << c.name;
    // Each handler puts its own action before the same error text, as in "Could not create space:
    // " followed by "refused". A mix-up between the handlers would show here.
    EXPECT_EQ(build_space_dialog_snapshot(state).error, c.error) << c.name;
    // What was typed must survive a failure, so the user can retry without filling in the form
    // again. Only a success clears the texts.
    EXPECT_EQ(state.space_dialog.texts.name, "Typed") << c.name;
  }
}

TEST(SpaceDialog, ClosingResetsTheOpeningsChoicesAndAReopeningClearsTheError) {
  RootState state = signed_in();
  // With reduced motion a dismissal finishes at once, so the reset that belongs to the close can
  // be checked right after the call without running an animation.
  state.settings.appearance.reduce_motion = true;
  RootUpdate u(state);
  open_create_room_dialog(u, "!space:x");
  choose_room_type(u, room_type_voice);
  state.space_dialog.error = "Could not create room: refused";
  const auto generation = state.space_dialog.generation;
  dismiss_space_dialog(u);
  EXPECT_FALSE(state.layers.space_dialog_mode.has_value());
  EXPECT_FALSE(state.space_dialog_space.has_value());
  EXPECT_EQ(state.space_dialog.room_type, room_type_chat);
  // Closing raises the generation as well as clearing the choices. Answers asked for before the
  // close then carry an older number and can be recognised as stale.
  EXPECT_GT(state.space_dialog.generation, generation);
  open_space_dialog(u, create_space);
  EXPECT_EQ(build_space_dialog_snapshot(state).error, "");
}

// Every run of separators counts as one break, so "@c:x,,@d:x" gives two founders with no empty
// entry between them, and a text of separators alone gives none. Order and repeats are left as
// typed.
TEST(SpaceDialog, FoundersAreSplitAtCommasAndAnyWhiteSpace) {
  const struct {
    const char* name;
    std::string typed;
    std::vector<std::string> founders;
  } cases[] = {
      {"commas, single and running spaces, doubled commas", "@a:x, @b:x   @c:x,,@d:x", {"@a:x", "@b:x", "@c:x", "@d:x"}},
      {"tabs and new lines", "\t@a:x\n@b:x\r\n", {"@a:x", "@b:x"}},
      {"no-break, em and ideographic spaces", "@a:x\u00a0@b:x\u2003@c:x\u3000@d:x", {"@a:x", "@b:x", "@c:x", "@d:x"}},
      {"typed order, repeats kept", "@b:x,@a:x,@b:x", {"@b:x", "@a:x", "@b:x"}},
      {"one without separators", "@a:x", {"@a:x"}},
      {"only separators", " ,, \t, ", {}},
      {"nothing", "", {}},
  };
  // The no-break, em and ideographic spaces each take several bytes in UTF-8. The split has to
  // recognise them as whole characters, since a test of single bytes for ASCII white space would
  // leave the user IDs joined.
  for (const auto& c : cases) EXPECT_EQ(split_founders(c.typed), c.founders) << c.name;
}

TEST(SpaceDialog, OnlyRoomVersionTwelveHasFounders) {
  const struct {
    const char* version;
    bool founders;
  } cases[] = {{"12", true},  {"11", false},  {"1", false},   {"10", false}, {"13", false}, {"", false},
               {"012", false}, {"+12", false}, {" 12", false}, {"12 ", false}, {"12.0", false},
               {"org.matrix.hydra.11", false}, {"twelve", false}};
  // The version is compared as text, not as a number. "012", "+12", " 12" and "12.0" could all
  // pass for twelve after a lenient conversion, yet they are different room versions. "13" is
  // refused too, so this is no "twelve or later" rule.
  for (const auto& c : cases) EXPECT_EQ(room_version_supports_founders(c.version), c.founders) << '"' << c.version << '"';
}

TEST(SpaceDialog, OpeningTheSpaceFormLoadsTheRoomVersionsAndWaitsForThem) {
  RootState state = signed_in();
  // Left from an earlier opening: the new one starts from the server's word.
  state.space_dialog.chosen_room_version = "12";
  state.space_dialog.room_versions = {"12"};
  state.space_dialog.advanced_open = true;
  RootUpdate open(state);
  open_space_dialog(open, create_space);
  // Opening the form queues the load itself, and nothing else. The dialog is usable meanwhile, but
  // its submit waits for the answer.
  ASSERT_EQ(open.tasks.size(), 1u);
  EXPECT_EQ(open.tasks[0].name, "load_room_versions");
  EXPECT_TRUE(state.space_dialog.room_versions_loading);
  EXPECT_FALSE(state.space_dialog.chosen_room_version.has_value());

  SpaceDialogSnapshot loading = build_space_dialog_snapshot(state);
  EXPECT_TRUE(loading.working);
  // Working and busy are separate: working covers the loading of the versions as well as a submit,
  // while busy means a submit only. Fields tied to busy stay editable during the load, and the
  // submit label follows working.
  EXPECT_FALSE(loading.busy) << "name and topic stay editable";
  EXPECT_EQ(loading.submit_label, "Working...");
  EXPECT_EQ(loading.room_version_label, "Server default");
  EXPECT_FALSE(loading.room_version_enabled);
  // A submit meanwhile does nothing and says nothing.
  state.space_dialog.texts.name = "Guild";
  // A new update, so the empty task list speaks for this early submit alone and not for the load
  // task queued on open.
  RootUpdate early(state);
  submit_space_dialog(early);
  EXPECT_TRUE(early.tasks.empty());
  EXPECT_FALSE(state.space_dialog.error.has_value());
  EXPECT_FALSE(state.space_dialog.busy);

  versions_loaded(state);
  SpaceDialogSnapshot ready = build_space_dialog_snapshot(state);
  EXPECT_FALSE(ready.working);
  EXPECT_EQ(ready.submit_label, "Create");
  EXPECT_EQ(ready.room_version_label, "10") << "the server's default is chosen";
  EXPECT_TRUE(ready.room_version_enabled);
  std::vector<RoomVersionEntry> entries;
  // The expected entries are built from the offered list, with the check mark on "10" only,
  // because that is the default versions_loaded answers with when it is given none.
  for (const std::string& v : offered_versions) entries.push_back({v, v == "10"});
  EXPECT_EQ(ready.room_versions, entries);
  // Busy again while a submit runs.
  RootUpdate submit(state);
  submit_space_dialog(submit);
  ASSERT_EQ(submit.tasks.size(), 1u);
  EXPECT_FALSE(build_space_dialog_snapshot(state).room_version_enabled);
  // Other modes never load versions.
  RootState other = signed_in();
  RootUpdate room(other);
  open_create_room_dialog(room, "!space:x");
  EXPECT_TRUE(room.tasks.empty());
  EXPECT_FALSE(build_space_dialog_snapshot(other).working);
}

TEST(SpaceDialog, RoomVersionsResults) {
  struct Case {
    const char* name;
    // Either the choices or an error, so one table covers successes and failures. The value is
    // moved into the handler later, which is why the table and its loop variable are not const.
    Result<port::RoomVersionChoices> loaded;
    bool stale;
    std::optional<std::string> chosen;
    std::vector<std::string> versions;
    std::string error;
    bool loading_after;
  };
  // A server without a default leaves nothing chosen even though it offers "9", so the list is
  // never used to guess one. The failure row expects the error's text inside a longer sentence and
  // its cause "the task did not complete" left out.
  Case cases[] = {
      {"the server's default and its list", port::RoomVersionChoices{"11", offered_versions}, false, "11", offered_versions, "", false},
      {"a server that names no default", port::RoomVersionChoices{std::nullopt, {"9"}}, false, std::nullopt, {"9"}, "", false},
      // Only the error's own text: its causes stay out of the sentence.
      {"a failure", std::unexpected(Error("Could not load space creation versions", {"the task did not complete"})), false,
       std::nullopt, {}, "Could not load room versions: Could not load space creation versions. Creation will use the server default.",
       false},
      {"an answer to an earlier opening", port::RoomVersionChoices{"11", offered_versions}, true, std::nullopt, {}, "", true},
  };
  for (Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, create_space);
    const std::uint64_t asked = state.space_dialog.generation;
    // The second opening raises the generation, so the answer to asked is now stale. It must
    // change nothing, and loading_after stays true because the second opening still waits for its
    // own answer.
    if (c.stale) open_space_dialog(u, create_space);
    apply_room_versions_result(u, asked, std::move(c.loaded));
    EXPECT_EQ(state.space_dialog.chosen_room_version, c.chosen) << c.name;
    EXPECT_EQ(state.space_dialog.room_versions, c.versions) << c.name;
    EXPECT_EQ(state.space_dialog.error.value_or(""), c.error) << c.name;
    EXPECT_EQ(state.space_dialog.room_versions_loading, c.loading_after) << c.name;
    // An empty list leaves nothing to choose from.
    EXPECT_EQ(build_space_dialog_snapshot(state).room_version_enabled, !c.versions.empty() && !c.loading_after) << c.name;
  }
  // A closed dialog drops the answer too.
  RootState state = signed_in();
  state.settings.appearance.reduce_motion = true;
  RootUpdate u(state);
  open_space_dialog(u, create_space);
  const std::uint64_t asked = state.space_dialog.generation;
  dismiss_space_dialog(u);
  // The close raised the generation, so this late answer no longer matches. Storing it would leave
  // versions behind in a dialog that is not open.
  apply_room_versions_result(u, asked, port::RoomVersionChoices{"11", offered_versions});
  EXPECT_TRUE(state.space_dialog.room_versions.empty());
}

TEST(SpaceDialog, TheAdvancedOptionsShowFoundersOnlyForVersionTwelve) {
  struct Case {
    const char* name;
    bool open;
    std::optional<std::string> chosen;
    bool founders;
  };
  const Case cases[] = {
      {"twelve, open", true, "12", true},
      {"twelve, hidden", false, "12", false},
      {"eleven", true, "11", false},
      {"a version that is no known number", true, "org.example.12", false},
      {"the server's default", true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, create_space);
    // No default is given, so a row that chooses nothing really is on the server's default.
    // "org.example.12" is in the list to show that merely ending in 12 does not bring up the
    // founders.
    versions_loaded(state, std::nullopt, {"11", "12", "org.example.12"});
    // A toggle, not a setter. It opens the section only because each opening starts with it
    // closed, and calling it twice would hide the section again.
    if (c.open) toggle_space_advanced(u);
    if (c.chosen) choose_room_version(u, *c.chosen);
    SpaceDialogSnapshot s = build_space_dialog_snapshot(state);
    EXPECT_EQ(s.advanced_open, c.open) << c.name;
    EXPECT_EQ(s.advanced_label, c.open ? "Hide advanced options" : "Advanced options") << c.name;
    EXPECT_EQ(s.room_version_label, c.chosen.value_or("Server default")) << c.name;
    EXPECT_EQ(s.founders_shown, c.founders) << c.name;
    EXPECT_EQ(s.founders_you, "You: @alice:hs.example") << c.name;
    // An unset optional compares unequal to every string, so in the server default row this
    // demands that no version is checked. In the other rows it demands exactly the chosen one.
    for (const RoomVersionEntry& e : s.room_versions) EXPECT_EQ(e.checked, e.version == c.chosen) << c.name << " " << e.version;
  }
  // Creating a room has no advanced options.
  RootState state = signed_in();
  // Both values would show the founders in the space form. They are planted to prove that neither
  // reaches the snapshot once the mode is creating a room.
  state.space_dialog.advanced_open = true;
  state.space_dialog.chosen_room_version = "12";
  RootUpdate u(state);
  open_create_room_dialog(u, std::nullopt);
  EXPECT_FALSE(build_space_dialog_snapshot(state).founders_shown);
  EXPECT_FALSE(build_space_dialog_snapshot(state).advanced_open);
}

TEST(SpaceDialog, TheSpaceRequestCarriesTheVersionAndItsFounders) {
  struct Case {
    const char* name;
    std::optional<std::string> chosen;
    std::optional<std::string> version;
    std::vector<std::string> founders;
  };
  const Case cases[] = {
      {"twelve takes the founders", "12", "12", {"@bob:x", "@carol:x"}},
      {"eleven drops them", "11", "11", {}},
      {"the server's default drops them", std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    RootState state = signed_in();
    RootUpdate u(state);
    open_space_dialog(u, create_space);
    // Passing no default matters for the last row: the usual answer would choose "10", and the
    // request would then carry a version instead of leaving the choice to the server.
    versions_loaded(state, std::nullopt);
    if (c.chosen) choose_room_version(u, *c.chosen);
    state.space_dialog.texts.name = " Council ";
    // The same founders are typed in every row, so the chosen version alone decides whether they
    // are sent. For twelve the comma and the two spaces act as one separator.
    state.space_dialog.texts.founders = "@bob:x,  @carol:x";
    port::NewSpace space = new_space_request(state);
    EXPECT_EQ(space.name, "Council") << c.name;
    EXPECT_EQ(space.room_version, c.version) << c.name;
    EXPECT_EQ(space.founders, c.founders) << c.name;
    RootUpdate submit(state);
    submit_create_space(submit);
    ASSERT_EQ(submit.tasks.size(), 1u) << c.name;
    EXPECT_EQ(submit.tasks[0].name, "create_space") << c.name;
  }
}

// Direct-chat partners for the invite field: matched by name, then by user ID, without letter case
// or leading "@"s, each once, never the own user, by name then ID, five at most.
TEST(SpaceDialog, InviteSuggestionsAreTheDirectPartnersMatchingWhatIsTyped) {
  // A member with the two values the suggestions work with: the user ID, which identifies a person
  // across rooms, and the name, which is matched and sorted first.
  auto partner = [](std::string user_id, std::string name) {
    MemberSummary m;
    m.user_id = std::move(user_id);
    m.name = std::move(name);
    return m;
  };
  RootState state = signed_in();
  RoomSummary with_bob = room("!dm1:x", RoomKind::Direct);
  with_bob.members = {partner("@alice:hs.example", "Alice"), partner("@bob:x", "Bob")};
  RoomSummary group = room("!dm2:x", RoomKind::Direct);
  // Bob is in both direct rooms and must appear once. "@al:x" shares his name, so the ID breaks
  // the tie and puts it before "@bob:x". Without a filter the order is the two Bobs, Cy, Dee, Eve
  // and Fay, and the limit of five cuts Fay.
  group.members = {partner("@bob:x", "Bob"), partner("@cy:x", "Cy"), partner("@dee:x", "Dee"), partner("@eve:x", "Eve"),
                   partner("@fay:x", "Fay"), partner("@al:x", "Bob")};
  RoomSummary lobby = room("!lobby:x", RoomKind::Text);
  lobby.members = {partner("@zed:x", "Zed")};
  state.replace_room_list({room("!space:x", RoomKind::Space), with_bob, group, lobby});
  struct Case {
    const char* typed;
    std::vector<std::string> suggested;
  };
  // "  @@BO " is trimmed, loses its "@"s and is matched as "bo", which finds both Bobs by name.
  // "cy:x" is in no name but is part of "@cy:x". Alice and Zed are real members of the list, so
  // their empty results come from the exclusions and not from missing data.
  const Case cases[] = {
      {"", {"@al:x", "@bob:x", "@cy:x", "@dee:x", "@eve:x"}},
      {"  @@BO ", {"@al:x", "@bob:x"}},
      {"cy:x", {"@cy:x"}},  // by the user ID when the name does not hold it
      {"alice", {}},        // the own user is never suggested
      {"zed", {}},          // members of other rooms are not
  };
  for (const Case& c : cases) {
    state.space_dialog.texts.address = c.typed;
    std::vector<std::string> ids;
    for (const MemberSummary& m : collect_invite_candidates(state)) ids.push_back(m.user_id);
    EXPECT_EQ(ids, c.suggested) << c.typed;
  }
  // A suggestion chosen becomes the invitee, in its field too, and ends the failure shown.
  RootUpdate u(state);
  open_space_invite_dialog(u, "!space:x");
  state.space_dialog.error = "Enter a Matrix ID, such as @user:example.org";
  RootUpdate pick(state);
  select_invite_suggestion(pick, "@cy:x");
  EXPECT_EQ(state.space_dialog.texts.address, "@cy:x");
  EXPECT_FALSE(state.space_dialog.error.has_value());
  // Writing the state is not the whole of a choice: the handler must also ask for the input's text
  // to be replaced. Exactly one effect is expected, and the type check guards the pointer read
  // after it.
  ASSERT_EQ(pick.effects.size(), 1u);
  const auto* replaced = std::get_if<effect::ReplaceInputText>(&pick.effects.front());
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->text, QStringLiteral("@cy:x"));
  // Narrows the suggestions to one, so the spoken label can be checked by index. It carries both
  // the name and the ID, which tells people with the same name apart.
  state.space_dialog.texts.address = "cy";
  const SpaceDialogSnapshot s = build_space_dialog_snapshot(state);
  ASSERT_EQ(s.invite_suggestions.size(), 1u);
  EXPECT_EQ(s.invite_suggestions[0].accessible_label, "Select Cy (@cy:x)");
}

// The invite mode: the scope menu's space, the typed ID completed on the own server (and refused
// with the parser's text), a request that may be left running when the dialog closes, and its
// outcome, which a closed or later opening never sees.
TEST(SpaceDialog, TheInviteModeCompletesTheInviteeAndMayCloseWhileItRuns) {
  RootState state = signed_in();
  // Lets a close finish inside the handler, so the mode can be checked straight after Escape and
  // after the successful answer.
  state.settings.appearance.reduce_motion = true;
  // The dialog is opened from this menu, so the opening has to close it. Set beforehand, or the
  // check that it is closed would prove nothing.
  state.sidebar.header_menu_open = true;
  RootUpdate u(state);
  open_space_invite_dialog(u, "!space:x");
  EXPECT_FALSE(state.sidebar.header_menu_open);
  EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(invite_to_space));
  EXPECT_EQ(state.space_dialog_space, std::optional<std::string>("!space:x"));
  EXPECT_EQ(u.focus_target, "space-invitee");
  SpaceDialogSnapshot s = build_space_dialog_snapshot(state);
  EXPECT_TRUE(s.dialog_open && s.inviting);
  EXPECT_EQ(s.title, "Invite to Space");
  EXPECT_EQ(s.description, "Choose a DM contact or enter user:server. The @ is optional; a username alone uses hs.example.");
  EXPECT_EQ(s.submit_label, "Invite");
  struct Case {
    const char* typed;
    const char* preview;  // empty: none shown, and the submit shows the error
    const char* error_start;
  };
  // A bare "bob" is completed to "@bob:hs.example", while a typed server is kept. "@@bob" gets a
  // different message from the empty and the spaced input. The suggestions ignore repeated "@"s,
  // but an ID to be sent may not have them.
  const Case cases[] = {
      {"bob", "Invite @bob:hs.example", ""},
      {" @bob:other.example ", "Invite @bob:other.example", ""},
      {"", "", "Enter a Matrix ID, such as @user:"},
      {"bob smith", "", "Enter a Matrix ID, such as @user:"},
      {"@@bob", "", "Use a Matrix ID like @user:"},
  };
  for (const Case& c : cases) {
    state.space_dialog.texts.address = c.typed;
    EXPECT_EQ(build_space_dialog_snapshot(state).invite_preview, c.preview) << c.typed;
    // Rows with a valid ID stop after the preview. Submitting them would start a task and set
    // busy, which would disturb the rows that follow, since all of them share one state.
    if (std::string(c.error_start).empty()) continue;
    RootUpdate submit(state);
    submit_space_invite(submit);
    EXPECT_TRUE(submit.tasks.empty()) << c.typed;
    // Only the start of the message is compared, so the rest of the parser's wording is not fixed
    // by this test.
    EXPECT_TRUE(state.space_dialog.error.value_or("").starts_with(c.error_start)) << c.typed << ": " << state.space_dialog.error.value_or("");
  }

  // Sent: busy, said in the status line and on the button; the card may close meanwhile.
  state.space_dialog.texts.address = "bob";
  RootUpdate submit(state);
  submit_space_dialog(submit);
  ASSERT_EQ(submit.tasks.size(), 1u);
  EXPECT_EQ(submit.tasks[0].name, "invite_to_space");
  EXPECT_TRUE(state.space_dialog.busy);
  EXPECT_EQ(state.status_text, "Inviting @bob:hs.example...");
  EXPECT_EQ(build_space_dialog_snapshot(state).submit_label, "Checking account and inviting...");
  // Kept to play the answer to this first request later, after the dialog has been closed and
  // opened again.
  const std::uint64_t first = state.space_dialog.generation;
  RootUpdate escape(state);
  EXPECT_TRUE(dismiss_topmost_overlay(escape, {}));
  EXPECT_FALSE(state.layers.space_dialog_mode.has_value()) << "an invitation does not hold the dialog open";
  // The request may still be running, but busy belongs to the opening and not to the request. Left
  // set, it would block the submit of the next opening.
  EXPECT_FALSE(state.space_dialog.busy);
  // Its answer, success or failure, changes nothing any more, also after a new opening.
  RootUpdate again(state);
  open_space_invite_dialog(again, "!space:x");
  RootUpdate late(state);
  // Both outcomes are tried with the old generation. If they were not dropped, the failure would
  // put an error in the new card, and the success would close it and report an invitation the user
  // is no longer looking at.
  apply_space_invite_result(late, first, std::unexpected(Error("M_FORBIDDEN: no")));
  apply_space_invite_result(late, first, Status{});
  EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(invite_to_space));
  EXPECT_FALSE(state.space_dialog.error.has_value());
  // The text still comes from the first submit, so neither late answer has written to the status
  // line.
  EXPECT_EQ(state.status_text, "Inviting @bob:hs.example...");

  // This opening's own answers: a refusal stays in the card, a success closes it.
  EXPECT_TRUE(state.space_dialog.texts.address.empty()) << "each opening starts with an empty field";
  state.space_dialog.texts.address = "bob";
  RootUpdate resend(state);
  submit_space_invite(resend);
  RootUpdate refused(state);
  // Uses the generation of the present opening, which is what makes this refusal count where the
  // two late answers did not.
  apply_space_invite_result(refused, state.space_dialog.generation, std::unexpected(Error("M_FORBIDDEN: no")));
  EXPECT_EQ(build_space_dialog_snapshot(state).error, "Invitation failed: no");  // in plain words, without its code
  EXPECT_FALSE(state.space_dialog.busy);
  EXPECT_EQ(state.layers.space_dialog_mode, std::optional<int>(invite_to_space));
  RootUpdate retry(state);
  // Nothing is typed again: the refusal left "bob" in the field and cleared busy, so the same
  // invitation can be sent once more.
  submit_space_invite(retry);
  RootUpdate sent(state);
  apply_space_invite_result(sent, state.space_dialog.generation, Status{});
  EXPECT_FALSE(state.layers.space_dialog_mode.has_value());
  EXPECT_FALSE(state.space_dialog_space.has_value());
  EXPECT_EQ(state.status_text, "Invitation sent");
  EXPECT_TRUE(state.space_dialog.texts.address.empty()) << "a later join does not start from the user ID";
}

}  // namespace
}  // namespace tovren::ui::space_dialog_test
