/*
 * Converts an attachment preview into the typed value QML reads, turning strings, file paths and
 * the picture state into Qt forms.
 */
#include "ui/attachments/attachment_preview_items.h"

#include <QUrl>

#include "ui/video_player/video_player.h"

namespace tovren::ui {

namespace {
QString local_url(const std::string& path) {
  return path.empty() ? QString() : QUrl::fromLocalFile(QString::fromStdString(path)).toString();
}
// Loading leaves the switch for the final return, so every path yields a name.
const char* picture_state_name(PreviewPicture state) {
  switch (state) {
    case PreviewPicture::Ready: return "ready";
    case PreviewPicture::Failed: return "failed";
    case PreviewPicture::Loading: break;
  }
  return "loading";
}
}  // namespace

AttachmentPreviewItem attachment_preview_item(const std::optional<AttachmentPreview>& preview) {
  if (!preview) return {};
  const AttachmentPreview& p = *preview;
  const auto& tile = p.tile;
  AttachmentPreviewItem item;
  item.event_id = QString::fromStdString(p.event_id);
  item.picture = p.picture;
  item.picture_state = QString::fromLatin1(picture_state_name(p.picture_state));
  item.picture_url = local_url(p.picture_file);
  item.decrypted_picture = message_picture_variant(p.decrypted_picture);
  item.aspect = p.aspect;
  item.video = p.video;
  // Filled by position: the order must follow VideoTileItem's members, and swapping two of the
  // three strings would still compile.
  item.tile = {static_cast<double>(tile.size.width), static_cast<double>(tile.size.height), tile.uploading,
               QString::fromStdString(tile.play_label), QString::fromStdString(tile.name), QString::fromStdString(tile.duration)};
  item.thumbnail_url = local_url(p.thumbnail_file);
  item.thumbnail_picture = message_picture_variant(p.thumbnail_picture);
  // A plain pointer that does not keep the player alive; ownership stays with the shared pointers,
  // so the item must not outlast them.
  item.player = p.player.get();
  item.file_line = p.file_line;
  item.file_text = QString::fromStdString(p.file_text);
  return item;
}

}  // namespace tovren::ui
