#include "ui/composer/composer_view.h"

#include "ui/composer/composer_actions.h"
#include "ui/composer/composer_status_handlers.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/emoji/emoji_picker_view.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/root/root_update.h"
#include "ui/root/text_inputs.h"

namespace tovren::ui {

ComposerView::ComposerView(TextInputState* input, EmojiPicker* picker, QObject* parent)
    : RegionView(parent), input_(input), emoji_picker_(picker), emoji_suggestions_(new EmojiSuggestions(this)) {
  emoji_suggestions_->set_input(input);
}

bool ComposerView::set_snapshot(ComposerSnapshot next, RenderCause cause) {
  emoji_suggestions_->set_skin_tone(next.skin_tone);
  return apply_snapshot(snapshot_, std::move(next), cause, [](const ComposerSnapshot&) {});
}

QObject* ComposerView::input_object() const { return input_; }
QObject* ComposerView::emoji_suggestions_object() const { return emoji_suggestions_; }
QObject* ComposerView::emoji_picker_object() const { return emoji_picker_; }

QString ComposerView::reply_sender() const {
  if (!snapshot_.reply_target) return {};
  // The local part of a user id; any other sender text as it is.
  const std::string& sender = snapshot_.reply_target->sender;
  const auto colon = sender.find(':');
  if (sender.starts_with('@') && colon != std::string::npos) return qstr(sender.substr(1, colon - 1));
  return qstr(sender);
}

void ComposerView::send() {
  if (!input_) return;
  run([text = input_->text().toStdString()](RootUpdate& u) { composer::send_composer_message(u, text); });
}

void ComposerView::cancelReply() {
  run([](RootUpdate& u) { composer::cancel_reply(u); });
}

bool ComposerView::editLastOwnMessage() {
  if (!input_) return false;
  bool opened = false;
  run([&opened, text = input_->text().toStdString()](RootUpdate& u) { opened = composer::edit_last_own_message(u, text); });
  return opened;
}

void ComposerView::togglePicker() {
  run([](RootUpdate& u) { emoji::toggle_composer_picker(u); });
}

// Status.
void ComposerView::retryDraftStorage() {
  run([](RootUpdate& u) { composer::retry_draft_storage(u); });
}

void ComposerView::closeWithoutDraftSave() {
  run([](RootUpdate& u) { composer::close_without_draft_save(u); });
}

}  // namespace tovren::ui
