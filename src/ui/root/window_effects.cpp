// The window's effects: its text inputs, the composer's draft, the clipboard, the desktop's opener
// and the program.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include "ui/app/root_services.h"
#include "ui/composer/composer_drafts.h"
#include "ui/composer/draft_saving.h"
#include "ui/emoji/emoji_picker_handlers.h"
#include "ui/emoji/emoji_suggestions_view.h"
#include "ui/root/effect_groups.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/root/session_startup.h"
#include "ui/root/tovren.h"
#include "ui/root/window_close.h"

namespace tovren::ui {

namespace {
// The focus a layer gives back when its close completes becomes the item `name`, whether the close
// is still playing or already done.
void focus_after_layer_close(Tovren& root, const std::string& layer_id, const QString& name) {
  QQuickWindow* window = root.window();
  if (!window) return;
  auto& stack = root.state().keyboard.layer_focus_stack;
  auto entry = std::ranges::find(stack, layer_id, &LayerFocusEntry::layer_id);
  if (entry != stack.end()) {
    entry->saved_focus = find_item_by_name(window->contentItem(), name);
    return;
  }
  // Closed in this step: the focus it gives back moves after the next frame, and this after it.
  after_next_frame(root, window, [name](Tovren& r) { r.focus_control(name); });
}
}  // namespace

void WindowEffects::operator()(effect::OpenLink& e) const { QDesktopServices::openUrl(e.url); }

void WindowEffects::operator()(effect::CopyText& e) const {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(e.text);
}

void WindowEffects::operator()(effect::ReplaceInputText& e) const {
  if (TextInputState* field = root.input(e.input)) field->replace_text(e.text);
}

void WindowEffects::operator()(effect::DiscardSecret& e) const {
  // Taken only to leave the field empty: the secret goes with it.
  if (TextInputState* field = root.input(e.input)) (void)field->take_text();
}

void WindowEffects::operator()(effect::InsertText& e) const {
  TextInputState* field = root.input(e.input);
  if (!field) return;
  const emoji::CaretInsertion done = emoji::insert_at_caret(field->text(), e.caret, e.text);
  field->set_text(done.text);
  if (e.placed) e.placed(done.caret);
}

void WindowEffects::operator()(effect::DownloadAvatars& e) const { root.request_avatar_downloads(e.sources); }

void WindowEffects::operator()(effect::ApplyAppearance&) const { root.apply_appearance_settings(); }

void WindowEffects::operator()(effect::StepAfter& e) const {
  Tovren* r = &root;
  QTimer::singleShot(e.delay, r, [r, step = std::move(e.step), cause = e.cause] { r->update(step, cause); });
}

void WindowEffects::operator()(effect::DispatchAction& e) const { root.dispatch_action(e.action); }

void WindowEffects::operator()(effect::FocusAfterLayerClose& e) const { focus_after_layer_close(root, e.layer_id, e.object_name); }

void WindowEffects::operator()(effect::SaveDraft&) const { composer::schedule_draft_save(root); }

void WindowEffects::operator()(effect::EndOwnTyping& e) const { root.set_own_typing(e.room_id, false); }

void WindowEffects::operator()(effect::KeepComposerDraft&) const {
  if (TextInputState* field = root.composer_input()) composer::keep_active_draft(root.state(), field->text().toStdString());
}

void WindowEffects::operator()(effect::DismissEmojiSuggestions&) const {
  if (EmojiSuggestions* suggestions = root.emoji_suggestions()) suggestions->dismiss();
}

void WindowEffects::operator()(effect::OpenDraftsStore& e) const { open_session_drafts(root, e.session); }

void WindowEffects::operator()(effect::CloseWindow&) const {
  root.state().window_close.close_in_progress = false;
  root.state().window_close.finished = true;  // the close handler lets the window go unasked
  if (QQuickWindow* window = root.window()) window->close();
}

void WindowEffects::operator()(effect::RestartApplication&) const {
  if (root_services().restart_application) root_services().restart_application();
}

void WindowEffects::operator()(effect::ReportFirstWorkspaceFrame&) const {
  QQuickWindow* window = root.window();
  if (!window) return;
  report_next_frame(window, "tovren: first workspace frame\n");
  window->update();
}

}  // namespace tovren::ui
