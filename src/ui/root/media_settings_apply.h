// The root's side of a media preference change: the call side (the running call, the engine
// playing a sound, the next call) takes the preferences the window now holds, one change at a
// time; a refused change puts back the preferences it last accepted and says why.
#pragma once

namespace tovren::ui {

class Tovren;

// With `retry_missing_devices`, or when the call side holds these preferences already (a retry), a
// stream that is missing although its device did not change is opened again. While a change is
// applied nothing new starts; the newest preferences follow it.
void apply_media_settings_from_window(Tovren& root, bool retry_missing_devices);

}  // namespace tovren::ui
