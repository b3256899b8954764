// The root's slice for the call's video: the newest frames as drawable images (kept only while a
// call is being joined or is connected), the refresh that copies them, and the screen-share picker.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tovren::ui {

using VideoImage = std::shared_ptr<const QImage>;

struct CallVideoState {
  bool refresh_running = false;  // the 66 ms refresh runs; at most one at a time
  VideoImage camera;             // the own camera's newest frame
  VideoImage screen_share;       // the own screen share's newest frame
  std::map<std::string, VideoImage> remote_cameras;  // by participant identity
  std::map<std::string, VideoImage> remote_screen_shares;
  // The share picker: shown, the call it was opened for, and its stream settings unfolded.
  bool share_picker_open = false;
  std::uint64_t share_picker_call_id = 0;
  bool share_settings_expanded = false;
};

}  // namespace tovren::ui
