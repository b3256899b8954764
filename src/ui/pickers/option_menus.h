// The entries of the workspace's option pickers: for each menu its labels in order, the value each
// entry applies and which entry carries the check mark. The views build a menu each time it opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"
#include "settings/settings_file.h"

namespace tovren::ui::pickers {

template <class Value>
struct MenuEntry {
  std::string label;
  bool checked = false;
  Value value{};

  bool operator==(const MenuEntry&) const = default;
};

enum class MemberSort { RoleAndPresence = 0, AToZ = 1, ZToA = 2 };

// The room settings' member filter: no entry is marked.
std::vector<MenuEntry<MemberMembership>> settings_member_filter_menu();
std::vector<MenuEntry<MemberMembership>> panel_member_filter_menu(MemberMembership current);
std::vector<MenuEntry<MemberSort>> panel_member_sort_menu(MemberSort current);
// What the sort trigger says: "Grouped" for the entry the menu calls "Role & presence".
std::string member_sort_trigger_label(MemberSort sort);
// Admin 100, Moderator 50, Default 0, whatever the room's defaults are.
std::vector<MenuEntry<std::int64_t>> member_role_menu();
// The values in the order given, labelled by `history_visibility_label`.
std::vector<MenuEntry<std::string>> history_visibility_menu(const std::vector<std::string>& values);
std::string history_visibility_label(const std::string& value);
std::vector<MenuEntry<std::string>> upgrade_version_menu(const std::vector<std::string>& versions);
std::vector<MenuEntry<std::string>> space_room_version_menu(const std::vector<std::string>& versions,
                                                             const std::optional<std::string>& chosen);
// "System default" (no device), then the devices in list order; marked by id.
std::vector<MenuEntry<std::optional<DeviceChoice>>> device_menu(const std::vector<DeviceChoice>& devices,
                                                                const std::optional<DeviceChoice>& chosen);
std::vector<MenuEntry<ShareFrameRate>> share_frame_rate_menu(ShareFrameRate current);
std::vector<MenuEntry<ShareResolution>> share_resolution_menu(ShareResolution current);
std::vector<MenuEntry<std::uint32_t>> page_limit_menu(std::uint32_t current);

// The label of the marked entry (what the picker's button shows); empty when none is marked.
template <class Value>
std::string checked_label(const std::vector<MenuEntry<Value>>& entries) {
  for (const auto& e : entries)
    if (e.checked) return e.label;
  return {};
}

// The value of the marked entry; the first entry's when none is marked.
template <class Value>
Value checked_value(const std::vector<MenuEntry<Value>>& entries) {
  for (const auto& e : entries)
    if (e.checked) return e.value;
  return entries.empty() ? Value{} : entries.front().value;
}

}  // namespace tovren::ui::pickers
