#include "ui/keyboard/quick_switch_toggle.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <tuple>

#include "ui/root/root_update.h"

namespace tovren::ui {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::vector<std::string> quick_switch_opening_list(const std::vector<RoomSummary>& rooms, std::size_t& total) {
  struct Key {
    std::uint64_t activity;
    std::string name;
    const std::string* id;
  };
  std::vector<Key> keys;  // each room's key made once
  keys.reserve(rooms.size());
  for (const RoomSummary& room : rooms) keys.push_back({static_cast<std::uint64_t>(room.latest_activity), lower(room.name), &room.id});
  std::vector<std::size_t> order(rooms.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (x.activity != y.activity) return x.activity > y.activity;
    return std::tie(x.name, *x.id) < std::tie(y.name, *y.id);
  });
  total = rooms.size();
  std::vector<std::string> listed;
  for (std::size_t i = 0; i < order.size() && i < quick_switch_list_limit; ++i) listed.push_back(rooms[order[i]].id);
  return listed;
}

QuickSwitchToggle toggle_quick_switch(RootUpdate& u, const QuickSwitchWindow& window) {
  RootState& state = u.state;
  const LayerStates& layers = state.layers;
  // Layers that hold the window keep the switcher as it is, open or closed.
  if (layers.share_source_picker || layers.user_profile_popup || window.incoming_call) return QuickSwitchToggle::Refused;
  if (layers.quick_switcher) {
    state.layers.quick_switcher = false;  // the layer stack gives the focus back
    return QuickSwitchToggle::Closed;
  }
  if (!state.session) return QuickSwitchToggle::Refused;
  if (window.kit_dialog_open || layers.verification || layers.space_dialog_mode || layers.room_settings)
    return QuickSwitchToggle::Refused;
  QuickSwitchState& q = state.quick_switch;
  q.query.clear();
  q.results = quick_switch_opening_list(state.rooms, q.total);
  q.highlighted = 0;
  state.layers.quick_switcher = true;
  return QuickSwitchToggle::Opened;
}

}  // namespace tovren::ui
