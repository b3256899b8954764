// What the window frame draws around the regions: which main view shows, the topmost layer and
// the window's one status line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialogs/room_details.h"
// Message actions.
#include "ui/dialogs/delete/delete_message_dialog.h"

#include "ui/app/root_state.h"
#include "ui/sign_in/window_screen.h"
#include "ui/video_player/video_viewer_state.h"

namespace tovren::ui {

struct LayersSnapshot {
  sign_in::Screens::Kind screen = sign_in::Screens::Kind::SignIn;
  MainView main_view = MainView::Home;
  std::string topmost_layer;  // empty: no layer is open
  std::string status_text;    // drawn while non-empty, signed in or not
  std::uint8_t loading_phase = 0;
  std::vector<std::string> closing_layers;  // the layers playing their exit animation
  RoomDetailsSnapshot room_details;
  DeleteMessageSnapshot delete_message;  // message actions
  // The video viewer: drawn while a player is open and enlarged.
  std::shared_ptr<video_player::VideoPlayer> video_player;
  bool video_viewer_open = false;

  bool operator==(const LayersSnapshot&) const = default;
};

}  // namespace tovren::ui
