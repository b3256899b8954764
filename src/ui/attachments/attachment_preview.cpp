/*
 * Builds the preview of a message's media from the image cache and the open video. Pictures return
 * early with their state and aspect; a video fills its tile and still picture, then falls through
 * to the file line shared with other kinds. Cache lookups go by event id.
 */
#include "ui/attachments/attachment_preview.h"

#include "ui/app/root_state.h"
#include "ui/attachments/message_attachment.h"

namespace tovren::ui {

namespace {

struct CachedPicture {
  std::string file;
  MessagePicture picture;
  // A picture counts as loaded in either form: a cached file or one held in memory.
  bool ready() const { return !file.empty() || picture; }
};

CachedPicture cached_picture(const ImageCache& cache, const std::string& key) {
  CachedPicture found;
  if (auto f = cache.files.find(key); f != cache.files.end()) found.file = f->second;
  if (auto p = cache.pictures.find(key); p != cache.pictures.end()) found.picture = p->second;
  return found;
}

}  // namespace

std::optional<AttachmentPreview> render_attachment_preview(const RootState& root, const ChatMessage& message) {
  if (!message.media_kind) return std::nullopt;
  const std::string& kind = *message.media_kind;
  // Stands in when the root has no cache, so lookups find nothing and a picture reads as Loading.
  // Being static, it outlives the reference bound to it.
  static const ImageCache no_images;
  const ImageCache& cache = root.image_cache ? *root.image_cache : no_images;
  AttachmentPreview p;
  p.event_id = message.event_id;

  if (kind == "image" || kind == "sticker") {
    p.picture = true;
    const CachedPicture cached = cached_picture(cache, message.event_id);
    // A picture that loaded is shown even when an older attempt failed.
    if (cached.ready()) {
      p.picture_state = PreviewPicture::Ready;
      p.picture_file = cached.file;
      p.decrypted_picture = cached.picture;
    } else if (cache.failed.contains(message.event_id)) {
      p.picture_state = PreviewPicture::Failed;
    }
    // image_tile_size keeps both sides at 1 or more, so the division is defined even without
    // dimensions.
    const TileSize tile = image_tile_size(message.media_dimensions);
    p.aspect = static_cast<double>(tile.height) / static_cast<double>(tile.width);
    return p;
  }

  if (kind == "video") {
    p.video = true;
    // With the viewer open the player is left unset here, and the preview keeps to its tile.
    const bool plays_here = root.video.inline_video_player && root.video.event_id == message.event_id && !root.layers.video_viewer;
    if (plays_here) p.player = root.video.inline_video_player;
    p.tile = video_player::render_video_tile(message);
    // The image cache keeps a video's still picture under the video's own event id.
    const CachedPicture still = cached_picture(cache, message.event_id);
    p.thumbnail_file = still.file;
    p.thumbnail_picture = still.picture;
  }
  // Without a filename the kind names the file: "audio" gives "audio attachment".
  p.file_line = true;
  p.file_text = message.media_filename ? *message.media_filename : kind + " attachment";
  return p;
}

}  // namespace tovren::ui
