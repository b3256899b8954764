// The rooms as message texts see room references: the targets of room mentions and pills.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tovren::ui {

// One room as message rows see room references: id, addresses, name, kind, parent space.
struct RoomLink {
  std::string id;
  std::vector<std::string> addresses;  // the room's addresses, then its canonical alias
  std::string display_name;
  RoomKind kind = RoomKind::Text;
  std::optional<std::string> parent_space;
  // Room mention targets: the room's own kind, when it differs from the shown one (a space's pill
  // names the space itself, whatever a hierarchy calls it).
  std::optional<RoomKind> own_kind;

  bool operator==(const RoomLink&) const = default;
};

// A list shared with the message rows, compared entry by entry.
struct RoomLinks {
  std::shared_ptr<const std::vector<RoomLink>> list;

  bool operator==(const RoomLinks& other) const {
    if (list == other.list) return true;
    if (!list || !other.list) return false;
    return *list == *other.list;
  }
};

}  // namespace tovren::ui
