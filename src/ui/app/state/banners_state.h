// The banners' slice of the root state: the call failure the window has put up as a notice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tovren::ui {

// A failed call join as its notice shows it, until the failure goes or the user closes it.
struct CallFailureNotice {
  std::uint64_t serial = 0;  // the failure's serial
  std::string room_id;
  std::string title;  // "Could not join " and the room's name
  std::string text;   // the failure's message
  bool permission_denied = false;
  bool operator==(const CallFailureNotice&) const = default;
};

struct BannersState {
  // The serial of the last failure put up, so that each failure is put up once.
  std::optional<std::uint64_t> reported_call_failure;
  std::optional<CallFailureNotice> call_failure_notice;
};

}  // namespace tovren::ui
