// The dialogs family's slices of the root state, one section each.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "records/records.h"
#include "ui/app/saved_event_levels.h"
#include "ui/app/settings_confirmation.h"

// The room settings overlay's slice of the root state. The room it shows is
// `RootState::room_settings_room`; everything here belongs to that room and is reset when another
// room's settings open.
namespace tovren::ui {

namespace room_settings {
inline constexpr std::uint8_t tab_general = 0;
inline constexpr std::uint8_t tab_members = 1;
inline constexpr std::uint8_t tab_permissions = 2;

inline constexpr std::uint8_t not_listed = 0;
inline constexpr std::uint8_t listed = 1;
inline constexpr std::uint8_t listing_unknown = 2;
}  // namespace room_settings

// What the overlay's fields hold, as typed; emptied whenever the overlay opens.
struct RoomSettingsTexts {
  std::string name, topic, address, member_search, invite;
  // The permission levels' fields.
  std::string invite_level, kick_level, ban_level, redact_level, events_default_level, state_default_level, users_default_level;
  // The override editor of one event type.
  std::string event_type, event_level;

  bool operator==(const RoomSettingsTexts&) const = default;
};

struct RoomSettingsState {
  std::uint8_t tab = room_settings::tab_general;
  MemberMembership member_filter = MemberMembership::Joined;
  // The banned members of the shown room, read when the Banned filter is chosen.
  std::vector<MemberSummary> banned_members;
  std::optional<std::string> banned_members_room;  // the room the list was read for
  bool banned_members_loading = false;
  std::uint64_t banned_members_generation = 0;  // only the newest read is shown
  std::optional<std::string> banned_members_error;
  std::uint8_t directory_listed = room_settings::listing_unknown;
  std::vector<std::string> upgrade_room_versions;
  std::optional<std::string> upgrade_room_version;
  bool permission_levels_editing = false;
  std::optional<std::string> permission_levels_error;  // a level text that is not a number
  // The editor of one event type's override; at most one save is in flight, and its outcome is
  // applied only while the generation is the one it started under.
  bool event_override_editing = false;
  bool event_permission_saving = false;
  std::optional<std::string> event_permission_error;
  std::optional<std::string> event_permission_notice;
  std::uint64_t event_permission_generation = 0;
  // Saved overrides each room list gets until it knows of them.
  std::vector<room_settings::SavedEventLevels> saved_event_levels;
  std::optional<SettingsConfirmation> confirmation;
  RoomSettingsTexts texts;
};

}  // namespace tovren::ui

// The space dialog's slice of the root state: its modes and the choices of its forms. Which mode
// is open is the layer's (`LayerStates::space_dialog_mode`); the space it acts on (a new room's
// parent, the space an existing room is added to) is `RootState::space_dialog_space`.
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

// The verification the main window follows: the flow's other side and id, the stage its dialog
// shows, the dialog's status line and the flows that ended (a request with one of their ids is not
// shown again).
namespace tovren::ui {

struct SasEmoji {
  std::string symbol;
  std::string description;
  bool operator==(const SasEmoji&) const = default;
};

namespace verification_stage {
struct Requested {
  bool outgoing = false;  // this device sent the request
  bool operator==(const Requested&) const = default;
};
struct Accepted {
  bool operator==(const Accepted&) const = default;
};
struct Starting {
  bool operator==(const Starting&) const = default;
};
struct Emojis {
  std::vector<SasEmoji> emojis;
  bool operator==(const Emojis&) const = default;
};
struct Verified {
  bool operator==(const Verified&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
}  // namespace verification_stage

using VerificationView = std::variant<verification_stage::Requested, verification_stage::Accepted, verification_stage::Starting,
                                      verification_stage::Emojis, verification_stage::Verified, verification_stage::Cancelled>;

inline bool is_terminal(const VerificationView& view) {
  return std::holds_alternative<verification_stage::Verified>(view) || std::holds_alternative<verification_stage::Cancelled>(view);
}

struct VerificationState {
  std::optional<std::string> verification_user_id;
  std::optional<std::string> verification_flow_id;
  std::optional<VerificationView> verification_view;
  std::string verification_message;
  std::set<std::string> closed_verification_flows;
  // Raised by every request from this device and by closing the dialog, so the result of a request
  // the user gave up on is told apart.
  std::uint64_t request_generation = 0;
  // A cancellation of the followed flow is on its way; the dialog closes once it went through.
  bool cancelling = false;
};

}  // namespace tovren::ui
