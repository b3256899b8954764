// Which global push-to-talk backend runs: the user's choice and the desktop decide, one backend is
// started, and its status line is worded. A start runs on a "ptt-rebind" thread and may block it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ptt/input_devices.h"
#include "ptt/ptt_bindings.h"
#include "settings/live_settings.h"

namespace tovren::ptt {

// Where the backends find what they use; the defaults are the real ones.
struct BackendEnvironment {
  InputDeviceSource input_devices = input_device_directory();
  std::chrono::milliseconds portal_wait = std::chrono::seconds(15);
};

inline constexpr const char* kRebindingStatus = "Rebinding push-to-talk...";

PttBackendStatus start_push_to_talk_backend(const std::vector<std::string>& bindings, PttEventSender events, PttBackend backend,
                                            const BackendEnvironment& environment = {});

// One backend start's outcome, numbered by the rebinding that asked for it.
struct NumberedBackendStatus {
  std::uint64_t rebinding = 0;
  PttBackendStatus status;
};
using PttStatusSender = Sender<NumberedBackendStatus>;
using PttStatusReceiver = Receiver<NumberedBackendStatus>;

// The body of a "ptt-rebind" thread: starts the backend and sends its status; when nobody listens
// any more, the backend just started is stopped again.
void run_push_to_talk_backend_thread(std::vector<std::string> bindings, PttEventSender events, PttBackend backend,
                                     std::uint64_t rebinding, PttStatusSender status, BackendEnvironment environment = {});

}  // namespace tovren::ptt
