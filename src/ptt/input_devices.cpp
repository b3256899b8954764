/*
 * Finds and opens input devices, records which keys each one supports, and reads their events.
 * libevdev is loaded at run time and serves only for the capability scan and key names; event
 * records are read straight from the descriptor, which the InputDevice owns and closes. Callers
 * check input_device_library() first to get a readable error, since the other functions merely
 * find no keys or codes without the library.
 */
#include "ptt/input_devices.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/loaded_library.h"

namespace tovren::ptt {

namespace {

// libevdev, opened with the first push-to-talk start or binding recording (base/loaded_library.h).
#define TOVREN_EVDEV_ENTRIES(X) \
  X(libevdev_event_code_from_name) X(libevdev_free) X(libevdev_has_event_code) X(libevdev_has_event_type) X(libevdev_new_from_fd)

TOVREN_LIBRARY_TABLE(EvdevLibrary, "libevdev.so.2", TOVREN_EVDEV_ENTRIES)

#undef TOVREN_EVDEV_ENTRIES

// The table, or null where libevdev cannot be opened.
const EvdevLibrary* evdev_library() {
  auto library = loaded_library<EvdevLibrary>();
  return library ? *library : nullptr;
}

// Called only where evdev_library() answered a table.
const EvdevLibrary& evdev() { return *evdev_library(); }

}  // namespace

Status input_device_library() {
  if (auto library = loaded_library<EvdevLibrary>(); !library) return fail("input devices cannot be read: " + library.error());
  return {};
}

InputDevice::InputDevice(std::string path, int fd, std::bitset<KEY_CNT> keys)
    : path_(std::move(path)), fd_(fd), keys_(keys) {}

InputDevice::~InputDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputDevice::supports_any(std::initializer_list<unsigned> codes) const {
  for (unsigned c : codes)
    if (supports(c)) return true;
  return false;
}

// Returns at most 64 records per call, blocking until there is at least one. The byte count is
// divided by the record size: with 24-byte records, 72 bytes make 3 events.
Result<std::vector<input_event>> InputDevice::read_batch() {
  input_event records[64];
  ssize_t got;
  // A signal can interrupt the read without anything being wrong with the device, so EINTR only
  // repeats it.
  do {
    got = ::read(fd_, records, sizeof records);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(std::strerror(errno));
  if (got == 0) return fail("device closed");
  return std::vector<input_event>(records, records + static_cast<std::size_t>(got) / sizeof(input_event));
}

// The returned function scans anew and opens fresh descriptors at each call.
InputDeviceSource input_device_directory(std::filesystem::path directory) {
  return [directory = std::move(directory)] {
    std::vector<std::unique_ptr<InputDevice>> devices;
    std::error_code ec;
    // The error_code forms do not throw; a directory that cannot be read gives an empty list.
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with("event")) continue;
      const std::string path = it->path().string();
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      libevdev* dev = nullptr;
      std::bitset<KEY_CNT> keys;
      // If this fails, the device is still listed, but with no keys, so no selection by key code
      // picks it.
      if (evdev_library() && evdev().libevdev_new_from_fd(fd, &dev) == 0) {
        if (evdev().libevdev_has_event_type(dev, EV_KEY))
          for (unsigned code = 0; code < KEY_CNT; ++code)
            if (evdev().libevdev_has_event_code(dev, EV_KEY, code)) keys.set(code);
        // Frees only the libevdev handle; the descriptor stays open for the InputDevice made
        // below.
        evdev().libevdev_free(dev);
      }
      devices.push_back(std::make_unique<InputDevice>(path, fd, keys));
    }
    return devices;
  };
}

// "F13" becomes "KEY_F13", which gives 183; unknown names give a negative code and so no value.
std::optional<unsigned> kernel_key_code(const std::string& token) {
  if (token.empty() || !evdev_library()) return std::nullopt;
  const std::string name = "KEY_" + token;
  int code = evdev().libevdev_event_code_from_name(EV_KEY, name.c_str());
  if (code < 0) return std::nullopt;
  return static_cast<unsigned>(code);
}

}  // namespace tovren::ptt
