/*
 * Gives the push-to-talk tests a private D-Bus session bus and a Qt application, input devices
 * backed by pipes, and helpers that collect events within time limits. The environment object is
 * registered before main runs, starts the bus before the application and takes them down in
 * reverse. A fake device keeps the write end of its pipe and hands the read end to the backend, so
 * closing the write end looks like unplugging. Environment changes are undone when their scope
 * ends, which keeps tests in one process apart.
 */
#include "ptt_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tovren::ptt::testing {

namespace {
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Tests of one program share a bus of their own: parallel test programs each own the
    // portal's and the service's names.
    std::signal(SIGPIPE, SIG_IGN);
    // The daemon prints its address and then its process id, and goes to the background, so pclose
    // need not wait for the bus to end. If starting or reading fails, the environment stays as it
    // was and bus_pid_ stays 0, so TearDown signals nothing.
    if (FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r")) {
      char address[512] = {}, pid[32] = {};
      if (fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out)) {
        std::string a(address);
        while (!a.empty() && a.back() == '\n') a.pop_back();
        setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);
        bus_pid_ = std::atoi(pid);
      }
      pclose(out);
    }
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "tovren_ptt_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  void TearDown() override {
    // The application goes first, while its bus is still there.
    delete app_;
    app_ = nullptr;
    if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
  }

 private:
  int bus_pid_ = 0;
  QCoreApplication* app_ = nullptr;
};
// Runs during static initialisation, and GoogleTest takes ownership of the environment.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace

FakeDevice::FakeDevice(std::string path, std::initializer_list<unsigned> codes) : path_(std::move(path)) {
  for (unsigned c : codes) keys_.set(c);
  int fds[2];
  // Close-on-exec keeps started programs from inheriting the write end, which would hold the pipe
  // open after unplug.
  if (pipe2(fds, O_CLOEXEC) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
}

FakeDevice::~FakeDevice() {
  // Closed here only if no backend took it; after take_device the descriptor is no longer this
  // object's.
  if (read_fd_ >= 0) ::close(read_fd_);
  unplug();
}

void FakeDevice::write_key(unsigned code, int value) {
  input_event records[2] = {};
  records[0].type = EV_KEY;
  records[0].code = static_cast<std::uint16_t>(code);
  records[0].value = value;
  // The report marker ends the batch, so a reader gets one key change per batch.
  records[1].type = EV_SYN;
  records[1].code = SYN_REPORT;
  // A reader that has ended leaves nobody to read: the write then fails, which tests allow.
  [[maybe_unused]] ssize_t written = ::write(write_fd_, records, sizeof records);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));  // devices' readers take turns in order
}

void FakeDevice::unplug() {
  if (write_fd_ >= 0) ::close(write_fd_);
  // Makes a second call harmless, as when the destructor runs after a test has unplugged the
  // device.
  write_fd_ = -1;
}

std::unique_ptr<InputDevice> FakeDevice::take_device() {
  int fd = read_fd_;
  read_fd_ = -1;
  return std::make_unique<InputDevice>(path_, fd, keys_);
}

InputDeviceSource devices_of(std::vector<FakeDevice*> devices) {
  // Holds plain pointers, so the fake devices must still exist when the backend calls this source.
  return [devices] {
    std::vector<std::unique_ptr<InputDevice>> out;
    for (FakeDevice* d : devices) out.push_back(d->take_device());
    return out;
  };
}

std::vector<PttAction> take_actions(PttEventReceiver& events, std::size_t count, std::chrono::milliseconds limit) {
  std::vector<PttAction> got;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (got.size() < count) {
    // The limit covers the whole collection: if the first event takes 1000 of 3000 ms, 2000 are
    // left for the rest.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (auto e = events.wait_take(left)) got.push_back(e->action);
  }
  return got;
}

// The wait starts afresh after each event, so this returns after a quiet gap rather than at a
// fixed time.
std::vector<PttAction> take_rest(PttEventReceiver& events, std::chrono::milliseconds wait) {
  std::vector<PttAction> got;
  while (auto e = events.wait_take(wait)) got.push_back(e->action);
  return got;
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // A variable that was unset leaves old_ empty, and the destructor then removes it; one that was
  // set to an empty string is put back as empty.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_.c_str(), old_->c_str(), 1);
  else unsetenv(name_.c_str());
}

}  // namespace tovren::ptt::testing
