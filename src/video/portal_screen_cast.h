// The desktop portal's screen cast (org.freedesktop.portal.ScreenCast): a session in which the
// user picks one screen or window in the desktop's dialog, and the PipeWire stream it then offers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "video/screen_source.h"

namespace tovren::video {

inline constexpr const char* kScreenCastInterface = "org.freedesktop.portal.ScreenCast";
// Cursor modes of SelectSources; with metadata the source draws the pointer in itself.
inline constexpr std::uint32_t kCursorModeHidden = 1;
inline constexpr std::uint32_t kCursorModeEmbedded = 2;
inline constexpr std::uint32_t kCursorModeMetadata = 4;

// An open screen cast: its portal session and the PipeWire remote that carries the chosen stream.
struct PortalScreenCast {
  std::string connection;  // the private D-Bus connection's name
  std::string session;     // the portal session's object path
  std::uint32_t node = 0;  // the PipeWire node of the stream
  int pipewire_fd = -1;    // owned
  std::uint32_t cursor_mode = 0;
};

// CreateSession, SelectSources (one monitor or window, the cursor as metadata where offered, else
// embedded), Start (the dialog: waits, until `stop`, for the user), OpenPipeWireRemote.
Result<PortalScreenCast> open_portal_screen_cast(const CaptureStopFlag& stop);
// Closes the session and the PipeWire descriptor.
void close_portal_screen_cast(PortalScreenCast& cast);

// The portal's stream as a screen source: it answers with temporary errors until the user has chosen
// in the dialog (done on its first capture) and the stream delivers, and with a permanent error when
// the user cancels, the portal refuses or the stream ends.
Result<std::unique_ptr<ScreenSource>> open_portal_screen_source(const CaptureStopFlag& stop);

}  // namespace tovren::video
