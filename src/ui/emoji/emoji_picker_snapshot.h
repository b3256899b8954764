// What an emoji picker draws: what it serves, its category tab and skin tone, the recent emojis
// and the user's own reaction keys on the target message.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ui/app/state/timeline_records.h"  // the picker target

namespace tovren::ui {

struct EmojiPickerSnapshot {
  std::optional<EmojiPickerTarget> target;  // none: the picker is closed
  std::optional<std::uint8_t> category;
  std::uint8_t skin_tone = 0;
  std::vector<std::string> recent;
  std::set<std::string> own_keys;  // the target message's keys the user reacted with

  bool operator==(const EmojiPickerSnapshot&) const = default;
};

}  // namespace tovren::ui
