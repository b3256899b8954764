// Linux input devices as the direct-input backend and the binding recorder read them: where they
// come from (a directory of "event" entries, or any other source a caller gives), which key codes
// each supports, and blocking reads of their event records. Devices are read, never grabbed.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tovren::ptt {

class InputDevice {
 public:
  // Takes ownership of `fd`; `keys` are the key codes the device reports it supports.
  InputDevice(std::string path, int fd, std::bitset<KEY_CNT> keys);
  ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  const std::string& path() const { return path_; }
  bool supports(unsigned code) const { return code < KEY_CNT && keys_.test(code); }
  bool supports_any(std::initializer_list<unsigned> codes) const;
  // Waits for the next batch of event records; an error when the device is gone or unreadable.
  Result<std::vector<input_event>> read_batch();

 private:
  std::string path_;
  int fd_;
  std::bitset<KEY_CNT> keys_;
};

// Whether libevdev, which reads the devices' key capabilities and the kernel's key names, can be
// opened (it is, on the first call); the error names it.
Status input_device_library();

// Opens the devices that can be read, in the source's order; one that cannot be opened is skipped.
using InputDeviceSource = std::function<std::vector<std::unique_ptr<InputDevice>>()>;

// The "event" entries of `directory` (normally /dev/input), in the directory's order, with their
// key capability bits from the kernel.
InputDeviceSource input_device_directory(std::filesystem::path directory = "/dev/input");

// The code of the kernel's key name "KEY_" followed by `token` (KEY_F13, KEY_PAGEDOWN), if any.
std::optional<unsigned> kernel_key_code(const std::string& token);

}  // namespace tovren::ptt
