// What the call stage draws: the tiles of a room's call and the line under them; and what the pop-out viewer adds.
#pragma once

#include <cstdint>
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
  bool active = false;  // speaking
  bool joined = false;  // connected to the call; a tile without it waits
  bool muted = false;
  // In the call's memberships but not (yet) in the media room the user is connected to.
  bool connecting = false;

  // A video tile equals another that draws the same frame image: the builder wraps the root's
  // images anew on every build, so comparing the wrappers would make every snapshot look new.
  bool operator==(const CallTile& other) const {
    if (element_id != other.element_id || name != other.name || active != other.active || joined != other.joined ||
        muted != other.muted || connecting != other.connecting || media.index() != other.media.index())
      return false;
    if (const auto* video = std::get_if<std::shared_ptr<const VideoSource>>(&media)) {
      const auto& theirs = std::get<std::shared_ptr<const VideoSource>>(other.media);
      const auto image = [](const std::shared_ptr<const VideoSource>& v) { return v ? v->image.get() : nullptr; };
      return image(*video) == image(theirs);
    }
    return std::get<TileAvatar>(media) == std::get<TileAvatar>(other.media);
  }
};

struct CallStageSnapshot {
  std::vector<CallTile> tiles;
  std::string status_text;
  bool in_call = false;

  bool operator==(const CallStageSnapshot&) const = default;
};

// The failed join of the room the bar belongs to, as its banner shows it.
struct CallJoinFailure {
  std::string title;  // "Could not join " and the room's name
  std::string message;
  std::uint64_t call_id = 0;
  bool permission_denied = false;  // the banner offers the room's permission settings

  bool operator==(const CallJoinFailure&) const = default;
};

// The call bar under a room's call stage: the in-call controls while the user's call is this
// room's, otherwise the join button (or, while in another room's call, a sentence saying so).
struct CallBarSnapshot {
  bool shown = false;
  bool in_this_call = false;
  bool in_another_call = false;
  bool muted = false;  // the microphone is off (muted or deafened)
  bool deafened = false;
  bool camera_on = false;
  bool screen_sharing = false;
  bool screen_share_starting = false;
  // The room is a voice channel: its call area fills the body and it has no call chat to hide.
  bool voice_channel = false;
  bool chat_hidden = false;  // the user hid the call chat (the chat toggle's face)
  std::string room_id;
  std::optional<CallJoinFailure> failure;

  bool operator==(const CallBarSnapshot&) const = default;
};

// What the pop-out call viewer adds to its call stage: the call's mute, deafen and media problem.
struct CallViewerSnapshot {
  bool muted = false;
  bool deafened = false;
  std::optional<std::string> media_problem;

  bool operator==(const CallViewerSnapshot&) const = default;
};

}  // namespace tovren::ui
