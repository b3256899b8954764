/*
 * Turns the settings window's snapshot into values QML can draw, and QML's calls into updates of
 * the root state. The two directions are separate: drawing converts from the stored snapshot,
 * while an action passes a small lambda to run, which calls a handler with the update. An action
 * does not touch the snapshot, so its effect shows once set_snapshot brings a new one. Arguments
 * and typed secrets are copied into the lambda. Two fixed tables supply the rows of the Sounds
 * page and the shortcut list.
 */
#include "ui/settings/settings_window_view.h"


#include "ui/avatar/avatar_items.h"
#include "ui/media/picture_editor_handlers.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"
#include "ui/settings/other_devices_handlers.h"
#include "ui/settings/security_section_handlers.h"
#include "ui/settings/settings_handlers.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui {

SettingsWindowView::SettingsWindowView(QObject* parent) : RegionView(parent) {}

// The callback has nothing to do: the view keeps no values derived from the snapshot, since the
// getters convert on each read.
bool SettingsWindowView::set_snapshot(SettingsWindowSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const SettingsWindowSnapshot&) {});
}

QVariant SettingsWindowView::avatar() const { return avatar::avatar_variant(snapshot_.avatar); }

TextInputState* SettingsWindowView::display_name_input() const { return display_name_input_; }

// One filter serves both sidebar groups and keeps the snapshot's order: of the tabs user, app,
// user, the user list holds the first and the third.
QVariantList SettingsWindowView::tabs(bool user_group) const {
  QVariantList out;
  for (const SettingsTab& tab : snapshot_.tabs) {
    if (tab.user_group != user_group) continue;
    SettingsTabItem item;
    item.label = qstr(tab.label);
    item.element_id = qstr(tab.element_id);
    item.page = tab.page;
    item.user_group = tab.user_group;
    item.selected = tab.selected;
    out.push_back(QVariant::fromValue(item));
  }
  return out;
}

void SettingsWindowView::selectPage(SettingsPage page) {
  run([page](RootUpdate& u) { settings::select_settings_page(u, page); });
}
void SettingsWindowView::close() {
  run([](RootUpdate& u) { settings::dismiss_settings_window(u); });
}
void SettingsWindowView::switchAccount() {
  run([](RootUpdate& u) { settings::switch_account_from_settings(u); });
}
void SettingsWindowView::pressAccountButton() {
  run([](RootUpdate& u) { settings::press_settings_account_button(u); });
}
// No text is passed along: the handler reads display_name_text from the state, unlike the password
// and recovery key fields, which are read in this class.
void SettingsWindowView::saveDisplayName() {
  run([](RootUpdate& u) { settings::save_display_name(u); });
}
// The chosen picture opens in the picture editor, which crops and uploads it.
void SettingsWindowView::changeProfilePicture() {
  run([](RootUpdate& u) { media::choose_picture_file(u, std::nullopt); });
}
void SettingsWindowView::showDevices() {
  run([](RootUpdate& u) { settings::select_settings_page(u, SettingsPage::Devices); });
}
// Starts the transition with the same flags as the account button of a signed-in user, but without
// that button's branch for signing in.
void SettingsWindowView::signOut() {
  run([](RootUpdate& u) { sign_in::start_account_transition(u, false, false); });
}

namespace {
// Ties a switch's texts to the two ways its setting is reached: field reads it from the snapshot,
// and which names it for the handler that writes it. Both must mean the same sound, or a switch
// would show one setting and change another.
struct SoundRow {
  const char* id;
  const char* label;
  const char* description;
  bool SoundPreferences::*field;
  settings::SoundSwitch which;
  bool voice_section;
};
// The Sounds page's rows, in the order it shows them.
constexpr SoundRow sound_table[] = {
    {"push-to-talk-sounds", "Push-to-talk feedback", "Play a tone when you press and release your push-to-talk key.",
     &SoundPreferences::push_to_talk, settings::SoundSwitch::PushToTalk, true},
    {"voice-connection-sounds", "Joining and leaving voice", "Play a sound when you connect to or leave a voice channel.",
     &SoundPreferences::voice_connection, settings::SoundSwitch::VoiceConnection, true},
    {"mute-sounds", "Mute and unmute", "Play feedback when you mute or unmute your microphone.", &SoundPreferences::mute,
     settings::SoundSwitch::Mute, true},
    {"deafen-sounds", "Deafen and undeafen", "Play feedback when you turn call audio off or back on.", &SoundPreferences::deafen,
     settings::SoundSwitch::Deafen, true},
    {"message-sounds", "Messages", "Play a sound for messages that trigger a notification.", &SoundPreferences::messages,
     settings::SoundSwitch::Messages, false},
    {"invite-sounds", "Invitations", "Play a sound when you receive a room invitation.", &SoundPreferences::invites,
     settings::SoundSwitch::Invites, false},
    {"incoming-call-sounds", "Incoming calls", "Play a ringtone while someone is calling you.", &SoundPreferences::incoming_calls,
     settings::SoundSwitch::IncomingCalls, false},
};

struct Shortcut {
  const char* keys;
  const char* description;
};
// Reference text only: nothing here binds a key, so when a shortcut changes, this table has to be
// changed as well.
constexpr Shortcut shortcut_table[] = {
    {"Ctrl+K", "Find a channel, direct message or space"},
    {"Ctrl+F", "Search this conversation"},
    {"Ctrl+Shift+F", "Search all conversations"},
    {"Ctrl+,", "Open settings"},
    {"F1", "Open this shortcut reference"},
    {"F6 / Shift+F6", "Move between navigation, conversation search and message composer"},
    {"Tab / Shift+Tab", "Move between controls; dialogs keep focus inside"},
    {"Enter / Space", "Activate a focused button or channel"},
    {"Shift+F10 / Menu", "Open actions for a focused message or channel"},
    {"Escape", "Close the top dialog or menu and return focus"},
    {"Shift+Enter", "Insert a new line in a message"},
};
}  // namespace

