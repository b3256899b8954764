// The pop-out call viewer: a window of its own with a call stage and the call's mute, deafen and
// media-problem state. The root pushes its snapshot on every push while its call lasts.
#pragma once

#include <QPointer>
#include <QString>
#include <QWindow>

#include <cstdint>

#include "ui/call/call_handlers.h"
#include "ui/call/call_snapshot.h"
#include "ui/call/call_stage_view.h"
#include "ui/regions/region_view.h"

namespace tovren::ui::call_presentation {

class CallViewer : public tovren::ui::RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(CallViewerView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool muted READ muted NOTIFY rendered)
  Q_PROPERTY(bool deafened READ deafened NOTIFY rendered)
  Q_PROPERTY(QString mediaProblem READ media_problem NOTIFY rendered)
  Q_PROPERTY(tovren::ui::CallStage* stage READ stage CONSTANT)

 public:
  using RegionView::RegionView;
  // `root` runs the buttons' requests; `stage` is the viewer's own call stage (its child from now on).
  CallViewer(UpdateRunner& root, QObject* root_object, CallStage* stage, std::uint64_t call_id, QObject* parent = nullptr);

  bool set_snapshot(CallViewerSnapshot next, RenderCause cause = RenderCause::UserAction) {
    return apply_snapshot(snapshot_, std::move(next), cause, [](const CallViewerSnapshot&) {});
  }
  const CallViewerSnapshot& snapshot() const { return snapshot_; }

  bool muted() const { return snapshot_.muted; }
  bool deafened() const { return snapshot_.deafened; }
  QString media_problem() const { return QString::fromStdString(snapshot_.media_problem.value_or(std::string())); }
  CallStage* stage() const { return stage_; }
  std::uint64_t call_id() const { return call_id_; }

  // "popout-mute", "popout-deafen" and "popout-leave": asked of the root once the click's event is
  // over, for the call the viewer was opened for.
  Q_INVOKABLE void toggleMute() { request(call::CallViewerAction::Mute); }
  Q_INVOKABLE void toggleDeafen() { request(call::CallViewerAction::Deafen); }
  Q_INVOKABLE void leave() { request(call::CallViewerAction::Leave); }

 private:
  void request(call::CallViewerAction action);

  CallViewerSnapshot snapshot_;
  UpdateRunner* root_ = nullptr;
  QPointer<QObject> root_object_;
  CallStage* stage_ = nullptr;
  std::uint64_t call_id_ = 0;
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
