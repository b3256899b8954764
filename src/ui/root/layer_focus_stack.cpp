#include "ui/root/layer_focus_stack.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

#include "ui/app/overlay_layers.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

FocusHandle update_layer_focus_stack(std::vector<LayerFocusEntry>& stack, std::optional<std::string_view> top,
                                     FocusHandle remember) {
  if (!top) {
    if (stack.empty()) return {};
    FocusHandle restore = stack.front().saved_focus;
    stack.clear();
    return restore;
  }
  if (!stack.empty() && stack.back().layer_id == *top) return {};
  auto found = std::find_if(stack.begin(), stack.end(), [&](const LayerFocusEntry& e) { return e.layer_id == *top; });
  if (found != stack.end()) {
    // The layers above it were closed: give back what the first of them took over.
    FocusHandle restore = std::next(found)->saved_focus;
    stack.erase(std::next(found), stack.end());
    return restore;
  }
  stack.push_back({std::string(*top), std::move(remember)});
  return {};
}

bool kit_modal_surface_open(const QQuickWindow* window) {
  if (!window || !window->contentItem()) return false;
  // The kit draws its popups in the window's overlay item; each popup item's QObject parent is the
  // popup itself.
  for (const QQuickItem* child : window->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (const QQuickItem* item : child->childItems()) {
      const QObject* popup = item->parent();
      if (!item->isVisible() || !popup || !popup->inherits("QQuickPopup")) continue;
      if (popup->inherits("QQuickDialog") || popup->inherits("QQuickDrawer") || popup->property("modal").toBool())
        return true;
    }
  }
  return false;
}

namespace {

// Whether the focus went somewhere of its own accord since the layers changed: the user pressed F6,
// Tab or clicked a field before the frame came. The focus a closing layer drops falls back to one
// of the items around the control that held it, which is no such move.
bool focus_moved_since(QQuickItem* now, QQuickItem* then) {
  return now && now != then && now->isVisible() && !(then && now->isAncestorOf(then));
}

void focus_after_frame(Tovren& root, const QString& top, FocusHandle restore, QPointer<QQuickItem> focus_then) {
  QQuickWindow* window = root.window();
  if (!window || root.topmost_layer() != top || kit_modal_surface_open(window)) return;
  // A layer that closed gives the focus back only if nothing took it meanwhile; one that opened
  // takes it in any case.
  const bool closed = top.isEmpty() || restore;
  if (closed && focus_moved_since(window->activeFocusItem(), focus_then.data())) {
    root.state().keyboard.last_focus = window->activeFocusItem();
    return;
  }
  if (restore) restore->forceActiveFocus(Qt::OtherFocusReason);
  QQuickItem* content = window->contentItem();
  if (!top.isEmpty()) {
    QQuickItem* container = find_item_by_name(content, top);
    if (container && !contains_item(container, window->activeFocusItem())) {
      container->forceActiveFocus(Qt::OtherFocusReason);
      cycle_focus_in_layer(container, find_item_by_name(container, top + QStringLiteral("-focus-end")), false);
    }
  } else if (QQuickItem* workspace = find_item_by_name(content, QStringLiteral("tovren-root"))) {
    if (!contains_item(workspace, window->activeFocusItem())) {
      workspace->forceActiveFocus(Qt::OtherFocusReason);
      if (QQuickItem* first = workspace->nextItemInFocusChain(true)) first->forceActiveFocus(Qt::TabFocusReason);
    }
  }
  root.state().keyboard.last_focus = window->activeFocusItem();
}

}  // namespace

void track_layer_focus(Tovren& root) {
  QQuickWindow* window = root.window();
  if (!window || kit_modal_surface_open(window)) return;
  KeyboardState& keys = root.state().keyboard;
  QString top_name = root.topmost_layer();
  std::string top_text = top_name.toStdString();
  std::optional<std::string_view> top;
  if (!top_text.empty()) top = top_text;
  bool unchanged = top ? (!keys.layer_focus_stack.empty() && keys.layer_focus_stack.back().layer_id == *top)
                       : keys.layer_focus_stack.empty();
  if (unchanged) {
    keys.last_focus = window->activeFocusItem();
    return;
  }
  FocusHandle remember = keys.last_focus ? keys.last_focus : FocusHandle(window->activeFocusItem());
  FocusHandle restore = update_layer_focus_stack(keys.layer_focus_stack, top, remember);
  // Focus moves once the layer's items have their places.
  QPointer<QQuickItem> focus_then = window->activeFocusItem();
  after_next_frame(root, window, [top_name, restore, focus_then](Tovren& r) { focus_after_frame(r, top_name, restore, focus_then); });
}

void after_next_frame(Tovren& root, QQuickWindow* window, std::function<void(Tovren&)> step) {
  QPointer<Tovren> guard(&root);
  auto run = [guard, step = std::move(step)] {
    if (guard) step(*guard);
  };
  if (window->isExposed()) {
    QObject::connect(window, &QQuickWindow::frameSwapped, &root, run,
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window->update();
  } else {
    QTimer::singleShot(0, &root, run);
  }
}

}  // namespace tovren::ui
