// The window frame's view: the main view, the topmost layer and the status line.
#pragma once

#include <QStringList>

#include "ui/layers/layers_snapshot.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

// Read-only face of one `LayersSnapshot` for QML. The properties that depend on the snapshot share
// the `rendered` signal, so bindings to them are evaluated again together; the three constant ones
// come from fixed ids or text and need no signal. QML can use an instance but not create one.
class LayerStack : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(LayerStackView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(tovren::ui::Screens::Kind screen READ screen NOTIFY rendered)
  Q_PROPERTY(tovren::ui::MainViews::View mainView READ main_view NOTIFY rendered)
  Q_PROPERTY(QString topmostLayer READ topmost_layer NOTIFY rendered)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(int loadingPhase READ loading_phase NOTIFY rendered)
  Q_PROPERTY(QStringList closingLayers READ closing_layers NOTIFY rendered)
  Q_PROPERTY(bool roomDetailsOpen READ room_details_open NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsName READ room_details_name NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsTopic READ room_details_topic NOTIFY rendered)
  Q_PROPERTY(QString roomDetailsTitle READ room_details_title CONSTANT)
  Q_PROPERTY(QString roomDetailsCaption READ room_details_caption CONSTANT)
  Q_PROPERTY(QString roomDetailsCloseLabel READ room_details_close_label CONSTANT)

 public:
  using RegionView::RegionView;

  // Takes the snapshot by value so that a caller can move it in.
  bool set_snapshot(LayersSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the held snapshot itself, so its contents change with the next one set; copy it to
  // compare old with new.
  const LayersSnapshot& snapshot() const { return snapshot_; }

  Screens::Kind screen() const { return snapshot_.screen; }
  MainView main_view() const { return snapshot_.main_view; }
  QString topmost_layer() const { return qstr(snapshot_.topmost_layer); }
  QString status_text() const { return qstr(snapshot_.status_text); }
  int loading_phase() const { return snapshot_.loading_phase; }
  // Builds a new list at each read, in the snapshot's order.
  QStringList closing_layers() const;
  // While this is false the name and topic are empty, as the builder fills them only for an open
  // dialog.
  bool room_details_open() const { return snapshot_.room_details.open; }
  QString room_details_name() const { return qstr(snapshot_.room_details.name); }
  QString room_details_topic() const { return qstr(snapshot_.room_details.topic); }
  QString room_details_title() const;
  QString room_details_caption() const { return QStringLiteral("About this conversation"); }
  QString room_details_close_label() const;

  // The close button of the conversation details, a click beside its card.
  Q_INVOKABLE void dismissRoomDetails();

 private:
  // Until the first snapshot arrives, the defaults show the sign-in screen with no layer open.
  LayersSnapshot snapshot_;
};

}  // namespace tovren::ui
