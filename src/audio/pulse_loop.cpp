#include "audio/pulse_loop.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <utility>

namespace tovren::audio {

namespace {

// libpulse marks a time given on the monotonic clock with this bit of tv_usec; without it the
// time is on the wall clock.
constexpr suseconds_t kMonotonicFlag = suseconds_t{1} << 30;

std::int64_t monotonic_usec() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// A libpulse time on the monotonic clock, in microseconds.
std::int64_t monotonic_of(const timeval& tv) {
  if (tv.tv_usec & kMonotonicFlag) return std::int64_t{tv.tv_sec} * 1'000'000 + (tv.tv_usec & ~kMonotonicFlag);
  timeval now{};
  gettimeofday(&now, nullptr);
  const std::int64_t wall = std::int64_t{tv.tv_sec} * 1'000'000 + tv.tv_usec;
  const std::int64_t wall_now = std::int64_t{now.tv_sec} * 1'000'000 + now.tv_usec;
  return monotonic_usec() + (wall - wall_now);
}

short poll_events_of(pa_io_event_flags_t flags) {
  return static_cast<short>(((flags & PA_IO_EVENT_INPUT) ? POLLIN : 0) | ((flags & PA_IO_EVENT_OUTPUT) ? POLLOUT : 0) |
                            ((flags & PA_IO_EVENT_ERROR) ? POLLERR : 0) | ((flags & PA_IO_EVENT_HANGUP) ? POLLHUP : 0));
}

pa_io_event_flags_t io_flags_of(short revents) {
  return static_cast<pa_io_event_flags_t>(((revents & POLLIN) ? PA_IO_EVENT_INPUT : 0) |
                                          ((revents & POLLOUT) ? PA_IO_EVENT_OUTPUT : 0) |
                                          ((revents & POLLERR) ? PA_IO_EVENT_ERROR : 0) |
                                          ((revents & (POLLHUP | POLLNVAL)) ? PA_IO_EVENT_HANGUP : 0));
}

}  // namespace

struct PulseLoop::Io {
  PulseLoop* loop = nullptr;
  int fd = -1;
  pa_io_event_flags_t events = PA_IO_EVENT_NULL;
  pa_io_event_cb_t callback = nullptr;
  void* userdata = nullptr;
  pa_io_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

struct PulseLoop::Timer {
  PulseLoop* loop;
  bool enabled;
  std::int64_t due;  // monotonic microseconds
  timeval given;     // handed back to the callback as libpulse gave it
  pa_time_event_cb_t callback;
  void* userdata;
  pa_time_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

struct PulseLoop::Deferred {
  PulseLoop* loop;
  bool enabled;
  pa_defer_event_cb_t callback;
  void* userdata;
  pa_defer_event_destroy_cb_t destroy = nullptr;
  bool dead = false;
};

// The main-loop vtable libpulse calls, always with the loop's lock held (on the loop's thread in
// its callbacks, or on another thread that took the lock).
struct PulseLoopApi {
  static PulseLoop& of(pa_mainloop_api* api) { return *static_cast<PulseLoop*>(api->userdata); }
  static PulseLoop::Io* io(pa_io_event* e) { return reinterpret_cast<PulseLoop::Io*>(e); }
  static PulseLoop::Timer* timer(pa_time_event* e) { return reinterpret_cast<PulseLoop::Timer*>(e); }
  static PulseLoop::Deferred* deferred(pa_defer_event* e) { return reinterpret_cast<PulseLoop::Deferred*>(e); }

  static pa_io_event* io_new(pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback,
                             void* userdata) {
    auto& loop = of(api);
    std::unique_ptr<PulseLoop::Io> event;
    if (loop.spare_ios_.empty()) {
      event = std::make_unique<PulseLoop::Io>();
    } else {
      event = std::move(loop.spare_ios_.back());
      loop.spare_ios_.pop_back();
    }
    *event = PulseLoop::Io{&loop, fd, events, callback, userdata};
    loop.ios_.push_back(std::move(event));
    loop.wake_if_polling();
    return reinterpret_cast<pa_io_event*>(loop.ios_.back().get());
  }
  static void io_enable(pa_io_event* e, pa_io_event_flags_t events) {
    auto* i = io(e);
    if (i->events == events) return;
    i->events = events;
    i->loop->wake_if_polling();
  }
  static void io_free(pa_io_event* e) {
    auto* i = io(e);
    i->dead = true;
    i->loop->has_dead_ = true;
    i->loop->wake_if_polling();
  }
  static void io_set_destroy(pa_io_event* e, pa_io_event_destroy_cb_t destroy) { io(e)->destroy = destroy; }

