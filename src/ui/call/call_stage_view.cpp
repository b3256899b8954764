#include "ui/call/call_stage_view.h"

#include "ui/avatar/avatar_items.h"
#include "ui/controls/message_picture_item.h"

namespace tovren::ui {

namespace {
const TileAvatar* tile_avatar(const CallTile& t) { return std::get_if<TileAvatar>(&t.media); }
QVariant tile_video(const CallTile& t) {
  const auto* video = std::get_if<std::shared_ptr<const VideoSource>>(&t.media);
  return video && *video ? message_picture_variant((*video)->image) : QVariant();
}
}  // namespace

double call_grid_tile_width(std::size_t tiles) {
  if (tiles <= 1) return 460;
  if (tiles == 2) return 380;
  if (tiles <= 4) return 300;
  if (tiles <= 6) return 240;
  return 190;
}

CallStage::CallStage(QObject* parent)
    : RegionView(parent),
      tiles_([](const CallTile& t) { return t.element_id; },
             {{"elementId", [](const CallTile& t) { return QVariant(qstr(t.element_id)); }},
              {"name", [](const CallTile& t) { return QVariant(qstr(t.name)); }},
              {"initial", [](const CallTile& t) { return QVariant(tile_avatar(t) ? qstr(tile_avatar(t)->initial) : QString()); }},
              {"avatar", [](const CallTile& t) { return tile_avatar(t) ? avatar::avatar_variant(tile_avatar(t)->image) : QVariant(); }},
              {"hasVideo", [](const CallTile& t) { return QVariant(tile_avatar(t) == nullptr); }},
              {"video", [](const CallTile& t) { return tile_video(t); }},
              {"active", [](const CallTile& t) { return QVariant(t.active); }},
              {"joined", [](const CallTile& t) { return QVariant(t.joined); }},
              {"muted", [](const CallTile& t) { return QVariant(t.muted); }}}) {}

bool CallStage::set_snapshot(CallStageSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause,
                        [this](const CallStageSnapshot&) { tiles_.apply(snapshot_.tiles); });
}

}  // namespace tovren::ui
