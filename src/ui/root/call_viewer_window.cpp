// The pop-out call viewer's window: opened for the current call from the call bar, raised by a
// further click, and its buttons' requests checked against the call the controller holds now.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

#include "program/startup.h"
#include "ui/app/room_rules.h"
#include "ui/call/call_builder.h"
#include "ui/call/call_handlers.h"
#include "ui/call/call_viewer_view.h"
#include "ui/root/voice_channel_tasks.h"
#include "ui/root/main_window.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {

// The window of CallViewerWindow.qml for `viewer`, not yet shown: none, with the reason, when the
// QML does not load as a window (nothing half-made is ever shown).
Result<QQuickWindow*> make_call_viewer_window(QQmlEngine* engine, call_presentation::CallViewer* viewer) {
  if (!engine) return fail("the window has no QML engine");
  QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/call/CallViewerWindow.qml")));
  if (component.isError()) return fail(component.errorString().trimmed().toStdString());
  std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(viewer)}}));
  if (!made) return fail(component.errorString().trimmed().toStdString());
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  if (!window) return fail("the call viewer is not a window");
  made.release();
  return window;
}

}  // namespace

void Tovren::open_call_viewer() {
  if (call_viewer_) {
    if (QWindow* window = call_viewer_->window; window && window->isVisible()) {
      window->raise();
      window->requestActivate();
      return;
    }
    call_viewer_.reset();  // closed by the user or the system
  }
  const CallSnapshot call = call_controller_->snapshot_call_state();
  if (call.phase == CallPhase::Idle || !call.call_room_id) return;
  const RoomSummary* room = state_.room_by_id(*call.call_room_id);
  if (!room) return;
  const std::uint64_t call_id = call_controller_->current_call_id();

  auto* stage = new CallStage;
  // The stage draws the call as the main window's views do.
  stage->set_snapshot(build_call_stage_snapshot(state_, *room, current_call_snapshot()));
  auto viewer = std::make_unique<call_presentation::CallViewer>(*this, this, stage, call_id);
  viewer->set_snapshot(build_call_viewer_snapshot(call));
  Result<QQuickWindow*> made = make_call_viewer_window(engine_, viewer.get());
  if (!made) {
    state_.status_text = "Could not open call viewer: " + made.error().full_text();
    push_region_snapshots();
    return;
  }
  QQuickWindow* window = *made;
  call_presentation::CallViewer* view = viewer.release();
  view->setParent(window);  // the window's views go with it

  const WindowBounds bounds = call_viewer_window_bounds(primary_display_bounds());
  window->setTitle(QString::fromStdString(room_display_name(state_, *room) + " — Tovren call"));
  window->resize(static_cast<int>(bounds.width), static_cast<int>(bounds.height));
  if (bounds.x && bounds.y) window->setPosition(static_cast<int>(*bounds.x), static_cast<int>(*bounds.y));
  window->setMinimumSize(QSize(static_cast<int>(bounds.min_width), static_cast<int>(bounds.min_height)));
  // Closed, the window is gone for good; the root's next push or click forgets it.
  connect(window, &QWindow::visibleChanged, window, [window](bool shown) {
    if (!shown) window->deleteLater();
  });
  // It goes when the root goes, and closes with the main window.
  connect(this, &QObject::destroyed, window, [window] { delete window; });
  if (window_) connect(window_, &QWindow::visibleChanged, window, [window](bool shown) {
    if (!shown) window->close();
  });
  window->show();
  window->requestActivate();
  call_viewer_ = CallViewerRecord{window, stage, view, call_id};
  push_region_snapshots();
}

namespace call {

void open_call_viewer_window(Tovren& root) { root.open_call_viewer(); }

void apply_call_viewer_request(Tovren& root, CallViewerAction action, std::uint64_t viewer_call_id) {
  const CallSnapshot call = root.call_controller().snapshot_call_state();
  const std::uint64_t current = root.call_controller().current_call_id();
  root.update([&](RootUpdate& u) { apply_call_viewer_action(u, action, viewer_call_id, current, call); });
}

}  // namespace call

}  // namespace tovren::ui
