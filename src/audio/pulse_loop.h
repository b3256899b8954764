// A main loop for one libpulse connection, on a thread of its own, with the threaded main loop's
// lock, wait and signal. libpulse's own loop writes to its wake-up pipe whenever an event changes,
// on its own thread too, and reads the pipe before every poll: for a stream woken every 5 ms that
// was some half of the thread's system calls. This one wakes its thread only for a change made by
// another thread while it polls.
#pragma once

#include <pulse/mainloop-api.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace tovren::audio {

class PulseLoop {
 public:
  explicit PulseLoop(std::string thread_name);
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;
  // Stops the thread and releases every event still registered (their destroy callbacks run).
  ~PulseLoop();

  pa_mainloop_api* api() { return &api_; }
  bool start();
  // Not with the lock held, nor from the loop's thread.
  void stop();

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  // With the lock held once: releases it until signal() is called. The answer waited for is read
  // at once, also while the loop rests.
  void wait() {
    rest_until_us_ = 0;
    wake_if_polling();
    signalled_.wait(mutex_);
  }
  void signal() { signalled_.notify_all(); }

  // On the loop's thread (in a callback): until `until` the loop reads none of the connection's
  // descriptors, so what the server sends meanwhile is read in one wake instead of one wake for
  // each piece; libpulse's timers and deferred events still run.
  void rest_until(std::chrono::steady_clock::time_point until);

 private:
  struct Io;
  struct Timer;
  struct Deferred;
  friend struct PulseLoopApi;

  void run();
  void wake_if_polling();
  void release_dead();
  int next_timeout_ms() const;

  pa_mainloop_api api_{};
  std::string thread_name_;
  std::recursive_mutex mutex_;
  std::condition_variable_any signalled_;
  std::thread thread_;
  int wake_fd_ = -1;
  bool polling_ = false;
  bool quit_ = false;
  bool has_dead_ = false;
  std::int64_t rest_until_us_ = 0;  // monotonic microseconds; 0: not resting
  std::size_t enabled_deferred_ = 0;
  std::vector<std::unique_ptr<Io>> ios_;
  std::vector<std::unique_ptr<Io>> spare_ios_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<std::unique_ptr<Deferred>> deferred_;
  std::vector<pollfd> pollfds_;
  std::vector<Io*> polled_;  // the event of each poll entry after the wake-up entry
};

}  // namespace tovren::audio
