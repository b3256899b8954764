// The real push-to-talk services the root view starts: the D-Bus service, the raw input recorder
// and the "ptt-rebind" threads that start the global backend.
#pragma once

namespace tovren::ui {

// Adds them to the installed root services (called once at start-up, before the window opens).
void install_push_to_talk_services();

}  // namespace tovren::ui
