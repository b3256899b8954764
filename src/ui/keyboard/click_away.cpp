/*
 * Watches mouse presses in the root's window through an event filter and closes the open transient
 * popups when a press lands outside the items marked to keep them. The popup state lives in the
 * root, so the filter reads it there and closes through a root update. The press itself is not
 * consumed.
 */
#include "ui/keyboard/click_away.h"

#include <QEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "ui/app/root_state.h"

namespace tovren::ui {

namespace {

// Whether a shown item that keeps the popups open holds the point (in scene coordinates).
bool press_keeps_popups(const QQuickItem* item, QPointF scene) {
  // An item that is not visible rules out its whole subtree.
  if (!item || !item->isVisible()) return false;
  if (item->property("keepsPopupsOpen").toBool() && item->contains(item->mapFromScene(scene))) return true;
  // Children are searched even when the point is outside their parent, because a QML child may
  // extend beyond its parent's bounds.
  for (const QQuickItem* child : item->childItems())
    if (press_keeps_popups(child, scene)) return true;
  return false;
}

class ClickElsewhereFilter : public QObject {
 public:
  // The root object is the QObject parent and so deletes the filter.
  ClickElsewhereFilter(RootAccess& root, QQuickWindow* window) : QObject(root.root_object()), root_(root), window_(window) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The state test spares the walk through the item tree when no popup is open.
    if (event->type() != QEvent::MouseButtonPress || !click_away_popup_open(root_.root_state())) return false;
    const QPointF at = static_cast<QMouseEvent*>(event)->scenePosition();
    if (press_keeps_popups(window_->contentItem(), at)) return false;
    root_.run_update([](RootUpdate& u) { close_popups_for_click_elsewhere(u); });
    return false;  // the press goes on to what is under it
  }

 private:
  RootAccess& root_;
  QQuickWindow* window_;
};

}  // namespace

bool click_away_popup_open(const RootState& state) {
  return state.sidebar.notification_popup_room || state.sidebar.room_menu_id || state.sidebar.header_menu_open ||
         state.user_widget.open_device_menu;
}

bool close_popups_for_click_elsewhere(RootUpdate& u) {
  RootState& state = u.state;
  if (!click_away_popup_open(state)) return false;
  state.sidebar.notification_popup_room.reset();
  state.sidebar.room_menu_id.reset();
  state.sidebar.header_menu_open = false;
  state.user_widget.open_device_menu.reset();
  return true;
}

void watch_clicks_elsewhere(RootAccess& root) {
  QQuickWindow* window = root.window();
  // Without a window nothing is watched, so the window has to exist before this call.
  if (window) window->installEventFilter(new ClickElsewhereFilter(root, window));
}

}  // namespace tovren::ui
