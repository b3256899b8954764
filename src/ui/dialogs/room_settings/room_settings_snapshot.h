// What the room settings overlay draws: the shell (sidebar, tabs, header), the page of the chosen
// tab, and an open confirmation. Enablement and the reason a control is off are decided here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/app/text_inputs.h"
#include "ui/regions/control_availability.h"
#include "ui/regions/snapshots.h"

namespace tovren::ui {

// One item of a dropdown of the settings pages: the value it sends and its label.
struct SettingsChoice {
  std::string value;
  std::string label;
  bool operator==(const SettingsChoice&) const = default;
};

struct SettingsAddressRow {
  std::string address;
  bool main = false;
  bool operator==(const SettingsAddressRow&) const = default;
};

struct SettingsMemberRow {
  std::string user_id;
  std::string name;
  std::string initial;
  std::string role;  // "Admin", "Moderator" or "Default"
  AvatarHandle avatar;
  bool own = false;
  bool banned_view = false;
  ControlAvailability role_control, kick, ban, unban;
  bool operator==(const SettingsMemberRow&) const = default;
};

struct PermissionValueRow {
  std::string label;
  std::string value;
  InputName input = InputName::PowerInvite;  // the field the level is edited in
  std::string element_id;
  bool operator==(const PermissionValueRow&) const = default;
};

// One event type of the Permissions page's override list.
struct EventPermissionRow {
  std::string event_type;
  std::string label;
  std::string value;    // the level that applies, decimal
  std::string caption;  // "Override", "Message default" or "Room settings default"
  bool operator==(const EventPermissionRow&) const = default;
};

// A choice of the Notifications tab: the room's own level, or the account's default for it.
struct NotificationModeRow {
  std::string id;
  std::string label;
  std::string detail;
  bool selected = false;
  bool operator==(const NotificationModeRow&) const = default;
};

struct SettingsConfirmationSnapshot {
  bool open = false;
  std::string title;
  std::string text;
  ControlAvailability ok;
  bool operator==(const SettingsConfirmationSnapshot&) const = default;
};

struct RoomSettingsSnapshot {
  bool open = false;
  bool closing = false;
  std::string room_id;
  std::string room_name;
  std::string subtitle;     // "Room Settings" or "Space Settings"
  std::string leave_label;  // "Leave Room" or "Leave Space"
  std::vector<std::string> tabs;
  int tab = 0;
  std::string title;  // the tab's label
  AvatarHandle avatar;
  std::string avatar_initial;

  // General.
  std::string overview_title;
  std::string overview_line;  // room id · version · membership
  std::string current_name;
  std::string current_topic;
  ControlAvailability picture_upload, picture_remove, name, topic, access, history, encryption, directory, addresses,
      upgrade;
  bool picture_remove_shown = false;
  bool is_space = false;
  std::string access_title, access_description, join_rule_label;
  std::vector<SettingsChoice> join_rule_options;
  std::string history_label;
  std::vector<SettingsChoice> history_options;
  bool encrypted = false;
  std::string directory_description;
  std::uint8_t directory_listed = 2;
  std::vector<SettingsAddressRow> address_rows;
  std::string upgrade_title, upgrade_text, upgrade_version_label;
  std::vector<SettingsChoice> upgrade_versions;
  std::string predecessor_room_id, replacement_room_id;

  // Members.
  std::string members_heading;
  std::string member_filter_label;
  std::vector<SettingsChoice> member_filters;
  std::vector<SettingsMemberRow> member_rows;
  std::string members_notice;  // "Loading banned members…", a load error, or empty
  ControlAvailability invite;

  // Permissions.
  std::vector<PermissionValueRow> permission_rows;
  bool permissions_editing = false;
  ControlAvailability permissions_edit;
  std::string permissions_error;
  bool may_manage_permissions = false;
  bool levels_edit_shown = false;  // the header's "Edit"
  bool may_edit_overrides = false;  // "Add override" and the rows' "Edit"
  std::vector<EventPermissionRow> event_permission_rows;
  bool event_override_editing = false;
  bool event_permission_saving = false;
  bool inherit_shown = false;  // "Use room default": the typed type has an override
  std::string event_permission_error;
  std::string event_permission_notice;

  // Notifications (not offered for a direct chat).
  std::vector<NotificationModeRow> notification_modes;
  bool notification_saving = false;
  std::string notification_error;

  SettingsConfirmationSnapshot confirmation;

  bool operator==(const RoomSettingsSnapshot&) const = default;
};

}  // namespace tovren::ui
