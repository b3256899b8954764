// The Devices page's other devices: renaming one and signing one out, one action at a time; a
// sign-out the homeserver wants the account password for waits for it on that device's card.
#pragma once

#include <optional>
#include <string>

#include "ui/session_port/security.h"

namespace tovren::ui {

struct OtherDeviceActions {
  std::optional<std::string> renaming;     // the device whose name field shows
  std::string name_text;                   // that name field, as typed
  std::optional<std::string> signing_out;  // the device whose sign-out waits for the password
  std::optional<port::PasswordStep> sign_out_step;
  bool busy = false;
  std::string notice;  // the last action's result, under "Other devices"
};

}  // namespace tovren::ui
