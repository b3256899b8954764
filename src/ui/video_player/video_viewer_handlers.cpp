/*
 * Keeps at most one open player in state.video and ties its load and its events back to the root.
 * Opening closes the old player, stores the new one, then starts the load and subscribes to
 * events. Both answers arrive later and carry the player's address, which is checked against the
 * open player, so answers for a replaced player are dropped.
 */
#include "ui/video_player/video_viewer_handlers.h"

#include "ui/layers/layer_dismissal.h"
#include "ui/media/media_saving.h"
#include "ui/app/root_access.h"
#include "ui/session_port/videos.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::video_player {

namespace {
constexpr const char* layer_id = "video-viewer";
}

void close_video_viewer(RootState& state) {
  state.layers.video_viewer = false;
  cancel_layer_close(state, layer_id);
  // Closed explicitly before the handle is dropped, because another holder could otherwise keep
  // the playback running.
  if (state.video.inline_video_player) state.video.inline_video_player->close();
  state.video = {};
}

// The message is taken by value because Retry passes the one stored in the player that is closed
// here.
void open_video_viewer(RootUpdate& u, ChatMessage message) {
  RootState& state = u.state;
  // Checked before anything is closed, so without a session an open player stays as it is.
  if (!state.session) return;
  close_video_viewer(state);
  VideoPlayerHandle player = new_video_player(message);
  state.video.event_id = message.event_id;
  state.video.inline_video_player = player;
  // Used only for comparing, never dereferenced, so the load does not keep the player alive.
  const VideoPlayer* key = player.get();
  u.start(
      "video_load",
      [session = state.session, source = message.media_source, event_id = message.event_id, cancelled = player->load_cancelled()] {
        return port::load_video_file(session, source, event_id, cancelled);
      },
      [key](RootUpdate& next, Result<port::VideoFile>&& result, std::uint64_t) { apply_video_load(next, key, std::move(result)); });
  // The root hears the player's events for as long as the player lives.
  u.request(effect::StartWork{"video_player_events", [weak = std::weak_ptr<VideoPlayer>(player)](RootLink root) {
                                // The weak pointer lets the player go before this runs; then there
                                // is nothing to connect.
                                auto player = weak.lock();
                                if (!player) return;
                                const VideoPlayer* from = player.get();
                                // With the root's context as receiver, Qt ends the connection when
                                // either object is destroyed.
                                QObject::connect(player.get(), &VideoPlayer::event_emitted, root.context(), [root, from](VideoPlayerEvent event) {
                                  root.update([&](RootUpdate& u) { on_video_player_event(u, from, event); });
                                });
                              }});
}

void play_row_video(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  // The row is looked up again at the click, so one that has gone or is still being sent is
  // ignored.
  if (!message || !message->media_source || message->pending) return;
  open_video_viewer(u, *message);
}

void save_row_video(RootUpdate& u, const std::string& row_key) {
  const ChatMessage* message = find_timeline_message(u.state, row_key);
  if (!message || !message->media_source || message->pending) return;
  media::save_message_media(u, *message);
}

void set_video_viewer_open(RootUpdate& u, bool open) {
  RootState& state = u.state;
  // Opening, or closing what is already closed, takes effect at once and cancels a pending close.
  // Only closing a shown layer goes through the dismissal below.
  if (open || !state.layers.video_viewer) {
    cancel_layer_close(state, layer_id);
    state.layers.video_viewer = open;
    return;
  }
  dismiss_popup_layer(u, layer_id);
}

void on_video_player_event(RootUpdate& u, const VideoPlayer* from, VideoPlayerEvent event) {
  RootState& state = u.state;
  if (!from || state.video.inline_video_player.get() != from) return;
  switch (event) {
    // Hidden opens, shown closes, and shown but already closing opens again.
    case VideoPlayerEvent::ToggleExpand:
      // A viewer playing its exit animation counts as closed: toggling brings it back.
      set_video_viewer_open(u, !state.layers.video_viewer || is_layer_closing(state, layer_id));
      break;
    case VideoPlayerEvent::Close: close_video_viewer(state); break;
    case VideoPlayerEvent::Save: media::save_message_media(u, state.video.inline_video_player->message()); break;
    case VideoPlayerEvent::Retry: open_video_viewer(u, state.video.inline_video_player->message()); break;
  }
}

void apply_video_load(RootUpdate& u, const VideoPlayer* player, Result<port::VideoFile> result) {
  // After a Retry the open player is a new one, so the old load's result ends here.
  if (!player || u.state.video.inline_video_player.get() != player) return;
  u.state.video.inline_video_player->apply_load_result(std::move(result));
}

}  // namespace tovren::ui::video_player
