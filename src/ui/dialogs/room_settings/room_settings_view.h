// The room settings overlay's view: the shell, the General, Members and Permissions pages and
// the open confirmation, bound to the settings' text inputs of the root.
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include "ui/dialogs/room_settings/room_settings_snapshot.h"
#include "ui/pickers/level_choice_item.h"
#include "ui/regions/keyed_list_model.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"
#include "ui/regions/control_state.h"
#include "ui/pickers/menu_entry_item.h"

namespace tovren::ui {

// One permission level of the Permissions page, with the field it is edited in.
struct PermissionLevelItem {
  // Copied by value into QML, with CONSTANT properties, so a binding on one item never updates by
  // itself: a changed label or value shows only when the list that holds the item is read again.
  // Q_GADGET ends in a private section, which is why the "public:" below has to stay for the
  // fields to be reachable.
  Q_GADGET
  QML_VALUE_TYPE(permissionLevelItem)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString value MEMBER value CONSTANT)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* input MEMBER input CONSTANT)
 public:
  // Three strings side by side: where an item is filled by position, swapping two of them here
  // still compiles and silently swaps the texts. QML sees the last one as elementId.
  QString label, value, element_id;
  // Borrowed, not owned: the item has no destructor that deletes it, and copies of the item share
  // the same input. The input must outlive each copy that QML still holds.
  TextInputState* input = nullptr;

  // QVariant uses this operator to compare two items of this type. The input is compared by
  // address, not by its text, so typing in the field leaves the row equal to its earlier copy.
  bool operator==(const PermissionLevelItem&) const = default;
};

// One of the room's published addresses on the General page.
struct RoomAddressItem {
  // Identified by the address text alone, which is also what removeAddress and setMainAddress
  // take. A row carries no position or id of its own.
  Q_GADGET
  QML_VALUE_TYPE(roomAddressItem)
  Q_PROPERTY(QString address MEMBER address CONSTANT)
  Q_PROPERTY(bool main MEMBER main CONSTANT)
 public:
  QString address;
  bool main = false;

  // Both fields count. When the main address moves from one row to another, two rows differ from
  // their earlier copies: the one that lost the flag and the one that gained it.
  bool operator==(const RoomAddressItem&) const = default;
};

// One event type's row of the Permissions page: the level that applies and where it comes from.
struct EventPermissionItem {
  // Display only: unlike PermissionLevelItem it has no input pointer. An override is edited
  // through the view's shared eventTypeInput and eventLevelInput, so a single editor serves all
  // the rows.
  Q_GADGET
  QML_VALUE_TYPE(eventPermissionItem)
  Q_PROPERTY(QString eventType MEMBER event_type CONSTANT)
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString value MEMBER value CONSTANT)
  Q_PROPERTY(QString caption MEMBER caption CONSTANT)
 public:
  // The value is text, so a level has to be formatted before it is put here, and QML must not
  // order rows by it as if it were a number: as text, "100" sorts before "50".
  QString event_type, label, value, caption;

  bool operator==(const EventPermissionItem&) const = default;
};

