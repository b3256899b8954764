// The root's update step and the tasks it starts: an outcome that arrives for a session the root no
// longer holds is dropped here, once, before any handler sees it.
#include "ui/app/root_update.h"

#include <QQuickItem>
#include <utility>
#include <qcoro/qcorotask.h>

#include "base/logging.h"
#include "ui/regions/render_cause.h"
#include "ui/root/tovren.h"
#include "ui/root/idle_heap_trim.h"
#include "ui/navigation/awaited_room.h"
#include "ui/navigation/navigation_root.h"
#include "ui/window_avatars/avatar_cache.h"
#include "ui/timeline/message_images.h"
#include "ui/link_previews/link_preview_work.h"
#include "ui/members/members_handlers.h"

namespace tovren::ui {

void Tovren::update(const std::function<void(RootUpdate&)>& handler, RenderCause cause) {
  RootUpdate step(state_, cause);
  handler(step);
  finish_update(step);
}

void Tovren::finish_update(RootUpdate& step) {
  // Profiling: from this step to the frame that presents it.
  if (window_ && !frame_started_ && profile_settings().enabled) {
    frame_started_ = std::chrono::steady_clock::now();
    connect(
        window_, &QQuickWindow::frameSwapped, this,
        [this] {
          if (!frame_started_) return;
          const auto elapsed = std::chrono::steady_clock::now() - *std::exchange(frame_started_, std::nullopt);
          if (elapsed >= profile_settings().threshold) write_profile_line(frame_line(state_.selected_room_id, elapsed));
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  }
  navigation::open_awaited_room(step);  // what the user made or joined, once the list holds it
  note_navigation_change(state_);  // saves a changed scope or selection
  avatar::schedule_avatar_downloads(step);  // the avatars of what the step shows
  schedule_message_images(step);  // message images: the pictures of the shown messages
  link_previews::schedule_link_preview_work(step);  // link previews and their pictures
  members::schedule_whole_member_list(step);  // the members past the summary's bound, where they are listed
  // A room switch, or rooms left, free much: trimmed once idle.
  heap_trim_->after_step(state_.selected_room_id, state_.rooms.size());
  push_region_snapshots(step.cause);
  if (step.settings_save) schedule_settings_save();
  if (step.focus_target) focus_control(QString::fromStdString(*step.focus_target));
  std::vector<QueuedTask> tasks = std::move(step.tasks);
  std::vector<Effect> effects = std::move(step.effects);
  for (QueuedTask& task : tasks) launch(std::move(task));
  for (Effect& effect : effects) carry_out(std::move(effect));
}

void Tovren::finish_quick_switch_update(RootUpdate& step) {
  // A keystroke in the switcher's query changes the switcher's slice only: the other regions'
  // snapshots stay as they are, and rebuilding them over thousands of rooms would cost frames.
  avatar::schedule_avatar_downloads(step);
  quick_switch_->set_snapshot(build_quick_switch_snapshot(state_), step.cause);
  std::vector<QueuedTask> tasks = std::move(step.tasks);
  std::vector<Effect> effects = std::move(step.effects);
  for (QueuedTask& task : tasks) launch(std::move(task));
  for (Effect& effect : effects) carry_out(std::move(effect));
}

void Tovren::focus_control(const QString& object_name) {
  if (!window_) return;
  // A control a hidden row also holds (the same editor in every row of a list) takes the focus
  // where it is shown; one not yet shown takes it all the same, for when it is.
  QQuickItem* item = find_item_by_name(window_->contentItem(), object_name, /*shown_only=*/true);
  if (!item) item = find_item_by_name(window_->contentItem(), object_name);
  if (item) item->forceActiveFocus(Qt::OtherFocusReason);
}

void Tovren::launch(QueuedTask task) {
  std::string name = task.name;
  QCoro::connect(task.run(), this, [this, name](ArrivedOutcome arrived) {
    if (arrived.session != state_.session) {
      log_target("tovren::ui")->debug("dropped the outcome of {}: it belongs to another session", name);
      return;
    }
    update([&](RootUpdate& step) { arrived.apply(step); });
  });
}

}  // namespace tovren::ui
