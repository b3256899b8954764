// What the quick switcher draws: whether it is open (or playing its exit), its listed rows with
// their pictures, the highlighted row and the footer line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/regions/snapshots.h"

namespace tovren::ui {

// The 36-pixel picture at the start of a row: a loaded picture, a generated initial tile (spaces
// and direct chats), or the channel's symbol.
struct QuickSwitchRowIcon {
  enum class Form { Picture, Initial, Symbol } form = Form::Symbol;
  AvatarHandle picture;
  std::string initial;
  std::uint32_t tile_colour = 0;
  std::uint32_t letter_colour = 0;
  bool square = false;  // a space's tile, corners rounded by a fifth of its size
  std::string symbol;   // "speaker" or "hash"

  bool operator==(const QuickSwitchRowIcon&) const = default;
};

struct QuickSwitchRow {
  std::string element_id;  // "quick-switch-" and the row's index
  std::string room_id;
  std::string title;
  std::string subtitle;
  std::string accessible_label;  // title " — " subtitle
  bool selected = false;
  QuickSwitchRowIcon icon;

  bool operator==(const QuickSwitchRow&) const = default;
};

struct QuickSwitchSnapshot {
  bool open = false;
  bool closing = false;
  std::vector<QuickSwitchRow> rows;
  std::size_t highlighted = 0;
  std::string footer;

  bool operator==(const QuickSwitchSnapshot&) const = default;
};

struct RootState;
QuickSwitchSnapshot build_quick_switch_snapshot(const RootState& root);
// The footer for this many matches: the key hint, or how many of them are shown.
std::string quick_switch_footer(std::size_t match_count);

}  // namespace tovren::ui
