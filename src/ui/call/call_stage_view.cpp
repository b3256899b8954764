/*
 * Turns a call snapshot and an optional focused tile id into the tile list that QML draws. Both
 * inputs meet in show_tiles, which computes the list and applies it to the keyed model, so
 * whatever changes the snapshot or the focus has to call it afterwards. The focus is held as an
 * id, not a pointer, and is looked up again in the current snapshot. The free functions work from
 * their arguments alone.
 */
#include "ui/call/call_stage_view.h"

#include <algorithm>

#include "ui/avatar/avatar_items.h"
#include "ui/controls/message_picture_item.h"

namespace tovren::ui {

namespace {
const TileAvatar* tile_avatar(const CallTile& t) { return std::get_if<TileAvatar>(&t.media); }
// The variant is empty for an avatar tile and also for a video tile whose source pointer is null,
// so the image is read through a non-null pointer only.
QVariant tile_video(const CallTile& t) {
  const auto* video = std::get_if<std::shared_ptr<const VideoSource>>(&t.media);
  return video && *video ? frame_picture_variant((*video)->image) : QVariant();
}
// The result points into the snapshot's own tiles and is good only until they change; with
// duplicate ids the first one wins.
const CallTile* find_tile(const CallStageSnapshot& s, const std::string& id) {
  for (const CallTile& t : s.tiles)
    if (t.element_id == id) return &t;
  return nullptr;
}
}  // namespace

double call_grid_tile_width(std::size_t tiles) {
  if (tiles <= 1) return 460;
  if (tiles == 2) return 380;
  if (tiles <= 4) return 300;
  if (tiles <= 6) return 240;
  return 190;
}

double call_tile_avatar_size(double tile_width, bool alone) {
  // 9/32 of the width is half the height of a 16:9 tile. A 240 wide tile gets 67.5, while a 380
  // wide one would get 106.875 and is held at 88.
  return alone ? 120 : std::max(40.0, std::min(88.0, tile_width * 9 / 32));
}

std::vector<CallStageTile> call_stage_tiles(const CallStageSnapshot& snapshot, const std::optional<std::string>& focused) {
  std::vector<CallStageTile> shown;
  // A focused id that is missing from the snapshot falls through to the grid instead of leaving
  // the stage empty.
  if (focused && find_tile(snapshot, *focused)) {
    for (const CallTile& t : snapshot.tiles)
      if (t.element_id == *focused) shown.push_back({t, true});
    return shown;
  }
  shown.reserve(snapshot.tiles.size());
  for (const CallTile& t : snapshot.tiles) shown.push_back({t, false});
  return shown;
}

std::string call_tile_accessible_name(const CallStageTile& tile) {
  if (!tile.tile.joined) return {};
  return (tile.alone ? "Return to grid from " : "Focus ") + tile.tile.name;
}

std::string call_tile_badge_text(const CallTile& tile) {
  if (tile.joined) return tile.name;
  return tile.name + (tile.connecting ? " · Connecting…" : " · waiting");
}

bool call_tile_fills(const CallStageTile& tile) { return !tile.alone && !tile.tile.element_id.starts_with("screen-"); }

// The first function gives a row's key; the others fill the roles that QML reads by name. hasVideo
// means "no avatar", so it can be true while video is still an empty variant.
CallStage::CallStage(QObject* parent)
    : RegionView(parent),
      tiles_([](const CallStageTile& t) { return t.tile.element_id; },
             {{"elementId", [](const CallStageTile& t) { return QVariant(qstr(t.tile.element_id)); }},
              {"name", [](const CallStageTile& t) { return QVariant(qstr(t.tile.name)); }},
              {"badgeText", [](const CallStageTile& t) { return QVariant(qstr(call_tile_badge_text(t.tile))); }},
              {"accessibleName", [](const CallStageTile& t) { return QVariant(qstr(call_tile_accessible_name(t))); }},
              {"initial", [](const CallStageTile& t) {
                 return QVariant(tile_avatar(t.tile) ? qstr(tile_avatar(t.tile)->initial) : QString());
               }},
              {"avatarName", [](const CallStageTile& t) {
                 return QVariant(tile_avatar(t.tile) ? qstr(tile_avatar(t.tile)->user_id) : QString());
               }},
              {"avatar", [](const CallStageTile& t) {
                 return tile_avatar(t.tile) ? avatar::avatar_variant(tile_avatar(t.tile)->image) : QVariant();
               }},
              {"hasVideo", [](const CallStageTile& t) { return QVariant(tile_avatar(t.tile) == nullptr); }},
              {"video", [](const CallStageTile& t) { return tile_video(t.tile); }},
              {"fills", [](const CallStageTile& t) { return QVariant(call_tile_fills(t)); }},
              {"alone", [](const CallStageTile& t) { return QVariant(t.alone); }},
              {"speaking", [](const CallStageTile& t) { return QVariant(t.tile.active); }},
              {"connected", [](const CallStageTile& t) { return QVariant(t.tile.joined); }},
              {"muted", [](const CallStageTile& t) { return QVariant(t.tile.muted); }}}) {}

bool CallStage::focus_mode() const { return focused_ && find_tile(snapshot_, *focused_); }

void CallStage::show_tiles() { tiles_.apply(call_stage_tiles(snapshot_, focused_)); }

bool CallStage::set_snapshot(CallStageSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [this](const CallStageSnapshot&) {
    // Settled before the tiles are rebuilt: a focused tile that is present but no longer joined
    // would otherwise stay alone on the stage, where toggle_focus ignores clicks on it.
    if (focused_) {
      const CallTile* tile = find_tile(snapshot_, *focused_);
      if (!snapshot_.in_call || !tile || !tile->joined) focused_.reset();
    }
    show_tiles();
  });
}

void CallStage::toggle_focus(const std::string& element_id) {
  // Searches the rows on show, not the snapshot, so in focus mode the id of a hidden tile changes
  // nothing.
  const auto& shown = tiles_.rows();
  const auto at = std::find_if(shown.begin(), shown.end(), [&](const CallStageTile& t) { return t.tile.element_id == element_id; });
  if (at == shown.end() || !at->tile.joined) return;
  if (focused_ == element_id && at->alone)
    focused_.reset();
  else
    focused_ = element_id;
  // The focus is not part of the snapshot, so this path refreshes the model and rerenders by
  // itself.
  show_tiles();
  rerender();
}

void CallStage::clear_focus() {
  if (!focused_) return;
  focused_.reset();
  show_tiles();
  rerender();
}

}  // namespace tovren::ui
