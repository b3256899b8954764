// Watches the frames after a conversation is chosen: the first one drawn under the header of
// `title`, the rows the list held then, the body of its newest row and whether that row lay whole
// inside the list as the frame was drawn.
#pragma once

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include "ui/room/room_view.h"
#include "ui/root/tovren.h"
#include "ui/timeline/timeline_view.h"
#include "window_session.h"

namespace tovren::testing {

struct FirstFrameProbe {
  WindowSession& session;
  QString title;
  bool seen = false;
  int rows = 0;
  QString newest;
  bool laid_out = false;
  bool newest_whole = false;
  QMetaObject::Connection watching;
  QMetaObject::Connection drawing;

  FirstFrameProbe(WindowSession& s, QString t) : session(s), title(std::move(t)) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      if (seen || session.root()->room_header()->property("title").toString() != title) return;
      seen = true;
      const auto& model = session.root()->timeline()->row_model().rows();
      rows = static_cast<int>(model.size());
      if (!model.empty()) newest = QString::fromStdString(model.back().message.body);
    }, Qt::DirectConnection);
    // The frame's items laid out, before the scene takes them.
    drawing = QObject::connect(session.window(), &QQuickWindow::beforeSynchronizing, session.window(), [this] {
      if (!seen || laid_out) return;
      laid_out = true;
      QQuickItem* list = session.item(QStringLiteral("timeline"));
      const int count = list ? list->property("count").toInt() : 0;
      QQuickItem* row = nullptr;
      if (count > 0) QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, count - 1));
      if (!row) return;
      const QRectF drawn = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
      newest_whole = drawn.top() >= -0.5 && drawn.bottom() <= list->height() + 0.5;
    }, Qt::DirectConnection);
  }
  ~FirstFrameProbe() {
    QObject::disconnect(watching);
    QObject::disconnect(drawing);
  }
};

}  // namespace tovren::testing
