/*
 * Keeps window_active in step with the window and runs each change as a root update.
 */
#include "ui/keyboard/window_activation.h"

#include <QQuickWindow>

#include "ui/notifications/notifications_handlers.h"
#include "ui/ptt/ptt_handlers.h"

namespace tovren::ui {

void apply_window_activation(RootUpdate& u, bool active, const CallSnapshot& call) {
  u.state.keyboard.window_active = active;
  if (active) notifications::mark_room_read_at_bottom(u);
  // Only losing activation with push-to-talk held goes further.
  if (active || !call.push_to_talk_held) return;
  u.request(effect::LetGoPushToTalk{});
}

void watch_window_activation(RootAccess& root) {
  QQuickWindow* window = root.window();
  if (!window) return;
  // activeChanged tells of later changes only, so the present state is stored first.
  root.root_state().keyboard.window_active = window->isActive();
  // The root object as context ends the connection when it is destroyed.
  QObject::connect(window, &QWindow::activeChanged, root.root_object(), [&root, window] {
    bool active = window->isActive();
    root.run_update([&](RootUpdate& u) { apply_window_activation(u, active, root.call_snapshot()); });
  });
}

}  // namespace tovren::ui
