// The streams' main loop: a rest set from its thread holds every descriptor until it ends, what
// came meanwhile is read then in one round marked as held, and a change made by another thread
// ends the rest at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/pulse_loop.h"

namespace {

using tovren::audio::PulseLoop;
using namespace std::chrono_literals;

struct Read {
  std::int64_t at;  // monotonic microseconds
  bool held;
  int bytes;
};

// A pipe watched by the loop; its callback reads what is there and, on its first call, rests the
// loop for `rest`.
struct Watched {
  PulseLoop loop{"test-loop"};
  int fds[2] = {-1, -1};
  pa_io_event* event = nullptr;
  std::chrono::microseconds rest{};
  std::vector<Read> reads;

  Watched() {
    EXPECT_EQ(pipe(fds), 0);
    loop.lock();
    event = loop.api()->io_new(loop.api(), fds[0], PA_IO_EVENT_INPUT,
                               [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
                                 auto* w = static_cast<Watched*>(self);
                                 char buffer[16];
                                 const int n = static_cast<int>(read(fd, buffer, sizeof buffer));
                                 w->reads.push_back({PulseLoop::now_usec(), w->loop.held_round(), n});
                                 if (w->reads.size() == 1) w->loop.rest_until(PulseLoop::now_usec() + w->rest.count());
                                 w->loop.signal();
                               },
                               this);
    loop.unlock();
    EXPECT_TRUE(loop.start());
  }
  ~Watched() {
    loop.stop();
    close(fds[0]);
    close(fds[1]);
  }
  void send() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
  // Waits (with a limit far beyond any rest that should end) until `count` reads were made.
  bool wait_for(std::size_t count) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    loop.lock();
    while (reads.size() < count && std::chrono::steady_clock::now() < limit) {
      loop.unlock();
      std::this_thread::sleep_for(1ms);
      loop.lock();
    }
    const bool done = reads.size() >= count;
    loop.unlock();
    return done;
  }
};

TEST(PulseLoop, ARestHoldsTheDescriptorsUntilItEndsAndWhatCameIsReadInOneHeldRound) {
  Watched w;
  w.rest = 300ms;
  w.send();
  ASSERT_TRUE(w.wait_for(1));
  // Two arrivals during the rest, read together when it ends.
  w.send();
  std::this_thread::sleep_for(20ms);
  w.send();
  ASSERT_TRUE(w.wait_for(2));
  std::this_thread::sleep_for(50ms);
  w.loop.lock();
  ASSERT_EQ(w.reads.size(), 2u) << "both arrivals in one round";
  EXPECT_FALSE(w.reads[0].held);
  EXPECT_TRUE(w.reads[1].held);
  EXPECT_EQ(w.reads[1].bytes, 2);
  EXPECT_GE(w.reads[1].at - w.reads[0].at, 300'000) << "nothing read before the rest ended";
  w.loop.unlock();

  // After the held round the loop watches as before: a later arrival is read in a round of its own.
  w.send();
  ASSERT_TRUE(w.wait_for(3));
  w.loop.lock();
  EXPECT_FALSE(w.reads[2].held);
  w.loop.unlock();
}

TEST(PulseLoop, AChangeFromAnotherThreadEndsTheRest) {
  Watched w;
  w.rest = 60s;
  w.send();
  ASSERT_TRUE(w.wait_for(1));
  w.send();
  std::this_thread::sleep_for(20ms);
  // As a stream's request from another thread would: its socket's events change.
  w.loop.lock();
  w.loop.api()->io_enable(w.event, static_cast<pa_io_event_flags_t>(PA_IO_EVENT_INPUT | PA_IO_EVENT_HANGUP));
  w.loop.unlock();
  ASSERT_TRUE(w.wait_for(2)) << "the arrival is read well before the rest would have ended";
  w.loop.lock();
  EXPECT_FALSE(w.reads[1].held);
  w.loop.unlock();
}

}  // namespace
