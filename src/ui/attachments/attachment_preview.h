// The media part of a message drawn outside the timeline rows, in the pinned cards and the delete
// confirmation: a picture from the image cache (or its loading or failure text with a retry), a
// video as its tile or as the open inline player followed by its file line, and any other media as
// a file line with its download. Pure: it looks up the image cache and the open video and starts
// nothing, so it is built on every render.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "records/records.h"
#include "ui/controls/message_picture_item.h"
#include "ui/video_player/video_player_rules.h"

namespace tovren::ui {

namespace video_player {
class VideoPlayer;
}

struct RootState;

// Where a picture stands in the image cache: neither loaded nor failed, loaded, failed.
enum class PreviewPicture { Loading, Ready, Failed };

struct AttachmentPreview {
  std::string event_id;
  // "image" and "sticker": the picture alone, nothing else.
  bool picture = false;
  PreviewPicture picture_state = PreviewPicture::Loading;
  std::string picture_file;         // ready: the cached file of a plain picture
  MessagePicture decrypted_picture;  // ready: an encrypted picture, held in memory only
  double aspect = 0;                 // height over width, from the message's dimensions
  // "video": the tile (or the player while this message's video plays inline), then the file line.
  bool video = false;
  video_player::VideoTileView tile;
  std::string thumbnail_file;
  MessagePicture thumbnail_picture;
  std::shared_ptr<video_player::VideoPlayer> player;  // set while it plays inline, viewer closed
  // Every other kind, and a video: the file's name (or "<kind> attachment") and its download.
  bool file_line = false;
  std::string file_text;

  bool operator==(const AttachmentPreview&) const = default;
};

// None for a message without media (also when it names a file).
std::optional<AttachmentPreview> render_attachment_preview(const RootState& root, const ChatMessage& message);

}  // namespace tovren::ui
