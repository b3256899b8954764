// What the room header draws: the open room's title, kind and topic, and its buttons.
#pragma once

#include <string>

#include "ui/media_cache/avatar_image.h"
#include "ui/regions/control_availability.h"
#include "ui/session_port/pins.h"
#include "ui/attachments/attachment_preview.h"

namespace tovren::ui {

struct RoomHeaderSnapshot {
  std::string title;
  std::string topic;
  bool voice = false;
  // The room's picture when it has one; a direct chat without one shows the generated avatar of
  // its name, any other room the icon of its kind.
  avatar::AvatarHandle avatar;
  bool direct = false;
  bool member_list_visible = false;
  ControlAvailability threads;
  bool threads_open = false;  // the thread browser shows this room's threads
  ControlAvailability pins;
  // The pinned-messages panel of the shown room.
  bool pins_open = false;
  std::vector<port::PinnedCard> pin_cards;
  std::vector<std::optional<AttachmentPreview>> pin_previews;  // one per card: its message's media
  std::size_t pin_count = 0;  // pinned ids the panel works through
  bool pins_loading = false;
  std::optional<std::string> pins_error;
  bool may_unpin = false;
  bool pin_change_pending = false;
  std::string pins_room_id;  // the panel's room, for its cards' permalinks

  bool operator==(const RoomHeaderSnapshot&) const = default;
};

}  // namespace tovren::ui
