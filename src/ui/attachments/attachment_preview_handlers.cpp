/*
 * Carries out the clicks on attachment previews. Each click brings only an event id; most handlers
 * resolve it through find_preview_message and hand the message to the viewer or the saving code,
 * while a retry works on the image cache alone. An id that no longer resolves makes the click do
 * nothing.
 */
#include "ui/attachments/attachment_preview_handlers.h"

#include <memory>

#include "ui/media/image_viewer_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/app/root_state.h"
#include "ui/video_player/video_viewer_handlers.h"

namespace tovren::ui::attachment_preview {

// Searches the open editor's message, then the pinned cards, then the loaded conversation, and
// returns a pointer into the state, valid only while that holder is unchanged. An empty id is
// refused because messages without an event id would match it.
const ChatMessage* find_preview_message(const RootState& state, const std::string& event_id) {
  if (event_id.empty()) return nullptr;
  if (const auto& editor = state.message_editor.editor; editor && editor->message.event_id == event_id) return &editor->message;
  if (state.room_header.pinned.room_id)
    for (const port::PinnedCard& card : state.room_header.pinned.cards)
      if (card.message && card.message->event_id == event_id) return &*card.message;
  if (state.timeline.messages)
    for (const ChatMessage& message : *state.timeline.messages)
      if (message.event_id == event_id) return &message;
  return nullptr;
}

void open_picture(RootUpdate& u, const std::string& event_id) {
  if (const ChatMessage* message = find_preview_message(u.state, event_id)) media::open_message_image(u, *message);
}

void retry_picture(RootUpdate& u, const std::string& event_id) {
  RootState& state = u.state;
  // Without a recorded failure there is nothing to forget, so the cache is neither copied nor
  // replaced.
  if (!state.image_cache || !state.image_cache->failed.contains(event_id)) return;
  // Snapshots share the old map; the retry gets a map of its own.
  auto cache = std::make_shared<ImageCache>(*state.image_cache);
  cache->failed.erase(event_id);
  state.image_cache = std::move(cache);
}

void play_video(RootUpdate& u, const std::string& event_id) {
  const ChatMessage* message = find_preview_message(u.state, event_id);
  // Needs a media source and a finished send; otherwise the click is ignored.
  if (!message || !message->media_source || message->pending) return;
  video_player::open_video_viewer(u, *message);
}

void save_video(RootUpdate& u, const std::string& event_id) {
  const ChatMessage* message = find_preview_message(u.state, event_id);
  if (!message || !message->media_source || message->pending) return;
  media::save_message_media(u, *message);
}

// Leaves pending messages and missing sources to save_message_media, with no check of its own.
void save_attachment(RootUpdate& u, const std::string& event_id) {
  if (const ChatMessage* message = find_preview_message(u.state, event_id)) media::save_message_media(u, *message);
}

}  // namespace tovren::ui::attachment_preview
