// Opening, enlarging and closing the one video that plays in the window, and the root's answers to
// its player's events.
#pragma once

#include <string>

#include "records/records.h"
#include "ui/app/root_update.h"
#include "ui/video_player/video_player.h"

namespace tovren::ui::video_player {

// Plays the message's video inline in its row, replacing any open video (stopped first). Ignored
// without a signed-in session.
void open_video_viewer(RootUpdate& u, ChatMessage message);
// "play-video-<event id>" of a timeline row: ignored while the video is still being sent.
void play_row_video(RootUpdate& u, const std::string& row_key);
// "save-video-<event id>" of a timeline row: the video goes to a file the user picks (ignored
// while it is still being sent).
void save_row_video(RootUpdate& u, const std::string& row_key);
// Stops and drops the open player; the viewer closes with it.
void close_video_viewer(RootState& state);
// Shows the open player in the "video-viewer" layer, or puts it back into its row (animated
// unless motion is reduced; reopening during the exit keeps it open).
void set_video_viewer_open(RootUpdate& u, bool open);
// An event of a player; one of a player that is no longer the open one is ignored.
void on_video_player_event(RootUpdate& u, const VideoPlayer* from, VideoPlayerEvent event);
// The load step's result for that player.
void apply_video_load(RootUpdate& u, const VideoPlayer* player, Result<port::VideoFile> result);

}  // namespace tovren::ui::video_player
