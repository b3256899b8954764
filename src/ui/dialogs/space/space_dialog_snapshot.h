// What the space dialog draws: the add-space menu, or the card of one of its modes with its form.
#pragma once

#include <string>
#include <vector>

namespace tovren::ui {

// One selectable option of a single-choice list of the creation form (a room type or an access).
struct SpaceChoiceCard {
  std::string element_id;
  std::string title;
  std::string description;
  std::string icon;  // empty: the card draws a check circle instead
  int value = 0;
  bool selected = false;

  bool operator==(const SpaceChoiceCard&) const = default;
};

// One entry of the room-version menu.
struct RoomVersionEntry {
  std::string version;
  bool checked = false;

  bool operator==(const RoomVersionEntry&) const = default;
};

// A direct-chat partner the invite mode suggests.
struct InviteSuggestion {
  std::string user_id;
  std::string name;
  std::string accessible_label;  // "Select " + name + " (" + user ID + ")"

  bool operator==(const InviteSuggestion&) const = default;
};

struct SpaceDialogSnapshot {
  bool menu_open = false;
  bool menu_closing = false;    // its exit is playing
  bool dialog_open = false;     // one of the modes with a card of its own
  bool dialog_closing = false;
  bool busy = false;
  bool working = false;  // busy, or a new space's room versions still loading
  // What the card holds, by mode.
  bool creating_space = false;
  bool creating_room = false;
  bool adding_existing_room = false;
  bool starting_chat = false;
  bool inviting = false;
  std::string title;
  std::string description;
  std::string submit_label;
  std::string error;
  std::vector<SpaceChoiceCard> room_types;  // creating a room only
  std::vector<SpaceChoiceCard> access;
  // Creating a space: the address row's suffix and hint, and the directory switch's hint.
  std::string alias_suffix;
  std::string alias_hint;
  std::string directory_hint;
  bool room_alias_shown = false;  // creating a public room: its address input
  bool directory_listed = false;
  bool federated = true;
  bool chat_encrypted = true;
  // Creating a space: the advanced options, their room version and its founders.
  bool advanced_open = false;
  std::string advanced_label;
  std::string room_version_label;
  bool room_version_enabled = false;
  std::vector<RoomVersionEntry> room_versions;
  bool founders_shown = false;
  std::string founders_you;  // "You: " and the own user ID
  // Inviting: "Invite " and the completed user ID (empty while what is typed is not one yet), and
  // the suggestions for what is typed.
  std::string invite_preview;
  // The shared inputs' placeholders where the mode asks for something else than their own (empty:
  // the input's): a full user ID when starting a chat or inviting, a room's topic.
  std::string address_placeholder;
  std::string topic_placeholder;
  std::string close_label;
  std::vector<InviteSuggestion> invite_suggestions;

  bool operator==(const SpaceDialogSnapshot&) const = default;
};

}  // namespace tovren::ui
