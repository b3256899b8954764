// The Voice & Video page's camera: the cameras in the device list, the camera chooser's saved
// choice, and the camera test that opens the chosen camera and shows its newest frame ten times a
// second until it is stopped, the page is left, the camera goes live in a call, or it stalls.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "settings/settings_file.h"
#include "ui/app/root_update.h"

namespace tovren::video {
struct CameraStream;
}

namespace tovren::ui::settings {

// Blocking (run on the media device worker beside the audio listing). The cameras, or why they
// could not be listed.
Result<std::vector<DeviceChoice>> list_camera_choices();
// The camera half of a listing's result: dropped when a newer listing started; a success replaces
// the cameras and clears the camera error, a failure keeps the old list and becomes the camera error.
void apply_camera_list(RootUpdate& u, std::uint64_t generation, Result<std::vector<DeviceChoice>> cameras);

// The camera chooser's item: saved; a running preview stops when the camera changes.
void choose_camera(RootUpdate& u, std::optional<DeviceChoice> choice);

bool camera_preview_running(const RootState& state);
// The preview button: stops every test; when no preview was starting or running, starts one with
// the saved camera.
void toggle_camera_preview(RootUpdate& u);
// Ends the preview; its camera is released on a cleanup thread.
void stop_camera_preview(RootState& state);
// The opened camera, or why it could not open; dropped (and released) when the preview moved on,
// the page is gone, or the call sends the camera. True when the preview goes on polling.
bool camera_preview_opened(RootUpdate& u, std::uint64_t generation, Result<std::shared_ptr<video::CameraStream>> stream,
                           const CallSnapshot& call);
// One 100 ms tick: the newest frame, or the stall text; false once the tick's preview is over.
bool poll_camera_preview(RootUpdate& u, std::uint64_t generation, const CallSnapshot& call);

}  // namespace tovren::ui::settings