  static void arm(PulseLoop::Timer& t, const timeval* tv) {
    t.enabled = tv != nullptr;
    if (tv) t.given = *tv, t.due = monotonic_of(*tv);
  }
  static pa_time_event* time_new(pa_mainloop_api* api, const timeval* tv, pa_time_event_cb_t callback, void* userdata) {
    auto& loop = of(api);
    auto t = std::make_unique<PulseLoop::Timer>(PulseLoop::Timer{&loop, false, 0, {}, callback, userdata});
    arm(*t, tv);
    loop.timers_.push_back(std::move(t));
    if (tv) loop.wake_if_polling();
    return reinterpret_cast<pa_time_event*>(loop.timers_.back().get());
  }
  static void time_restart(pa_time_event* e, const timeval* tv) {
    auto* t = timer(e);
    arm(*t, tv);
    if (tv) t->loop->wake_if_polling();
  }
  static void time_free(pa_time_event* e) {
    auto* t = timer(e);
    t->dead = true;
    t->enabled = false;
    t->loop->has_dead_ = true;
  }
  static void time_set_destroy(pa_time_event* e, pa_time_event_destroy_cb_t destroy) { timer(e)->destroy = destroy; }

  static pa_defer_event* defer_new(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata) {
    auto& loop = of(api);
    loop.deferred_.push_back(std::make_unique<PulseLoop::Deferred>(PulseLoop::Deferred{&loop, true, callback, userdata}));
    ++loop.enabled_deferred_;
    loop.wake_if_polling();
    return reinterpret_cast<pa_defer_event*>(loop.deferred_.back().get());
  }
  static void defer_enable(pa_defer_event* e, int enable) {
    auto* d = deferred(e);
    if (d->enabled == (enable != 0)) return;
    d->enabled = enable != 0;
    if (d->enabled) {
      ++d->loop->enabled_deferred_;
      d->loop->wake_if_polling();
    } else {
      --d->loop->enabled_deferred_;
    }
  }
  static void defer_free(pa_defer_event* e) {
    auto* d = deferred(e);
    if (d->enabled) --d->loop->enabled_deferred_;
    d->enabled = false;
    d->dead = true;
    d->loop->has_dead_ = true;
  }
  static void defer_set_destroy(pa_defer_event* e, pa_defer_event_destroy_cb_t destroy) { deferred(e)->destroy = destroy; }

  static void quit(pa_mainloop_api* api, int) {
    auto& loop = of(api);
    loop.quit_ = true;
    loop.wake_if_polling();
  }
};

PulseLoop::PulseLoop(std::string thread_name) : thread_name_(std::move(thread_name)) {
  // The kernel keeps 15 bytes of a thread's name.
  if (thread_name_.size() > 15) thread_name_.resize(15);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  api_.userdata = this;
  api_.io_new = &PulseLoopApi::io_new;
  api_.io_enable = &PulseLoopApi::io_enable;
  api_.io_free = &PulseLoopApi::io_free;
  api_.io_set_destroy = &PulseLoopApi::io_set_destroy;
  api_.time_new = &PulseLoopApi::time_new;
  api_.time_restart = &PulseLoopApi::time_restart;
  api_.time_free = &PulseLoopApi::time_free;
  api_.time_set_destroy = &PulseLoopApi::time_set_destroy;
  api_.defer_new = &PulseLoopApi::defer_new;
  api_.defer_enable = &PulseLoopApi::defer_enable;
  api_.defer_free = &PulseLoopApi::defer_free;
  api_.defer_set_destroy = &PulseLoopApi::defer_set_destroy;
  api_.quit = &PulseLoopApi::quit;
}

PulseLoop::~PulseLoop() {
  stop();
  for (auto& i : ios_) i->dead = true;
  for (auto& t : timers_) t->dead = true;
  for (auto& d : deferred_) d->dead = true;
  has_dead_ = true;
  release_dead();
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool PulseLoop::start() {
  if (wake_fd_ < 0 || thread_.joinable()) return false;
  quit_ = false;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), thread_name_.c_str());
    run();
  });
  return true;
}

void PulseLoop::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_if_polling();
  }
  thread_.join();
}

