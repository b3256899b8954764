#pragma once
// The pop-out call viewer as a test finds and clicks it: its window, its items and its controls.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "window_session.h"

namespace tovren::testing {

// The viewer's window, while the root holds one that is shown.
inline QQuickWindow* viewer_window(WindowSession& session) {
  auto* window = qobject_cast<QQuickWindow*>(session.root()->call_viewer_window());
  return window && window->isVisible() ? window : nullptr;
}

inline QQuickItem* viewer_item(WindowSession& session, const QString& name) {
  QQuickWindow* window = viewer_window(session);
  return window ? ui::find_item_by_name(window->contentItem(), name, /*shown_only=*/true) : nullptr;
}

// Clicks the viewer's control once its window shows it.
inline void click_in_viewer(WindowSession& session, const QString& name) {
  QQuickItem* target = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    target = viewer_item(session, name);
    return target && target->isEnabled() && target->width() > 0 && viewer_window(session)->isExposed();
  }, 30000)) << "no control \"" << name.toStdString() << "\" in the viewer";
  const QPoint point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  QTest::mouseClick(viewer_window(session), Qt::LeftButton, Qt::NoModifier, point);
}

}  // namespace tovren::testing
