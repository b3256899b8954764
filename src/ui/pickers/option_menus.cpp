/*
 * Builds the option pickers' menus as plain lists of label, check mark and value. Fixed menus list
 * their entries unmarked and, where there is a current choice, pass through one marking helper;
 * menus made from run-time lists set the mark while they add entries. Nothing is cached, so a menu
 * reflects just the arguments of its call.
 */
#include "ui/pickers/option_menus.h"

namespace tovren::ui::pickers {

namespace {
template <class Value>
std::vector<MenuEntry<Value>> marked(std::vector<MenuEntry<Value>> entries, const Value& current) {
  // Each mark is overwritten, so the false in the callers' lists is only a placeholder. A current
  // value that matches no entry leaves the menu unmarked.
  for (auto& e : entries) e.checked = e.value == current;
  return entries;
}
std::vector<MenuEntry<std::string>> versions_menu(const std::vector<std::string>& versions,
                                                  const std::optional<std::string>& chosen) {
  std::vector<MenuEntry<std::string>> entries;
  // With versions "9" and "10" and "10" chosen, only the second entry is marked. No choice, or one
  // that is not in the list, marks nothing, and checked_label then returns an empty string.
  for (const std::string& v : versions) entries.push_back({v, chosen && *chosen == v, v});
  return entries;
}
}  // namespace

std::vector<MenuEntry<MemberMembership>> settings_member_filter_menu() {
  return {{"Joined", false, MemberMembership::Joined},
          {"Invited", false, MemberMembership::Invited},
          {"Banned", false, MemberMembership::Banned}};
}

std::vector<MenuEntry<MemberMembership>> panel_member_filter_menu(MemberMembership current) {
  // Starting from the settings menu keeps labels and order the same in both places; only the mark
  // differs.
  return marked(settings_member_filter_menu(), current);
}

std::vector<MenuEntry<MemberSort>> panel_member_sort_menu(MemberSort current) {
  return marked<MemberSort>({{"Role & presence", false, MemberSort::RoleAndPresence},
                             {"A to Z", false, MemberSort::AToZ},
                             {"Z to A", false, MemberSort::ZToA}},
                            current);
}

std::string member_sort_trigger_label(MemberSort sort) {
  switch (sort) {
    case MemberSort::AToZ: return "A to Z";
    case MemberSort::ZToA: return "Z to A";
    case MemberSort::RoleAndPresence: break;
  }
  // Also reached by a value outside the enum, so the trigger always has a label.
  return "Grouped";
}

std::vector<MenuEntry<std::int64_t>> member_role_menu() {
  return {{"Admin", false, 100}, {"Moderator", false, 50}, {"Default", false, 0}};
}

std::string history_visibility_label(const std::string& value) {
  if (value == "joined") return "Since Joined";
  if (value == "world_readable") return "Anyone (World Readable)";
  if (value == "invited") return "Since Invited";
  // Any other string gets this label, even an unknown one. The menu entry still carries the
  // original string as its value, so nothing is lost when it is applied.
  return "Since Selected (All Messages)";
}

std::vector<MenuEntry<std::string>> history_visibility_menu(const std::vector<std::string>& values) {
  std::vector<MenuEntry<std::string>> entries;
  for (const std::string& v : values) entries.push_back({history_visibility_label(v), false, v});
  return entries;
}

std::vector<MenuEntry<std::string>> upgrade_version_menu(const std::vector<std::string>& versions) {
  return versions_menu(versions, std::nullopt);
}

std::vector<MenuEntry<std::string>> space_room_version_menu(const std::vector<std::string>& versions,
                                                             const std::optional<std::string>& chosen) {
  return versions_menu(versions, chosen);
}

std::vector<MenuEntry<std::optional<DeviceChoice>>> device_menu(const std::vector<DeviceChoice>& devices,
                                                                const std::optional<DeviceChoice>& chosen) {
  std::vector<MenuEntry<std::optional<DeviceChoice>>> entries;
  // Added before the devices, so the menu is never empty; an empty optional is the value that
  // stands for no particular device.
  entries.push_back({"System default", !chosen, std::nullopt});
  // Matching on the id keeps the mark when a device's name has changed. If the chosen device is
  // not in the list, no entry is marked, not even the default one; checked_value then falls back
  // to the first entry, the empty optional.
  for (const DeviceChoice& d : devices) entries.push_back({d.name, chosen && chosen->id == d.id, d});
  return entries;
}

std::vector<MenuEntry<ShareFrameRate>> share_frame_rate_menu(ShareFrameRate current) {
  return marked<ShareFrameRate>({{"15 fps", false, ShareFrameRate::Fps15}, {"30 fps", false, ShareFrameRate::Fps30}}, current);
}

std::vector<MenuEntry<ShareResolution>> share_resolution_menu(ShareResolution current) {
  return marked<ShareResolution>({{"Original resolution", false, ShareResolution::Native},
                                  {"Up to 1080p", false, ShareResolution::FullHd},
                                  {"Up to 720p", false, ShareResolution::Hd}},
                                 current);
}

std::vector<MenuEntry<std::uint32_t>> page_limit_menu(std::uint32_t current) {
  std::vector<MenuEntry<std::uint32_t>> entries;
  // A current limit of 48 marks the second entry, while one outside these three, such as 50, marks
  // none.
  for (std::uint32_t limit : {24u, 48u, 96u}) entries.push_back({std::to_string(limit), limit == current, limit});
  return entries;
}

}  // namespace tovren::ui::pickers
