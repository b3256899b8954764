// The root view's state: one plain record of the whole workspace. Handlers change it on the UI
// thread; the region snapshots are built from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "accounts/account_list.h"
#include "records/records.h"
#include "settings/live_settings.h"
#include "ui/call/call_controller.h"
#include "ui/layers/overlay_layers.h"
#include "ui/regions/snapshots.h"
#include "ui/typing/typing.h"

namespace tovren::ui {

enum class MainView : std::uint8_t { Home = 0, Conversation = 1, Directory = 2, Settings = 3, Invitations = 4, Mentions = 5 };

struct NavigationScope {
  enum class Kind { Home, Direct, Space } kind = Kind::Home;
  std::string space_id;

  bool operator==(const NavigationScope&) const = default;
};

// The sign-in form's field error rule: one error at a time, tagged with its field.
enum class SignInField { None, Server, Username, Password, PasswordConfirmation, RegistrationToken };

struct SignInForm {
  std::string homeserver = "matrix.org";
  std::string username;
  std::string registration_token;
  std::uint64_t homeserver_generation = 0;
  bool registering = false;
  SignInField error_field = SignInField::None;
  std::string error_text;
};

struct RootState {
  bool demo_mode = false;
  std::string status_text = "Restoring saved session...";
  bool loading_saved_accounts = true;
  std::uint8_t loading_phase = 0;

  std::shared_ptr<const SessionHandle> session;
  AccountList saved_accounts;
  SignInForm sign_in;
  // The own user of the signed-in session (or the demo).
  std::string own_user_id;
  std::string own_display_name;
  std::optional<std::string> own_avatar_url;
  MemberPresence own_presence = MemberPresence::Offline;

  std::vector<RoomSummary> rooms;
  std::unordered_map<std::string, std::size_t> room_index;
  // The selection is kept as a room id so that a changed room list never moves it to another room.
  std::optional<std::string> selected_room_id;
  MainView main_view = MainView::Home;
  NavigationScope scope;
  std::map<std::string, std::vector<SpaceRoomSummary>> space_hierarchies;
  bool member_list_visible = false;

  std::map<std::string, std::vector<ChatMessage>> pending_rows;  // by room id
  std::map<std::string, std::string> text_mirrors;                // input name -> last text

  LayerStates layers;
  bool header_menu_open = false;
  std::optional<std::string> room_menu_id;
  std::optional<std::string> keyboard_focus_id;

  LiveSettings settings;
  std::uint64_t settings_save_generation = 0;
  std::uint64_t ptt_release_generation = 0;
  std::string ptt_status_text;

  std::shared_ptr<const LoadedImages> loaded_images = std::make_shared<LoadedImages>();
  std::shared_ptr<const ImageCache> image_cache = std::make_shared<ImageCache>();
  bool refresh_scheduled = false;
  bool update_available = false;

  typing::TypingState typing;
  std::string homeserver;
  std::string encryption_status;
  std::uint64_t undecryptable_count = 0;

  // The index of the selected room, when it is in the list.
  std::optional<std::size_t> selected_index() const;
  const RoomSummary* selected_room() const;
  const RoomSummary* room_by_id(const std::string& id) const;
  // Installs a new room list and its index together.
  void replace_room_list(std::vector<RoomSummary> next);
};

}  // namespace tovren::ui
