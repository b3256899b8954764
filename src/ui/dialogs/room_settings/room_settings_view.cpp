/*
 * Adapts the room settings overlay's snapshot to Qt types that a Qt front end can read, and turns
 * the user's actions into updates of the root state. Data comes in through set_snapshot, which
 * stores it in s_ and feeds the member rows to rows_; the getters then convert from s_ on demand
 * and keep no copies of their own. Actions leave s_ alone: they wrap a room_settings or media
 * handler in a closure and give it to run, so a change shows here once a later snapshot carries
 * it. Typed text takes a separate path, through the input objects found by the lookup from
 * set_inputs.
 */
#include "ui/dialogs/room_settings/room_settings_view.h"

#include "ui/avatar/avatar_items.h"
#include "ui/dialogs/room_settings/room_settings_handlers.h"
#include "ui/media/picture_editor_handlers.h"
#include "ui/pickers/option_menus.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

namespace {
// fromStdString reads the bytes as UTF-8 and toStdString in the actions writes UTF-8, so an id or
// address handed out by a getter comes back to its handler unchanged.
QString q(const std::string& s) { return QString::fromStdString(s); }
QStringList strings(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << q(s);
  return out;
}
// Boxes the control state for places that need a QVariant, such as the member rows; the getters
// for single controls return ControlState directly.
QVariant control(const ControlAvailability& c) { return QVariant::fromValue(ControlState::of(c)); }
// Keeps the order of the list. The label is what gets shown and the value is what goes back to an
// action such as chooseJoinRule, so the two must not be swapped. The middle flag is false for
// every entry built here.
QVariantList choices(const std::vector<SettingsChoice>& list) {
  QVariantList out;
  for (const SettingsChoice& c : list) out << QVariant::fromValue(MenuEntryItem{q(c.label), false, q(c.value)});
  return out;
}
QVariantList addresses(const std::vector<SettingsAddressRow>& list) {
  QVariantList out;
  for (const SettingsAddressRow& a : list) out << QVariant::fromValue(RoomAddressItem{q(a.address), a.main});
  return out;
}
}  // namespace

// The first function gives a row's identity, the user id, which stays the same when a member's
// name, role or avatar changes. The quoted strings are the names under which a row's values are
// looked up from outside C++, so renaming one here also means renaming it where it is used. The
// four controls are converted per row because what is allowed can differ between members.
RoomSettingsView::RoomSettingsView(QObject* parent)
    : RegionView(parent),
      rows_([](const SettingsMemberRow& r) { return r.user_id; },
            {{"userId", [](const SettingsMemberRow& r) { return QVariant(q(r.user_id)); }},
             {"name", [](const SettingsMemberRow& r) { return QVariant(q(r.name)); }},
             {"initial", [](const SettingsMemberRow& r) { return QVariant(q(r.initial)); }},
             {"role", [](const SettingsMemberRow& r) { return QVariant(q(r.role)); }},
             {"avatar", [](const SettingsMemberRow& r) { return avatar::avatar_variant(r.avatar); }},
             {"own", [](const SettingsMemberRow& r) { return QVariant(r.own); }},
             {"bannedView", [](const SettingsMemberRow& r) { return QVariant(r.banned_view); }},
             {"roleControl", [](const SettingsMemberRow& r) { return control(r.role_control); }},
             {"kick", [](const SettingsMemberRow& r) { return control(r.kick); }},
             {"ban", [](const SettingsMemberRow& r) { return control(r.ban); }},
             {"unban", [](const SettingsMemberRow& r) { return control(r.unban); }}}) {}

// The callback ignores its argument and reads s_.member_rows, so it relies on s_ already holding
// the new snapshot when it is called. It cannot use next instead, since that has been moved from.
bool RoomSettingsView::set_snapshot(RoomSettingsSnapshot next, RenderCause cause) {
  return apply_snapshot(s_, std::move(next), cause, [this](const RoomSettingsSnapshot&) { rows_.apply(s_.member_rows); });
}

// Until a lookup is set, input_ is empty and the input getters return null rather than call it,
// because calling an empty std::function throws.
void RoomSettingsView::set_inputs(std::function<TextInputState*(InputName)> lookup) { input_ = std::move(lookup); }

