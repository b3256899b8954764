// Releasing media objects off the caller's thread: an engine joins its threads and stops its
// device streams, a voice session leaves its room. None of that may run on the UI thread or under a
// lock, so each release gets a short-lived "tovren-media-cleanup" thread that is never joined.
#pragma once

#include <exception>
#include <memory>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <utility>

namespace tovren {

inline constexpr const char* media_cleanup_thread_name = "tovren-media-cleanup";

// Takes the object and releases it on a new cleanup thread; when no thread can be started it is
// released here and now, never lost.
template <typename Owned>
void dispose_in_background(Owned object) {
  auto held = std::make_shared<Owned>(std::move(object));
  try {
    std::thread([held]() mutable {
      // The kernel keeps the first 15 bytes of the name.
      pthread_setname_np(pthread_self(), std::string(media_cleanup_thread_name).substr(0, 15).c_str());
      *held = Owned{};
    }).detach();
  } catch (const std::system_error&) {
    *held = Owned{};
  }
}

}  // namespace tovren
