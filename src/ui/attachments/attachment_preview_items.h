// An attachment preview as AttachmentPreview.qml reads it: an empty record (no event id) for a
// message without media, else its parts (picture, video, fileLine) and what each draws.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/attachments/attachment_preview.h"

Q_MOC_INCLUDE("ui/video_player/video_player.h")

namespace tovren::ui {

// A video's tile, its fields as VideoTile reads them.
struct VideoTileItem {
  Q_GADGET
  QML_VALUE_TYPE(videoTileItem)
  Q_PROPERTY(double tileWidth MEMBER tile_width CONSTANT)
  Q_PROPERTY(double tileHeight MEMBER tile_height CONSTANT)
  Q_PROPERTY(bool uploading MEMBER uploading CONSTANT)
  Q_PROPERTY(QString playLabel MEMBER play_label CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString duration MEMBER duration CONSTANT)

 public:
  double tile_width = 0;
  double tile_height = 0;
  bool uploading = false;
  QString play_label, name, duration;

  bool operator==(const VideoTileItem&) const = default;
};

// The pictures (`decryptedPicture`, `thumbnailPicture`) are the picture items' values
// (message_picture_variant): empty when there is none.
struct AttachmentPreviewItem {
  Q_GADGET
  QML_VALUE_TYPE(attachmentPreviewItem)
  Q_PROPERTY(QString eventId MEMBER event_id CONSTANT)
  Q_PROPERTY(bool picture MEMBER picture CONSTANT)
  // "loading", "ready" or "failed".
  Q_PROPERTY(QString pictureState MEMBER picture_state CONSTANT)
  Q_PROPERTY(QString pictureUrl MEMBER picture_url CONSTANT)
  Q_PROPERTY(QVariant decryptedPicture MEMBER decrypted_picture CONSTANT)
  Q_PROPERTY(double aspect MEMBER aspect CONSTANT)
  Q_PROPERTY(bool video MEMBER video CONSTANT)
  Q_PROPERTY(tovren::ui::VideoTileItem tile MEMBER tile CONSTANT)
  Q_PROPERTY(QString thumbnailUrl MEMBER thumbnail_url CONSTANT)
  Q_PROPERTY(QVariant thumbnailPicture MEMBER thumbnail_picture CONSTANT)
  // The inline player while this message's video plays here; null otherwise.
  Q_PROPERTY(tovren::ui::video_player::VideoPlayer* player MEMBER player CONSTANT)
  Q_PROPERTY(bool fileLine MEMBER file_line CONSTANT)
  Q_PROPERTY(QString fileText MEMBER file_text CONSTANT)

 public:
  QString event_id;
  bool picture = false;
  QString picture_state, picture_url;
  QVariant decrypted_picture;
  double aspect = 0;
  bool video = false;
  VideoTileItem tile;
  QString thumbnail_url;
  QVariant thumbnail_picture;
  video_player::VideoPlayer* player = nullptr;
  bool file_line = false;
  QString file_text;

  bool operator==(const AttachmentPreviewItem&) const = default;
};

AttachmentPreviewItem attachment_preview_item(const std::optional<AttachmentPreview>& preview);

}  // namespace tovren::ui
