/*
 * Runs the picture viewer through `media.image_viewer`, whose absence means that no viewer is
 * open, so the handlers test it before use. Opening shows whatever the image cache holds and,
 * where needed, starts a fetch whose result replaces it. Zooming takes two steps: the toggle asks
 * for centring, and the next range report carries it out, once the scroll range of the enlarged
 * picture is known.
 */
#include "ui/media/image_viewer_handlers.h"

#include <algorithm>
#include <utility>

#include "ui/layers/layer_dismissal.h"
#include "ui/link_previews/link_preview_cards.h"
#include "ui/media/media_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/session_port/message_images.h"
#include "ui/app/timeline_rows.h"

namespace tovren::ui::media {

namespace {

void apply_full_picture(RootUpdate& u, const std::string& event_id, Result<port::MessageImageFetch> fetched) {
  // The viewer may have been closed or moved to another message during the fetch; the event id
  // tells whether this result still belongs to it.
  auto& viewer = u.state.media.image_viewer;
  // A failed fetch leaves the preview shown; the download then fetches the media itself.
  if (!viewer || viewer->message.event_id != event_id || !fetched) return;
  // The fetch yields either a decoded picture or a file. Only the file also sets `cached_path`,
  // which a later download copies from.
  if (fetched->picture) {
    viewer->picture = std::move(fetched->picture);
    return;
  }
  viewer->file = fetched->path.string();
  viewer->cached_path = viewer->file;
}

}  // namespace

void open_image_viewer(RootUpdate& u, const std::string& row_key) {
  if (const ChatMessage* found = find_timeline_message(u.state, row_key)) open_message_image(u, *found);
}

void open_message_image(RootUpdate& u, const ChatMessage& clicked) {
  RootState& s = u.state;
  if (!clicked.media_kind || (*clicked.media_kind != "image" && *clicked.media_kind != "sticker")) return;
  // `clicked` can point into the timeline held by the state; the copy keeps the message
  // independent of it for the rest of the call.
  const ChatMessage message = clicked;
  ImageViewerState viewer;
  viewer.message = message;
  if (s.image_cache) {
    if (auto p = s.image_cache->pictures.find(message.event_id); p != s.image_cache->pictures.end()) viewer.picture = p->second;
    if (auto f = s.image_cache->files.find(message.event_id); f != s.image_cache->files.end()) viewer.file = f->second;
  }
  viewer.cached_path = cached_media_file(s, message);
  // This also steers the fetch below: an encrypted picture that is already shown and names no
  // thumbnail is not fetched, since what is shown cannot be a thumbnail.
  const bool shown = viewer.picture || !viewer.file.empty();
  const bool fetchable = s.session && message.media_source && !message.pending;
  // With nothing to show and no way to fetch it, the viewer stays closed rather than opening
  // empty.
  if (!shown && !fetchable) return;
  // A close of this layer may still be pending from the previous viewer and would otherwise end
  // the new one.
  cancel_layer_close(s, "image-viewer");
  // The local viewer is moved from here on, so the fetch takes its cancel token from the stored
  // one.
  s.media.image_viewer = std::move(viewer);
  s.layers.image_viewer = true;
  // What the cache holds may be the thumbnail: the full picture replaces it once fetched.
  if (fetchable && !s.media.image_viewer->cached_path && !(message.media_source->is_encrypted() && !message.attachment_info.thumbnail && shown))
    u.start("viewer_image_download",
            [session = s.session, source = *message.media_source, cancel = s.media.image_viewer->download.token()] {
              return port::fetch_message_image(session, source, false, cancel);
            },
            [event_id = message.event_id](RootUpdate& next, Result<port::MessageImageFetch>&& fetched, std::uint64_t) {
              apply_full_picture(next, event_id, std::move(fetched));
            });
}

void open_link_preview_image(RootUpdate& u, const std::string& row_key) {
  RootState& s = u.state;
  const ChatMessage* message = find_timeline_message(s, row_key);
  if (!message || !s.image_cache) return;
  // Uses the same choice as the timeline's card, so the viewer opens the picture that was clicked.
  // It is already a cached file, and no fetch is needed.
  auto shown = link_previews::shown_link_preview(*message, s.link_previews.loaded_previews.get(), s.image_cache->files);
  if (!shown || !shown->image) return;
  ImageViewerState viewer;
  viewer.message = *message;
  viewer.file = *shown->image;
  viewer.cached_path = viewer.file;  // the download copies the card's picture
  cancel_layer_close(s, "image-viewer");
  s.media.image_viewer = std::move(viewer);
  s.layers.image_viewer = true;
}

void toggle_image_viewer_zoom(RootUpdate& u, bool from_image) {
  auto& viewer = u.state.media.image_viewer;
  // The click that ends a drag on the image must not change the zoom; a toggle from elsewhere
  // works regardless of dragging.
  if (!viewer || (from_image && viewer->dragged)) return;
  viewer->zoomed = !viewer->zoomed;
  viewer->pan.panning = false;
  viewer->dragged = false;
  viewer->scroll.offset = {0, 0};
  // Centring has to wait, because `max_offset` still describes the size before the toggle.
  viewer->center_pending = viewer->zoomed;
}

void report_image_viewer_range(RootUpdate& u, PointF max_offset) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer) return;
  // A picture smaller than the view may report a negative range, say -200, which becomes 0. This
  // keeps the lower bound of the later clamps from exceeding their upper bound.
  viewer->scroll.max_offset = {std::max(0.0, max_offset.x), std::max(0.0, max_offset.y)};
  if (viewer->center_pending && viewer->zoomed) {
    // Cleared first so that centring happens once; later range reports leave the reader's position
    // alone.
    viewer->center_pending = false;
    center_zoomed_image(u);
  }
}

void report_image_viewer_offset(RootUpdate& u, PointF offset) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer || !viewer->zoomed) return;
  // Offsets run from -max to 0: with a range of 300, -350 becomes -300 and 20 becomes 0.
  viewer->scroll.offset = {std::clamp(offset.x, -viewer->scroll.max_offset.x, 0.0), std::clamp(offset.y, -viewer->scroll.max_offset.y, 0.0)};
}

bool pan_image_viewer_by_key(RootUpdate& u, PointF step) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer || !viewer->zoomed) return false;
  // An arrow shows more of the image on its side (the offsets run negative).
  report_image_viewer_offset(u, {viewer->scroll.offset.x + step.x, viewer->scroll.offset.y + step.y});
  // True even at an edge, where the clamp leaves the offset unchanged: the key still counts as
  // used while zoomed.
  return true;
}

void report_image_viewer_viewport(RootUpdate& u, double width, double height) {
  // Kept outside the viewer, so the size is recorded even while none is open.
  u.state.media.viewport_width = width;
  u.state.media.viewport_height = height;
}

void download_viewed_image(RootUpdate& u) {
  auto& viewer = u.state.media.image_viewer;
  if (!viewer) return;
  // A known file is copied directly; without one, saving starts from the message.
  if (viewer->cached_path) save_viewed_image(u, *viewer->cached_path);
  else save_message_media(u, viewer->message);
}

void dismiss_image_viewer(RootUpdate& u) {
  if (u.state.media.image_viewer) dismiss_popup_layer(u, "image-viewer");
}

}  // namespace tovren::ui::media
