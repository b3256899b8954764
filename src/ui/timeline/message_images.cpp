#include "ui/timeline/message_images.h"

#include <unordered_set>

#include <QImage>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "ui/app/root_state.h"
#include "ui/app/root_update.h"
#include "ui/session_port/message_images.h"
#include "ui/regions/render_cause.h"
#include "ui/regions/picture_files.h"
#include "ui/timeline/message_picture_cache.h"
#include "ui/window_avatars/avatar_cache.h"

namespace tovren::ui {

std::optional<MediaSource> message_image_source(const ChatMessage& message) {
  if (!message.media_kind) return std::nullopt;
  const bool picture = *message.media_kind == "image" || *message.media_kind == "sticker";
  // A video's tile shows the still picture its sender attached; the video itself is no picture.
  const bool video = *message.media_kind == "video";
  if (!picture && !video) return std::nullopt;
  if (message.redacted || message.pending || message.event_id.empty() || message.event_id.starts_with("local:"))
    return std::nullopt;
  if (video) return message.attachment_info.thumbnail;
  std::optional<MediaSource> source = message.attachment_info.thumbnail ? message.attachment_info.thumbnail : message.media_source;
  return source;
}

namespace {

// A fetched picture waiting for the refresh that shows it: its cache file, or the decrypted picture.
struct ArrivedImage {
  std::string path;
  std::shared_ptr<const QImage> picture;
};
// The pictures that arrived since the last coalesced refresh, for the session they were fetched
// for. Held beside the root's state rather than in it: they are no part of what any view draws
// until the refresh moves them into the image cache, within 50 ms.
struct Arrivals {
  const void* session = nullptr;
  std::map<std::string, ArrivedImage> images;  // by event id
  bool refresh_scheduled = false;               // one refresh takes every picture of the next 50 ms
};
Arrivals& arrivals() {
  static Arrivals waiting;
  return waiting;
}

bool waiting_to_show(const MessageImagesState& state, const std::string& event_id) {
  const Arrivals& a = arrivals();
  return a.session == state.session && a.images.contains(event_id);
}

void add_if_needed(const ChatMessage& m, const ImageCache& cache, const MessageImagesState& state,
                   std::unordered_set<std::string>& seen, std::vector<MessageImageRequest>& out) {
  std::optional<MediaSource> source = message_image_source(m);
  if (!source || cache.files.contains(m.event_id) || cache.pictures.contains(m.event_id) || cache.failed.contains(m.event_id) ||
      state.running.contains(m.event_id) || waiting_to_show(state, m.event_id))
    return;
  const bool server_thumbnail = *m.media_kind == "image" && !m.attachment_info.thumbnail && !source->is_encrypted();
  if (seen.insert(m.event_id).second) out.push_back({m.event_id, std::move(*source), server_thumbnail});
}

template <class Messages>
void add_needed(const Messages& messages, const ImageCache& cache, const MessageImagesState& state,
                std::unordered_set<std::string>& seen, std::vector<MessageImageRequest>& out) {
  // Runs after every update over every loaded message: the cheap test of the kind comes first.
  for (auto m = messages.rbegin(); m != messages.rend(); ++m) add_if_needed(*m, cache, state, seen, out);
}

// The event ids of the messages the window shows: the open conversation's and the thread pane's.
std::unordered_set<std::string_view> shown_event_ids(const RootState& root) {
  std::unordered_set<std::string_view> ids;
  if (root.timeline.messages)
    for (const ChatMessage& m : *root.timeline.messages) ids.insert(m.event_id);
  for (const ChatMessage& m : root.timeline.thread_pane.messages) ids.insert(m.event_id);
  return ids;
}

}  // namespace

std::vector<MessageImageRequest> gather_message_images(const RootState& root) {
  std::vector<MessageImageRequest> out;
  std::unordered_set<std::string> seen;
  if (root.timeline.messages) add_needed(*root.timeline.messages, *root.image_cache, root.message_images, seen, out);
  add_needed(root.timeline.thread_pane.messages, *root.image_cache, root.message_images, seen, out);
  // Previews outside the rows: the open pinned cards, top to bottom, and the delete confirmation.
  if (root.room_header.pinned.room_id && root.room_header.pinned.room_id == root.selected_room_id)
    for (const port::PinnedCard& card : root.room_header.pinned.cards)
      if (card.message) add_if_needed(*card.message, *root.image_cache, root.message_images, seen, out);
  if (const auto& editor = root.message_editor.editor; editor && editor->delete_mode)
    add_if_needed(editor->message, *root.image_cache, root.message_images, seen, out);
  return out;
}

void schedule_message_images(RootUpdate& u) {
  RootState& root = u.state;
  if (!root.session) return;
  MessageImagesState& state = root.message_images;
  // Fetches of an earlier session never report here: their event ids may be asked again.
  if (state.session != root.session.get()) state = {root.session.get(), {}};
  if (state.running.size() >= message_image_fetches_at_once) return;
  for (MessageImageRequest& request : gather_message_images(root)) {
    if (state.running.size() >= message_image_fetches_at_once) break;
    state.running.insert(request.event_id);
    u.start("message_image_download",
            [session = root.session, source = std::move(request.source), thumbnail = request.server_thumbnail] {
              return port::fetch_message_image(session, source, thumbnail);
            },
            [event_id = request.event_id](RootUpdate& next, Result<port::MessageImageFetch>&& result, std::uint64_t) {
              apply_message_image(next, event_id, std::move(result));
            });
  }
}

void apply_message_image(RootUpdate& u, const std::string& event_id, Result<port::MessageImageFetch> result) {
  RootState& root = u.state;
  MessageImagesState& state = root.message_images;
  state.running.erase(event_id);
  if (!result) {
    // Snapshots hold the old map; the views see the new one at this step's push.
    auto cache = std::make_shared<ImageCache>(*root.image_cache);
    const std::unordered_set<std::string_view> shown_ids = shown_event_ids(root);
    keep_picture_failure(*cache, event_id, result.error().text,
                         [&shown_ids](const std::string& key) { return shown_ids.contains(picture_key_event_id(key)); });
    root.image_cache = std::move(cache);
    root.status_text = "Image preview failed: " + result.error().full_text();
    return;
  }
  Arrivals& waiting = arrivals();
  if (waiting.session != state.session) waiting = {state.session, {}, waiting.refresh_scheduled};
  waiting.images.insert_or_assign(event_id, ArrivedImage{result->path.string(), std::move(result->picture)});
  if (profile_settings().enabled) write_profile_line(render_cause_line(RenderCause::ImageCacheReady));
  if (waiting.refresh_scheduled) return;
  waiting.refresh_scheduled = true;
  u.request(effect::StepAfter{std::chrono::milliseconds(avatar::avatar_refresh_delay_ms),
                              [](RootUpdate& step) {
                                arrivals().refresh_scheduled = false;
                                show_arrived_message_images(step.state);
                              },
                              RenderCause::ImageCacheReady});
}

void show_arrived_message_images(RootState& root) {
  Arrivals& waiting = arrivals();
  // Pictures of another session are let go unseen.
  if (waiting.session != root.message_images.session || !root.session) waiting.images.clear();
  if (waiting.images.empty()) return;
  auto cache = std::make_shared<ImageCache>(*root.image_cache);
  const std::unordered_set<std::string_view> shown_ids = shown_event_ids(root);
  const auto shown = [&shown_ids](const std::string& key) { return shown_ids.contains(picture_key_event_id(key)); };
  for (auto& [event_id, image] : waiting.images) {
    if (image.picture) keep_picture(*cache, event_id, std::move(image.picture), shown);
    else keep_picture_file(*cache, event_id, std::move(image.path), shown);
    cache->failed.erase(event_id);
  }
  waiting.images.clear();
  root.image_cache = std::move(cache);
}

}  // namespace tovren::ui
