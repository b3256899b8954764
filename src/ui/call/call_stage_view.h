// The call stage: a header with the call's status and a grid of tiles, one per participant and one
// per screen share. A click on a tile shows it alone (focus mode) until the user returns to the grid.
#pragma once

#include <QAbstractItemModel>

#include <optional>
#include <string>
#include <vector>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/call/call_snapshot.h"

namespace tovren::ui {

// The tile width of a grid of `tiles` tiles (height: width × 9 / 16).
double call_grid_tile_width(std::size_t tiles);
// The avatar's size in a tile of `tile_width` (grid), or in the tile shown alone.
double call_tile_avatar_size(double tile_width, bool alone);

// A tile as the stage draws it now: the tile and whether it is shown alone.
struct CallStageTile {
  CallTile tile;
  bool alone = false;

  bool operator==(const CallStageTile&) const = default;
};

// What the stage shows for `snapshot` with `focused` as the focused tile: that tile alone when it is
// there, else every tile.
std::vector<CallStageTile> call_stage_tiles(const CallStageSnapshot& snapshot, const std::optional<std::string>& focused);
// The words a screen reader says for a tile (empty for one that waits and cannot be clicked), and
// the name on its badge.
std::string call_tile_accessible_name(const CallStageTile& tile);
std::string call_tile_badge_text(const CallTile& tile);
// Whether a video tile fills its box and crops (a camera in the grid) rather than showing the whole
// frame letter-boxed (a screen share, and any tile shown alone).
bool call_tile_fills(const CallStageTile& tile);

class CallStage : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallStageView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QAbstractItemModel* tiles READ tiles CONSTANT)
  Q_PROPERTY(QString statusText READ status_text NOTIFY rendered)
  Q_PROPERTY(bool inCall READ in_call NOTIFY rendered)
  Q_PROPERTY(bool hasTiles READ has_tiles NOTIFY rendered)
  // One tile shown alone, as large as the stage allows; "Show everyone" returns to the grid.
  Q_PROPERTY(bool focusMode READ focus_mode NOTIFY rendered)
  Q_PROPERTY(QString focusedParticipant READ focused_participant_text NOTIFY rendered)
  // The grid's tiles: the width for the number of tiles, 16:9, and the avatar size in them (in focus
  // mode that of the tile shown alone, which fills the stage; the grid's size stays the stage's own).
  Q_PROPERTY(double tileWidth READ tile_width NOTIFY rendered)
  Q_PROPERTY(double tileHeight READ tile_height NOTIFY rendered)
  Q_PROPERTY(double avatarSize READ avatar_size NOTIFY rendered)

 public:
  explicit CallStage(QObject* parent = nullptr);

  // Drops an equal snapshot; otherwise the focus stays only while the user is in the call and the
  // focused tile is still there and connected.
  bool set_snapshot(CallStageSnapshot next, RenderCause cause = RenderCause::UserAction);
  const CallStageSnapshot& snapshot() const { return snapshot_; }
  const std::optional<std::string>& focused_participant() const { return focused_; }
  const std::vector<CallStageTile>& shown_tiles() const { return tiles_.rows(); }

  // A tile's click: focuses it, or returns to the grid when it is the focused one. A tile that is
  // not shown or not connected is not focused.
  void toggle_focus(const std::string& element_id);
  // "Show everyone", and the viewer's Escape.
  void clear_focus();

  QAbstractItemModel* tiles() { return &tiles_; }
  QString status_text() const { return qstr(snapshot_.status_text); }
  bool in_call() const { return snapshot_.in_call; }
  bool has_tiles() const { return !snapshot_.tiles.empty(); }
  bool focus_mode() const;
  QString focused_participant_text() const { return focus_mode() ? qstr(*focused_) : QString(); }
  double tile_width() const { return call_grid_tile_width(snapshot_.tiles.size()); }
  double tile_height() const { return tile_width() * 9 / 16; }
  double avatar_size() const { return call_tile_avatar_size(tile_width(), focus_mode()); }

  Q_INVOKABLE void toggleFocus(const QString& elementId) { toggle_focus(elementId.toStdString()); }
  Q_INVOKABLE void showEveryone() { clear_focus(); }

 private:
  void show_tiles();

  CallStageSnapshot snapshot_;
  std::optional<std::string> focused_;
  KeyedListModel<CallStageTile> tiles_;
};

}  // namespace tovren::ui
