/*
 * Runs the space dialog from opening to outcome over one shared slice of state,
 * `state.space_dialog`, plus the open mode and the space it acts on. A submit checks the typed
 * texts, copies what it needs into a request, sets `busy` and starts a task; the matching
 * `apply_*_result` clears `busy`, then either shows the failure in the still open dialog or closes
 * it and empties its fields. `generation` rises at each opening and close, which lets late room
 * versions and invitation answers be recognised and dropped. Creation outcomes do not open the new
 * room or space directly: they leave navigation waiting until the sync brings it.
 */
#include "ui/dialogs/space/space_dialog_handlers.h"

#include <QString>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "base/short_texts.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/join/join_handlers.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/lists/list_filters.h"
#include "ui/navigation/awaited_room.h"
#include "ui/navigation/space_hierarchy_load.h"
#include "ui/rail/rail_handlers.h"
#include "ui/rail/space_texts.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/formatting.h"
#include "ui/join/join_address.h"

namespace tovren::ui::space_dialog {

namespace {
// The menu and the card are separate layers although one mode value drives both, so cancelling or
// starting a close has to name the right one.
constexpr std::string_view menu_layer = "add-space-menu-layer";
constexpr std::string_view dialog_layer = "space-dialog-overlay";

// None means that neither the menu nor a card is open, the join modes included.
std::optional<int> open_mode(const RootState& state) { return state.layers.space_dialog_mode; }

bool busy(const RootState& state) { return state.space_dialog.busy; }

// A submit runs that keeps the dialog open: every one but an invitation.
bool held_open(const RootState& state) { return busy(state) && open_mode(state) != invite_to_space; }

// One of the dialog's fields: the input it is typed into and where its text is kept.
struct Field {
  InputName input;
  std::string SpaceDialogTexts::* text;
};
// Each constant pairs an input with the member keeping its text, so `empty_inputs` can clear both
// sides together.
constexpr Field name_field{name_input, &SpaceDialogTexts::name};
constexpr Field topic_field{topic_input, &SpaceDialogTexts::topic};
constexpr Field address_field{address_input, &SpaceDialogTexts::address};
constexpr Field alias_field{alias_input, &SpaceDialogTexts::alias};
constexpr Field founders_field{founders_input, &SpaceDialogTexts::founders};

// Empties fields and their kept texts, as after a successful submit.
void empty_inputs(RootUpdate& u, std::initializer_list<Field> fields) {
  for (const Field& field : fields) {
    (u.state.space_dialog.texts.*field.text).clear();
    // Clearing the kept text does not change what the input shows, so the input gets its own
    // request.
    u.request(effect::ReplaceInputText{field.input, {}});
  }
}

// A successful submit closes the dialog at once: the new room or space takes the window.
void close_after_success(RootUpdate& u) {
  // The mode is reset directly here instead of through the layer's dismissal, so a close still
  // running on that layer is cancelled first. `space_dialog_space` is left alone because
  // `apply_create_room_result` still reads it after this call.
  cancel_layer_close(u.state, dialog_layer);
  u.state.layers.space_dialog_mode.reset();
  u.state.space_dialog.error.reset();
}

// Turns an empty field into "not given", so a request carries no topic or address instead of an
// empty one.
std::optional<std::string> optional_text(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Touches neither `busy` nor the status text: a check that fails before `begin` has set neither,
// and the outcome handlers reset both themselves before calling this.
void fail(RootUpdate& u, std::string text) { u.state.space_dialog.error = std::move(text); }

// Comes after a submit's last check, because from here on `busy` blocks further submits until the
// outcome handler clears it. An early return after this call would leave the dialog locked.
void begin(RootUpdate& u, std::string status) {
  u.state.space_dialog.busy = true;
  u.state.space_dialog.error.reset();
  u.state.status_text = std::move(status);
}

// Without a list the current rooms stay as they are. With one, its content is moved out, so the
// caller must not use it afterwards; the avatars are scheduled after the replacement so that they
// go by the new list.
void install_rooms(RootUpdate& u, std::optional<std::vector<RoomSummary>>& rooms) {
  if (!rooms) return;
  u.state.replace_room_list(std::move(*rooms));
  avatar::schedule_avatar_downloads(u);
}
}  // namespace

// For "@a:x, @b:y" the comma stores "@a:x", the space after it finds an empty piece and stores
// nothing, and the end of the text stores "@b:y". Duplicates are kept.
std::vector<std::string> split_founders(const std::string& text) {
  std::vector<std::string> founders;
  QString piece;
  auto take = [&] {
    if (!piece.isEmpty()) founders.push_back(piece.toStdString());
    piece.clear();
  };
  for (QChar c : QString::fromStdString(text)) {
    if (c == u',' || c.isSpace()) take();
    else piece.append(c);
  }
  // The last piece has no separator behind it, so it is stored here; without this call a single
  // founder would be lost.
  take();
  return founders;
}

bool room_version_supports_founders(const std::string& version) { return version == "12"; }

// The loading flag counts only in the create-space mode because it can outlive that form: a close
// does not clear it, and the dropped answer of a closed form does not either. The next
// create-space opening sets it again for its own load.
bool space_dialog_working(const RootState& state) {
  return state.space_dialog.busy ||
         (open_mode(state) == create_space && state.space_dialog.room_versions_loading);
}

// The join modes give false although they use the same mode value, which leaves their dismissal
// out of `dismiss_space_dialog`.
bool space_dialog_open(const RootState& state) {
  const auto mode = open_mode(state);
  return mode && (*mode == add_space_menu || *mode == create_space || *mode == create_room ||
                  *mode == add_existing_room || *mode == start_chat || *mode == invite_to_space);
}

std::string_view layer_of_mode(int mode) { return mode == add_space_menu ? menu_layer : dialog_layer; }

// The join modes are handed over before anything is changed here, the session check included. For
// the other modes a missing session leaves the state untouched.
void open_space_dialog(RootUpdate& u, int mode) {
  if (mode == join_space || mode == join_room) {
    join::open_join_dialog(u, mode);
    return;
  }
  RootState& state = u.state;
  if (!state.session) return;
  // Choosing an entry of the menu leads from one layer to the other, so a close may be running on
  // either; both are cancelled before the new mode is set.
  cancel_layer_close(state, menu_layer);
  cancel_layer_close(state, dialog_layer);
  // Raised before the load below captures it, so that answers to earlier openings no longer match
  // while this opening's does.
  ++state.space_dialog.generation;
  state.layers.space_dialog_mode = mode;
  state.space_dialog.error.reset();
  if (mode == create_space) {
    SpaceDialogState& dialog = state.space_dialog;
    // The choice and the list of an earlier opening are dropped before loading; until the answer
    // arrives there is no chosen version, and `submit_create_space` waits.
    dialog.chosen_room_version.reset();
    dialog.room_versions.clear();
    dialog.room_versions_loading = true;
    u.start("load_room_versions",
            [session = state.session, generation = dialog.generation] { return port::load_room_versions(session, generation); },
            [](RootUpdate& next, Result<port::RoomVersionChoices>&& loaded, std::uint64_t generation) {
              apply_room_versions_result(next, generation, std::move(loaded));
            });
  }
  // Both creation forms share the name field. The last branch takes the menu, whose first option
  // gets the focus.
  if (mode == create_space || mode == create_room) u.focus("space-name");
  else if (mode == add_existing_room) u.focus("space-address");
  else if (mode == start_chat) u.focus("chat-user-id");
  else if (mode == invite_to_space) u.focus("space-invitee");
  else u.focus("create-space-option");
}

// Sets the form's choices before opening. With a parent, `restricted` is true; without one, both
// access flags are false, which is how `access_private` is stored. The session is checked here as
// well, so that a signed-out call changes none of them.
void open_create_room_dialog(RootUpdate& u, std::optional<std::string> parent) {
  if (!u.state.session) return;
  SpaceDialogState& dialog = u.state.space_dialog;
  dialog.restricted = parent.has_value();
  dialog.room_type = room_type_chat;
  dialog.is_public = false;
  u.state.space_dialog_space = std::move(parent);
  open_space_dialog(u, create_room);
}

// The session check precedes the changes because the one in `open_space_dialog` would come after
// the target space and the typed address had been replaced.
void open_add_existing_room(RootUpdate& u, const std::string& space_id) {
  if (!u.state.session) return;
  u.state.space_dialog_space = space_id;
  empty_inputs(u, {address_field});
  open_space_dialog(u, add_existing_room);
}

// The header menu closes even when there is no session; the rest needs one.
void open_space_invite_dialog(RootUpdate& u, const std::string& space_id) {
  u.state.sidebar.header_menu_open = false;
  if (!u.state.session) return;
  u.state.space_dialog_space = space_id;
  empty_inputs(u, {address_field});
  open_space_dialog(u, invite_to_space);
}

std::vector<MemberSummary> collect_invite_candidates(const RootState& state) {
  // What is typed, without its white space, its leading "@"s and its letter case.
  std::string query = trimmed(state.space_dialog.texts.address);
  // "@@Ann" loses two characters and becomes "ann" after the next step. For "@@" the search finds
  // nothing, `std::min` gives the length 2, and the query ends up empty.
  query.erase(0, std::min(query.find_first_not_of('@'), query.size()));
  query = unicode_lower(query);
  std::vector<MemberSummary> found;
  // One set serves the whole scan instead of one per room, since the same person can be a member
  // of several direct rooms.
  std::set<std::string> taken;
  for (const RoomSummary& room : state.rooms) {
    if (room.kind != RoomKind::Direct) continue;
    for (const MemberSummary& member : room.members)
      if (keep_contact_suggestion(member, state.own_user_id, query, taken)) found.push_back(member);
  }
  // Sorting comes before the cut, so the limit keeps the first names and not the first rooms.
  // Names compare by their bytes, which puts "Zoe" before "anna"; the user ID settles equal names.
  std::ranges::sort(found, [](const MemberSummary& a, const MemberSummary& b) {
    return std::tie(a.name, a.user_id) < std::tie(b.name, b.user_id);
  });
  // The size check matters because `resize` also grows: two matches would otherwise become five
  // entries, three of them blank.
  if (found.size() > invite_suggestion_limit) found.resize(invite_suggestion_limit);
  return found;
}

// The kept text is what the submit and the suggestions read, the input is what the user sees, so
// both are set. An error about the earlier text is cleared with it.
void select_invite_suggestion(RootUpdate& u, const std::string& user_id) {
  if (busy(u.state)) return;
  u.state.space_dialog.texts.address = user_id;
  u.request(effect::ReplaceInputText{address_input, QString::fromStdString(user_id)});
  u.state.space_dialog.error.reset();
}

// Three choices are stored in two flags: 0 sets `restricted`, 2 sets `is_public`, and 1 clears
// both. This never sets both at once. The range check relies on the access values being
// consecutive.
void choose_room_access(RootUpdate& u, int value) {
  SpaceDialogState& dialog = u.state.space_dialog;
  if (dialog.busy || value < access_restricted || value > access_public) return;
  dialog.restricted = value == access_restricted;
  dialog.is_public = value == access_public;
}

// The value is compared before the cast to eight bits; after it, 257 would have become 1 and
// passed for a voice room.
void choose_room_type(RootUpdate& u, int value) {
  SpaceDialogState& dialog = u.state.space_dialog;
  if (dialog.busy || (value != room_type_chat && value != room_type_voice)) return;
  dialog.room_type = static_cast<std::uint8_t>(value);
}

// The choice outlasts a close of the dialog; a successful space creation sets it back to false.
void set_directory_listed(RootUpdate& u, bool listed) {
  if (busy(u.state)) return;
  u.state.space_dialog.directory_listed = listed;
}
// A change made while a creation runs affects only a later one, because the request was built from
// the state before the task started.
void set_federated(RootUpdate& u, bool federated) { u.state.space_dialog.federated = federated; }
void set_direct_chat_encrypted(RootUpdate& u, bool encrypted) { u.state.space_dialog.direct_chat_encrypted = encrypted; }

void toggle_space_advanced(RootUpdate& u) { u.state.space_dialog.advanced_open = !u.state.space_dialog.advanced_open; }

// Founders already typed stay when the version changes; `new_space_request` decides by the version
// whether they are sent.
void choose_room_version(RootUpdate& u, std::string version) { u.state.space_dialog.chosen_room_version = std::move(version); }

void apply_room_versions_result(RootUpdate& u, std::uint64_t generation, Result<port::RoomVersionChoices> loaded) {
  SpaceDialogState& dialog = u.state.space_dialog;
  // Returns before touching the loading flag, which by then may belong to the load of a newer
  // opening.
  if (generation != dialog.generation) return;
  // Cleared on failure too, or `submit_create_space` would keep waiting for versions that are not
  // coming.
  dialog.room_versions_loading = false;
  if (!loaded) {
    dialog.error = "Could not load room versions: " + loaded.error().text + ". Creation will use the server default.";
    return;
  }
  // The server's default is preselected, so an untouched form names that version explicitly in its
  // request.
  dialog.chosen_room_version = std::move(loaded->default_version);
  dialog.room_versions = std::move(loaded->available);
}

// Each submit checks its own mode again, so it can also be called directly. The menu has nothing
// to submit and falls to the default branch.
void submit_space_dialog(RootUpdate& u) {
  const auto mode = open_mode(u.state);
  if (!mode) return;
  switch (*mode) {
    case create_space: submit_create_space(u); break;
    case create_room: submit_create_room(u); break;
    case add_existing_room: submit_add_existing_room(u); break;
    case start_chat: submit_start_chat(u); break;
    case invite_to_space: submit_space_invite(u); break;
    case join_space:
    case join_room: join::submit_join(u); break;
    default: break;
  }
}

// Problems the user can correct are reported through `fail`; a missing session, a running submit
// or versions still loading end the call silently. An alias is optional, but one that is typed
// must pass both checks below.
void submit_create_space(RootUpdate& u) {
  RootState& state = u.state;
  if (open_mode(state) != create_space || busy(state)) return;
  const std::string name = trimmed(state.space_dialog.texts.name);
  if (name.empty()) return fail(u, "A space name is required");
  if (!state.session) return;
  const std::string alias = trimmed(state.space_dialog.texts.alias);
  if (!alias.empty()) {
    const QString typed = QString::fromStdString(alias);
    // The text was trimmed, so only inner white space is refused: " team " passes, while "#team",
    // "team:example.org" and "my team" do not.
    if (std::ranges::any_of(typed, [](QChar c) { return c == u'#' || c == u':' || c.isSpace(); }))
      return fail(u, "Enter only the address name, without #, a server suffix or spaces.");
    // Validity depends on the whole alias, server part included, so it is checked in the form
    // built with the own user ID and not as typed.
    if (!port::is_room_alias(space_alias_for_user(alias, state.own_user_id)))
      return fail(u, "That address is not valid. Choose a shorter address name.");
  }
  // Creation waits for the versions the form offers; the button says so.
  if (state.space_dialog.room_versions_loading) return;
  // The request is a copy of the form, so edits made while the task runs do not reach it.
  port::NewSpace space = new_space_request(state);
  begin(u, "Creating space...");
  u.start("create_space", [session = state.session, space = std::move(space)] { return port::create_space(session, space); },
          [](RootUpdate& next, port::CreationOutcome&& out, std::uint64_t) { apply_create_space_result(next, std::move(out)); });
}

port::NewSpace new_space_request(const RootState& state) {
  const SpaceDialogState& dialog = state.space_dialog;
  const SpaceDialogTexts& typed = dialog.texts;
  port::NewSpace space;
  space.name = trimmed(typed.name);
  space.topic = optional_text(trimmed(typed.topic));
  space.address_name = optional_text(trimmed(typed.alias));
  space.room_version = dialog.chosen_room_version;
  // Founders typed for version "12" are left out when another version, or none, is chosen; the
  // list then stays empty without an error.
  if (dialog.chosen_room_version && room_version_supports_founders(*dialog.chosen_room_version))
    space.founders = split_founders(typed.founders);
  space.is_public = dialog.is_public;
  space.federate = dialog.federated;
  space.listed = dialog.directory_listed;
  return space;
}

port::NewRoom new_room_request(const RootState& state) {
  const SpaceDialogState& dialog = state.space_dialog;
  const SpaceDialogTexts& typed = dialog.texts;
  port::NewRoom room;
  room.name = trimmed(typed.name);
  room.topic = optional_text(trimmed(typed.topic));
  // Restricted needs a parent space to name its members; outside one the choice is not offered.
  room.restricted = dialog.restricted && state.space_dialog_space.has_value();
  // Restricted wins over public, so the two are never requested together, and an address is read
  // only when the room really is public.
  room.is_public = dialog.is_public && !room.restricted;
  if (room.is_public) {
    std::string alias = trimmed(typed.alias);
    // "##tea:example.org" starts at 2, leaving "tea:example.org", and the cut at the colon gives
    // "tea". For "#" alone the search finds nothing; without `std::min`, `substr` would throw,
    // whereas now the rest is empty and no address is sent.
    const std::size_t start = std::min(alias.find_first_not_of('#'), alias.size());
    alias = alias.substr(start);
    room.address_name = optional_text(alias.substr(0, alias.find(':')));
  }
  room.parent_space = state.space_dialog_space;
  room.voice = dialog.room_type == room_type_voice;
  room.federate = dialog.federated;
  return room;
}

void submit_create_room(RootUpdate& u) {
  RootState& state = u.state;
  if (open_mode(state) != create_room || busy(state)) return;
  // Built before the name check because the trimmed name is what gets checked: a name of spaces
  // alone counts as missing.
  port::NewRoom room = new_room_request(state);
  if (room.name.empty()) return fail(u, "A room name is required");
  if (!state.session) return;
  begin(u, "Creating room...");
  u.start("create_room", [session = state.session, room = std::move(room)] { return port::create_room(session, room); },
          [](RootUpdate& next, port::CreationOutcome&& out, std::uint64_t) { apply_create_room_result(next, std::move(out)); });
}

void submit_add_existing_room(RootUpdate& u) {
  RootState& state = u.state;
  if (open_mode(state) != add_existing_room || busy(state)) return;
  // Accepts an ID or a link, but an alias that parses is still refused below, since adding to a
  // space goes by room ID.
  auto target = join::parse_join_address(state.space_dialog.texts.address);
  if (!target) return fail(u, "Enter a Matrix room ID or matrix.to room link");
  // The link's servers do not matter here: the space names the room by its id.
  if (!target->target.starts_with('!')) return fail(u, "Adding a room requires its room ID, not an alias");
  if (!state.session || !state.space_dialog_space) return;
  begin(u, "Adding room to space...");
  // The task and the outcome each hold a copy of the space ID, so the hierarchy refreshed
  // afterwards is that of the space the room was added to, whatever the dialog's target is by
  // then.
  u.start("add_room_to_space",
          [session = state.session, space = *state.space_dialog_space, room = target->target] {
            return port::add_room_to_space(session, space, room);
          },
          [space = *state.space_dialog_space](RootUpdate& next, Status&& added, std::uint64_t) {
            apply_add_existing_room_result(next, space, std::move(added));
          });
}

void submit_start_chat(RootUpdate& u) {
  RootState& state = u.state;
  if (open_mode(state) != start_chat || busy(state)) return;
  const std::string user = trimmed(state.space_dialog.texts.address);
  // Checks only the form: "@ann:example.org" passes, "@ann" and "ann:example.org" do not. Nothing
  // is completed here, unlike in the invite mode.
  if (!user.starts_with('@') || user.find(':') == std::string::npos) return fail(u, "Please enter a valid User ID.");
  if (!state.session) return;
  begin(u, "Creating chat...");
  u.start("start_chat",
          [session = state.session, user, encrypted = state.space_dialog.direct_chat_encrypted] {
            return port::create_direct_chat(session, user, encrypted);
          },
          [](RootUpdate& next, port::CreationOutcome&& out, std::uint64_t) { apply_start_chat_result(next, std::move(out)); });
}

void submit_space_invite(RootUpdate& u) {
  RootState& state = u.state;
  if (open_mode(state) != invite_to_space || busy(state)) return;
  // The own user ID goes along so that a partly typed ID can be completed. The failure carries the
  // text to show.
  auto user = port::complete_user_id(state.space_dialog.texts.address, state.own_user_id);
  if (!user) return fail(u, user.error());
  if (!state.session || !state.space_dialog_space) return;
  begin(u, "Inviting " + *user + "...");
  // The generation goes with the task because an invitation is the one submit whose dialog may be
  // dismissed before the answer comes.
  u.start("invite_to_space",
          [session = state.session, space = *state.space_dialog_space, user = *user, generation = state.space_dialog.generation] {
            return port::invite_to_space(session, space, user, generation);
          },
          [](RootUpdate& next, Status&& invited, std::uint64_t generation) {
            apply_space_invite_result(next, generation, std::move(invited));
          });
}

void apply_create_space_result(RootUpdate& u, port::CreationOutcome out) {
  RootState& state = u.state;
  // Cleared before the result is looked at, since after a failure the dialog stays open and must
  // accept a new submit or a dismissal. The typed texts stay for that retry.
  state.space_dialog.busy = false;
  if (!out.room_id) {
    state.status_text.clear();
    return fail(u, "Could not create space: " + out.room_id.error().full_text());
  }
  install_rooms(u, out.rooms);
  close_after_success(u);
  empty_inputs(u, {name_field, topic_field, alias_field, founders_field});
  // Reset after success only, so the next space is not listed publicly by a leftover choice.
  state.space_dialog.directory_listed = false;
  // The new space becomes the scope once the sync lists it (the list read after the creation
  // does not hold it yet); the rail then marks it.
  navigation::await_space(state, *out.room_id);
  state.status_text = "Space created";
}

void apply_create_room_result(RootUpdate& u, port::CreationOutcome out) {
  RootState& state = u.state;
  state.space_dialog.busy = false;
  if (!out.room_id) {
    state.status_text.clear();
    return fail(u, "Could not create room: " + out.room_id.error().full_text());
  }
  install_rooms(u, out.rooms);
  close_after_success(u);
  // The room opens in the space it was made in (Home without one) once the sync brings it there
  // with the space's link to it; opened before, it would land in Home and leave it again.
  std::optional<NavigationScope> scope = NavigationScope{};
  // Has to read the parent before the reset below; afterwards the room would be awaited in Home.
  if (state.space_dialog_space) scope = NavigationScope{NavigationScope::Kind::Space, *state.space_dialog_space};
  navigation::await_room(state, *out.room_id, std::move(scope));
  // These resets repeat those of `close_space_dialog`, which a successful creation does not go
  // through.
  state.space_dialog_space.reset();
  state.space_dialog.restricted = false;
  state.space_dialog.room_type = room_type_chat;
  empty_inputs(u, {name_field, topic_field, alias_field});
  state.status_text = "Room created";
}

void apply_start_chat_result(RootUpdate& u, port::CreationOutcome out) {
  RootState& state = u.state;
  state.space_dialog.busy = false;
  if (!out.room_id) {
    state.status_text.clear();
    return fail(u, "Could not create chat: " + out.room_id.error().full_text());
  }
  install_rooms(u, out.rooms);
  close_after_success(u);
  // The address field is shared with other modes, which would otherwise open with this user ID in
  // it.
  empty_inputs(u, {address_field});
  // The direct messages take the window; the new chat opens there once the sync brings it with
  // its direct-chat record.
  rail::select_scope(u, "direct");
  navigation::await_room(state, *out.room_id, NavigationScope{NavigationScope::Kind::Direct, {}});
  state.status_text = "Chat created";
}

void apply_add_existing_room_result(RootUpdate& u, const std::string& space_id, Status added) {
  RootState& state = u.state;
  state.space_dialog.busy = false;
  if (!added) {
    state.status_text.clear();
    return fail(u, "Could not add room to space: " + added.error().full_text());
  }
  close_after_success(u);
  // The refresh below uses the `space_id` passed in, so the dialog's target can be dropped first.
  state.space_dialog_space.reset();
  empty_inputs(u, {address_field});
  refresh_space_hierarchy(u, space_id, true);
  state.status_text = "Room added to space";
}

void apply_space_invite_result(RootUpdate& u, std::uint64_t generation, Status invited) {
  RootState& state = u.state;
  // Closed (or opened again) meanwhile: the answer changes nothing the user sees.
  if (generation != state.space_dialog.generation || open_mode(state) != invite_to_space) return;
  // Past the check above `busy` belongs to this invitation. Clearing it for a dropped answer could
  // unlock a submit that a later opening has started.
  state.space_dialog.busy = false;
  if (!invited) {
    state.status_text.clear();
    return fail(u, "Invitation failed: " + invited.error().full_text());
  }
  close_after_success(u);
  state.space_dialog_space.reset();
  // The field is the address modes' too: a later join does not start from a user ID.
  empty_inputs(u, {address_field});
  state.status_text = "Invitation sent";
}

// Reading the mode is valid at the end because `space_dialog_open` is false without one. This only
// dismisses the layer; the state is reset by `close_space_dialog`, which the layer stack calls
// through the closer registered below.
void dismiss_space_dialog(RootUpdate& u) {
  const auto mode = open_mode(u.state);
  if (!space_dialog_open(u.state) || held_open(u.state)) return;
  dismiss_popup_layer(u, layer_of_mode(*mode));
}

void close_space_dialog(RootState& state) {
  // A running submit blocks the close only while one of this dialog's own modes is open, so a join
  // mode can still be closed through here.
  if (held_open(state) && space_dialog_open(state)) return;
  state.layers.space_dialog_mode.reset();
  state.space_dialog_space.reset();
  SpaceDialogState& dialog = state.space_dialog;
  // Makes a room-versions load or an invitation still under way count as out of date.
  ++dialog.generation;
  // Can still be true here when an invitation was dismissed midway; its answer will be dropped, so
  // nothing else would clear it.
  dialog.busy = false;
  dialog.error.reset();
  // The parent space is gone, so the choice that depends on it goes too. The typed texts and the
  // switches are kept for the next opening.
  dialog.restricted = false;
  dialog.room_type = room_type_chat;
}

namespace {
// The layer stack closes the space dialog and its add-space menu with this step when either is
// dismissed.
[[maybe_unused]] const bool closer_registered =
    register_layer_closer(LayerCloser::SpaceDialog, [](RootUpdate& u) { close_space_dialog(u.state); });
}  // namespace

}  // namespace tovren::ui::space_dialog