QVariantList SettingsWindowView::shortcuts() const {
  QVariantList out;
  for (const Shortcut& s : shortcut_table)
    out.push_back(QVariant::fromValue(ShortcutItem{QString::fromUtf8(s.keys), QString::fromUtf8(s.description)}));
  return out;
}

// Joins the fixed texts with the current switch states. For the mute-sounds row, field points at
// mute, so with sounds.mute false the item's on is false.
QVariantList SettingsWindowView::sound_rows() const {
  QVariantList out;
  for (const SoundRow& row : sound_table)
    out.push_back(QVariant::fromValue(SoundRowItem{QString::fromUtf8(row.id), QString::fromUtf8(row.label),
                                                   QString::fromUtf8(row.description), snapshot_.preferences.sounds.*row.field,
                                                   row.voice_section}));
  return out;
}

namespace {
// Values go to DeviceItem's members by position. Five of the six are strings, so two in the wrong
// order would still compile and show the wrong text.
DeviceItem device_item(const DeviceCard& d) {
  return {qstr(d.device_id), qstr(d.display_name), qstr(d.id_line), qstr(d.last_active_line), d.verified, qstr(d.button_label)};
}
}  // namespace

DeviceItem SettingsWindowView::this_device() const { return device_item(snapshot_.devices.this_device); }

QVariantList SettingsWindowView::other_devices() const {
  QVariantList out;
  for (const DeviceCard& d : snapshot_.devices.other_devices) out.push_back(QVariant::fromValue(device_item(d)));
  return out;
}

void SettingsWindowView::clearCacheAndRestart() {
  run([](RootUpdate& u) { settings::clear_cache_and_restart(u); });
}
// Requests the effect directly, with no settings handler between. The id is converted before run,
// so the lambda owns its string.
void SettingsWindowView::verifyDevice(const QString& device_id) {
  run([id = device_id.toStdString()](RootUpdate& u) { u.request(effect::RequestDeviceVerification{id}); });
}

void SettingsWindowView::refreshDevices() {
  run([](RootUpdate& u) { settings::refresh_devices(u); });
}

void SettingsWindowView::changeTextSize(int step) {
  run([step](RootUpdate& u) { settings::change_text_size(u, step); });
}
void SettingsWindowView::setCompact(bool compact) {
  run([compact](RootUpdate& u) { settings::set_conversation_density(u, compact ? Density::Compact : Density::Comfortable); });
}
void SettingsWindowView::resetDisplayPreferences() {
  run([](RootUpdate& u) { settings::reset_display_preferences(u); });
}
void SettingsWindowView::setHighContrast(bool on) {
  run([on](RootUpdate& u) { settings::set_high_contrast(u, on); });
}
void SettingsWindowView::setReduceMotion(bool on) {
  run([on](RootUpdate& u) { settings::set_reduce_motion(u, on); });
}
// Finds the row by the id that sound_rows gave to QML. Ids must stay unique in the table, as the
// first match wins; an id without a row changes nothing.
void SettingsWindowView::setSound(const QString& element_id, bool on) {
  for (const SoundRow& row : sound_table)
    if (element_id == QLatin1String(row.id)) {
      run([which = row.which, on](RootUpdate& u) { settings::set_sound_switch(u, which, on); });
      return;
    }
}
void SettingsWindowView::setDesktopNotifications(bool on) {
  run([on](RootUpdate& u) { settings::set_desktop_notifications(u, on); });
}
// Goes through the same check for hidden pages as a click on the Sounds tab.
void SettingsWindowView::manageSounds() {
  run([](RootUpdate& u) { settings::select_settings_page(u, SettingsPage::Sounds); });
}
void SettingsWindowView::openWebsite() {
  run([](RootUpdate& u) { settings::open_product_website(u); });
}
void SettingsWindowView::openLicenses() {
  run([](RootUpdate& u) { settings::open_third_party_licenses(u); });
}

// Null until set_security_inputs has been called, which is why the actions below test the pointer
// before reading its text.
TextInputState* SettingsWindowView::account_password_input() const { return account_password_input_; }
TextInputState* SettingsWindowView::recovery_key_input() const { return recovery_key_input_; }

