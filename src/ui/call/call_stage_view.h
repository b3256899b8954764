// The call stage: the tiles of a room's call and the line under them.
#pragma once

#include <QAbstractItemModel>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/call/call_snapshot.h"

namespace tovren::ui {

// The tile width of a grid of `tiles` tiles (height: width × 9 / 16).
double call_grid_tile_width(std::size_t tiles);

class CallStage : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallStageView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QAbstractItemModel* tiles READ tiles CONSTANT)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(bool inCall READ in_call NOTIFY rendered)
  Q_PROPERTY(bool hasTiles READ has_tiles NOTIFY rendered)
  // The width of a tile in a stage that fills its window: 460 px for one tile, down to 190 px for seven or more.
  Q_PROPERTY(double gridTileWidth READ grid_tile_width NOTIFY rendered)

 public:
  explicit CallStage(QObject* parent = nullptr);

  bool set_snapshot(CallStageSnapshot next, RenderCause cause = RenderCause::UserAction);
  const CallStageSnapshot& snapshot() const { return snapshot_; }

  QAbstractItemModel* tiles() { return &tiles_; }
  QString status_text() const { return qstr(snapshot_.status_text); }
  bool in_call() const { return snapshot_.in_call; }
  bool has_tiles() const { return !snapshot_.tiles.empty(); }
  double grid_tile_width() const { return call_grid_tile_width(snapshot_.tiles.size()); }

 private:
  CallStageSnapshot snapshot_;
  KeyedListModel<CallTile> tiles_;
};

}  // namespace tovren::ui
