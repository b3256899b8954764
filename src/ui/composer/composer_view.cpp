/*
 * Puts the composer on screen: getters turn the last snapshot into Qt values, and the invokable
 * methods turn clicks and keys into actions on the root. One class serves both the room's composer
 * and the thread pane's; thread_pane_ decides whether act hands an action to the root directly or
 * through with_thread_composer. Actions that belong to neither composer, such as the drafts retry,
 * use run directly. The typed text is read from the live input at the moment of the action, not
 * from the snapshot.
 */
#include "ui/composer/composer_view.h"

#include "ui/composer/composer_actions.h"
#include "ui/composer/completion_view.h"
#include "ui/composer/attachment_actions.h"  // attachments
#include "ui/composer/composer_status_handlers.h"
#include "ui/composer/thread_composer.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace tovren::ui {

ComposerView::ComposerView(TextInputState* input, QObject* parent) : RegionView(parent), input_(input) {
  // Mentions: the "@name" completion writes into the same input.
  mention_suggestions_ = new MentionSuggestions(this);
  mention_suggestions_->set_input(input);
  // Whether there is something to send follows the typed text and the pushed draft.
  connect(this, &RegionView::rendered, this, &ComposerView::contentChanged);
  // Typing changes the text without a new snapshot, so hasContent needs this second trigger beside
  // rendered.
  if (input_) connect(input_, &TextInputState::textChanged, this, &ComposerView::contentChanged);
}

// The suggestion list has its own switch, and both must be set for completion and actions to
// address the same composer.
void ComposerView::serve_thread_pane() {
  thread_pane_ = true;
  mention_suggestions_->serve_thread_pane();
}

void ComposerView::act(const std::function<void(RootUpdate&)>& action) {
  if (!thread_pane_) {
    run(action);
    return;
  }
  // The action is captured by reference, so run has to finish it before returning; the methods
  // below that read a result after act depend on the same.
  run([&action](RootUpdate& u) { composer::with_thread_composer(u, action); });
}

// An attachment alone is enough to send, so the cards are checked before the text; a demo snapshot
// never has content, whatever was typed.
bool ComposerView::has_content() const {
  if (snapshot_.demo) return false;
  if (!snapshot_.attachments.cards.empty()) return true;
  return input_ && !input_->text().trimmed().isEmpty();
}

bool ComposerView::set_snapshot(ComposerSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const ComposerSnapshot&) {});
}

TextInputState* ComposerView::input_object() const { return input_; }

QString ComposerView::attach_hint() { return QStringLiteral("Attach files"); }
QString ComposerView::emoji_hint() { return QStringLiteral("Emoji"); }
QString ComposerView::send_hint() { return QString::fromUtf8("Send message (Enter) \u00B7 New line (Shift+Enter)"); }
QString ComposerView::drop_text() const {
  return thread_pane_ ? QStringLiteral("Drop files to attach to this reply") : QStringLiteral("Drop files to attach");
}
// Mentions: the "@name" completion.
MentionSuggestions* ComposerView::mention_suggestions_object() const { return mention_suggestions_; }

QString ComposerView::reply_sender() const {
  if (!snapshot_.reply_target) return {};
  // The local part of a user id; any other sender text as it is.
  const std::string& sender = snapshot_.reply_target->sender;
  // For "@ana:host" the colon is at index 4, so the three characters from index 1 are taken:
  // "ana". Without a colon, or without the leading "@", the whole text is shown.
  const auto colon = sender.find(':');
  if (sender.starts_with('@') && colon != std::string::npos) return qstr(sender.substr(1, colon - 1));
  return qstr(sender);
}

void ComposerView::send() {
  if (!input_) return;
  act([text = input_->text().toStdString()](RootUpdate& u) { composer::send_composer_message(u, text); });
}

void ComposerView::cancelReply() {
  // The reply is cancelled first, since the step after it saves the thread's reply as it then
  // stands.
  act([](RootUpdate& u) { composer::cancel_reply(u); });
  // The thread's saved draft loses its reply too.
  if (thread_pane_) run([](RootUpdate& u) { composer::keep_thread_reply(u.state); });
}

bool ComposerView::editLastOwnMessage() {
  // Up corrects the newest own message of the list this composer writes to: the room's, or the
  // thread's in the pane.
  if (!input_) return false;
  bool opened = false;
  act([&opened, text = input_->text().toStdString()](RootUpdate& u) { opened = composer::edit_last_own_message(u, text); });
  return opened;
}

void ComposerView::togglePicker() {
  // The picker handler is told which composer it serves by a flag, so this does not go through
  // act.
  run([thread = thread_pane_](RootUpdate& u) { emoji::toggle_composer_picker(u, thread); });
}

// Attachments.

void ComposerView::addFiles() {
  act([](RootUpdate& u) { composer::choose_attachment_files(u); });
}

void ComposerView::removeAttachment(int index) {
  // A negative index from QML would turn into a huge unsigned one in the cast below.
  if (index < 0) return;
  act([index](RootUpdate& u) { composer::remove_pending_attachment(u, static_cast<std::size_t>(index)); });
}

void ComposerView::dropFiles(const QList<QUrl>& urls) {
  // Local files only; a path keeps its bytes as the file system has them.
  std::vector<std::filesystem::path> paths;
  for (const QUrl& url : urls)
    if (url.isLocalFile()) paths.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
  act([&paths](RootUpdate& u) { composer::handle_file_drop(u, std::move(paths)); });
}

bool ComposerView::pasteImage() {
  std::optional<composer::ClipboardImage> image = composer::clipboard_image(QGuiApplication::clipboard()->mimeData());
  // False without touching the root when the clipboard gives no image, so the key press is not
  // reported as used.
  if (!image) return false;
  bool taken = false;
  act([&taken, &image](RootUpdate& u) { taken = composer::paste_image_into_draft(u, std::move(image)); });
  return taken;
}

QVariantList ComposerView::attachments() const {
  QVariantList cards;
  int index = 0;
  for (const AttachmentCard& card : snapshot_.attachments.cards) {
    // The running index is what removeAttachment expects back, so three cards get 0, 1 and 2 in
    // the snapshot's order. decodeName reverses the encodeName applied to dropped paths, so that
    // the URL points at the same file.
    cards.append(QVariant::fromValue(AttachmentCardItem{index++, qstr(card.name),
                                                        QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(card.path))),
                                                        card.image}));
  }
  return cards;
}

// Status.
void ComposerView::retryDraftStorage() {
  run([](RootUpdate& u) { composer::retry_draft_storage(u); });
}

QVariantList ComposerView::corrections() const {
  QVariantList cards;
  for (const composer::CorrectionCard& card : snapshot_.status.corrections) {
    cards.append(QVariant::fromValue(CorrectionCardItem{qstr(card.original_transaction_id), qstr(card.state), qstr(card.body), card.retry}));
  }
  return cards;
}

void ComposerView::retryCorrection(const QString& original_transaction_id) {
  // The room comes from the snapshot the card was drawn from, so the retry concerns the
  // conversation on display.
  run([room_id = snapshot_.room_id, id = original_transaction_id.toStdString()](RootUpdate& u) {
    composer::retry_queued_edit(u, room_id, id);
  });
}

void ComposerView::closeWithoutDraftSave() {
  run([](RootUpdate& u) { composer::close_without_draft_save(u); });
}

}  // namespace tovren::ui