bool RoomSettingsView::open() const { return s_.open; }
bool RoomSettingsView::closing() const { return s_.closing; }
QString RoomSettingsView::room_id() const { return q(s_.room_id); }
QString RoomSettingsView::room_name() const { return q(s_.room_name); }
QString RoomSettingsView::subtitle() const { return q(s_.subtitle); }
QString RoomSettingsView::leave_label() const { return q(s_.leave_label); }
QStringList RoomSettingsView::tabs() const { return strings(s_.tabs); }
// A plain cast without a range check: the numbers of Tab have to match the tab numbers the
// snapshot uses.
RoomSettingsView::Tab RoomSettingsView::tab() const { return static_cast<Tab>(s_.tab); }
QString RoomSettingsView::title() const { return q(s_.title); }
QVariant RoomSettingsView::avatar() const { return avatar::avatar_variant(s_.avatar); }
QString RoomSettingsView::avatar_initial() const { return q(s_.avatar_initial); }
bool RoomSettingsView::is_space() const { return s_.is_space; }
QString RoomSettingsView::overview_title() const { return q(s_.overview_title); }
QString RoomSettingsView::overview_line() const { return q(s_.overview_line); }
QString RoomSettingsView::current_name() const { return q(s_.current_name); }
QString RoomSettingsView::current_topic() const { return q(s_.current_topic); }
ControlState RoomSettingsView::picture_upload() const { return ControlState::of(s_.picture_upload); }
ControlState RoomSettingsView::picture_remove() const { return ControlState::of(s_.picture_remove); }
bool RoomSettingsView::picture_remove_shown() const { return s_.picture_remove_shown; }
ControlState RoomSettingsView::name_control() const { return ControlState::of(s_.name); }
ControlState RoomSettingsView::topic_control() const { return ControlState::of(s_.topic); }
ControlState RoomSettingsView::access_control() const { return ControlState::of(s_.access); }
ControlState RoomSettingsView::history_control() const { return ControlState::of(s_.history); }
ControlState RoomSettingsView::encryption_control() const { return ControlState::of(s_.encryption); }
ControlState RoomSettingsView::directory_control() const { return ControlState::of(s_.directory); }
ControlState RoomSettingsView::address_control() const { return ControlState::of(s_.addresses); }
ControlState RoomSettingsView::upgrade_control() const { return ControlState::of(s_.upgrade); }
QString RoomSettingsView::access_title() const { return q(s_.access_title); }
QString RoomSettingsView::access_description() const { return q(s_.access_description); }
QString RoomSettingsView::join_rule_label() const { return q(s_.join_rule_label); }
QVariantList RoomSettingsView::join_rule_options() const { return choices(s_.join_rule_options); }
// The one option list that comes from the shared role menu and not from the snapshot. Levels
// become decimal text to fit SettingsChoice, so 50 is sent as "50", while setRole takes an int and
// accepts just 0, 50 and 100. A level added to the menu needs adding there too, or choosing it
// does nothing.
QVariantList RoomSettingsView::role_entries() const {
  std::vector<SettingsChoice> roles;
  for (const auto& e : pickers::member_role_menu()) roles.push_back({std::to_string(e.value), e.label});
  return choices(roles);
}
QString RoomSettingsView::history_label() const { return q(s_.history_label); }
QVariantList RoomSettingsView::history_options() const { return choices(s_.history_options); }
bool RoomSettingsView::encrypted() const { return s_.encrypted; }
QString RoomSettingsView::directory_description() const { return q(s_.directory_description); }
// The listing has three values: 0 gives known and not listed, 1 gives known and listed, 2 gives
// false from both getters. A false directory_listed therefore means "not listed" only while
// directory_known is true.
bool RoomSettingsView::directory_known() const { return s_.directory_listed != 2; }
bool RoomSettingsView::directory_listed() const { return s_.directory_listed == 1; }
QVariantList RoomSettingsView::address_rows() const { return addresses(s_.address_rows); }
QString RoomSettingsView::upgrade_title() const { return q(s_.upgrade_title); }
QString RoomSettingsView::upgrade_text() const { return q(s_.upgrade_text); }
QString RoomSettingsView::upgrade_version_label() const { return q(s_.upgrade_version_label); }
QVariantList RoomSettingsView::upgrade_versions() const { return choices(s_.upgrade_versions); }
QString RoomSettingsView::predecessor_room_id() const { return q(s_.predecessor_room_id); }
QString RoomSettingsView::replacement_room_id() const { return q(s_.replacement_room_id); }
QString RoomSettingsView::members_heading() const { return q(s_.members_heading); }
QString RoomSettingsView::member_filter_label() const { return q(s_.member_filter_label); }
QVariantList RoomSettingsView::member_filters() const { return choices(s_.member_filters); }
QString RoomSettingsView::members_notice() const { return q(s_.members_notice); }
ControlState RoomSettingsView::invite_control() const { return ControlState::of(s_.invite); }
QVariantList RoomSettingsView::permission_rows() const { return permission_rows_list(); }
bool RoomSettingsView::permissions_editing() const { return s_.permissions_editing; }
ControlState RoomSettingsView::permissions_edit() const { return ControlState::of(s_.permissions_edit); }
QString RoomSettingsView::permissions_error() const { return q(s_.permissions_error); }
bool RoomSettingsView::confirmation_open() const { return s_.confirmation.open; }
QString RoomSettingsView::confirmation_title() const { return q(s_.confirmation.title); }
QString RoomSettingsView::confirmation_text() const { return q(s_.confirmation.text); }
ControlState RoomSettingsView::confirmation_ok() const { return ControlState::of(s_.confirmation.ok); }

