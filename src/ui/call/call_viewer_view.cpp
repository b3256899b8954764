#include "ui/call/call_viewer_view.h"

#include <QTimer>

namespace tovren::ui::call_presentation {

CallViewer::CallViewer(UpdateRunner& root, QObject* root_object, CallStage* stage, std::uint64_t call_id, QObject* parent)
    : RegionView(parent), root_(&root), root_object_(root_object), stage_(stage), call_id_(call_id) {
  if (stage_) stage_->setParent(this);
}

void CallViewer::request(call::CallViewerAction action) {
  if (!root_object_) return;
  // After the click's own handling: the root may close this window in the step that follows. The
  // root's object is the timer's context, so a request that outlives the root does nothing.
  QTimer::singleShot(0, root_object_.data(), [runner = root_, action, call_id = call_id_] {
    runner->run_update([=](RootUpdate& u) { call::request_call_viewer_action(u, action, call_id); });
  });
}

}  // namespace tovren::ui::call_presentation
