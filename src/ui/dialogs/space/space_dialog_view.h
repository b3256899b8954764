// The space dialog's view: the add-space menu and the card of its creating, adding, chat and invite
// modes, bound to the dialog's text inputs of the root.
#pragma once

#include <QString>
#include <QVariantList>

#include "ui/dialogs/space/space_dialog_snapshot.h"
#include "ui/regions/region_view.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// One option of a single-choice list of the creation form (a room type or an access), with the
// value choosing it hands back.
struct SpaceChoiceItem {
  // A gadget has no signals, so a changed item reaches QML through a new list and not through a
  // property of its own.
  Q_GADGET
  QML_VALUE_TYPE(spaceChoiceItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(int value MEMBER value CONSTANT)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT)
 public:
  // Q_GADGET leaves the access level private, so the public label above is needed: with private
  // members the struct could not be filled by a braced list. The order of these names is the order
  // cards_variant fills them in.
  QString element_id, title, description, icon;
  // Returned to chooseRoomType or chooseAccess when the item is picked. It is independent of the
  // item's place in the list.
  int value = 0;
  bool selected = false;

  // Compares member by member, so a field added later takes part without a change here.
  bool operator==(const SpaceChoiceItem&) const = default;
};

// One row of the add-space menu and the dialog mode it opens.
struct SpaceMenuOptionItem {
  // Built in SpaceDialogView::menu_options from constants, so its rows are the same for the life
  // of the view.
  Q_GADGET
  QML_VALUE_TYPE(spaceMenuOptionItem)
  Q_PROPERTY(QString elementId MEMBER element_id CONSTANT)
  Q_PROPERTY(QString icon MEMBER icon CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)
  Q_PROPERTY(int mode MEMBER mode CONSTANT)
 public:
  // The icon comes second here but fourth in SpaceChoiceItem. Both are filled by position, so a
  // braced list copied from one to the other would put texts in the wrong fields.
  QString element_id, icon, title, description;
  // Passed back to openMode, which accepts create_space and join_space and ignores other values.
  int mode = 0;

  bool operator==(const SpaceMenuOptionItem&) const = default;
};

