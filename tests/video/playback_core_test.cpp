// The playback core: its sizes, seek texts and library search as plain functions, and a real
// playback of a small video through libmpv.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "core/temp_dir.h"
#include "video/attachment_player.h"
#include "video/playback_core.h"
#include "video/test_video.h"

namespace tovren::video {
namespace {

using namespace std::chrono_literals;

TEST(VideoPlaybackCore, FirstRenderTargetIsTwiceTheDisplaySize) {
  struct Case {
    const char* name;
    std::optional<MediaDimensions> dimensions;
    DisplaySize display;
    std::uint32_t width, height;
    std::size_t stride;
  } cases[] = {
      {"unknown dimensions", std::nullopt, {420, 240}, 840, 480, 3392},
      {"a zero side", MediaDimensions{0, 600}, {420, 240}, 840, 480, 3392},
      {"full HD", MediaDimensions{1920, 1080}, {420, 236.25f}, 840, 472, 3392},
      {"4:3 photo size", MediaDimensions{4000, 3000}, {420, 315}, 840, 630, 3392},
      {"small, raised on both sides", MediaDimensions{100, 50}, {280, 160}, 560, 320, 2240},
      {"very tall", MediaDimensions{100, 1000}, {280, 320}, 560, 640, 2240},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initial_video_size(c.dimensions), c.display) << c.name;
    const RenderTarget target = initial_render_target(c.dimensions);
    EXPECT_EQ(target.width(), c.width) << c.name;
    EXPECT_EQ(target.height(), c.height) << c.name;
    EXPECT_EQ(target.stride(), c.stride) << c.name;
    // The buffer includes the padding at the row ends, so its size follows from the stride and not
    // from the width.
    EXPECT_EQ(target.size(), c.stride * c.height) << c.name;
    // The start of the buffer has to lie on a 64-byte boundary as well; with a stride that is a
    // multiple of 64, each row then starts on one. The const_cast is there only to reach data() on
    // a const target.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(const_cast<RenderTarget&>(target).data()) % 64, 0u) << c.name;
  }
}

TEST(VideoPlaybackCore, ResizeClampsTheTargetAndKeepsRowsAligned) {
  RenderTarget target(840, 480);
  // Each side is clamped on its own: 10 rises to the minimum width of 16, and 5000 falls to the
  // maximum height of 1080. Sixteen pixels take exactly 64 bytes, so this stride has no padding.
  target.resize(10, 5000);
  EXPECT_EQ(target.width(), 16u);
  EXPECT_EQ(target.height(), 1080u);
  EXPECT_EQ(target.stride(), 64u);
  target.resize(100, 50);
  EXPECT_EQ(target.stride(), 448u);  // 400 rounded up to 64
  // Both sides end at the upper bound, 1920 × 1080, though the request was square: clamping does
  // not keep the shape.
  target.resize(4000, 4000);
  EXPECT_EQ(target.width(), 1920u);
  EXPECT_EQ(target.height(), 1080u);
  // The packed frame drops the padding at each row's end.
  RenderTarget small(17, 2);
  // 17 pixels take 68 bytes, which the alignment rule turns into a stride of 128. The 2 written at
  // byte 128 must therefore turn up at byte 68 of the packed frame.
  small.data()[0] = 1;
  small.data()[small.stride()] = 2;  // the second row's first byte
  auto frame = small.packed_frame();
  ASSERT_EQ(frame->pixels.size(), 17u * 4 * 2);
  EXPECT_EQ(frame->pixels[0], 1);
  EXPECT_EQ(frame->pixels[17 * 4], 2);
}

// Out-of-range values stop at 0 or 100, and NaN, which no comparison would clamp, becomes 0. The
// text carries no padding zeros: 50 is written "50", and 0.1 stays "0.1".
TEST(VideoPlaybackCore, SeekPositionIsClampedAndWrittenShortest) {
  struct Case {
    double percent;
    const char* text;
  } cases[] = {{-5, "0"}, {150, "100"}, {50, "50"}, {12.5, "12.5"}, {0.1, "0.1"}, {std::nan(""), "0"}};
  for (const Case& c : cases) EXPECT_EQ(seek_percent_text(c.percent), c.text) << c.percent;
}

TEST(VideoPlaybackCore, LibrarySearchOrderAndItsFailureText) {
  // Without a program directory the list holds bare names, which leaves the search to the system's
  // loader. The order matters, as the candidates are tried from the front.
  EXPECT_EQ(mpv_library_candidates(std::nullopt),
            (std::vector<std::string>{"libmpv.so.2", "libmpv.so.1", "libmpv.2.dylib", "libmpv-2.dll"}));
  const auto beside = mpv_library_candidates(std::filesystem::path("/opt/tovren/bin"));
  // A directory adds two entries to the four bare names, and they come first, so a library shipped
  // with the program wins over the system's.
  ASSERT_EQ(beside.size(), 6u);
  EXPECT_EQ(beside[0], "/opt/tovren/bin/libmpv-2.dll");
  EXPECT_EQ(beside[1], "/opt/tovren/bin/../Frameworks/libmpv.2.dylib");

  // Neither path exists, so both attempts fail. The error opens with one general line and then
  // gives each path its own line with the reason, in the order tried.
  auto none = load_first_candidate({"/nonexistent/a.so", "/nonexistent/b.so"});
  ASSERT_FALSE(none);
  const std::string& text = none.error().text;
  EXPECT_TRUE(text.starts_with("Video playback library could not be loaded.\n/nonexistent/a.so: ")) << text;
  const auto second = text.find("\n/nonexistent/b.so: ");
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_GT(second, text.find("/nonexistent/a.so")) << text;
}

// The named library is the only one tried, even though the system has libmpv.
TEST(VideoPlaybackCore, NamedLibraryThatIsMissingIsTheOnlyOneTried) {
  ::setenv(mpv_library_variable, "/nonexistent/libmpv-test.so", 1);
  // The variable is removed right after the call, ahead of the assertions: a failing ASSERT leaves
  // the test at once and would otherwise pass the setting on to later tests in this process.
  auto loaded = load_mpv_library();
  ::unsetenv(mpv_library_variable);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().text, "Could not load replacement playback library /nonexistent/libmpv-test.so");
  ASSERT_FALSE(loaded.error().causes.empty());
  // The main text names the library, while the loader's own message is kept as a cause.
  EXPECT_NE(loaded.error().causes[0].find("/nonexistent/libmpv-test.so"), std::string::npos);
  // Had the usual search run as a fallback, its first candidate would show up in the full text.
  EXPECT_EQ(loaded.error().full_text().find("libmpv.so.2"), std::string::npos);
}

