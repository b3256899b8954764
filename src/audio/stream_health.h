// How a device stream's callbacks tell the engine that the stream is alive or broken.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovren::audio {

inline constexpr char kStalledStreamText[] =
    "The device stopped delivering audio. Reconnect it or choose another device in Voice settings.";

struct StreamHealth {
  struct ErrorCell {
    std::mutex mutex;
    std::optional<std::string> text;
  };
  std::shared_ptr<std::atomic<bool>> active = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<ErrorCell> error = std::make_shared<ErrorCell>();
  std::shared_ptr<std::atomic<std::uint64_t>> last_callback_ms = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

StreamHealth new_stream_health();
void store_stream_error(const StreamHealth& health, std::string text);
// Called at the start of every data callback.
void record_stream_callback(const StreamHealth& health);
// The stored error, else the stall text once callbacks stopped for more than 5 seconds.
std::optional<std::string> stream_problem(const StreamHealth& health,
                                          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace tovren::audio
