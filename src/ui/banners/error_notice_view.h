// The error notice's view: the root's pending notice until the user closes it.
#pragma once

#include <QString>

#include "ui/banners/banners_snapshot.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

class ErrorNoticeView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(QString text READ text NOTIFY rendered)

 public:
  explicit ErrorNoticeView(QObject* parent);

  void set_snapshot(ErrorNoticeSnapshot next, RenderCause cause);
  const ErrorNoticeSnapshot& snapshot() const { return snapshot_; }

  QString text() const { return QString::fromStdString(snapshot_.text); }

  Q_INVOKABLE void dismiss();

 private:
  ErrorNoticeSnapshot snapshot_;
};

}  // namespace tovren::ui
