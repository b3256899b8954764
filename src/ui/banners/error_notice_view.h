// The error notice's view: a failed call join's notice or the root's pending notice, until the
// user closes it.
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
  Q_PROPERTY(QString title READ title NOTIFY rendered)
  Q_PROPERTY(QString actionId READ action_id NOTIFY rendered)
  Q_PROPERTY(QString actionLabel READ action_label NOTIFY rendered)

 public:
  explicit ErrorNoticeView(QObject* parent);

  void set_snapshot(ErrorNoticeSnapshot next, RenderCause cause);
  const ErrorNoticeSnapshot& snapshot() const { return snapshot_; }

  QString text() const { return QString::fromStdString(snapshot_.text); }
  QString title() const { return QString::fromStdString(snapshot_.title); }
  QString action_id() const { return QString::fromStdString(snapshot_.action_id); }
  QString action_label() const { return QString::fromStdString(snapshot_.action_label); }

  Q_INVOKABLE void dismiss();
  // The notice's action button (a failed call join's "Retry join" or "Room permissions").
  Q_INVOKABLE void act();

 private:
  ErrorNoticeSnapshot snapshot_;
};

}  // namespace tovren::ui
