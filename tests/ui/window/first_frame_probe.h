// Watches the frames after a conversation is chosen: the first one drawn under the header of
// `title`, the rows the list held then and the body of its newest row.
#pragma once

#include <QObject>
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
  QMetaObject::Connection watching;

  FirstFrameProbe(WindowSession& s, QString t) : session(s), title(std::move(t)) {
    watching = QObject::connect(session.window(), &QQuickWindow::afterAnimating, session.window(), [this] {
      if (seen || session.root()->room_header()->property("title").toString() != title) return;
      seen = true;
      const auto& model = session.root()->timeline()->row_model().rows();
      rows = static_cast<int>(model.size());
      if (!model.empty()) newest = QString::fromStdString(model.back().message.body);
    }, Qt::DirectConnection);
  }
  ~FirstFrameProbe() { QObject::disconnect(watching); }
};

}  // namespace tovren::testing