// The body runs the given playback and writes a failure to the shared status as one line, the
// causes joined with ": ". A success writes nothing to the error, so the second call leaves the
// first text in place.
TEST(AttachmentPlayerThread, FailureLeavesItsTextWithCausesAndSuccessKeepsAnEarlierOne) {
  SharedPlaybackStatus state;
  attachment_player_body([] { return Status(std::unexpected(Error("outer", {"middle", "inner"}))); }, state);
  EXPECT_EQ(state.status.error, "outer: middle: inner");
  attachment_player_body([] { return Status(); }, state);
  EXPECT_EQ(state.status.error, "outer: middle: inner");
}

// Waits up to `limit` for the published status to satisfy `done`.
template <class Done>
PlaybackStatus wait_for_status(SharedPlaybackStatus& shared, Done done, std::chrono::milliseconds limit = 20s) {
  // Returns the last snapshot whether or not the condition was met, so the caller has to check the
  // result itself. The condition is tested before the deadline, so at least one snapshot is judged
  // even with a limit of zero.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    PlaybackStatus status = snapshot_playback_status(shared);
    if (done(status) || std::chrono::steady_clock::now() > until) return status;
    std::this_thread::sleep_for(20ms);
  }
}

// One playback is taken through its commands in sequence, and each step waits for the status to
// show the previous command's effect before it sends the next.
TEST(VideoPlayback, PlaysPausesSeeksAndStopsARealVideo) {
  testing::TempDir dir;
  const auto file = dir.path() / "clip.mp4";
  testing::make_test_video(file, 4);
  auto player = spawn_attachment_player(file, MediaDimensions{320, 240});
  ASSERT_TRUE(player);
  SharedPlaybackStatus& state = *player->state;

  // The frame and the duration may be published at different moments, so the wait asks for both.
  // If playback fails instead, the wait runs out and the next line prints the error.
  PlaybackStatus status = wait_for_status(state, [](const PlaybackStatus& s) { return s.frame && s.duration > 0; });
  ASSERT_FALSE(status.error) << *status.error;
  ASSERT_TRUE(status.frame);
  // 320 x 240 shows at 320 x 240 logical pixels (raised to the minimum box), rendered at twice that.
  EXPECT_EQ(status.frame->width, 640u);
  EXPECT_EQ(status.frame->height, 480u);
  EXPECT_EQ(status.frame->pixels.size(), 640u * 480 * 4);
  EXPECT_NEAR(status.duration, 4.0, 0.3);

  // The size in a Resize is that of the rendered frame in pixels; it is not doubled like the
  // initial display size.
  player->commands.send({PlayerCommand::Kind::Resize, 200, 150});
  status = wait_for_status(state, [](const PlaybackStatus& s) { return s.frame && s.frame->width == 200; });
  EXPECT_EQ(status.frame->height, 150u);

  // Pausing first keeps the position still, so the check after the seek compares with a fixed
  // point.
  player->commands.send({PlayerCommand::Kind::TogglePause});
  status = wait_for_status(state, [](const PlaybackStatus& s) { return s.paused; });
  EXPECT_TRUE(status.paused);
  // The last value is a percentage: 75 % of the four-second clip is 3.0 s. Waiting for a position
  // beyond 2.5 s passes over statuses from before the seek, and the player has to stay paused
  // throughout.
  player->commands.send({PlayerCommand::Kind::Seek, 0, 0, 75});
  status = wait_for_status(state, [](const PlaybackStatus& s) { return s.position > 2.5; });
  EXPECT_NEAR(status.position, 3.0, 0.3);
  EXPECT_TRUE(status.paused);

  // Played to the end, the last picture stays and Restart plays from the start.
  player->commands.send({PlayerCommand::Kind::TogglePause});
  // About one second is left after the seek, well within the wait's limit.
  status = wait_for_status(state, [](const PlaybackStatus& s) { return s.ended; });
  EXPECT_TRUE(status.ended);
  player->commands.send({PlayerCommand::Kind::Restart});
  // Both conditions are needed: the ended mark must be gone and the position must be back near the
  // start, which rules out a status still at the end of the clip.
  status = wait_for_status(state, [](const PlaybackStatus& s) { return !s.ended && s.position < 1.0; });
  EXPECT_FALSE(status.ended);
  EXPECT_FALSE(status.error);

  // Stopped, the thread ends within a pass or two and lets go of the shared status.
  player->stop->store(true);
  // The playback thread shares ownership of the status, so a use count of 1 means that only the
  // player still holds it. The loop gives up after 100 tries of 10 ms, about a second, so a thread
  // that hangs fails the test instead of blocking it.
  for (int tries = 0; tries < 100 && player->state.use_count() > 1; ++tries) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(player->state.use_count(), 1);
}

