/*
 * Feeds QML from a stored snapshot and turns user actions into root updates. State comes in
 * through set_snapshot, and the list getters rebuild their QVariantLists from it on each read.
 * Actions go the other way: an invokable checks its argument where that is needed and passes run()
 * a lambda that calls the matching space_dialog function. The invokables leave snapshot_
 * untouched, so a choice shows up here once a later snapshot carries it. The text inputs bypass
 * the snapshot and are plain pointers stored by set_inputs.
 */
#include "ui/dialogs/space/space_dialog_view.h"

#include "ui/dialogs/space/space_dialog_handlers.h"
#include "ui/pickers/menu_entry_item.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

namespace {
// Fills SpaceChoiceItem by position, so the argument order must match its member order. The first
// four are strings, and swapping two of them would still compile. An empty vector gives an empty
// list.
QVariantList cards_variant(const std::vector<SpaceChoiceCard>& cards) {
  QVariantList list;
  for (const SpaceChoiceCard& c : cards)
    list.append(QVariant::fromValue(SpaceChoiceItem{QString::fromStdString(c.element_id), QString::fromStdString(c.title),
                                                    QString::fromStdString(c.description), QString::fromStdString(c.icon),
                                                    c.value, c.selected}));
  return list;
}
}  // namespace

// The last argument is a callback that does nothing here. The return value is whatever
// apply_snapshot reports.
bool SpaceDialogView::set_snapshot(SpaceDialogSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const SpaceDialogSnapshot&) {});
}

// Five parameters of one type: a swapped pair compiles and binds a field to the wrong text. The
// input properties are CONSTANT and send no change signal, so this has to run before QML reads
// them.
void SpaceDialogView::set_inputs(TextInputState* name, TextInputState* topic, TextInputState* address, TextInputState* alias,
                                 TextInputState* founders) {
  founders_ = founders;
  name_ = name;
  topic_ = topic;
  address_ = address;
  alias_ = alias;
}

QVariantList SpaceDialogView::room_types() const { return cards_variant(snapshot_.room_types); }
QVariantList SpaceDialogView::access_choices() const { return cards_variant(snapshot_.access); }

// Keeps the snapshot's order, because chooseRoomVersion takes a row's position in this list as its
// index.
QVariantList SpaceDialogView::room_versions() const {
  QVariantList list;
  for (const RoomVersionEntry& e : snapshot_.room_versions)
    list.append(QVariant::fromValue(MenuEntryItem{QString::fromStdString(e.version), e.checked, {}}));
  return list;
}

// Reads nothing from the snapshot, which is what lets the property be CONSTANT. A mode used here
// must also pass the test in openMode, or its row does nothing when clicked.
QVariantList SpaceDialogView::menu_options() const {
  return {QVariant::fromValue(SpaceMenuOptionItem{QStringLiteral("create-space-option"), QStringLiteral("add-space"),
                                                  QStringLiteral("Create Space"),
                                                  QStringLiteral("Build a space for your community."), space_dialog::create_space}),
          QVariant::fromValue(SpaceMenuOptionItem{QStringLiteral("join-space-option"), QStringLiteral("hash"),
                                                  QStringLiteral("Join with Address"),
                                                  QStringLiteral("Have an invite? Join your community."), space_dialog::join_space})};
}

TextInputState* SpaceDialogView::name_input() const { return name_; }
TextInputState* SpaceDialogView::topic_input() const { return topic_; }
TextInputState* SpaceDialogView::address_input() const { return address_; }
TextInputState* SpaceDialogView::alias_input() const { return alias_; }
TextInputState* SpaceDialogView::founders_input() const { return founders_; }

// Row n must stay snapshot entry n, as chooseInviteSuggestion looks the user up by that position.
QVariantList SpaceDialogView::invite_suggestions() const {
  QVariantList list;
  for (const InviteSuggestion& s : snapshot_.invite_suggestions)
    list.append(QVariant::fromValue(InviteSuggestionItem{QString::fromStdString(s.user_id), QString::fromStdString(s.name),
                                                         QString::fromStdString(s.accessible_label)}));
  return list;
}

void SpaceDialogView::openMode(int mode) {
  // Only the menu's own rows open from here.
  if (mode != space_dialog::create_space && mode != space_dialog::join_space) return;
  run([mode](RootUpdate& u) { space_dialog::open_space_dialog(u, mode); });
}
void SpaceDialogView::submit() {
  run([](RootUpdate& u) { space_dialog::submit_space_dialog(u); });
}
void SpaceDialogView::dismiss() {
  run([](RootUpdate& u) { space_dialog::dismiss_space_dialog(u); });
}
// The value is the one a choice item carries, not a list position, so there is no bounds test
// against the snapshot.
void SpaceDialogView::chooseAccess(int value) {
  run([value](RootUpdate& u) { space_dialog::choose_room_access(u, value); });
}
void SpaceDialogView::chooseRoomType(int value) {
  run([value](RootUpdate& u) { space_dialog::choose_room_type(u, value); });
}
void SpaceDialogView::setDirectoryListed(bool listed) {
  run([listed](RootUpdate& u) { space_dialog::set_directory_listed(u, listed); });
}
void SpaceDialogView::setFederated(bool federated) {
  run([federated](RootUpdate& u) { space_dialog::set_federated(u, federated); });
}
void SpaceDialogView::setChatEncrypted(bool encrypted) {
  run([encrypted](RootUpdate& u) { space_dialog::set_direct_chat_encrypted(u, encrypted); });
}

void SpaceDialogView::toggleAdvanced() {
  run([](RootUpdate& u) { space_dialog::toggle_space_advanced(u); });
}
void SpaceDialogView::chooseRoomVersion(int index) {
  // With three versions, 0 to 2 pass while -1 and 3 are ignored; with an empty list no index
  // passes.
  if (index < 0 || index >= static_cast<int>(snapshot_.room_versions.size())) return;
  // The version string is copied into the lambda, so the choice holds even if the snapshot is
  // replaced before or during the update.
  run([version = snapshot_.room_versions[static_cast<std::size_t>(index)].version](RootUpdate& u) {
    space_dialog::choose_room_version(u, version);
  });
}

void SpaceDialogView::chooseInviteSuggestion(int index) {
  if (index < 0 || index >= static_cast<int>(snapshot_.invite_suggestions.size())) return;
  // Copies the user id, not the displayed name, for the same reason as in chooseRoomVersion.
  run([user = snapshot_.invite_suggestions[static_cast<std::size_t>(index)].user_id](RootUpdate& u) {
    space_dialog::select_invite_suggestion(u, user);
  });
}

}  // namespace tovren::ui
