// The picture editor layer ("image-editor") as QML binds to it.
#pragma once

#include <QString>
#include <QVariant>

#include "ui/media/media_snapshot.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {
}

namespace tovren::ui {

// Holds one snapshot and lets QML read it. The getters work straight from snapshot_, and every
// property except zoomSlider is announced by the one signal `rendered`, so bindings are read again
// together. The invokable methods pass input on and leave the snapshot alone.
class PictureEditorView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool busy READ busy NOTIFY rendered)
  Q_PROPERTY(QVariant preview READ preview NOTIFY rendered)
  Q_PROPERTY(double cardWidth READ card_width NOTIFY rendered)
  Q_PROPERTY(double side READ side NOTIFY rendered)
  Q_PROPERTY(double cropX READ crop_x NOTIFY rendered)
  Q_PROPERTY(double cropY READ crop_y NOTIFY rendered)
  Q_PROPERTY(double pictureX READ picture_x NOTIFY rendered)
  Q_PROPERTY(double pictureY READ picture_y NOTIFY rendered)
  Q_PROPERTY(double pictureWidth READ picture_width NOTIFY rendered)
  Q_PROPERTY(double pictureHeight READ picture_height NOTIFY rendered)
  Q_PROPERTY(double cornerRadius READ corner_radius NOTIFY rendered)
  Q_PROPERTY(double zoom READ zoom NOTIFY rendered)
  Q_PROPERTY(QString percent READ percent NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QString applyLabel READ apply_label NOTIFY rendered)
  Q_PROPERTY(tovren::ui::SliderState* zoomSlider READ zoom_slider CONSTANT)

 public:
  explicit PictureEditorView(QObject* parent = nullptr);
  // The property is CONSTANT, so QML reads the pointer once: the slider is made in the constructor
  // and must not be replaced later.
  SliderState* zoom_slider() const;

  // The only way new state enters the view; it also brings the slider to the snapshot's zoom.
  bool set_snapshot(PictureEditorSnapshot next, RenderCause cause = RenderCause::UserAction);
  // A reference to the member itself: after the next set_snapshot() it shows the new state, so
  // copy what must outlast that.
  const PictureEditorSnapshot& snapshot() const { return snapshot_; }

  bool open() const { return snapshot_.open; }
  bool busy() const { return snapshot_.busy; }
  // Built anew from the snapshot's preview on each read.
  QVariant preview() const;
  double card_width() const { return snapshot_.card_width; }
  double side() const { return snapshot_.side; }
  double crop_x() const { return snapshot_.crop_x; }
  double crop_y() const { return snapshot_.crop_y; }
  double picture_x() const { return snapshot_.picture_x; }
  double picture_y() const { return snapshot_.picture_y; }
  double picture_width() const { return snapshot_.picture_width; }
  double picture_height() const { return snapshot_.picture_height; }
  double corner_radius() const { return snapshot_.corner_radius; }
  double zoom() const { return snapshot_.zoom; }
  // The snapshot keeps its texts as UTF-8 std::string; they are converted on each read.
  QString percent() const { return QString::fromStdString(snapshot_.percent); }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  QString apply_label() const { return QString::fromStdString(snapshot_.apply_label); }

  // Positions go to the handlers as QML gives them, with no scaling or clamping here.
  Q_INVOKABLE void cropPressed(double x, double y);
  Q_INVOKABLE void cropDragged(double x, double y, bool leftOnly);
  Q_INVOKABLE void cropReleased();
  // Arrow keys: 0 up, 1 down, 2 left, 3 right. Always taken (also while uploading).
  Q_INVOKABLE void cropKey(int direction, bool shift);
  // Reached from QML and also from the slider's valueChangeRequested signal.
  Q_INVOKABLE void zoomChanged(double value);
  Q_INVOKABLE void reset();
  Q_INVOKABLE void discard();
  Q_INVOKABLE void apply();
  Q_INVOKABLE void reportViewport(double width, double height);

 private:
  // Replaced as a whole, so the geometry, zoom and labels that QML reads belong to the same state.
  PictureEditorSnapshot snapshot_;
  SliderState* zoom_slider_ = nullptr;  // "avatar-zoom": 1.0 to 4.0 in steps of 0.01
};

}  // namespace tovren::ui
