// What every region view shares: it holds one snapshot and re-renders only when a pushed snapshot
// differs from it, recording how often and for which cause it rendered; its events run handlers
// in the root's update step.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "ui/regions/render_cause.h"

class QQuickWindow;

namespace tovren::ui {

class RootUpdate;

// What runs a region event as one update step: the root view, which owns the region views.
class UpdateRunner {
 public:
  virtual void run_update(const std::function<void(RootUpdate&)>& handler, RenderCause cause = RenderCause::UserAction) = 0;
  // The window the views are shown in; none while there is none (tests without a window).
  virtual QQuickWindow* window() const = 0;

 protected:
  ~UpdateRunner() = default;
};

class RegionView : public QObject {
  Q_OBJECT
  // Known to QML as the base of the views typed there (TimelineView).
  QML_ANONYMOUS
  Q_PROPERTY(int renderCount READ render_count NOTIFY rendered FINAL)

 public:
  using QObject::QObject;

  int render_count() const { return render_count_; }
  RenderCause last_cause() const { return last_cause_; }

  // Renders again with the snapshot it holds (the appearance changed under it).
  void rerender(RenderCause cause = RenderCause::UserAction) {
    ++render_count_;
    last_cause_ = cause;
    emit rendered();
  }

 signals:
  // The view's properties changed; QML re-reads them.
  void rendered();

 protected:
  // A region event: runs the handler as one update step of the root view that owns this view,
  // directly or through another view
  // (a view made alone, as tests and the surface registry do, has none and ignores it).
  void run(const std::function<void(RootUpdate&)>& handler);
  // The root that owns this view, directly or through another view; none for a view made alone.
  UpdateRunner* owning_root() const;

  // The change test of every region: equal snapshots are dropped; a different one replaces the
  // current one, `on_change` updates what QML reads, and the view renders once.
  template <typename Snapshot, typename OnChange>
  bool apply_snapshot(Snapshot& current, Snapshot next, RenderCause cause, OnChange&& on_change) {
    if (next == current) return false;
    Snapshot previous = std::move(current);
    current = std::move(next);
    on_change(previous);
    ++render_count_;
    last_cause_ = cause;
    emit rendered();
    return true;
  }

  int render_count_ = 0;
  RenderCause last_cause_ = RenderCause::UserAction;
};

}  // namespace tovren::ui
