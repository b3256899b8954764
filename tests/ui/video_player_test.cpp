// The video player's rules, its tile, its view entity without a running video, and the root's
// handlers that open, enlarge and close it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "root_fixtures.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/video_player/video_player.h"
#include "ui/video_player/video_player_rules.h"
#include "ui/video_player/video_viewer_handlers.h"

namespace tovren::ui::video_player::video_player_test {
namespace {

// Missing or zero dimensions fall back to 420 by 240, which also avoids dividing by zero.
// Otherwise the shape is kept at width 420 when it fits: 4000x3000 gives 3000 * 420 / 4000 = 315.
// Small or very tall videos are held between 280x160 and 420x320, so 100x1000 becomes 280x320 and
// loses its own ratio.
TEST(VideoPlayerRules, InlineBoxFollowsTheVideosShape) {
  struct Case {
    std::optional<MediaDimensions> dimensions;
    VideoBox box;
  } cases[] = {
      {std::nullopt, {420, 240}},       {MediaDimensions{0, 300}, {420, 240}}, {MediaDimensions{4000, 3000}, {420, 315}},
      {MediaDimensions{100, 50}, {280, 160}}, {MediaDimensions{1920, 1080}, {420, 236.25f}},
      {MediaDimensions{100, 1000}, {280, 320}},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_video_box(c.dimensions), c.box);
  // The expanded box leaves 40 of the width and 100 of the height free. In the tiny window below
  // that would be 10 by -10, so both sides stop at 40 instead.
  EXPECT_EQ(expanded_video_box(1280, 800), (VideoBox{1240, 700}));
  EXPECT_EQ(expanded_video_box(50, 90), (VideoBox{40, 40}));
}

// Logical size times scale, whole pixels, each side kept between a minimum of 16 and Full HD:
// 420x240 at scale 2 is 840x480, and 236.25 drops to 236.
TEST(VideoPlayerRules, OutputSizeIsTheBoxInDevicePixelsWithinFullHd) {
  EXPECT_EQ(video_output_size({420, 240}, 2), (OutputSize{840, 480}));
  // The box here is 3800x2060. Each side is capped on its own; scaling it down by its ratio would
  // give a height of about 1040, not 1080.
  EXPECT_EQ(video_output_size(expanded_video_box(3840, 2160), 1), (OutputSize{1920, 1080}));
  EXPECT_EQ(video_output_size({420, 236.25f}, 1), (OutputSize{420, 236}));
  EXPECT_EQ(video_output_size({5, 5}, 1), (OutputSize{16, 16}));
}

// The fraction always lands between 0 and 1, also for a zero duration, a position past the end, a
// negative one and NaN, so it can set the width of a bar directly.
TEST(VideoPlayerRules, ProgressAndTimeTexts) {
  const double nan = std::nan("");
  EXPECT_EQ(progress_fraction(10, 0), 0);
  EXPECT_EQ(progress_fraction(5, 10), 0.5);
  EXPECT_EQ(progress_fraction(15, 10), 1);
  EXPECT_EQ(progress_fraction(-1, 10), 0);
  EXPECT_EQ(progress_fraction(nan, 10), 0);
  // Seconds are cut, not rounded (75.9 is 1:15), and minutes run on past an hour (3600 is 60:00).
  // Negative and NaN values count as 0. Infinity saturates at the largest 64-bit value,
  // 18446744073709551615, which is 307445734561825860 minutes and 15 seconds.
  struct Case {
    double position, duration;
    const char* text;
  } cases[] = {
      {75.9, 3600, "1:15 / 60:00"}, {3, 0, "0:03 / 0:00"}, {-4, nan, "0:00 / 0:00"}, {59.99, 61, "0:59 / 1:01"},
      {std::numeric_limits<double>::infinity(), 1, "307445734561825860:15 / 0:01"},
  };
  for (const Case& c : cases) EXPECT_EQ(video_time_text(c.position, c.duration), c.text) << c.text;
  // Milliseconds are cut to whole seconds too: 59'999 is still 0:59.
  EXPECT_EQ(duration_caption(59'999), "0:59");
  EXPECT_EQ(duration_caption(3'600'000), "60:00");
}

// The first argument says the video has ended, the second that it is paused. The end wins, and
// button and command must agree on it: "Replay" goes with Restart, since toggling pause at the end
// would not start the video over.
TEST(VideoPlayerRules, PlayPauseReplaysAfterTheEnd) {
  EXPECT_EQ(play_pause_button(true, true), (ButtonLook{"play", "Replay"}));
  EXPECT_EQ(play_pause_button(false, true), (ButtonLook{"play", "Play"}));
  EXPECT_EQ(play_pause_button(false, false), (ButtonLook{"pause", "Pause"}));
  EXPECT_EQ(play_pause_command(true).kind, video::PlayerCommand::Kind::Restart);
  EXPECT_EQ(play_pause_command(false).kind, video::PlayerCommand::Kind::TogglePause);
  EXPECT_EQ(mute_button(true), (ButtonLook{"volume-off", "Unmute"}));
  EXPECT_EQ(expand_button(true), (ButtonLook{"collapse", "Return to chat"}));
  EXPECT_EQ(expand_button(false), (ButtonLook{"expand", "Expand video"}));
}

// The default is a video that can be played: it has a source and is not pending. It carries no
// dimensions, so its tile takes the fallback box, and the tests remove single fields to get the
// other states.
ChatMessage video_message(std::string event_id) {
  ChatMessage m = text_message(std::move(event_id), "@bob:x", "clip.mp4");
  m.media_kind = "video";
  m.media_source = MediaSource::plain("mxc://x/clip");
  m.media_filename = "clip.mp4";
  return m;
}

TEST(VideoTile, UploadingVideosShowTheirStateAndEveryTileItsCaption) {
  ChatMessage sent = video_message("$v");
  // 65'000 ms is 65 seconds, shown as 1:05.
  sent.attachment_info.duration_ms = 65'000;
  VideoTileView tile = render_video_tile(sent);
  EXPECT_FALSE(tile.uploading);
  EXPECT_EQ(tile.play_label, "Play video");
  EXPECT_EQ(tile.name, "clip.mp4");
  EXPECT_EQ(tile.duration, "1:05");
  EXPECT_EQ(tile.size, (VideoBox{420, 240}));

  // Two separate reasons to count as uploading are tried: this message is pending although it has
  // a source, the next is not pending but has no source.
  ChatMessage pending = video_message("$p");
  pending.pending = true;
  pending.media_filename.reset();
  ChatMessage unsent = video_message("$u");
  unsent.media_source.reset();
  for (const ChatMessage& m : {pending, unsent}) {
    tile = render_video_tile(m);
    EXPECT_TRUE(tile.uploading) << m.event_id;
    EXPECT_EQ(tile.play_label, "Video uploading") << m.event_id;
    EXPECT_TRUE(tile.duration.empty()) << m.event_id;
  }
  // Its file name was removed above, so the tile falls back to a general name.
  EXPECT_EQ(render_video_tile(pending).name, "Video");
}

TEST(VideoPlayerView, LoadFailureShowsItsTextAndEndsTheRefreshLoop) {
  auto player = new_video_player(video_message("$v"));
  EXPECT_EQ(player->status_text(), "Downloading video…");
  EXPECT_TRUE(player->show_status());
  // `refresh` returns whether it wants to be called again. True here keeps the loop alive until
  // the file arrives; after the failure it must be false, or the view would go on refreshing for
  // nothing.
  EXPECT_TRUE(player->refresh());  // waiting for the file
  player->apply_load_result(fail("Matrix media download task failed"));
  EXPECT_TRUE(player->failed());
  EXPECT_EQ(player->status_text(), "Unable to play video");
  EXPECT_EQ(player->error_text(), "Matrix media download task failed");
  EXPECT_FALSE(player->refresh());
}

TEST(VideoPlayerView, ResultArrivingAfterCloseIsDropped) {
  auto player = new_video_player(video_message("$v"));
  // Fetched before the close, the way a running load holds it. The flag has to outlive the
  // player's interest in the load, because the load reads it to learn that its result is unwanted.
  auto cancelled = player->load_cancelled();
  player->close();
  EXPECT_TRUE(cancelled->load());  // the load writes nothing now
  player->apply_load_result(fail("late"));
  // The late failure leaves no trace: a closed player does not turn into a failed one, so no error
  // text or retry appears for it.
  EXPECT_FALSE(player->failed());
  EXPECT_FALSE(player->worker_running());
  EXPECT_FALSE(player->refresh());
  player->close();  // idempotent
}

TEST(VideoPlayerView, FrameBecomesAnImageOnlyWithAllItsBytes) {
  auto frame = std::make_shared<video::VideoFrame>();
  frame->width = 4;
  frame->height = 2;
  // One byte short of width * height * 4 = 32. Such a frame must be refused, because an image
  // built over it would read past the end of the buffer.
  frame->pixels.assign(4 * 2 * 4 - 1, 0);
  EXPECT_EQ(frame_to_render_image(frame), nullptr);
  frame->pixels.assign(4 * 2 * 4, 0xFF);
  auto image = frame_to_render_image(frame);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size(), QSize(4, 2));
  // The last pixel shows that the whole buffer is covered. With every byte 0xFF the expected white
  // does not depend on the order of the colour channels.
  EXPECT_EQ(image->pixelColor(3, 1), QColor(255, 255, 255));
  EXPECT_EQ(frame_to_render_image(nullptr), nullptr);
}

TEST(VideoViewerHandlers, WithoutASessionNothingOpensOrChanges) {
  // A default state has no session, so there is nothing a video could be loaded with.
  RootState state;
  RootUpdate u(state);
  open_video_viewer(u, video_message("$v"));
  EXPECT_FALSE(state.video.inline_video_player);
  EXPECT_TRUE(u.tasks.empty());
  // Also with a player open (left from before): it keeps playing.
  state.video.inline_video_player = new_video_player(video_message("$old"));
  // Set together with the player, so that the state looks as it does after a normal open. The
  // refused open must then leave both alone; closing the old player before checking the session
  // would fail here.
  state.video.event_id = "$old";
  open_video_viewer(u, video_message("$v"));
  EXPECT_EQ(state.video.event_id, "$old");
  EXPECT_FALSE(state.video.inline_video_player->is_closed());
}

TEST(VideoViewerHandlers, OpeningAnotherVideoStopsTheFirstBeforeTheSecondLoads) {
  SignedInRoot root;
  RootUpdate u(root.state);
  open_video_viewer(u, video_message("$first"));
  ASSERT_TRUE(root.state.video.inline_video_player);
  // This copy keeps the first player alive after the state lets go of it, so it can still be
  // examined and its address used below.
  auto first = root.state.video.inline_video_player;
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "video_load");
  // Set by hand to put the first video in the enlarged viewer, so that the reset to inline can be
  // seen.
  root.state.layers.video_viewer = true;
  open_video_viewer(u, video_message("$second"));
  EXPECT_TRUE(first->is_closed());
  EXPECT_EQ(root.state.video.event_id, "$second");
  EXPECT_FALSE(root.state.video.inline_video_player->is_closed());
  EXPECT_FALSE(root.state.layers.video_viewer);  // the new video starts inline
  // The first player's late result and events are ignored.
  apply_video_load(u, first.get(), fail("late"));
  // The late failure came with the first player's address, which no longer matches the open one.
  EXPECT_FALSE(root.state.video.inline_video_player->failed());
  // Events are matched to the open player in the same way; without that, a Close still on its way
  // from the first would shut the second.
  on_video_player_event(u, first.get(), VideoPlayerEvent::Close);
  EXPECT_TRUE(root.state.video.inline_video_player);
}

TEST(VideoViewerHandlers, ViewerTogglesWithItsExitAnimationAndClosesWithThePlayer) {
  SignedInRoot root;
  // With motion reduced the viewer would close at once and there would be no exit phase to test.
  root.state.settings.appearance.reduce_motion = false;
  RootUpdate u(root.state);
  open_video_viewer(u, video_message("$v"));
  const VideoPlayer* player = root.state.video.inline_video_player.get();
  on_video_player_event(u, player, VideoPlayerEvent::ToggleExpand);
  EXPECT_TRUE(root.state.layers.video_viewer);
  // Collapsing animates; a second dismissal while it closes changes nothing.
  on_video_player_event(u, player, VideoPlayerEvent::ToggleExpand);
  EXPECT_TRUE(is_layer_closing(root.state, "video-viewer"));
  // The number of the running close, kept for the late finish further down.
  const auto generation = root.state.overlays.close_generation;
  set_video_viewer_open(u, false);
  // A new number would mean a second close had begun, and the finish of the first would no longer
  // match it.
  EXPECT_EQ(root.state.overlays.close_generation, generation);
  // Expanding again within the exit keeps the viewer open.
  on_video_player_event(u, player, VideoPlayerEvent::ToggleExpand);
  EXPECT_TRUE(root.state.layers.video_viewer);
  EXPECT_FALSE(is_layer_closing(root.state, "video-viewer"));
  // The animation's end still arrives after the viewer was opened again. Its close was called off,
  // so it must not hide the viewer.
  finish_layer_close(u, "video-viewer", generation);
  EXPECT_TRUE(root.state.layers.video_viewer);

  // Closing the player takes the viewer with it at once even though animations are on: without a
  // player there is nothing left to show while fading.
  on_video_player_event(u, player, VideoPlayerEvent::Close);
  EXPECT_FALSE(root.state.video.inline_video_player);
  EXPECT_FALSE(root.state.layers.video_viewer);
}

TEST(VideoViewerHandlers, RetryReplacesThePlayerForTheSameMessage) {
  SignedInRoot root;
  RootUpdate u(root.state);
  open_video_viewer(u, video_message("$v"));
  auto first = root.state.video.inline_video_player;
  first->apply_load_result(fail("download failed"));
  on_video_player_event(u, first.get(), VideoPlayerEvent::Retry);
  ASSERT_TRUE(root.state.video.inline_video_player);
  // The comparison is meaningful because `first` still holds the old player, so the new one cannot
  // have been given the same address.
  EXPECT_NE(root.state.video.inline_video_player, first);
  EXPECT_TRUE(first->is_closed());
  EXPECT_EQ(root.state.video.inline_video_player->message().event_id, "$v");
  EXPECT_FALSE(root.state.video.inline_video_player->failed());
  // One load from opening and one from the retry; the new player fetches the file again rather
  // than reusing the failed result.
  EXPECT_EQ(u.tasks.size(), 2u);
}

TEST(VideoViewerHandlers, RowPlayIsIgnoredWhileTheVideoIsBeingSent) {
  ChatMessage pending = video_message("$p");
  pending.pending = true;
  ChatMessage unsent = video_message("$u");
  unsent.media_source.reset();
  OpenRoomRoot root({video_message("$v"), pending, unsent});
  RootUpdate u(root.state);
  // A pending row, a row without a source and a key with no row are refused in turn on one state,
  // so a player opened by any of them would show below. The ready row then proves that the handler
  // does work here.
  play_row_video(u, "$p");
  play_row_video(u, "$u");
  play_row_video(u, "$missing");
  EXPECT_FALSE(root.state.video.inline_video_player);
  play_row_video(u, "$v");
  ASSERT_TRUE(root.state.video.inline_video_player);
  EXPECT_EQ(root.state.video.event_id, "$v");
}

// The tile's and the player's save never ask for a destination for a video still being sent, or
// for a player that is no longer the open one (the save itself is driven in the window test).
TEST(VideoViewerHandlers, SavingIsIgnoredForUnsentVideosAndStalePlayers) {
  ChatMessage pending = video_message("$p");
  pending.pending = true;
  ChatMessage unsent = video_message("$u");
  unsent.media_source.reset();
  OpenRoomRoot root({video_message("$v"), pending, unsent});
  RootUpdate u(root.state);
  for (const char* key : {"$p", "$u", "$missing"}) save_row_video(u, key);
  EXPECT_TRUE(u.tasks.empty());
  open_video_viewer(u, video_message("$v"));
  // Created directly and never put into the state, so it is a valid player but not the open one.
  VideoPlayerHandle stale = new_video_player(video_message("$old"));
  // A second update, because `u.tasks` already holds the load of "$v" and the check needs an empty
  // list.
  RootUpdate late(root.state);
  on_video_player_event(late, stale.get(), VideoPlayerEvent::Save);
  EXPECT_TRUE(late.tasks.empty());
  // The ignored event must not disturb the player that is open either.
  EXPECT_FALSE(root.state.video.inline_video_player->is_closed());
}

}  // namespace
}  // namespace tovren::ui::video_player::video_player_test
