// What the room header draws: the open room's title, kind and topic, and its buttons.
#pragma once

#include <string>

#include "ui/media_cache/avatar_image.h"
#include "ui/regions/control_availability.h"
#include "ui/session_port/pins.h"
#include "ui/attachments/attachment_preview.h"
#include "ui/link_previews/link_preview_cards.h"

namespace tovren::ui {

// What a pinned message's card shows besides the card itself: the line of the message it answers,
// the sender's picture and generated tile, and the link preview under its text.
struct PinCardExtras {
  std::optional<std::string> reply_line;  // "name: body", or "Original message unavailable"
  avatar::AvatarHandle avatar;            // the room member's picture, once loaded
  std::string initial;
  std::uint32_t tile_colour = 0, letter_colour = 0;
  std::optional<link_previews::PreviewCard> link_preview;

  bool operator==(const PinCardExtras&) const = default;
};

struct RoomHeaderSnapshot {
  std::string title;
  std::string topic;
  bool voice = false;
  // The room's picture when it has one; a direct chat without one shows the generated avatar of
  // its name, any other room the icon of its kind.
  avatar::AvatarHandle avatar;
  bool direct = false;
  std::string avatar_colour_key;  // a direct chat's: its person's user id (direct_partner_id)
  bool member_list_visible = false;
  // The column without a selected room: its one line, chosen by how far the rooms have loaded.
  bool room_selected = false;
  std::string empty_text;
  // "channel-notifications": not for a direct chat; the muted bell for a room set to Off; lit
  // while the room's notification popup is open.
  bool notifications_shown = false;
  bool notifications_muted = false;
  bool notifications_open = false;
  // "start-call": a text room's or a direct chat's call starts from the header while no call runs
  // (not in the sample workspace, whose call is pretend).
  bool call_shown = false;
  // The badge on the pin button: how many events the room has pinned.
  std::size_t pinned_total = 0;
  ControlAvailability threads;
  bool threads_open = false;  // the thread browser shows this room's threads
  ControlAvailability pins;
  // The pinned-messages panel of the shown room.
  bool pins_open = false;
  std::vector<port::PinnedCard> pin_cards;
  std::vector<std::optional<AttachmentPreview>> pin_previews;  // one per card: its message's media
  std::vector<PinCardExtras> pin_extras;  // one per card
  std::size_t pin_count = 0;  // pinned ids the panel works through
  bool pins_loading = false;
  std::optional<std::string> pins_error;
  bool may_unpin = false;
  bool pin_change_pending = false;
  std::string pins_room_id;  // the panel's room, for its cards' permalinks

  bool operator==(const RoomHeaderSnapshot&) const = default;
};

}  // namespace tovren::ui
