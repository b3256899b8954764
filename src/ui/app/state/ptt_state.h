// The push-to-talk family's slice of the root state: the pending release, the binding being
// recorded in the settings window, and the stop flags of the background workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovren::ui {

// The settings window's push-to-talk binding row being recorded, and the keys seen so far.
struct BindingRecording {
  std::optional<std::size_t> row;
  std::vector<std::string> keys_seen;
  // A modifier key pressed alone while recording; the binding is decided when it is let go.
  std::optional<std::string> pending_modifier;
};

// The stop flag of a background worker: raising it asks the worker to end.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Keeps `next` as the worker of `slot`, raising the stop flag of the one it replaces.
inline void replace_worker(StopFlag& slot, StopFlag next) {
  if (slot && slot != next) slot->store(true);
  slot = std::move(next);
}

struct PttState {
  // Raised by every press and delayed release, so a release delay that ends late is ignored.
  std::uint64_t release_generation = 0;
  // Numbers each backend restart; only the newest one's status applies.
  std::uint64_t rebinding = 0;
  std::string status_text;
  BindingRecording binding_recording;
  StopFlag service_worker;
  StopFlag mouse_recorder_worker;
  StopFlag backend_worker;
};

}  // namespace tovren::ui