// State flows one way. set_snapshot brings in a new snapshot, the getters read from it, and the
// inherited rendered signal tells QML to read the bound properties again. No property has a WRITE
// accessor, so QML acts through the invokable methods, and these return nothing: an outcome has to
// come back as state. Properties marked CONSTANT are outside this cycle and must keep the same
// value or pointer for as long as QML uses the view.
class RoomSettingsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool open READ open NOTIFY rendered)
  Q_PROPERTY(bool closing READ closing NOTIFY rendered)
  Q_PROPERTY(QString roomId READ room_id NOTIFY rendered)
  Q_PROPERTY(QString roomName READ room_name NOTIFY rendered)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY rendered)
  Q_PROPERTY(QString leaveLabel READ leave_label NOTIFY rendered)
  Q_PROPERTY(QStringList tabs READ tabs NOTIFY rendered)
  Q_PROPERTY(Tab tab READ tab NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QVariant avatar READ avatar NOTIFY rendered)
  Q_PROPERTY(QString avatarInitial READ avatar_initial NOTIFY rendered)
  Q_PROPERTY(bool isSpace READ is_space NOTIFY rendered)
  Q_PROPERTY(QString overviewTitle READ overview_title NOTIFY rendered)
  Q_PROPERTY(QString overviewLine READ overview_line NOTIFY rendered)
  Q_PROPERTY(QString currentName READ current_name NOTIFY rendered)
  Q_PROPERTY(QString currentTopic READ current_topic NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState pictureUpload READ picture_upload NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState pictureRemove READ picture_remove NOTIFY rendered)
  Q_PROPERTY(bool pictureRemoveShown READ picture_remove_shown NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState nameControl READ name_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState topicControl READ topic_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState accessControl READ access_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState historyControl READ history_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState encryptionControl READ encryption_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState directoryControl READ directory_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState addressControl READ address_control NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState upgradeControl READ upgrade_control NOTIFY rendered)
  Q_PROPERTY(QString accessTitle READ access_title NOTIFY rendered)
  Q_PROPERTY(QString accessDescription READ access_description NOTIFY rendered)
  Q_PROPERTY(QString joinRuleLabel READ join_rule_label NOTIFY rendered)
  Q_PROPERTY(QVariantList joinRuleOptions READ join_rule_options NOTIFY rendered)
  // The roles a member can be given, with the power level each stands for.
  Q_PROPERTY(QVariantList roleEntries READ role_entries CONSTANT)
  Q_PROPERTY(QString historyLabel READ history_label NOTIFY rendered)
  Q_PROPERTY(QVariantList historyOptions READ history_options NOTIFY rendered)
  Q_PROPERTY(bool encrypted READ encrypted NOTIFY rendered)
  Q_PROPERTY(QString directoryDescription READ directory_description NOTIFY rendered)
  Q_PROPERTY(bool directoryKnown READ directory_known NOTIFY rendered)
  Q_PROPERTY(bool directoryListed READ directory_listed NOTIFY rendered)
  Q_PROPERTY(QVariantList addressRows READ address_rows NOTIFY rendered)
  Q_PROPERTY(QString upgradeTitle READ upgrade_title NOTIFY rendered)
  Q_PROPERTY(QString upgradeText READ upgrade_text NOTIFY rendered)
  Q_PROPERTY(QString upgradeVersionLabel READ upgrade_version_label NOTIFY rendered)
  Q_PROPERTY(QVariantList upgradeVersions READ upgrade_versions NOTIFY rendered)
  Q_PROPERTY(QString predecessorRoomId READ predecessor_room_id NOTIFY rendered)
  Q_PROPERTY(QString replacementRoomId READ replacement_room_id NOTIFY rendered)
  Q_PROPERTY(QString membersHeading READ members_heading NOTIFY rendered)
  Q_PROPERTY(QString memberFilterLabel READ member_filter_label NOTIFY rendered)
  Q_PROPERTY(QVariantList memberFilters READ member_filters NOTIFY rendered)
  Q_PROPERTY(QString membersNotice READ members_notice NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState inviteControl READ invite_control NOTIFY rendered)
  Q_PROPERTY(QVariantList permissionRows READ permission_rows NOTIFY rendered)
  Q_PROPERTY(QVariantList notificationModes READ notification_modes NOTIFY rendered)
  Q_PROPERTY(bool notificationSaving READ notification_saving NOTIFY rendered)
  Q_PROPERTY(QString notificationError READ notification_error NOTIFY rendered)
  Q_PROPERTY(bool permissionsEditing READ permissions_editing NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState permissionsEdit READ permissions_edit NOTIFY rendered)
  Q_PROPERTY(QString permissionsError READ permissions_error NOTIFY rendered)
  Q_PROPERTY(bool mayManagePermissions READ may_manage_permissions NOTIFY rendered)
  Q_PROPERTY(bool levelsEditShown READ levels_edit_shown NOTIFY rendered)
  Q_PROPERTY(bool mayEditOverrides READ may_edit_overrides NOTIFY rendered)
  Q_PROPERTY(QVariantList eventPermissionRows READ event_permission_rows NOTIFY rendered)
  Q_PROPERTY(bool eventOverrideEditing READ event_override_editing NOTIFY rendered)
  Q_PROPERTY(bool eventPermissionSaving READ event_permission_saving NOTIFY rendered)
  Q_PROPERTY(bool inheritShown READ inherit_shown NOTIFY rendered)
  Q_PROPERTY(QString eventPermissionError READ event_permission_error NOTIFY rendered)
  Q_PROPERTY(QString eventPermissionNotice READ event_permission_notice NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* eventTypeInput READ event_type_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* eventLevelInput READ event_level_input CONSTANT)
  Q_PROPERTY(bool confirmationOpen READ confirmation_open NOTIFY rendered)
  Q_PROPERTY(QString confirmationTitle READ confirmation_title NOTIFY rendered)
  Q_PROPERTY(QString confirmationText READ confirmation_text NOTIFY rendered)
  Q_PROPERTY(tovren::ui::ControlState confirmationOk READ confirmation_ok NOTIFY rendered)
  Q_PROPERTY(QAbstractItemModel* memberRows READ member_rows CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* nameInput READ name_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* topicInput READ topic_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* addressInput READ address_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* memberSearchInput READ member_search_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* inviteInput READ invite_input CONSTANT)

 public:
  // The dialog's tabs, in the order it lists them.
  enum class Tab { General = 0, Members = 1, Permissions = 2, Notifications = 3 };
  // Registers the enum with the meta-object so that QML can use its names and the tab property can
  // carry its type. chooseTab takes a plain int instead, so the numbers are part of the interface
  // to QML: 2 stands for Permissions, and renumbering affects callers that pass digits.
  Q_ENUM(Tab)

  explicit RoomSettingsView(QObject* parent = nullptr);

  // Taken by value, so a freshly built snapshot can be moved in while a caller that passes a
  // variable keeps its own copy. The cause defaults to UserAction; a render with another cause has
  // to say so explicitly.
  bool set_snapshot(RoomSettingsSnapshot next, RenderCause cause = RenderCause::UserAction);
  // A reference to the view's own member, not a copy. Code that compares the state before and
  // after a new snapshot must copy the old one first.
  const RoomSettingsSnapshot& snapshot() const { return s_; }
  // The settings' inputs, by their names in the root's table.
  void set_inputs(std::function<TextInputState*(InputName)> lookup);

  bool open() const;
  bool closing() const;
  QString room_id() const;
  QString room_name() const;
  QString subtitle() const;
  QString leave_label() const;
  QStringList tabs() const;
  Tab tab() const;
  QString title() const;
  QVariant avatar() const;
  QString avatar_initial() const;
  bool is_space() const;
  QString overview_title() const;
  QString overview_line() const;
  QString current_name() const;
  QString current_topic() const;
  // ControlState is returned by value, so QML gets a copy that goes stale with the next snapshot.
  // The property lines spell out tovren::ui:: because moc records type names as written, and a
  // short name may not resolve outside the namespace.
  ControlState picture_upload() const;
  ControlState picture_remove() const;
  bool picture_remove_shown() const;
  ControlState name_control() const;
  ControlState topic_control() const;
  ControlState access_control() const;
  ControlState history_control() const;
  ControlState encryption_control() const;
  ControlState directory_control() const;
  ControlState address_control() const;
  ControlState upgrade_control() const;
  QString access_title() const;
  QString access_description() const;
  QString join_rule_label() const;
  QVariantList join_rule_options() const;
  // Declared CONSTANT, unlike the other option lists, so the result must not depend on the
  // snapshot: QML would not be told about a change.
  QVariantList role_entries() const;
  QVariantList notification_modes() const;
  bool notification_saving() const { return s_.notification_saving; }
  // Converted from the snapshot's own string type on each read; nothing is cached, so there is no
  // second copy to keep in step.
  QString notification_error() const { return qstr(s_.notification_error); }
  QString history_label() const;
  QVariantList history_options() const;
  bool encrypted() const;
  QString directory_description() const;
  bool directory_known() const;
  bool directory_listed() const;
  QVariantList address_rows() const;
  QString upgrade_title() const;
  QString upgrade_text() const;
  QString upgrade_version_label() const;
  QVariantList upgrade_versions() const;
  QString predecessor_room_id() const;
  QString replacement_room_id() const;
  QString members_heading() const;
  QString member_filter_label() const;
  QVariantList member_filters() const;
  QString members_notice() const;
  ControlState invite_control() const;
  QVariantList permission_rows() const;
  bool permissions_editing() const;
  ControlState permissions_edit() const;
  QString permissions_error() const;
  // This flag and the two below are handed through exactly as the snapshot has them. The view does
  // not derive one from another: with may_manage_permissions false and may_edit_overrides true,
  // QML sees just that. A change to who may edit what therefore belongs where the snapshot is
  // filled.
  bool may_manage_permissions() const { return s_.may_manage_permissions; }
  bool levels_edit_shown() const { return s_.levels_edit_shown; }
  bool may_edit_overrides() const { return s_.may_edit_overrides; }
  QVariantList event_permission_rows() const;
  bool event_override_editing() const { return s_.event_override_editing; }
  bool event_permission_saving() const { return s_.event_permission_saving; }
  bool inherit_shown() const { return s_.inherit_shown; }
  // Error and notice are separate strings and nothing here makes them exclude each other, so the
  // page has to cope with both being set at once.
  QString event_permission_error() const { return qstr(s_.event_permission_error); }
  QString event_permission_notice() const { return qstr(s_.event_permission_notice); }
  TextInputState* event_type_input() const;
  TextInputState* event_level_input() const;
  // There is one set of title, text and OK state for all confirmations, so only one question can
  // be shown at a time.
  bool confirmation_open() const;
  QString confirmation_title() const;
  QString confirmation_text() const;
  ControlState confirmation_ok() const;
  // Hands out the address of a member, so the model lives exactly as long as the view. Keep it a
  // property: QML takes ownership of a parentless object returned from an invokable call, and
  // could then delete a member. The pointer stays the same while the rows inside change, which is
  // why CONSTANT fits.
  QAbstractItemModel* member_rows() { return &rows_; }
  TextInputState* name_input() const;
  TextInputState* topic_input() const;
  TextInputState* address_input() const;
  TextInputState* member_search_input() const;
  TextInputState* invite_input() const;

  // QML finds the invokable methods by name at run time, so renaming one here compiles even when a
  // QML caller still uses the old name.
  Q_INVOKABLE void close();
  Q_INVOKABLE void chooseTab(int tab);
  Q_INVOKABLE void leaveRoom();
  Q_INVOKABLE void choosePicture();
  Q_INVOKABLE void showRoom(const QString& room_id);
  // Takes no text: the edited name is held in the input object, while currentName is the name
  // according to the snapshot. The two can differ while the user types.
  Q_INVOKABLE void saveName();
  Q_INVOKABLE void saveTopic();
  Q_INVOKABLE void removePicture();
  Q_INVOKABLE void chooseNotificationMode(int index);
  Q_INVOKABLE void addAddress();
  // Rows are named by address rather than by index, so a list that was rebuilt between drawing and
  // clicking cannot redirect the action to a neighbouring row.
  Q_INVOKABLE void removeAddress(const QString& address);
  Q_INVOKABLE void setMainAddress(const QString& address);
  Q_INVOKABLE void chooseJoinRule(const QString& rule);
  Q_INVOKABLE void chooseHistoryVisibility(const QString& value);
  Q_INVOKABLE void toggleDirectoryListing();
  Q_INVOKABLE void chooseUpgradeVersion(const QString& version);
  // First half of a two-step action, as are askUpgrade, askKick and askBan. confirm() has no
  // parameters, so whatever the question was about, such as the user ID given to askKick, has to
  // be remembered until the answer.
  Q_INVOKABLE void askEnableEncryption();
  Q_INVOKABLE void askUpgrade();
  Q_INVOKABLE void askKick(const QString& user_id);
  Q_INVOKABLE void askBan(const QString& user_id);
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancelConfirmation();
  Q_INVOKABLE void chooseMemberFilter(int filter);
  Q_INVOKABLE void unban(const QString& user_id);
  Q_INVOKABLE void sendInvite();
  // The level is the power level a role stands for, not the role's position in roleEntries.
  Q_INVOKABLE void setRole(const QString& user_id, int level);
  // Opens an edit that ends in cancelPermissionLevels or savePermissionLevels. Neither takes
  // values, because each level's text sits in the input its PermissionLevelItem points to.
  Q_INVOKABLE void editPermissionLevels();
  Q_INVOKABLE void cancelPermissionLevels();
  Q_INVOKABLE void savePermissionLevels();
  // The override editor: "Add override" passes the empty type.
  Q_INVOKABLE void editEventPermission(const QString& event_type);
  // No event type is passed here or to the two methods below, so they concern the override that
  // editEventPermission opened.
  Q_INVOKABLE void saveEventPermission();
  Q_INVOKABLE void inheritEventPermission();
  Q_INVOKABLE void cancelEventPermission();

 private:
  QVariantList permission_rows_list() const;

  // The single source for the getters. A value derived from it and cached elsewhere would have to
  // be refreshed with each snapshot.
  RoomSettingsSnapshot s_;
  // Kept apart from s_, so both must change together; otherwise a heading from one snapshot would
  // stand above member rows from another.
  KeyedListModel<SettingsMemberRow> rows_;
  // Empty until set_inputs is called, and calling an empty std::function throws. Set it before QML
  // first reads the input properties, since they are CONSTANT and not read again. Whatever the
  // function captures has to outlive its use here.
  std::function<TextInputState*(InputName)> input_;
};

}  // namespace tovren::ui
