/*
 * Runs a callable on a detached thread of its own, or returns false with the system's message when
 * the thread cannot be started.
 */
#include "devices.h"

#include <pthread.h>

namespace tovren::detail {

bool start_media_device_thread(std::function<void()> body, std::string& reason) {
  try {
    std::thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "tovren-media-de");  // the kernel keeps 15 bytes of "tovren-media-device"
      body();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    reason = e.what();
    return false;
  }
}

}  // namespace tovren::detail
