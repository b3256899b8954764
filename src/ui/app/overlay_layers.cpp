#include "ui/app/overlay_layers.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace tovren::ui {

std::string_view overlay_layer_title(std::string_view layer_id) {
  for (const auto& entry : overlay_layer_titles)
    if (entry.id == layer_id) return entry.title;
  return {};
}

std::optional<std::string_view> topmost_overlay_layer(const LayerStates& s) {
  if (s.image_editor) return "image-editor";
  if (s.video_viewer) return "video-viewer";
  if (s.image_viewer) return "image-viewer";
  if (s.room_details) return "room-details-overlay";
  if (s.share_source_picker) return "share-source-picker";
  if (s.user_profile_popup) return "user-profile-popup-layer";
  if (s.verification) return "verification-layer";
  if (s.ringing_incoming_call) return "incoming-call-layer";
  if (s.quick_switcher) return "quick-switch-backdrop";
  if (s.message_editor_overlay) return "message-editor-overlay";
  if (s.thread_browser) return "thread-browser-popover";
  if (s.pins) return "pins-overlay";
  if (s.room_settings) return "room-settings-overlay";
  if (s.space_dialog_mode) return *s.space_dialog_mode == 0 ? "add-space-menu-layer" : "space-dialog-overlay";
  if (s.settings_view) return "settings-overlay";
  return std::nullopt;
}

bool contains_item(const QQuickItem* container, const QQuickItem* item) {
  for (const QQuickItem* it = item; it; it = it->parentItem())
    if (it == container) return true;
  return false;
}

namespace {
QQuickItem* step(QQuickItem* from, bool forward) {
  QQuickItem* next = from->nextItemInFocusChain(forward);
  if (next) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return next;
}
QQuickItem* focused(QQuickItem* any) { return any->window() ? any->window()->activeFocusItem() : nullptr; }
}  // namespace

QQuickItem* cycle_focus_in_layer(QQuickItem* container, QQuickItem* end_sentinel, bool backwards) {
  if (!container) return nullptr;
  QQuickItem* current = focused(container);
  if (!current) current = container;
  step(current, !backwards);
  if (!contains_item(container, focused(container))) {
    // Wrap: from the container forward reaches the first control; from the sentinel back, the last.
    QQuickItem* anchor = backwards && end_sentinel ? end_sentinel : container;
    step(anchor, !backwards);
  }
  QQuickItem* now = focused(container);
  if (!contains_item(container, now) || now == end_sentinel) {
    container->forceActiveFocus(Qt::OtherFocusReason);
    now = focused(container);
  }
  return now;
}

}  // namespace tovren::ui
