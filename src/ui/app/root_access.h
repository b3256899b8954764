// What the families may ask of the root besides an update step, without knowing the root: its state
// between steps, its text inputs, the call's state. The root implements it; a view finds it as its
// owner, and work that outlives its step (a copy, a page load, a player's events) holds a RootLink.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "call/call_controller.h"
#include "ui/app/text_inputs.h"
#include "ui/regions/region_view.h"
#include "ui/regions/render_cause.h"

namespace tovren::ui {

struct RootState;
class RootUpdate;

class RootAccess : public UpdateRunner {
 public:
  // The state between steps: a change made here outside a step re-renders nothing.
  virtual RootState& root_state() = 0;
  // One of the window's text inputs.
  virtual TextInputState* input(InputName name) const = 0;
  virtual CallSnapshot call_snapshot() const = 0;
  // The object that lives as long as the root: the context of connections made for it.
  virtual QObject* root_object() = 0;

 protected:
  ~RootAccess() = default;
};

// The way back to the root for work that outlives its step; once the root is gone it is empty and
// every report is dropped.
class RootLink {
 public:
  RootLink() = default;
  explicit RootLink(RootAccess& root) : object_(root.root_object()), root_(&root) {}

  explicit operator bool() const { return !object_.isNull(); }
  // Runs the step on the root, when it is still there.
  void update(const std::function<void(RootUpdate&)>& step, RenderCause cause = RenderCause::UserAction) const {
    if (*this) root_->run_update(step, cause);
  }
  // Only while the link holds (check it first).
  RootAccess& root() const { return *root_; }
  RootState& state() const { return root_->root_state(); }
  QObject* context() const { return object_; }

 private:
  QPointer<QObject> object_;
  RootAccess* root_ = nullptr;
};

}  // namespace tovren::ui
