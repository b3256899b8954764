// Shared pieces of the push-to-talk tests: the application the D-Bus connections need, input
// devices the test writes event records into, and collecting the events a backend sends.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ptt/input_devices.h"
#include "ptt/ptt_bindings.h"

namespace tovren::ptt::testing {

// A device whose records the test writes: `write_key` queues one key event and a report marker.
class FakeDevice {
 public:
  FakeDevice(std::string path, std::initializer_list<unsigned> codes);
  ~FakeDevice();
  void write_key(unsigned code, int value);
  void unplug();  // the reader sees the device gone
  std::unique_ptr<InputDevice> take_device();  // once per start

 private:
  std::string path_;
  std::bitset<KEY_CNT> keys_;
  int read_fd_ = -1, write_fd_ = -1;
};

inline const std::initializer_list<unsigned> kKeyboard = {KEY_A, KEY_Z, KEY_Q, KEY_X, KEY_LEFTCTRL, KEY_RIGHTCTRL,
                                                         KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_F8, KEY_F13, KEY_SPACE};
inline const std::initializer_list<unsigned> kMouse = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};

// A source handing out the given devices (each once).
InputDeviceSource devices_of(std::vector<FakeDevice*> devices);

// The actions received within `limit`, stopping early once `count` arrived.
std::vector<PttAction> take_actions(PttEventReceiver& events, std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
// Waits a little and returns whatever else arrived.
std::vector<PttAction> take_rest(PttEventReceiver& events, std::chrono::milliseconds wait = std::chrono::milliseconds(300));

// Sets an environment variable (or removes it for none) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tovren::ptt::testing
