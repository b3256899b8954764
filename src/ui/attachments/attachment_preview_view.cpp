/*
 * Converts an attachment preview into a nested QVariantMap for QML. No preview gives an empty map,
 * and otherwise every key is present, with empty or false values for parts that do not apply. The
 * local helpers turn paths into URLs and the picture state into its text name.
 */
#include "ui/attachments/attachment_preview_view.h"

#include <QUrl>
#include <QVariantMap>

#include "ui/video_player/video_player.h"

namespace tovren::ui {

namespace {
QString local_url(const std::string& path) {
  return path.empty() ? QString() : QUrl::fromLocalFile(QString::fromStdString(path)).toString();
}
// These words are compared as text on the QML side, so changing one here means changing it there.
const char* picture_state_name(PreviewPicture state) {
  switch (state) {
    case PreviewPicture::Ready: return "ready";
    case PreviewPicture::Failed: return "failed";
    case PreviewPicture::Loading: break;
  }
  return "loading";
}
}  // namespace

QVariant attachment_preview_variant(const std::optional<AttachmentPreview>& preview) {
  if (!preview) return QVariantMap{};
  const AttachmentPreview& p = *preview;
  const auto& tile = p.tile;
  // The keys are plain strings that the compiler can't check: a misspelt one reads as undefined in
  // QML. The player goes in as a QObject pointer, null when nothing plays inline, and the map does
  // not keep it alive.
  return QVariantMap{
      {QStringLiteral("eventId"), QString::fromStdString(p.event_id)},
      {QStringLiteral("picture"), p.picture},
      {QStringLiteral("pictureState"), QString::fromLatin1(picture_state_name(p.picture_state))},
      {QStringLiteral("pictureUrl"), local_url(p.picture_file)},
      {QStringLiteral("decryptedPicture"), message_picture_variant(p.decrypted_picture)},
      {QStringLiteral("aspect"), p.aspect},
      {QStringLiteral("video"), p.video},
      // The tile's fields as VideoTile reads them.
      {QStringLiteral("tile"), QVariantMap{{QStringLiteral("tileWidth"), static_cast<double>(tile.size.width)},
                                           {QStringLiteral("tileHeight"), static_cast<double>(tile.size.height)},
                                           {QStringLiteral("uploading"), tile.uploading},
                                           {QStringLiteral("playLabel"), QString::fromStdString(tile.play_label)},
                                           {QStringLiteral("name"), QString::fromStdString(tile.name)},
                                           {QStringLiteral("duration"), QString::fromStdString(tile.duration)}}},
      {QStringLiteral("thumbnailUrl"), local_url(p.thumbnail_file)},
      {QStringLiteral("thumbnailPicture"), message_picture_variant(p.thumbnail_picture)},
      {QStringLiteral("player"), QVariant::fromValue(static_cast<QObject*>(p.player.get()))},
      {QStringLiteral("fileLine"), p.file_line},
      {QStringLiteral("fileText"), QString::fromStdString(p.file_text)},
  };
}

}  // namespace tovren::ui
