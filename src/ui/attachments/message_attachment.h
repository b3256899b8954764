// What a message row draws of its attachment: an image or sticker as a tile of a size taken from the
// message's dimensions (never enlarged), with its picture or a text while there is none; any other
// media as a card with the file's name and what can be done with it. Pure: called while rows are built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/records.h"

namespace tovren::ui {

inline constexpr std::uint32_t image_tile_max_width = 420;
inline constexpr std::uint32_t image_tile_max_height = 320;
inline constexpr std::uint32_t file_card_max_width = 420;

struct TileSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const TileSize&) const = default;
};

// The tile of an image: its dimensions (420 x 240 when absent or either is zero) scaled by the least
// of 420 / width, 320 / height and 1, each side rounded and at least one pixel.
TileSize image_tile_size(const std::optional<MediaDimensions>& dimensions);

// The send state of a row, as its attachment texts read it.
struct AttachmentSendState {
  bool local = false;        // not yet echoed by the homeserver
  bool send_failed = false;  // local, and its send is no longer in progress
};

enum class AttachmentKind { None, Image, File };

// What the row draws under its text for the message's media.
struct AttachmentView {
  AttachmentKind kind = AttachmentKind::None;
  TileSize tile;             // images
  std::string placeholder;   // images without their picture: the text in the tile
  std::string name;          // files
  std::string status;        // files: the card's second line
  bool operator==(const AttachmentView&) const = default;
};

// "image" and "sticker" (exactly) are tiles; every other kind is a file card; nothing without a
// kind or for a deleted message. `picture_shown` and `load_failed` are the image cache's answer.
AttachmentView attachment_view(const ChatMessage& message, AttachmentSendState send, bool picture_shown, bool load_failed);

}  // namespace tovren::ui
