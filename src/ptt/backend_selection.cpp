#include "ptt/backend_selection.h"

#include <cstdio>

#include "ptt/evdev_backend.h"
#include "ptt/portal_backend.h"
#include "ptt/x11_backend.h"

namespace tovren::ptt {

PttBackendStatus start_push_to_talk_backend(const std::vector<std::string>& bindings, PttEventSender events, PttBackend backend,
                                            const BackendEnvironment& environment) {
  if (bindings.empty()) return {std::nullopt, "No push-to-talk bindings configured; add one below."};
  StopFlag stop = new_stop_flag();
  // A start that fails may leave threads behind (readers started before a later failure, a portal
  // worker that binds after the wait): its flag is set so they end instead of pressing for nobody.
  auto without_handle = [&](std::string text) {
    stop->store(true);
    return PttBackendStatus{std::nullopt, std::move(text)};
  };
  auto with_handle = [&](std::string text) { return PttBackendStatus{PttBackendHandle(stop), std::move(text)}; };

  const bool wayland = is_wayland_session();
  const bool niri = is_niri_desktop();
  const bool flatpak = is_flatpak_session();
  const bool try_direct =
      backend == PttBackend::Evdev || (backend == PttBackend::Automatic && (niri || (flatpak && wayland)));
  if (try_direct) {
    auto started = start_evdev_push_to_talk(bindings, events, stop, environment.input_devices);
    if (started) {
      std::string text = "Global push-to-talk active (evdev; works everywhere, including niri and mouse buttons)";
      if (backend == PttBackend::Automatic) text += "; selected automatically";
      return with_handle(std::move(text));
    }
    if (backend == PttBackend::Evdev || niri) {
      std::string text = "evdev push-to-talk unavailable: " + started.error().text +
                         ". Global hold-to-talk requires readable input devices.";
      if (flatpak) text += " The Flatpak includes device access, but the host user must still be in the `input` group.";
      return without_handle(std::move(text));
    }
    std::fprintf(stderr, "tovren: evdev auto-selection failed: %s\n", started.error().full_text().c_str());
    // The readers of the failed attempt (if any) end; the next backend gets a flag of its own.
    stop->store(true);
    stop = new_stop_flag();
  }

  bool any_mouse = false;
  for (const auto& b : bindings) any_mouse = any_mouse || is_mouse_binding(b);
  const std::string mouse_note = any_mouse ? " Mouse-button bindings need the evdev backend (Linux settings)." : "";

  auto portal = [&](const std::string& prefix) {
    auto started = spawn_portal_push_to_talk(bindings, events, stop, environment.portal_wait);
    if (started) return with_handle("Global push-to-talk active (desktop portal)." + mouse_note);
    return without_handle(prefix + started.error().text + ".");
  };
  auto x11 = [&] {
    auto started = start_x11_push_to_talk(bindings, events, stop);
    if (started) return with_handle("Global push-to-talk active." + mouse_note);
    return without_handle("Global push-to-talk unavailable: " + started.error().text + ". No global backend is active.");
  };

  switch (backend) {
    case PttBackend::Portal:
      if (!wayland) return without_handle("Desktop portal hotkeys require a Wayland session.");
      return portal("Desktop portal hotkey unavailable: ");
    case PttBackend::X11:
      if (wayland) return without_handle("X11 key grabs require an X11 session.");
      return x11();
    default:
      if (wayland) return portal("Global push-to-talk unavailable: ");
      return x11();
  }
}

void run_push_to_talk_backend_thread(std::vector<std::string> bindings, PttEventSender events, PttBackend backend,
                                     std::uint64_t rebinding, PttStatusSender status, BackendEnvironment environment) {
  PttBackendStatus result = start_push_to_talk_backend(bindings, std::move(events), backend, environment);
  // A refused send drops the status, and with it the handle, which stops the backend.
  status.send(NumberedBackendStatus{rebinding, std::move(result)});
}

}  // namespace tovren::ptt