void PulseLoop::wake_if_polling() {
  if (!polling_) return;  // the loop's own thread, or a loop between polls: it looks again before it polls
  const std::uint64_t one = 1;
  while (write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

namespace {

// Runs the dead events' destroy callbacks and takes them out of `events`; each goes to `spare`
// when given (for reuse) or is freed.
template <typename Event, typename Handle>
void sweep_dead(std::vector<std::unique_ptr<Event>>& events, pa_mainloop_api* api,
                std::vector<std::unique_ptr<Event>>* spare) {
  // By index: a destroy callback may register events of its own.
  for (std::size_t k = 0; k < events.size(); ++k) {
    Event& e = *events[k];
    if (!e.dead || !e.destroy) continue;
    const auto destroy = std::exchange(e.destroy, nullptr);
    destroy(api, reinterpret_cast<Handle*>(&e), e.userdata);
  }
  std::erase_if(events, [&](std::unique_ptr<Event>& e) {
    if (!e->dead) return false;
    if (spare) spare->push_back(std::move(e));
    return true;
  });
}

}  // namespace

// The destroy callbacks run here, never inside the libpulse call that freed the event, as in
// libpulse's own loop. libpulse's socket channel frees its event while it can both read and write
// and makes it anew afterwards, several times a wake: those are kept for reuse.
void PulseLoop::release_dead() {
  if (!has_dead_) return;
  has_dead_ = false;
  sweep_dead<Io, pa_io_event>(ios_, &api_, &spare_ios_);
  sweep_dead<Timer, pa_time_event>(timers_, &api_, nullptr);
  sweep_dead<Deferred, pa_defer_event>(deferred_, &api_, nullptr);
}

void PulseLoop::rest_until(std::chrono::steady_clock::time_point until) {
  // steady_clock is CLOCK_MONOTONIC, the loop's own clock.
  rest_until_us_ = std::chrono::duration_cast<std::chrono::microseconds>(until.time_since_epoch()).count();
}

int PulseLoop::next_timeout_ms() const {
  std::int64_t next = -1;
  for (const auto& t : timers_)
    if (t->enabled && !t->dead && (next < 0 || t->due < next)) next = t->due;
  if (next < 0) return -1;
  const std::int64_t wait = next - monotonic_usec();
  if (wait <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((wait + 999) / 1000, 1'000'000));
}

void PulseLoop::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    release_dead();
    if (enabled_deferred_ > 0) {
      // As libpulse's loop: while deferred events are enabled, they run and nothing is polled.
      // An event added meanwhile waits for the next round.
      for (std::size_t k = 0, n = deferred_.size(); k < n && !quit_; ++k) {
        auto* d = deferred_[k].get();
        if (d->enabled && !d->dead) d->callback(&api_, reinterpret_cast<pa_defer_event*>(d), d->userdata);
      }
      continue;
    }

    pollfds_.clear();
    polled_.clear();
    pollfds_.push_back({wake_fd_, POLLIN, 0});
    const int timers_ms = next_timeout_ms();
    std::int64_t timeout_us = timers_ms < 0 ? -1 : std::int64_t{timers_ms} * 1000;
    std::int64_t rest_left = 0;
    if (rest_until_us_ != 0 && (rest_left = rest_until_us_ - monotonic_usec()) <= 0) rest_until_us_ = 0;
    if (rest_until_us_ != 0) {
      // Resting: the wake-up descriptor and the timers only, until the rest ends (to the
      // microsecond: it ends shortly before what it waits for is due).
      timeout_us = timeout_us < 0 ? rest_left : std::min(timeout_us, rest_left);
    } else {
      for (const auto& i : ios_) {
        if (i->dead) continue;
        pollfds_.push_back({i->fd, poll_events_of(i->events), 0});
        polled_.push_back(i.get());
      }
    }
    polling_ = true;
    lock.unlock();
    const timespec timeout{static_cast<time_t>(timeout_us / 1'000'000), static_cast<long>(timeout_us % 1'000'000) * 1000};
    const int ready = ppoll(pollfds_.data(), pollfds_.size(), timeout_us < 0 ? nullptr : &timeout, nullptr);
    lock.lock();
    polling_ = false;
    if (ready < 0) continue;  // EINTR: look again
    if (pollfds_[0].revents) {
      std::uint64_t count = 0;
      (void)!read(wake_fd_, &count, sizeof count);
    }

    if (!timers_.empty()) {
      const std::int64_t now = monotonic_usec();
      for (std::size_t k = 0, n = timers_.size(); k < n && !quit_; ++k) {
        auto* t = timers_[k].get();
        if (!t->enabled || t->dead || t->due > now) continue;
        t->enabled = false;  // a time event fires once until it is restarted
        const timeval given = t->given;
        t->callback(&api_, reinterpret_cast<pa_time_event*>(t), &given, t->userdata);
      }
    }
    // The events polled were all still registered when the poll began; one that a callback freed
    // since is dead, not gone (it goes in the next round's sweep).
    for (std::size_t k = 0; k < polled_.size() && !quit_; ++k) {
      const short revents = pollfds_[k + 1].revents;
      Io* i = polled_[k];
      if (!revents || i->dead) continue;
      i->callback(&api_, reinterpret_cast<pa_io_event*>(i), i->fd, io_flags_of(revents), i->userdata);
    }
  }
}

}  // namespace tovren::audio
