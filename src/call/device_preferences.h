// A change of the media preferences handed to the call side: the running call's audio engine (or
// the engine playing a sound outside a call) switches devices on a media-device worker or takes the volumes and
// processing in place, and the call state keeps the preferences for the next call.
#pragma once

#include <memory>

#include <qcoro/qcorotask.h>

#include "base/error.h"
#include "call/call_controller.h"
#include "settings/settings_file.h"

namespace tovren {

struct CallMedia;

inline constexpr const char* camera_in_use_text = "Turn off your camera before selecting another camera.";

// Held across the whole change under the controller's operation lock; without a session the
// preferences are only kept for the next call. On an error nothing changes anywhere.
QCoro::Task<Status> apply_media_settings_to_call(std::shared_ptr<CallController> controller, MediaPreferences preferences,
                                                 bool retry_missing_devices);
// The media side of it (the adapter's part): refuses another camera while the camera is on, reopens
// the streams whose device changed (with `retry_missing_devices` also a missing one), opens and
// closes again an engine when there is none at all (the devices must open; the next sound opens
// its own), else updates the engine in place.
QCoro::Task<Status> apply_device_preferences_operation(std::shared_ptr<CallMedia> media, MediaPreferences preferences,
                                                       bool retry_missing_devices);
// After a call's media were released: the preferences the call media last took (chosen before the
// call or changed during it) stay in force for the sounds after it; the call's own media problem
// goes with the call. Failures are dropped.
QCoro::Task<void> restore_device_preferences(std::shared_ptr<CallMedia> media);

}  // namespace tovren
