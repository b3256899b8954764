// Routes key presses in the main window to the program's bindings: the focused item's context chain
// (items declaring a `keyContext` property, and the kit's text inputs as "Input") decides which
// binding applies; kit bindings are left to the kit.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <string>
#include <vector>

#include "desktop/key_bindings.h"

class QKeyEvent;
class QQuickItem;

namespace tovren::ui {

class Tovren;

// The contexts around `item`, outermost first.
std::vector<std::string> key_context_chain(const QQuickItem* item);

// Menu with or without Shift, and Shift+F10: opens the focused row's menu.
bool is_context_menu_key(const QKeyEvent& event);

class KeyDispatcher : public QObject {
  Q_OBJECT
 public:
  KeyDispatcher(QQuickWindow* window, Tovren* root, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether the focused control owns a press rather than push-to-talk (ptt::presses_held_back).
  bool presses_held_back() const;
  QPointer<QQuickWindow> window_;
  QPointer<Tovren> root_;
  std::vector<KeyBinding> bindings_;  // the kit's, then ours
  std::size_t first_own_binding_ = 0;
};

}  // namespace tovren::ui
