// The controller's camera and screen-share changes against a scripted adapter: the refusals
// outside a call, what a success and a failure leave in the call state, a second share request
// while one starts, and a share turned off while it starts (it undoes itself without an error).
#include "call/call_operations.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>
#include <qcoro/qcorotimer.h>

namespace tovren {
namespace {

struct VideoAdapter : CallAdapter {
  std::optional<Error> video_error;
  int changes = 0;
  int stop_requests = 0;
  // While set, a change waits until the test lets it go (a share that is still starting).
  bool hold = false;
  bool released = false;
  QCoro::Task<Result<ActiveCall>> start_call(CallRoom room, std::uint64_t call_id, LocalAudioState,
                                             std::shared_ptr<std::atomic<bool>>) override {
    co_return ActiveCall{room.room_id, "https://focus.example.org", nullptr, call_id};
  }
  QCoro::Task<void> leave_call_media(ActiveCall) override { co_return; }
  QCoro::Task<Status> set_local_video(ActiveCall, bool, bool, std::shared_ptr<std::atomic<bool>>) override {
    ++changes;
    while (hold && !released) {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(5);
      co_await qCoro(timer).waitForTimeout();
    }
    if (video_error) co_return std::unexpected(*video_error);
    co_return Status{};
  }
  void request_screen_share_stop() override { ++stop_requests; }
  void apply_local_audio_state(const LocalAudioState&) override {}
  void play_push_to_talk_tone(bool) override {}
};

const CallRoom video_lounge{"!lounge:example.org", "Lounge", 1, RoomKind::Voice};

class LocalVideoController : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "local_video_controller_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  void join() {
    controller->install_adapter(adapter);
    QCoro::waitFor(join_voice_channel(controller, video_lounge));
    ASSERT_EQ(controller->snapshot_call_state().phase, CallPhase::Connected);
  }
  std::shared_ptr<CallController> controller = new_call_controller();
  std::shared_ptr<VideoAdapter> adapter = std::make_shared<VideoAdapter>();
};

TEST_F(LocalVideoController, OutsideACallTheChangeIsRefused) {
  // Stopping a share asks the adapter first, so without one that is the reason.
  Status refused = QCoro::waitFor(controller->set_local_video(true, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "call session is not connected to Matrix");
  refused = QCoro::waitFor(controller->set_local_video(false, true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "not in an active call");
  controller->install_adapter(adapter);
  refused = QCoro::waitFor(controller->set_local_video(false, true));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "not in an active call");
  EXPECT_EQ(adapter->changes, 0);
}

TEST_F(LocalVideoController, TheOutcomeIsRecordedForEachKind) {
  join();
  struct Case {
    bool screen;
    std::optional<std::string> error;
    bool on_after;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {false, std::nullopt, true, std::nullopt},
      {false, "the camera is busy", false, "Could not publish the camera: the camera is busy"},
      {true, std::nullopt, true, std::nullopt},
      {true, "screen publication task failed", false, "Could not publish the screen share: screen publication task failed"},
  };
  for (const Case& c : cases) {
    controller->with_state([](CallState& s) { return s.call_message.reset(), 0; });
    adapter->video_error = c.error ? std::optional(Error(*c.error)) : std::nullopt;
    const Status result = QCoro::waitFor(controller->set_local_video(c.screen, true));
    EXPECT_EQ(result.has_value(), !c.error) << (c.error ? *c.error : "success");
    const CallSnapshot call = controller->snapshot_call_state();
    EXPECT_EQ(c.screen ? call.screen_sharing : call.camera_on, c.on_after);
    EXPECT_EQ(call.call_message, c.message);
    EXPECT_EQ(call.phase, CallPhase::Connected) << "a failed video change keeps the call";
  }
}

TEST_F(LocalVideoController, AShareTurnedOffWhileItStartsEndsWithoutAnError) {
  join();
  adapter->hold = true;
  auto starting = controller->set_local_video(true, true);
  ASSERT_TRUE(eventually([&] { return controller->snapshot_call_state().screen_share_starting; }));
  // A second start while the first is under way succeeds at once and asks nothing.
  EXPECT_TRUE(QCoro::waitFor(controller->set_local_video(true, true)));
  EXPECT_EQ(adapter->changes, 1);
  auto stopping = controller->set_local_video(true, false);
  EXPECT_EQ(adapter->stop_requests, 1) << "the running share is asked to stop before the operation lock is free";
  adapter->video_error = Error("screen capture stopped before it produced a frame");
  adapter->released = true;
  EXPECT_TRUE(QCoro::waitFor(std::move(starting))) << "the abandoned start reports success";
  EXPECT_TRUE(QCoro::waitFor(std::move(stopping)));
  const CallSnapshot call = controller->snapshot_call_state();
  EXPECT_FALSE(call.screen_sharing);
  EXPECT_FALSE(call.screen_share_starting);
  EXPECT_FALSE(call.call_message);
}

}  // namespace
}  // namespace tovren
