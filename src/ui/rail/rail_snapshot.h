// What the space rail draws: home, direct chats with activity, the spaces and the fixed buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

struct DirectRailItem {
  std::string room_id;
  std::string element_id;
  std::string name;
  std::string initial;
  std::string avatar_for;
  AvatarHandle avatar;
  std::uint64_t badge = 0;
  float y = 0;
  bool shown = false;
  bool selected = false;
  bool focused = false;
  bool hovered = false;

  bool operator==(const DirectRailItem&) const = default;
};

// The voice mark of a space: none, the user's own call is in the space, or someone else's is.
enum class SpaceCallState { None, OwnCall, CallActive };

struct SpaceRailItem {
  std::string room_id;
  std::string element_id;
  std::string name;
  AvatarHandle avatar;
  std::uint64_t highlights = 0;
  bool unread = false;
  float y = 0;
  bool current = false;
  bool focused = false;
  bool hovered = false;
  SpaceCallState call = SpaceCallState::None;

  bool operator==(const SpaceRailItem&) const = default;
};

struct ServerRailSnapshot {
  std::vector<DirectRailItem> direct_items;
  std::vector<SpaceRailItem> space_items;
  std::optional<std::string> voice_room_id;
  std::uint64_t total_highlights = 0;
  std::uint64_t direct_highlights = 0;
  bool direct_unread = false;
  bool home_unread = false;
  float height = 0;
  bool update_available = false;
  bool signed_out = false;
  bool home_active = false;
  bool direct_active = false;
  bool discover_active = false;
  bool home_focused = false;
  bool direct_focused = false;
  bool add_space_focused = false;
  bool discover_focused = false;
  // Whose item the pointer is on, from the root's rail tooltip.
  bool home_hovered = false;
  bool direct_hovered = false;
  bool add_space_hovered = false;
  bool discover_hovered = false;
  float discover_tooltip_y = 0;  // the add-space item's is 48 below
  // The floating label the rail draws beside the hovered item.
  std::string tooltip_label;
  std::optional<float> tooltip_y;
  ControlAvailability add_space;
  ControlAvailability settings;  // the signed-out settings button

  bool operator==(const ServerRailSnapshot&) const = default;
};

}  // namespace tovren::ui
