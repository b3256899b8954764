/*
 * Picks the picture source from the session's environment variables and adds context to the error
 * when opening it fails.
 */
#include "video/screen_source.h"

#include <cstdlib>
#include <string_view>

#include "video/portal_screen_cast.h"
#include "video/x11_screen_source.h"

namespace tovren::video {

Result<std::unique_ptr<ScreenSource>> create_session_screen_source(const CaptureStopFlag& stop) {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland = session != nullptr && std::string_view(session).starts_with("wayland") && set("WAYLAND_DISPLAY");
  // The choice is final: when the portal source fails to open in a Wayland session, X11 is not
  // tried, even with DISPLAY set.
  auto created = wayland ? open_portal_screen_source(stop) : set("DISPLAY") ? open_x11_screen_source()
                                                                             : fail("no Wayland or X11 session");
  if (!created) return std::unexpected(created.error().context("could not create the desktop capturer"));
  return created;
}

}  // namespace tovren::video
