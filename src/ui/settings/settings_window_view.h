// The settings window over the main window: the sidebar with the tabs and account buttons, the
// header, and the selected page.
#pragma once

#include <QVariant>
#include <QVariantList>

#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/settings/settings_window_snapshot.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {


// One sidebar tab as QML draws it.
struct SettingsTabItem {
  // A gadget has properties but is no QObject: it carries no signals and can be copied by value
  // into a QVariantList.
  Q_GADGET
  QML_VALUE_TYPE(settingsTabItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  // As a number: Qt 6.4's compiled bindings fail with "Type error" handing on an enum property
  // read from a value type, where a number converts to the page as any enum literal does.
  Q_PROPERTY(int page READ page_number CONSTANT)
  Q_PROPERTY(bool userGroup MEMBER user_group CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
 public:
  // Gives the value from SettingsPages::Page, so Sounds comes out as 5 and About as 8. QML can
  // hand that number back to selectPage, which takes the enum.
  int page_number() const { return static_cast<int>(page); }

  QString label, element_id;
  SettingsPage page = SettingsPage::MyAccount;
  bool user_group = true;
  bool selected = false;

  // QVariant in Qt 6 compares two stored items of the same type through this operator, so a member
  // left out of it would make different tabs count as equal.
  bool operator==(const SettingsTabItem&) const = default;
};

// One line of the keyboard shortcut reference.
struct ShortcutItem {
  Q_GADGET
  QML_VALUE_TYPE(shortcutItem)
  Q_PROPERTY(QString keys MEMBER keys CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)
 public:
  // Filled by position from the shortcut table, keys first and description second. Both are
  // strings, so a changed order would still compile and show each text in the other's place.
  QString keys, description;

  bool operator==(const ShortcutItem&) const = default;
};

// One sound cue's switch of the Sounds page.
struct SoundRowItem {
  Q_GADGET
  QML_VALUE_TYPE(soundRowItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)
  Q_PROPERTY(bool on MEMBER on CONSTANT)
  Q_PROPERTY(bool voiceSection MEMBER voice_section CONSTANT)
 public:
  // sound_rows fills this struct by position, so the members must stay in the order id, label,
  // description, on, voice_section. The id is also what setSound expects back.
  QString element_id, label, description;
  // The state at the time the list was built. Flipping a switch does not write here: it goes
  // through setSound and comes back in a newly built list.
  bool on = false;
  bool voice_section = false;

  bool operator==(const SoundRowItem&) const = default;
};

// One of the account's devices as the Devices page draws it.
struct DeviceItem {
  Q_GADGET
  QML_VALUE_TYPE(deviceItem)
  Q_PROPERTY(QString deviceId MEMBER device_id CONSTANT)
  Q_PROPERTY(QString displayName MEMBER display_name CONSTANT)
  Q_PROPERTY(QString idLine MEMBER id_line CONSTANT)
  Q_PROPERTY(QString lastActiveLine MEMBER last_active_line CONSTANT)
  Q_PROPERTY(bool verified MEMBER verified CONSTANT)
  Q_PROPERTY(QString buttonLabel MEMBER button_label CONSTANT)
 public:
  // device_id is the bare id to hand to verifyDevice, renameDevice or signOutDevice, while id_line
  // and last_active_line are finished text for display. The order of the members counts, because
  // device_item fills them by position.
  QString device_id, display_name, id_line, last_active_line;
  bool verified = false;
  QString button_label;

  bool operator==(const DeviceItem&) const = default;
};

// The devices page's security section as QML draws it.
struct SecuritySection {
  Q_GADGET
  QML_VALUE_TYPE(securitySection)
  Q_PROPERTY(QString verificationDescription MEMBER verification_description CONSTANT)
  Q_PROPERTY(bool verified MEMBER verified CONSTANT)
  Q_PROPERTY(bool setupShown MEMBER setup_shown CONSTANT)
  Q_PROPERTY(QString setupLabel MEMBER setup_label CONSTANT)
  Q_PROPERTY(bool setupEnabled MEMBER setup_enabled CONSTANT)
  Q_PROPERTY(bool passwordRow MEMBER password_row CONSTANT)
  Q_PROPERTY(bool cancelEnabled MEMBER cancel_enabled CONSTANT)
  Q_PROPERTY(QString verificationNotice MEMBER verification_notice CONSTANT)
  Q_PROPERTY(QString backupLabel MEMBER backup_label CONSTANT)
  Q_PROPERTY(bool backupLabelGreen MEMBER backup_label_green CONSTANT)
  Q_PROPERTY(QString backupDescription MEMBER backup_description CONSTANT)
  Q_PROPERTY(QString problem MEMBER problem CONSTANT)
  Q_PROPERTY(QString uploadLabel MEMBER upload_label CONSTANT)
  Q_PROPERTY(bool uploadEnabled MEMBER upload_enabled CONSTANT)
  Q_PROPERTY(QString recoveryLabel MEMBER recovery_label CONSTANT)
  Q_PROPERTY(QString connectLabel MEMBER connect_label CONSTANT)
  Q_PROPERTY(bool connectEnabled MEMBER connect_enabled CONSTANT)
  Q_PROPERTY(bool resetEnabled MEMBER reset_enabled CONSTANT)
  Q_PROPERTY(QString newRecoveryKey MEMBER new_recovery_key CONSTANT)
  Q_PROPERTY(bool savedEnabled MEMBER saved_enabled CONSTANT)
  Q_PROPERTY(QString backupNotice MEMBER backup_notice CONSTANT)
  Q_PROPERTY(bool resetConfirmationOpen MEMBER reset_confirmation_open CONSTANT)
 public:
  // The snapshot holds problem and new_recovery_key as optionals. Here an empty string stands for
  // none, so QML tests for emptiness.
  QString verification_description, setup_label, verification_notice, backup_label, backup_description, problem, upload_label, recovery_label, connect_label, new_recovery_key, backup_notice;
  bool verified, setup_shown, setup_enabled, password_row, cancel_enabled, backup_label_green, upload_enabled, connect_enabled, reset_enabled, saved_enabled, reset_confirmation_open = false;

  bool operator==(const SecuritySection&) const = default;
};

// Holds the latest snapshot and shows it to QML through properties that share one notify signal,
// rendered, so bindings to them are read again together. The properties marked CONSTANT stand
// outside this: the input objects, the shortcut list and the availability of the Devices page
// announce no change. Invokable methods leave snapshot_ alone and give their work to run; what
// they changed shows with a later snapshot. QML can use the object but not create it.
class SettingsWindowView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(tovren::ui::SettingsPages::Page page READ page NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QVariantList userTabs READ user_tabs NOTIFY rendered)
  Q_PROPERTY(QVariantList appTabs READ app_tabs NOTIFY rendered)
  Q_PROPERTY(bool signedIn READ signed_in NOTIFY rendered)
  Q_PROPERTY(QString nameLine READ name_line NOTIFY rendered)
  Q_PROPERTY(QString avatarName READ avatar_name NOTIFY rendered)
  Q_PROPERTY(QString avatarInitial READ avatar_initial NOTIFY rendered)
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(bool switchAccountEnabled READ switch_account_enabled NOTIFY rendered)
  Q_PROPERTY(QString accountButtonLabel READ account_button_label NOTIFY rendered)
  Q_PROPERTY(bool pageNeedsSession READ page_needs_session NOTIFY rendered)
  // My Account.
  Q_PROPERTY(QString versionLine READ version_line NOTIFY rendered)
  Q_PROPERTY(QString profileDisplayName READ profile_display_name NOTIFY rendered)
  Q_PROPERTY(QString profileUserId READ profile_user_id NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* displayNameInput READ display_name_input CONSTANT)
  Q_PROPERTY(bool devicesPageShown READ devices_page_shown CONSTANT)
  Q_PROPERTY(QString devicesUnavailable READ devices_unavailable CONSTANT)
  // Appearance and Accessibility.
  Q_PROPERTY(int textPercent READ text_percent NOTIFY rendered)
  Q_PROPERTY(bool compact READ compact NOTIFY rendered)
  Q_PROPERTY(bool highContrast READ high_contrast NOTIFY rendered)
  Q_PROPERTY(bool reduceMotion READ reduce_motion NOTIFY rendered)
  Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
  // Sounds and Notifications.
  Q_PROPERTY(QVariantList soundRows READ sound_rows NOTIFY rendered)
  Q_PROPERTY(bool desktopNotifications READ desktop_notifications NOTIFY rendered)
  // Devices.
  Q_PROPERTY(bool devicesLoading READ devices_loading NOTIFY rendered)
  Q_PROPERTY(QString refreshLabel READ refresh_label NOTIFY rendered)
  Q_PROPERTY(QString devicesError READ devices_error NOTIFY rendered)
  Q_PROPERTY(tovren::ui::DeviceItem thisDevice READ this_device NOTIFY rendered)
  Q_PROPERTY(QVariantList otherDevices READ other_devices NOTIFY rendered)
  Q_PROPERTY(bool noOtherDevices READ no_other_devices NOTIFY rendered)
  Q_PROPERTY(QString cacheClearStatus READ cache_clear_status NOTIFY rendered)
  // Devices: the security section.
  Q_PROPERTY(tovren::ui::SecuritySection security READ security NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* accountPasswordInput READ account_password_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* recoveryKeyInput READ recovery_key_input CONSTANT)
  // Devices: renaming and signing out the other devices.
  Q_PROPERTY(QString renamingDevice READ renaming_device NOTIFY rendered)
  Q_PROPERTY(QString signingOutDevice READ signing_out_device NOTIFY rendered)
  Q_PROPERTY(bool deviceActionBusy READ device_action_busy NOTIFY rendered)
  Q_PROPERTY(QString deviceActionNotice READ device_action_notice NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* deviceNameInput READ device_name_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* devicePasswordInput READ device_password_input CONSTANT)
  // About.
  Q_PROPERTY(QString buildLine READ build_line NOTIFY rendered)
  Q_PROPERTY(QString websiteLabel READ website_label NOTIFY rendered)

 public:
  explicit SettingsWindowView(QObject* parent = nullptr);

  // The way new contents reach the view. The cause defaults to UserAction, so a caller that
  // renders for another reason must pass its own.
  bool set_snapshot(SettingsWindowSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the view's own member: the next set_snapshot changes what is behind the reference,
  // so copy whatever must outlast it.
  const SettingsWindowSnapshot& snapshot() const { return snapshot_; }
  // The pointer is stored and not owned. displayNameInput is CONSTANT and has no notify signal, so
  // call this before QML first reads the property; a later change would not be announced.
  void set_display_name_input(TextInputState* input) { display_name_input_ = input; }
  // Both parameters have the same type, so the order matters: account password first, recovery key
  // second. Swapped, the text typed as a recovery key would be passed on as the password.
  void set_security_inputs(TextInputState* account_password, TextInputState* recovery_key) {
    account_password_input_ = account_password;
    recovery_key_input_ = recovery_key;
  }
  // The name field is only handed on to QML, while the password field is also read by this class
  // when a sign-out is confirmed.
  void set_device_inputs(TextInputState* name, TextInputState* password) {
    device_name_input_ = name;
    device_password_input_ = password;
  }

  bool open() const { return snapshot_.open; }
  bool closing() const { return snapshot_.closing; }
  SettingsPage page() const { return snapshot_.page; }
  QString title() const { return qstr(snapshot_.title); }
  // A tab has a single group flag, so it lands in exactly one of the two lists, this one or
  // app_tabs.
  QVariantList user_tabs() const { return tabs(true); }
  QVariantList app_tabs() const { return tabs(false); }
  bool signed_in() const { return snapshot_.signed_in; }
  QString name_line() const { return qstr(snapshot_.name_line); }
  QString avatar_name() const { return qstr(snapshot_.avatar_name); }
  QString avatar_initial() const { return qstr(snapshot_.avatar_initial); }
  QVariant avatar() const;
  bool switch_account_enabled() const { return snapshot_.switch_account_enabled; }
  QString account_button_label() const { return qstr(snapshot_.account_button_label); }
  bool page_needs_session() const { return snapshot_.page_needs_session; }
  QString version_line() const { return qstr(snapshot_.account.version_line); }
  QString profile_display_name() const { return qstr(snapshot_.account.display_name); }
  QString profile_user_id() const { return qstr(snapshot_.account.user_id); }
  TextInputState* display_name_input() const;
  // settings_page_shown has no case of its own for Devices and answers true by default. The answer
  // is fixed at build time, which is why the property can be CONSTANT.
  bool devices_page_shown() const { return settings_page_shown(SettingsPage::Devices); }
  QString devices_unavailable() const { return QStringLiteral("Devices is not available yet"); }

  // Until the first snapshot arrives this is the struct's default, 100.
  int text_percent() const { return snapshot_.preferences.text_percent; }
  bool compact() const { return snapshot_.preferences.compact; }
  bool high_contrast() const { return snapshot_.preferences.high_contrast; }
  // The value in effect, not the stored choice: it can be true because the system asks for it,
  // without a call to setReduceMotion.
  bool reduce_motion() const { return snapshot_.preferences.reduce_motion; }
  // Built from a fixed table on each call; as the property is CONSTANT, QML may keep the first
  // result.
  QVariantList shortcuts() const;
  QVariantList sound_rows() const;
  bool desktop_notifications() const { return snapshot_.preferences.desktop_notifications; }
  bool devices_loading() const { return snapshot_.devices.loading; }
  QString refresh_label() const { return qstr(snapshot_.devices.refresh_label); }
  // An empty string stands for no error, because QML is given no optional to test.
  QString devices_error() const { return qstr(snapshot_.devices.error.value_or(std::string())); }
  DeviceItem this_device() const;
  QVariantList other_devices() const;
  bool no_other_devices() const { return snapshot_.devices.none_other; }
  QString cache_clear_status() const { return qstr(snapshot_.cache_clear_status); }
  // Converts the whole section on each read, even when a binding needs a single field of it.
  SecuritySection security() const;
  TextInputState* account_password_input() const;
  TextInputState* recovery_key_input() const;
  // Empty when nothing is being renamed; signing_out_device follows the same rule for the
  // sign-out.
  QString renaming_device() const { return qstr(snapshot_.devices.renaming.value_or(std::string())); }
  QString signing_out_device() const { return qstr(snapshot_.devices.signing_out.value_or(std::string())); }
  bool device_action_busy() const { return snapshot_.devices.actions_busy; }
  QString device_action_notice() const { return qstr(snapshot_.devices.actions_notice); }
  TextInputState* device_name_input() const;
  TextInputState* device_password_input() const;
  QString build_line() const { return qstr(snapshot_.build_line); }
  QString website_label() const { return qstr(snapshot_.website_label); }

  // The argument is a relative step, not a percentage; the resulting size comes back through
  // text_percent.
  Q_INVOKABLE void changeTextSize(int step);
  Q_INVOKABLE void setCompact(bool compact);
  Q_INVOKABLE void resetDisplayPreferences();
  Q_INVOKABLE void setHighContrast(bool on);
  Q_INVOKABLE void setReduceMotion(bool on);
  // A sound row's switch, by the row's element id.
  Q_INVOKABLE void setSound(const QString& element_id, bool on);
  Q_INVOKABLE void setDesktopNotifications(bool on);
  Q_INVOKABLE void manageSounds();
  // Goes through the handler that opens the window. As the window is already open then, that
  // handler leaves the typed display name alone, reads devices again and ends on the Devices page.
  Q_INVOKABLE void refreshDevices();
  // "Verify" beside another device.
  Q_INVOKABLE void verifyDevice(const QString& device_id);
  // Without a session the handler returns and nothing restarts. With one, the restart follows only
  // if the request to clear the cache could be marked.
  Q_INVOKABLE void clearCacheAndRestart();
  Q_INVOKABLE void openWebsite();
  Q_INVOKABLE void openLicenses();

  // The type is written with its full namespace because Qt's meta-object system looks parameter
  // types up by name. The SettingsPage alias in the definition is the same type.
  Q_INVOKABLE void selectPage(tovren::ui::SettingsPages::Page page);
  // Only starts the dismissal; the main view leaves Settings when the layer's closer runs.
  Q_INVOKABLE void close();
  Q_INVOKABLE void switchAccount();
  // The state at the time of the update decides, not the label on the button: with a session it
  // signs out, without one it switches to sign-in and dismisses the window.
  Q_INVOKABLE void pressAccountButton();
  // My Account.
  Q_INVOKABLE void saveDisplayName();
  Q_INVOKABLE void changeProfilePicture();
  // Selects the page without starting a read; refreshDevices is the call that asks for fresh data.
  Q_INVOKABLE void showDevices();
  Q_INVOKABLE void signOut();
  // Devices: the security section.
  Q_INVOKABLE void setUpVerification();
  Q_INVOKABLE void cancelVerificationSetup();
  Q_INVOKABLE void uploadRoomKeys();
  // One input serves two jobs: the connect_action of the shown snapshot decides whether its text
  // recovers a key backup or enables recovery.
  Q_INVOKABLE void connectKeyBackup();
  Q_INVOKABLE void askResetRecovery();
  Q_INVOKABLE void confirmResetRecovery();
  Q_INVOKABLE void cancelResetRecovery();
  Q_INVOKABLE void copyNewRecoveryKey();
  Q_INVOKABLE void saveNewRecoveryKey();
  Q_INVOKABLE void dismissNewRecoveryKey();
  // Devices: another device's "Rename" and "Sign out".
  Q_INVOKABLE void renameDevice(const QString& device_id);
  Q_INVOKABLE void saveDeviceName();
  Q_INVOKABLE void signOutDevice(const QString& device_id);
  Q_INVOKABLE void confirmDeviceSignOut();
  Q_INVOKABLE void cancelDeviceAction();

 private:
  QVariantList tabs(bool user_group) const;

  // Default-constructed until the first set_snapshot, which means closed, signed out and without
  // tabs.
  SettingsWindowSnapshot snapshot_;
  // This and the four pointers below stay null until their setters are called, and the class does
  // not delete them. Actions that read a password or recovery key treat a null input as empty
  // text.
  TextInputState* display_name_input_ = nullptr;
  TextInputState* account_password_input_ = nullptr;
  TextInputState* recovery_key_input_ = nullptr;
  TextInputState* device_name_input_ = nullptr;
  TextInputState* device_password_input_ = nullptr;
};

}  // namespace tovren::ui
