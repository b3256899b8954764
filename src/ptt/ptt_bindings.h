// The vocabulary every push-to-talk source shares: binding texts and their tokens, the events and
// their channel, the stop flag of a running backend, a backend start's status, and the desktop
// session the program runs in.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "ptt/ptt_channel.h"

namespace tovren::ptt {

enum class PttAction : std::uint8_t { Press = 0, Release = 1, Toggle = 2 };

struct PttEvent {
  std::chrono::steady_clock::time_point at;  // when the source saw the change
  PttAction action = PttAction::Press;
};

using PttEventSender = Sender<PttEvent>;
using PttEventReceiver = Receiver<PttEvent>;

// Stamps `action` with the current instant and queues it; a closed channel loses it silently.
void send_push_to_talk_action(const PttEventSender& events, PttAction action);

// Shared between a backend's threads and its owner; only ever goes from false to true.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
inline StopFlag new_stop_flag() { return std::make_shared<std::atomic<bool>>(false); }

// The owner of a running backend's stop flag: releasing it (or destroying it) stops the backend.
class PttBackendHandle {
 public:
  explicit PttBackendHandle(StopFlag flag) : flag_(std::move(flag)) {}
  PttBackendHandle(PttBackendHandle&& other) noexcept : flag_(std::move(other.flag_)) {}
  PttBackendHandle& operator=(PttBackendHandle&& other) noexcept {
    if (this != &other) {
      release();
      flag_ = std::move(other.flag_);
    }
    return *this;
  }
  PttBackendHandle(const PttBackendHandle&) = delete;
  PttBackendHandle& operator=(const PttBackendHandle&) = delete;
  ~PttBackendHandle() { release(); }
  void release() {
    if (flag_) flag_->store(true);
    flag_.reset();
  }
  // Hands the flag to a new owner, which takes over setting it.
  StopFlag take_flag() { return std::move(flag_); }
  const StopFlag& flag() const { return flag_; }

 private:
  StopFlag flag_;
};

struct PttBackendStatus {
  std::optional<PttBackendHandle> handle;
  std::string text;
};

struct BindingTokens {
  std::vector<std::string> modifiers;  // trimmed, upper-cased, in written order
  std::string main;
};

// Splits at every " + "; never yields zero tokens (an empty text is one empty main token).
BindingTokens split_binding_tokens(const std::string& binding);
// The main token begins with "MOUSE"; modifiers do not matter.
bool is_mouse_binding(const std::string& binding);
// The trigger the desktop portal is asked for ("<Ctrl><Shift>f8", "Control_L", "f8").
std::string binding_to_portal_trigger(const std::string& binding);
// The triggers of every keyboard binding in order; an empty keyboard binding ends the list.
std::vector<std::string> portal_triggers_for_bindings(const std::vector<std::string>& bindings);

// WAYLAND_DISPLAY set together with XDG_SESSION_TYPE set to anything but "x11".
bool is_wayland_session();
// An entry "niri" (any ASCII case) in the colon-separated XDG_CURRENT_DESKTOP.
bool is_niri_desktop();
// FLATPAK_ID set, to any value.
bool is_flatpak_session();

// Starts a detached thread under `name` (the kernel keeps its first 15 bytes); false with the
// system's error when it cannot be created.
Status spawn_named_thread(const std::string& name, std::function<void()> body);

}  // namespace tovren::ptt