// Pairs each level with the input it is edited in, so the page needs no mapping of its own from
// row to field. The input pointer is null while no lookup is set.
QVariantList RoomSettingsView::permission_rows_list() const {
  QVariantList out;
  for (const PermissionValueRow& r : s_.permission_rows)
    out << QVariant::fromValue(PermissionLevelItem{q(r.label), q(r.value), q(r.element_id), input_ ? input_(r.input) : nullptr});
  return out;
}

// The raw event type travels with its label because editEventPermission takes the type, not the
// label.
QVariantList RoomSettingsView::event_permission_rows() const {
  QVariantList out;
  for (const EventPermissionRow& r : s_.event_permission_rows)
    out << QVariant::fromValue(EventPermissionItem{q(r.event_type), q(r.label), q(r.value), q(r.caption)});
  return out;
}
// These two belong to the override editor. saveEventPermission passes neither a type nor a level,
// so what is typed has to reach the handler through the state.
TextInputState* RoomSettingsView::event_type_input() const { return input_ ? input_(InputName::EventType) : nullptr; }
TextInputState* RoomSettingsView::event_level_input() const { return input_ ? input_(InputName::EventLevel) : nullptr; }

TextInputState* RoomSettingsView::name_input() const { return input_ ? input_(InputName::RoomName) : nullptr; }
TextInputState* RoomSettingsView::topic_input() const { return input_ ? input_(InputName::RoomTopic) : nullptr; }
TextInputState* RoomSettingsView::address_input() const { return input_ ? input_(InputName::RoomAlias) : nullptr; }
TextInputState* RoomSettingsView::member_search_input() const {
  return input_ ? input_(InputName::SettingsMemberSearch) : nullptr;
}
TextInputState* RoomSettingsView::invite_input() const { return input_ ? input_(InputName::RoomInvite) : nullptr; }

namespace rs = room_settings;
// The actions below capture their arguments by value, with strings already converted to
// std::string, so a closure does not depend on the caller's QString still existing when it runs.
void RoomSettingsView::close() { run([](RootUpdate& u) { rs::close_room_settings(u); }); }
void RoomSettingsView::chooseTab(int tab) { run([tab](RootUpdate& u) { rs::choose_tab(u, tab); }); }
void RoomSettingsView::leaveRoom() { run([](RootUpdate& u) { rs::leave_shown_room(u); }); }
void RoomSettingsView::showRoom(const QString& id) { run([id = id.toStdString()](RootUpdate& u) { rs::show_room_in_settings(u, id); }); }
// Takes the room from the root state at the moment the update runs, not from s_.room_id, which may
// be older. With no room shown the optional is empty and nothing happens; the test also guards the
// dereference.
void RoomSettingsView::choosePicture() {
  run([](RootUpdate& u) {
    if (u.state.room_settings_room) media::choose_picture_file(u, *u.state.room_settings_room);
  });
}
void RoomSettingsView::saveName() { run([](RootUpdate& u) { rs::save_room_name(u); }); }
void RoomSettingsView::saveTopic() { run([](RootUpdate& u) { rs::save_room_topic(u); }); }
void RoomSettingsView::removePicture() { run([](RootUpdate& u) { rs::remove_room_picture(u); }); }
// The index is a position in notification_modes, which neither filters nor reorders the snapshot's
// rows. Those rows must therefore stand in the same order as the levels the handler indexes.
void RoomSettingsView::chooseNotificationMode(int index) {
  run([index](RootUpdate& u) { rs::choose_notification_mode(u, index); });
}

