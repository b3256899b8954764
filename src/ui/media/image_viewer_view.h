// The image viewer layer ("image-viewer") as QML binds to it.
#pragma once

#include <QString>
#include <QVariant>

#include "ui/media/media_snapshot.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// One stored snapshot feeds the changing properties, which share the rendered signal, while the
// invokables send user input to the handlers. Labels and key step are CONSTANT, so QML does not
// listen for changes to them; one that starts to vary needs a notify signal.
class ImageViewerView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(bool zoomed READ zoomed NOTIFY rendered)
  Q_PROPERTY(QString source READ source NOTIFY rendered)
  Q_PROPERTY(QVariant picture READ picture NOTIFY rendered)
  Q_PROPERTY(bool hasPicture READ has_picture NOTIFY rendered)
  Q_PROPERTY(int pictureWidth READ picture_width NOTIFY rendered)
  Q_PROPERTY(int pictureHeight READ picture_height NOTIFY rendered)
  Q_PROPERTY(QString senderName READ sender_name NOTIFY rendered)
  Q_PROPERTY(QString senderId READ sender_id NOTIFY rendered)
  Q_PROPERTY(QString timeText READ time_text NOTIFY rendered)
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(double maxWidth READ max_width NOTIFY rendered)
  Q_PROPERTY(double maxHeight READ max_height NOTIFY rendered)
  Q_PROPERTY(double zoomedWidth READ zoomed_width NOTIFY rendered)
  Q_PROPERTY(double offsetX READ offset_x NOTIFY rendered)
  Q_PROPERTY(double offsetY READ offset_y NOTIFY rendered)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString zoomLabel READ zoom_label CONSTANT)
  Q_PROPERTY(QString downloadLabel READ download_label CONSTANT)
  Q_PROPERTY(QString closeLabel READ close_label CONSTANT)
  Q_PROPERTY(double keyPanStep READ key_pan_step CONSTANT)

 public:
  using RegionView::RegionView;

  // Snapshots compare picture by pointer, so a changed image needs a new QImage object to count as
  // different.
  bool set_snapshot(ImageViewerSnapshot next, RenderCause cause = RenderCause::UserAction);
  const ImageViewerSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  // A closing viewer still reports open: the builder sets closing only on top of an existing
  // viewer state.
  bool closing() const { return snapshot_.closing; }
  bool zoomed() const { return snapshot_.zoomed; }
  QString source() const;
  QVariant picture() const;
  bool has_picture() const { return snapshot_.picture != nullptr; }
  // In image pixels; 0 without an in-memory picture, as for an image drawn from a file, whose size
  // is not known here.
  int picture_width() const { return snapshot_.picture ? snapshot_.picture->width() : 0; }
  int picture_height() const { return snapshot_.picture ? snapshot_.picture->height() : 0; }
  QString sender_name() const { return QString::fromStdString(snapshot_.sender_name); }
  QString sender_id() const { return QString::fromStdString(snapshot_.sender_id); }
  QString time_text() const { return QString::fromStdString(snapshot_.time_text); }
  QVariant avatar() const;
  double max_width() const { return snapshot_.max_width; }
  double max_height() const { return snapshot_.max_height; }
  double zoomed_width() const { return snapshot_.zoomed_width; }
  // With the offset at -120 the content sits 120 pixels further left than at 0.
  double offset_x() const { return snapshot_.offset_x; }
  double offset_y() const { return snapshot_.offset_y; }
  QString title() const { return QStringLiteral("Image preview"); }
  QString zoom_label() const { return QStringLiteral("Zoom in"); }
  QString download_label() const { return QStringLiteral("Download image"); }
  QString close_label() const { return QStringLiteral("Close image preview"); }
  double key_pan_step() const;

  Q_INVOKABLE void imagePressed(double x, double y);
  Q_INVOKABLE void imageClicked();
  // Returns whether the image moved (the move then stops there).
  Q_INVOKABLE bool panMoved(double x, double y, bool leftHeld);
  // A backdrop click takes three calls: the press clears the drag mark, the release keeps it, and
  // the click reads it to decide about closing.
  Q_INVOKABLE void backdropPressed();
  Q_INVOKABLE void backdropReleased();
  Q_INVOKABLE void backdropClicked();
  Q_INVOKABLE void zoomClicked();
  Q_INVOKABLE void downloadClicked();
  Q_INVOKABLE void closeClicked();
  // Takes positive maximums although offsets run negative: a maxX of 300 lets offsetX go from 0 to
  // -300.
  Q_INVOKABLE void reportRange(double maxX, double maxY);
  Q_INVOKABLE bool keyPan(double dx, double dy);
  Q_INVOKABLE void reportViewport(double width, double height);

 private:
  // Replace it through set_snapshot; a direct write would emit no rendered signal, and QML would
  // keep the old values.
  ImageViewerSnapshot snapshot_;
};

}  // namespace tovren::ui