// One suggested invitee of the invite mode.
struct InviteSuggestionItem {
  // Carries no index of its own: the row is chosen by its position in the list, and the view finds
  // the user id again in its snapshot.
  Q_GADGET
  QML_VALUE_TYPE(inviteSuggestionItem)
  Q_PROPERTY(QString userId MEMBER user_id CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(QString accessibleLabel MEMBER accessible_label CONSTANT)
 public:
  // Filled by position in invite_suggestions(), in this order.
  QString user_id, name, accessible_label;

  bool operator==(const InviteSuggestionItem&) const = default;
};

// The properties backed by the snapshot share the one signal `rendered`, so a single emission
// makes QML read them again together. A new snapshot field needs a getter and a property with that
// signal, or its bindings keep the old value. The text inputs and the menu options are CONSTANT
// instead: the inputs are objects that hold their own text, and the menu rows are fixed. QML
// cannot create the view; it has to be given one.
class SpaceDialogView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool menuOpen READ menu_open NOTIFY rendered)
  Q_PROPERTY(bool menuClosing READ menu_closing NOTIFY rendered)
  Q_PROPERTY(bool dialogOpen READ dialog_open NOTIFY rendered)
  Q_PROPERTY(bool dialogClosing READ dialog_closing NOTIFY rendered)
  Q_PROPERTY(bool busy READ busy NOTIFY rendered)
  Q_PROPERTY(bool working READ working NOTIFY rendered)
  Q_PROPERTY(bool creatingSpace READ creating_space NOTIFY rendered)
  Q_PROPERTY(bool creatingRoom READ creating_room NOTIFY rendered)
  Q_PROPERTY(bool addingExistingRoom READ adding_existing_room NOTIFY rendered)
  Q_PROPERTY(bool startingChat READ starting_chat NOTIFY rendered)
  Q_PROPERTY(bool inviting READ inviting NOTIFY rendered)
  Q_PROPERTY(QString invitePreview READ invite_preview NOTIFY rendered)
  Q_PROPERTY(QString addressPlaceholder READ address_placeholder NOTIFY rendered)
  Q_PROPERTY(QString topicPlaceholder READ topic_placeholder NOTIFY rendered)
  Q_PROPERTY(QString closeLabel READ close_label NOTIFY rendered)
  Q_PROPERTY(QVariantList inviteSuggestions READ invite_suggestions NOTIFY rendered)
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString description READ description NOTIFY rendered)
  Q_PROPERTY(QString submitLabel READ submit_label NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(QVariantList roomTypes READ room_types NOTIFY rendered)
  Q_PROPERTY(QVariantList accessChoices READ access_choices NOTIFY rendered)
  Q_PROPERTY(QString aliasSuffix READ alias_suffix NOTIFY rendered)
  Q_PROPERTY(QString aliasHint READ alias_hint NOTIFY rendered)
  Q_PROPERTY(QString directoryHint READ directory_hint NOTIFY rendered)
  Q_PROPERTY(bool roomAliasShown READ room_alias_shown NOTIFY rendered)
  Q_PROPERTY(bool directoryListed READ directory_listed NOTIFY rendered)
  Q_PROPERTY(bool federated READ federated NOTIFY rendered)
  Q_PROPERTY(bool chatEncrypted READ chat_encrypted NOTIFY rendered)
  Q_PROPERTY(bool advancedOpen READ advanced_open NOTIFY rendered)
  Q_PROPERTY(QString advancedLabel READ advanced_label NOTIFY rendered)
  Q_PROPERTY(QString roomVersionLabel READ room_version_label NOTIFY rendered)
  Q_PROPERTY(bool roomVersionEnabled READ room_version_enabled NOTIFY rendered)
  Q_PROPERTY(QVariantList roomVersions READ room_versions NOTIFY rendered)
  Q_PROPERTY(bool foundersShown READ founders_shown NOTIFY rendered)
  Q_PROPERTY(QString foundersYou READ founders_you NOTIFY rendered)
  Q_PROPERTY(QVariantList menuOptions READ menu_options CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* nameInput READ name_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* topicInput READ topic_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* addressInput READ address_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* aliasInput READ alias_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* foundersInput READ founders_input CONSTANT)

 public:
  using RegionView::RegionView;

  // The snapshot is taken by value, so a caller can move it in. A call that names no cause counts
  // as a user action.
  bool set_snapshot(SpaceDialogSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the member itself, so what it shows changes with the next set_snapshot; copy it to
  // compare old and new.
  const SpaceDialogSnapshot& snapshot() const { return snapshot_; }
  // Until this is called the input getters return null.
  void set_inputs(TextInputState* name, TextInputState* topic, TextInputState* address, TextInputState* alias,
                  TextInputState* founders);

  // Menu and dialog have separate open and closing flags, and they are passed on as they are. No
  // getter derives one from the other, so what a closing layer reports as open is settled where
  // the snapshot is built.
  bool menu_open() const { return snapshot_.menu_open; }
  bool menu_closing() const { return snapshot_.menu_closing; }
  bool dialog_open() const { return snapshot_.dialog_open; }
  bool dialog_closing() const { return snapshot_.dialog_closing; }
  bool busy() const { return snapshot_.busy; }
  bool working() const { return snapshot_.working; }
  // The mode reaches QML as one flag per mode and not as a number. A new mode therefore needs its
  // own snapshot field, getter and property.
  bool creating_space() const { return snapshot_.creating_space; }
  bool creating_room() const { return snapshot_.creating_room; }
  bool adding_existing_room() const { return snapshot_.adding_existing_room; }
  bool starting_chat() const { return snapshot_.starting_chat; }
  bool inviting() const { return snapshot_.inviting; }
  // The snapshot holds std::string, which fromStdString reads as UTF-8. The conversion runs on
  // each read, and nothing is cached here.
  QString invite_preview() const { return QString::fromStdString(snapshot_.invite_preview); }
  QString address_placeholder() const { return QString::fromStdString(snapshot_.address_placeholder); }
  QString topic_placeholder() const { return QString::fromStdString(snapshot_.topic_placeholder); }
  QString close_label() const { return QString::fromStdString(snapshot_.close_label); }
  // Builds a fresh list on each call. Its order is part of the contract with
  // chooseInviteSuggestion.
  QVariantList invite_suggestions() const;
  QString title() const { return QString::fromStdString(snapshot_.title); }
  QString description() const { return QString::fromStdString(snapshot_.description); }
  QString submit_label() const { return QString::fromStdString(snapshot_.submit_label); }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  // Both choice lists use the same item type, so the caller must send a room type's value to
  // chooseRoomType and an access value to chooseAccess; the ints alone do not tell them apart.
  QVariantList room_types() const;
  QVariantList access_choices() const;
  QString alias_suffix() const { return QString::fromStdString(snapshot_.alias_suffix); }
  QString alias_hint() const { return QString::fromStdString(snapshot_.alias_hint); }
  QString directory_hint() const { return QString::fromStdString(snapshot_.directory_hint); }
  bool room_alias_shown() const { return snapshot_.room_alias_shown; }
  bool directory_listed() const { return snapshot_.directory_listed; }
  bool federated() const { return snapshot_.federated; }
  bool chat_encrypted() const { return snapshot_.chat_encrypted; }
  bool advanced_open() const { return snapshot_.advanced_open; }
  QString advanced_label() const { return QString::fromStdString(snapshot_.advanced_label); }
  QString room_version_label() const { return QString::fromStdString(snapshot_.room_version_label); }
  bool room_version_enabled() const { return snapshot_.room_version_enabled; }
  // The position in this list is what chooseRoomVersion expects.
  QVariantList room_versions() const;
  bool founders_shown() const { return snapshot_.founders_shown; }
  QString founders_you() const { return QString::fromStdString(snapshot_.founders_you); }
  QVariantList menu_options() const;
  // A const view still hands out a mutable pointer, since the text lives in the TextInputState and
  // not in the view.
  TextInputState* name_input() const;
  TextInputState* topic_input() const;
  TextInputState* address_input() const;
  TextInputState* alias_input() const;
  TextInputState* founders_input() const;

  // A row of the add-space menu: the mode it opens.
  Q_INVOKABLE void openMode(int mode);
  // Takes no form values: the handler gets just the RootUpdate and has to find what it needs from
  // there.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void dismiss();
  // Expects SpaceChoiceItem::value, not a row number.
  Q_INVOKABLE void chooseAccess(int value);
  Q_INVOKABLE void chooseRoomType(int value);
  // This and the next two take the wanted state, so QML passes the new value of its switch and not
  // a request to flip it.
  Q_INVOKABLE void setDirectoryListed(bool listed);
  Q_INVOKABLE void setFederated(bool federated);
  Q_INVOKABLE void setChatEncrypted(bool encrypted);
  // Unlike the setters above it takes no state, so the caller cannot pick the outcome.
  Q_INVOKABLE void toggleAdvanced();
  // An entry of the room-version menu, by its place in `roomVersions`.
  Q_INVOKABLE void chooseRoomVersion(int index);
  // A suggested invitee, by its place in `inviteSuggestions`.
  Q_INVOKABLE void chooseInviteSuggestion(int index);

 private:
  // Default-built until the first set_snapshot. Indexes coming from QML are checked against this
  // copy, so an index from a longer, older list is ignored if it is now out of range.
  SpaceDialogSnapshot snapshot_;
  // These five pointers are borrowed: the view does not delete them, so the inputs must outlive
  // its use of them.
  TextInputState* name_ = nullptr;
  TextInputState* topic_ = nullptr;
  TextInputState* address_ = nullptr;
  TextInputState* alias_ = nullptr;
  TextInputState* founders_ = nullptr;
};

}  // namespace tovren::ui