// Copies by name, one field at a time, so a new field of the section needs a line here as well as
// a member and a property in SecuritySection. Otherwise QML would not see the snapshot's value.
SecuritySection SettingsWindowView::security() const {
  const SecuritySnapshot& s = snapshot_.security;
  SecuritySection out;
  out.verification_description = qstr(s.verification_description);
  out.verified = s.verified;
  out.setup_shown = s.setup_shown;
  out.setup_label = qstr(s.setup_label);
  out.setup_enabled = s.setup_enabled;
  out.password_row = s.password_row;
  out.cancel_enabled = s.cancel_enabled;
  out.verification_notice = qstr(s.verification_notice);
  out.backup_label = qstr(s.backup_label);
  out.backup_label_green = s.backup_label_green;
  out.backup_description = qstr(s.backup_description);
  out.problem = qstr(s.problem.value_or(std::string()));
  out.upload_label = qstr(s.upload_label);
  out.upload_enabled = s.upload_enabled;
  out.recovery_label = qstr(s.recovery_label);
  out.connect_label = qstr(s.connect_label);
  out.connect_enabled = s.connect_enabled;
  out.reset_enabled = s.reset_enabled;
  out.new_recovery_key = qstr(s.new_recovery_key.value_or(std::string()));
  out.saved_enabled = s.saved_enabled;
  out.backup_notice = qstr(s.backup_notice);
  out.reset_confirmation_open = s.reset_confirmation_open;
  return out;
}

void SettingsWindowView::setUpVerification() {
  // The text is read at the press, before run. Without an input object the handler gets an empty
  // password.
  const std::string password = account_password_input_ ? account_password_input_->text().toStdString() : std::string();
  run([password](RootUpdate& u) { settings::start_verification_setup(u, password); });
}
void SettingsWindowView::cancelVerificationSetup() {
  run([](RootUpdate& u) { settings::cancel_verification_setup(u); });
}
void SettingsWindowView::uploadRoomKeys() {
  run([](RootUpdate& u) { settings::upload_room_keys(u); });
}
// The operation is the one the page was drawn for.
void SettingsWindowView::connectKeyBackup() {
  const std::string secret = recovery_key_input_ ? recovery_key_input_->text().toStdString() : std::string();
  // Taken together with the secret before run. If the page was drawn for Recover, the secret goes
  // to recover_key_backup even when the state has changed by the time the lambda runs.
  const BackupButtonAction action = snapshot_.security.connect_action;
  run([secret, action](RootUpdate& u) {
    if (action == BackupButtonAction::Recover) settings::recover_key_backup(u, secret);
    else settings::enable_key_recovery(u, secret);
  });
}
void SettingsWindowView::askResetRecovery() {
  run([](RootUpdate& u) { settings::ask_reset_recovery(u); });
}
void SettingsWindowView::confirmResetRecovery() {
  run([](RootUpdate& u) { settings::confirm_reset_recovery(u); });
}
void SettingsWindowView::cancelResetRecovery() {
  run([](RootUpdate& u) { settings::cancel_reset_recovery(u); });
}
// No key is passed: this method and the next two give the handler only the update, so it cannot
// depend on the text QML is showing.
void SettingsWindowView::copyNewRecoveryKey() {
  run([](RootUpdate& u) { settings::copy_new_recovery_key(u); });
}
void SettingsWindowView::saveNewRecoveryKey() {
  run([](RootUpdate& u) { settings::save_new_recovery_key(u); });
}
void SettingsWindowView::dismissNewRecoveryKey() {
  run([](RootUpdate& u) { settings::dismiss_new_recovery_key(u); });
}

TextInputState* SettingsWindowView::device_name_input() const { return device_name_input_; }
TextInputState* SettingsWindowView::device_password_input() const { return device_password_input_; }

void SettingsWindowView::renameDevice(const QString& device_id) {
  run([id = device_id.toStdString()](RootUpdate& u) { settings::start_device_rename(u, id); });
}
// Carries no device id, so it relies on renameDevice having started the rename first.
// confirmDeviceSignOut depends on signOutDevice in the same way.
void SettingsWindowView::saveDeviceName() {
  run([](RootUpdate& u) { settings::save_device_name(u); });
}
void SettingsWindowView::signOutDevice(const QString& device_id) {
  run([id = device_id.toStdString()](RootUpdate& u) { settings::start_device_sign_out(u, id); });
}
void SettingsWindowView::confirmDeviceSignOut() {
  // Read at the confirmation, not when the sign-out was started, so a password typed in between is
  // the one that is sent.
  const std::string password = device_password_input_ ? device_password_input_->text().toStdString() : std::string();
  run([password](RootUpdate& u) { settings::confirm_device_sign_out(u, password); });
}
// One way back for both the rename and the sign-out; which of them ends is left to the handler.
void SettingsWindowView::cancelDeviceAction() {
  run([](RootUpdate& u) { settings::cancel_device_action(u); });
}

}  // namespace tovren::ui
