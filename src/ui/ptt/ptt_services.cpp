/*
 * Fills three entries of the root services with functions that start the D-Bus service, the mouse
 * button recorder and the global backend. The recorder hands its caller a stop flag, while the
 * backend start returns nothing and reports through the status sender it is given.
 */
#include "ui/ptt/ptt_services.h"

#include "ptt/backend_selection.h"
#include "ptt/dbus_service.h"
#include "ptt/evdev_backend.h"
#include "ui/app/root_services.h"

namespace tovren::ui {

void install_push_to_talk_services() {
  // Starts from the installed set, so the entries not assigned here are kept when it is installed
  // again.
  RootServices services = root_services();
  services.start_push_to_talk_service = [](tovren::ptt::PttEventSender events) {
    return tovren::ptt::start_push_to_talk_dbus_service(events);
  };
  services.start_mouse_button_recorder = [](tovren::ptt::RecorderSender tokens) -> Result<StopFlag> {
    StopFlag stop = tovren::ptt::new_stop_flag();
    if (auto started = tovren::ptt::record_mouse_button_binding(tokens, stop, tovren::ptt::input_device_directory()); !started) {
      stop->store(true);  // readers of devices opened before the failure end too
      return std::unexpected(started.error());
    }
    return stop;
  };
  // The thread can outlive this call, so it captures everything by value.
  services.start_push_to_talk_backend = [](std::vector<std::string> bindings, tovren::ptt::PttEventSender events, PttBackend backend,
                                           std::uint64_t rebinding, tovren::ptt::PttStatusSender status) {
    // A thread that cannot be created leaves the status at "Rebinding push-to-talk...".
    (void)tovren::ptt::spawn_named_thread("ptt-rebind", [bindings = std::move(bindings), events, backend, rebinding, status] {
      tovren::ptt::run_push_to_talk_backend_thread(bindings, events, backend, rebinding, status);
    });
  };
  install_root_services(std::move(services));
}

}  // namespace tovren::ui
