// The space dialog's slice of the root state: its modes and the choices of its forms. Which mode
// is open is the layer's (`LayerStates::space_dialog_mode`); the space it acts on (a new room's
// parent, the space an existing room is added to) is `RootState::space_dialog_space`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovren::ui {

namespace space_dialog {
// The dialog's modes. Joining by address (2 and 5) is drawn by the join dialog (ui/join); inviting
// into a space has no view yet, so nothing opens it.
inline constexpr int add_space_menu = 0;
inline constexpr int create_space = 1;
inline constexpr int join_space = 2;
inline constexpr int create_room = 3;
inline constexpr int add_existing_room = 4;
inline constexpr int join_room = 5;
inline constexpr int start_chat = 6;

// The access choices of the creation form, by the value their cards carry.
inline constexpr int access_restricted = 0;
inline constexpr int access_private = 1;
inline constexpr int access_public = 2;

// The kinds of room the creation form offers.
inline constexpr std::uint8_t room_type_chat = 0;
inline constexpr std::uint8_t room_type_voice = 1;
}  // namespace space_dialog

// What the dialog's fields hold, as typed. The address field is shared by the modes that take an
// address or a user ID, the join dialog's among them.
struct SpaceDialogTexts {
  std::string name, topic, address, alias, founders;
};

struct SpaceDialogState {
  bool busy = false;                 // a submit runs; the dialog then stays open
  std::uint64_t generation = 0;      // raised at every opening and closing
  std::optional<std::string> error;  // the dialog's failure line
  bool is_public = false;            // access choice Public
  bool restricted = false;           // access choice Restricted (a room inside a space)
  std::uint8_t room_type = space_dialog::room_type_chat;
  bool directory_listed = false;     // "List in the public directory"
  bool federated = true;             // "Allow federation"
  bool direct_chat_encrypted = true;  // "End-to-End Encryption" of a new direct chat
  // The create-space form's advanced options: the room version of the new space, chosen among
  // those the homeserver offers (loaded at every opening of that form), and its founders.
  bool advanced_open = false;
  bool room_versions_loading = false;
  std::vector<std::string> room_versions;
  std::optional<std::string> chosen_room_version;  // none: the homeserver's default
  SpaceDialogTexts texts;
};

}  // namespace tovren::ui
