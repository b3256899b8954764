// The pop-out call viewer: a window of its own with a call stage and the call's mute, deafen and
// media-problem state. The root feeds it on every snapshot push while its call lasts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <cstdint>
#include <optional>
#include <string>

#include "ui/call/call_stage.h"

namespace tovren::ui::call_presentation {

class CallViewer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool muted READ muted NOTIFY rendered)
  Q_PROPERTY(bool deafened READ deafened NOTIFY rendered)
  Q_PROPERTY(QString mediaProblem READ media_problem NOTIFY rendered)

 public:
  using QObject::QObject;

  // Stores each value that differs; renders once when any did. Returns whether it rendered.
  bool update(bool muted, bool deafened, std::optional<std::string> media_problem);

  bool muted() const { return muted_; }
  bool deafened() const { return deafened_; }
  QString media_problem() const { return QString::fromStdString(media_problem_.value_or(std::string())); }
  int render_count() const { return render_count_; }

 signals:
  void rendered();

 private:
  bool muted_ = false;
  bool deafened_ = false;
  std::optional<std::string> media_problem_;
  int render_count_ = 0;
};

}  // namespace tovren::ui::call_presentation

namespace tovren::ui {

// The open pop-out viewer, as the root holds it: its window, its own call stage and viewer views,
// and the call attempt it was opened for.
struct CallViewerRecord {
  QPointer<QWindow> window;
  CallStage* stage = nullptr;
  call_presentation::CallViewer* viewer = nullptr;
  std::uint64_t call_id = 0;
};

}  // namespace tovren::ui
