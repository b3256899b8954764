/*
 * Carries the browser's and the pane's data and clicks between QML and the state. Snapshot texts
 * become QStrings when QML reads them, and each control event hands run a step that calls the
 * matching handler on RootUpdate. The view changes no thread state itself, so a click shows its
 * effect only once a later snapshot arrives through set_snapshot.
 */
#include "ui/threads/threads_view.h"

#include "ui/app/root_update.h"
#include "ui/app/text_inputs.h"
#include "ui/threads/threads_handlers.h"

namespace tovren::ui {

bool ThreadsView::set_snapshot(ThreadsSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const ThreadsSnapshot&) {});
}

QVariantList ThreadsView::rows() const {
  QVariantList out;
  // A row without a group header yields "", which the delegate reads as being inside a group.
  for (const ThreadRowSnapshot& r : snapshot_.rows)
    out.push_back(QVariant::fromValue(ThreadRowItem{.event_id = QString::fromStdString(r.event_id),
                                                    .preview = QString::fromStdString(r.preview),
                                                    .started_by = QString::fromStdString(r.started_by),
                                                    .activity = QString::fromStdString(r.activity),
                                                    .author = QString::fromStdString(r.author),
                                                    .author_id = QString::fromStdString(r.author_id),
                                                    .group_header = QString::fromStdString(r.group_header.value_or(""))}));
  return out;
}

TextInputState* ThreadsView::filter_input() const { return filter_input_; }
TextInputState* ThreadsView::reply_input() const { return reply_input_; }

void ThreadsView::closeBrowser() {
  run([](RootUpdate& u) { threads::close_thread_browser(u.state); });
}
void ThreadsView::retryList() {
  run([](RootUpdate& u) { threads::load_room_threads(u, false); });
}
void ThreadsView::loadMore() {
  run([](RootUpdate& u) { threads::load_room_threads(u, true); });
}
void ThreadsView::openThread(const QString& eventId) {
  // The id is converted and captured by value, so the step does not depend on the caller's
  // QString. If no listed thread has that id, nothing opens.
  run([id = eventId.toStdString()](RootUpdate& u) {
    for (const ChatMessage& root : u.state.threads.threads)
      if (root.event_id == id) {
        // The handler may change the state that holds this list, so it gets a copy and not a
        // reference into the list.
        const ChatMessage copy = root;
        threads::open_thread_pane(u, copy);
        return;
      }
  });
}
void ThreadsView::toggleFollow() {
  run([](RootUpdate& u) { threads::toggle_thread_follow(u); });
}
void ThreadsView::closePane() {
  run([](RootUpdate& u) { threads::close_thread_pane(u); });
}
void ThreadsView::retryReplies() {
  run([](RootUpdate& u) { threads::load_thread_replies(u, false); });
}

}  // namespace tovren::ui
