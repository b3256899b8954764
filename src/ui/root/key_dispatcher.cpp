#include "ui/root/key_dispatcher.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include "ui/accessibility/accessibility.h"
#include "ui/root/keyboard_actions.h"
#include "ui/root/tovren.h"
#include "ui/ptt/ptt_handlers.h"
#include <QMouseEvent>

namespace tovren::ui {

std::vector<std::string> key_context_chain(const QQuickItem* item) {
  std::vector<std::string> chain;
  for (const QQuickItem* it = item; it; it = it->parentItem()) {
    if (it->inherits("QQuickTextInput") || it->inherits("QQuickTextEdit")) {
      chain.emplace_back(input_key_context);
      continue;
    }
    QVariant context = it->property("keyContext");
    if (context.isValid() && !context.toString().isEmpty()) chain.push_back(context.toString().toStdString());
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

namespace {
// Modifier keys by their own names (a binding of a modifier alone is recorded from them).
QString push_to_talk_key_name(int key) {
  switch (key) {
    case Qt::Key_Control: return QStringLiteral("Control");
    case Qt::Key_Shift: return QStringLiteral("Shift");
    case Qt::Key_Alt: return QStringLiteral("Alt");
    case Qt::Key_Meta: return QStringLiteral("Meta");
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return QStringLiteral("Super");
    default: return QKeySequence(key).toString();
  }
}
}  // namespace

KeyDispatcher::KeyDispatcher(QQuickWindow* window, Tovren* root, QObject* parent)
    : QObject(parent), window_(window), root_(root) {
  bindings_ = kit_key_bindings();
  first_own_binding_ = bindings_.size();
  auto own = default_key_bindings();
  bindings_.insert(bindings_.end(), own.begin(), own.end());
  window->installEventFilter(this);
}

bool KeyDispatcher::eventFilter(QObject* watched, QEvent* event) {
  // Mouse buttons anywhere in the window reach the push-to-talk bindings too, and go on as usual.
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) && root_ && watched == window_) {
    const int button = static_cast<QMouseEvent*>(event)->button();
    if (event->type() == QEvent::MouseButtonPress) ptt::press_mouse_button(*root_, button, presses_held_back());
    else ptt::release_mouse_button(*root_, button);
  }
  // Every key-down and key-up of the window also reaches the push-to-talk bindings.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && root_ && watched == window_) {
    auto* key = static_cast<QKeyEvent*>(event);
    QString name = push_to_talk_key_name(key->key());
    Qt::KeyboardModifiers mods = key->modifiers();
    // A press the focused control owns (the switcher's or the search field's typing) is not
    // push-to-talk; a recording binding takes every key.
    if (event->type() == QEvent::KeyPress && (root_->state().ptt.binding_recording.row || !presses_held_back()))
      root_->press_push_to_talk_from_key(name, mods & Qt::ControlModifier, mods & Qt::AltModifier, mods & Qt::ShiftModifier,
                                         mods & Qt::MetaModifier, key->isAutoRepeat());
    else if (!key->isAutoRepeat())
      root_->release_push_to_talk_from_key(name);
  }
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
  auto* key_event = static_cast<QKeyEvent*>(event);
  if (!window_ || watched != window_) return false;
  const bool press = event->type() == QEvent::KeyPress;
  // Escape, the context-menu key and the list keys are decided by the root when pressed; a key it
  // does not use goes on to the focused control.
  if (press && root_ && key_event->key() == Qt::Key_Escape) {
    if (handle_escape(*root_)) return true;
  }
  if (press && root_ && is_context_menu_key(*key_event) && open_focused_row_menu(*root_)) return true;
  if (press && root_ && (key_event->key() == Qt::Key_Up || key_event->key() == Qt::Key_Down) &&
      !(key_event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)) &&
      handle_list_key(*root_, key_event->key(), false))
    return true;
  auto keystroke = normalise_key(key_event->key(), key_event->modifiers());
  if (!keystroke) return false;
  auto chain = key_context_chain(window_->activeFocusItem());
  auto match = resolve_key_binding(bindings_, *keystroke, chain);
  if (!match) return false;
  auto index = static_cast<std::size_t>(
      std::find(bindings_.begin(), bindings_.end(), *match) - bindings_.begin());
  if (index < first_own_binding_) {
    // A kit binding keeps the kit's meaning, except that Tab and Shift+Tab out of a text input stay
    // inside the topmost layer, and Enter first serves an open list.
    if (!press || !root_) return false;
    if (match->action == "input::Tab" || match->action == "input::ShiftTab")
      return handle_input_tab(*root_, match->action == "input::ShiftTab");
    if (match->action == "input::Enter" && match->enter && !match->enter->shift)
      return handle_list_key(*root_, Qt::Key_Return, match->enter->secondary);
    return false;
  }
  if (event->type() == QEvent::ShortcutOverride) {
    event->accept();
    return true;
  }
  if (match->action == "tovren::Quit") {
    if (root_) root_->quit_application();
    else QCoreApplication::quit();
  } else if (match->action == "input::Enter" && match->enter) {
    // An open list takes the key first; otherwise it goes on to the text input, where Shift+Enter
    // breaks the line.
    if (!root_) return false;
    root_->handle_input_enter(match->enter->secondary, match->enter->shift);
    return handle_list_key(*root_, Qt::Key_Return, match->enter->secondary);
  } else if (root_) {
    // Tab that the root declines (a kit dialog is open) goes on to the dialog.
    return root_->dispatch_action(QString::fromStdString(match->action));
  }
  return true;
}

bool KeyDispatcher::presses_held_back() const {
  const QQuickItem* focused = window_ ? window_->activeFocusItem() : nullptr;
  bool in_thread_browser = false;
  for (const QQuickItem* it = focused; it && !in_thread_browser; it = it->parentItem())
    in_thread_browser = it->objectName() == QLatin1String("thread-browser-popover");
  const std::string name = focused ? focused->objectName().toStdString() : std::string();
  return ptt::presses_held_back(root_->state(), name, in_thread_browser);
}

bool is_context_menu_key(const QKeyEvent& event) {
  Qt::KeyboardModifiers m = event.modifiers();
  accessibility::KeyModifiers modifiers;
  modifiers.control = m & Qt::ControlModifier;
  modifiers.alt = m & Qt::AltModifier;
  modifiers.shift = m & Qt::ShiftModifier;
  modifiers.platform = m & Qt::MetaModifier;
  std::string name = event.key() == Qt::Key_Menu ? "menu" : event.key() == Qt::Key_F10 ? "f10" : "";
  return accessibility::is_context_menu_keystroke(name, modifiers);
}

}  // namespace tovren::ui