QVariantList RoomSettingsView::notification_modes() const {
  QVariantList out;
  for (const NotificationModeRow& r : s_.notification_modes)
    out << QVariant::fromValue(LevelChoiceItem{qstr(r.id), qstr(r.label), qstr(r.detail), r.selected});
  return out;
}
void RoomSettingsView::addAddress() { run([](RootUpdate& u) { rs::add_room_address(u); }); }
void RoomSettingsView::removeAddress(const QString& a) { run([a = a.toStdString()](RootUpdate& u) { rs::remove_room_address(u, a); }); }
void RoomSettingsView::setMainAddress(const QString& a) { run([a = a.toStdString()](RootUpdate& u) { rs::set_main_room_address(u, a); }); }
// Expects an option's value, as choices puts it in the entry, and not the label on display.
void RoomSettingsView::chooseJoinRule(const QString& r) { run([r = r.toStdString()](RootUpdate& u) { rs::save_join_rule(u, r); }); }
void RoomSettingsView::chooseHistoryVisibility(const QString& v) {
  run([v = v.toStdString()](RootUpdate& u) { rs::save_history_visibility(u, v); });
}
void RoomSettingsView::toggleDirectoryListing() { run([](RootUpdate& u) { rs::set_directory_listing(u); }); }
void RoomSettingsView::chooseUpgradeVersion(const QString& v) {
  run([v = v.toStdString()](RootUpdate& u) { rs::choose_upgrade_version(u, v); });
}
// Encryption, upgrade, kick and ban take two steps: the ask call opens a confirmation, and confirm
// or cancelConfirmation ends it. Neither of those carries an id, as the pending confirmation
// already holds its target. unban has no such step and calls its handler directly.
void RoomSettingsView::askEnableEncryption() { run([](RootUpdate& u) { rs::ask_enable_encryption(u); }); }
void RoomSettingsView::askUpgrade() { run([](RootUpdate& u) { rs::ask_upgrade(u); }); }
void RoomSettingsView::askKick(const QString& id) { run([id = id.toStdString()](RootUpdate& u) { rs::ask_kick(u, id); }); }
void RoomSettingsView::askBan(const QString& id) { run([id = id.toStdString()](RootUpdate& u) { rs::ask_ban(u, id); }); }
void RoomSettingsView::confirm() { run([](RootUpdate& u) { rs::confirm(u); }); }
void RoomSettingsView::cancelConfirmation() { run([](RootUpdate& u) { rs::cancel_confirmation(u); }); }
// Checks the range before the cast, so -1 or 3 is dropped without an update instead of becoming a
// MemberMembership with no matching name. The upper bound has to follow that enum if it grows.
void RoomSettingsView::chooseMemberFilter(int f) {
  if (f < 0 || f > 2) return;
  run([f](RootUpdate& u) { rs::set_member_filter(u, static_cast<MemberMembership>(f)); });
}
void RoomSettingsView::unban(const QString& id) { run([id = id.toStdString()](RootUpdate& u) { rs::unban_member(u, id); }); }
void RoomSettingsView::sendInvite() { run([](RootUpdate& u) { rs::submit_room_invite(u); }); }
// Only the three preset levels pass; 75, for instance, returns before any update is made. The int
// widens to the handler's 64-bit level without loss.
void RoomSettingsView::setRole(const QString& id, int level) {
  if (level != 0 && level != 50 && level != 100) return;
  run([id = id.toStdString(), level](RootUpdate& u) { rs::set_member_power_level(u, id, level); });
}
void RoomSettingsView::editPermissionLevels() { run([](RootUpdate& u) { rs::start_permission_levels_edit(u); }); }
void RoomSettingsView::cancelPermissionLevels() { run([](RootUpdate& u) { rs::cancel_permission_levels_edit(u); }); }
void RoomSettingsView::savePermissionLevels() { run([](RootUpdate& u) { rs::submit_permission_levels(u); }); }
void RoomSettingsView::editEventPermission(const QString& type) {
  run([type = type.toStdString()](RootUpdate& u) { rs::edit_event_permission_override(u, type); });
}
// Saving and inheriting share one handler and differ only in the flag: false stores the typed
// level, true goes back to the room default.
void RoomSettingsView::saveEventPermission() { run([](RootUpdate& u) { rs::submit_event_permission(u, false); }); }
void RoomSettingsView::inheritEventPermission() { run([](RootUpdate& u) { rs::submit_event_permission(u, true); }); }
void RoomSettingsView::cancelEventPermission() { run([](RootUpdate& u) { rs::cancel_event_override(u); }); }

}  // namespace tovren::ui
