// Services of other parts of the program that the root view starts at construction. Each is
// installed once at start-up by the part that provides it; a service left empty is unavailable for
// this run and the root carries on without it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "ptt/backend_selection.h"
#include "ptt/evdev_backend.h"
#include "ui/app/root_state.h"

namespace tovren::ui {

struct RootServices {
  // Starts the push-to-talk D-Bus service ("ptt-dbus"). It may wait a few seconds for the service
  // thread, so the root runs it on the pool for blocking work; none: the service did not start.
  std::function<std::optional<StopFlag>(tovren::ptt::PttEventSender)> start_push_to_talk_service;
  // Starts the raw mouse-button recorder, which sends its tokens on the sender.
  std::function<Result<StopFlag>(tovren::ptt::RecorderSender)> start_mouse_button_recorder;
  // Starts a "ptt-rebind" thread that chooses and starts the global backend for the bindings and
  // sends its status, numbered by the rebinding, on the status sender.
  std::function<void(std::vector<std::string> bindings, tovren::ptt::PttEventSender events, PttBackend backend,
                     std::uint64_t rebinding, tovren::ptt::PttStatusSender status)>
      start_push_to_talk_backend;
  // The room-directory servers the discover page offers.
  std::function<std::vector<std::string>()> default_directory_servers;
  // Ends the program and starts it again once it has let go of its files; none: no restart.
  std::function<void()> restart_application;
};

void install_root_services(RootServices services);
const RootServices& root_services();

}  // namespace tovren::ui
