#include "desktop/devices.h"

#include <pthread.h>

#include <string>

namespace tovren::detail {

bool start_media_device_thread(std::function<void()> body, std::string& reason) {
  try {
    std::thread([body = std::move(body)] {
      // The kernel keeps the first 15 bytes of the name.
      pthread_setname_np(pthread_self(), std::string(kMediaDeviceThreadName).substr(0, 15).c_str());
      body();
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    reason = e.what();
    return false;
  }
}

}  // namespace tovren::detail