TEST(VideoPlayback, AFileThatIsNoVideoEndsWithAnError) {
  testing::TempDir dir;
  const auto file = dir.path() / "not-a-video.mp4";
  {
    // The inner block ends with the file closed, so the text is on disk before the player opens
    // it.
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("this is only text", f);
    std::fclose(f);
  }
  // Starting succeeds even for an unusable file; the failure arrives later through the shared
  // status.
  auto player = spawn_attachment_player(file, std::nullopt);
  ASSERT_TRUE(player);
  PlaybackStatus status = wait_for_status(*player->state, [](const PlaybackStatus& s) { return s.error.has_value(); });
  ASSERT_TRUE(status.error);
  EXPECT_FALSE(status.error->empty());
  player->stop->store(true);
}

TEST(VideoPlayback, WithoutTheLibraryThePlayerSaysSo) {
  ::setenv(mpv_library_variable, "/nonexistent/libmpv.so.2", 1);
  // A player is returned although the library is missing. The variable stays set until the status
  // reports an error, because the loading may still be going on after this call returns.
  auto player = spawn_attachment_player("/nonexistent/clip.mp4", std::nullopt);
  ASSERT_TRUE(player);
  PlaybackStatus status = wait_for_status(*player->state, [](const PlaybackStatus& s) { return s.error.has_value(); });
  ::unsetenv(mpv_library_variable);
  ASSERT_TRUE(status.error);
  // The text ends in ": " here because the cause is joined on behind it; the loader's wording
  // differs between systems and is left unchecked.
  EXPECT_TRUE(status.error->starts_with("Could not load replacement playback library /nonexistent/libmpv.so.2: ")) << *status.error;
}

}  // namespace
}  // namespace tovren::video
