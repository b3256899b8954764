// What the call stage draws: the tiles of a room's call and the line under them; and what the pop-out viewer adds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

struct TileAvatar {
  std::string initial;
  AvatarHandle image;
  std::string user_id;

  bool operator==(const TileAvatar&) const = default;
};

struct CallTile {
  std::string element_id;
  std::string name;
  std::variant<std::shared_ptr<const VideoSource>, TileAvatar> media;
  bool active = false;
  bool joined = false;
  bool muted = false;

  bool operator==(const CallTile&) const = default;
};

struct CallStageSnapshot {
  std::vector<CallTile> tiles;
  std::string status_text;
  bool in_call = false;

  bool operator==(const CallStageSnapshot&) const = default;
};

// What the pop-out call viewer adds to its call stage: the call's mute, deafen and media problem.
struct CallViewerSnapshot {
  bool muted = false;
  bool deafened = false;
  std::optional<std::string> media_problem;

  bool operator==(const CallViewerSnapshot&) const = default;
};

}  // namespace tovren::ui
