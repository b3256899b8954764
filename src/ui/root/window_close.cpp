#include "ui/root/window_close.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "drafts/draft_store.h"
#include "settings/settings_saver.h"
#include "program/telemetry.h"
#include "ui/session_port/navigation_store.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "ui/composer/composer_drafts.h"
#include "ui/composer/thread_composer.h"
#include "ui/draft_ui/pending_rows_sync.h"

namespace tovren::ui {

namespace {

// The drafts store opened for the session, or why it could not be (a plain record: an expected of a
// shared pointer trips the compiler's comparison lookup inside the coroutine's task type).
struct DraftsOpened {
  std::shared_ptr<DraftStore> store;
  std::optional<Error> error;
};

// Closing the main window passes through here: a refused close is ignored before the window sees it.
class CloseRequestFilter : public QObject {
 public:
  CloseRequestFilter(Tovren* root, QObject* parent) : QObject(parent), root_(root) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Close || !root_) return false;
    if (root_->handle_close_request()) return false;
    event->ignore();
    return true;
  }

 private:
  QPointer<Tovren> root_;
};

// Whether the future finished within `bound`.
QCoro::Task<bool> finished_within(QFuture<void> future, std::chrono::milliseconds bound) {
  if (future.isFinished()) co_return true;
  QFutureWatcher<void> watcher;
  watcher.setFuture(future);  // its signal is posted, so the wait below is connected in time
  auto finished = co_await qCoro(&watcher, &QFutureWatcherBase::finished, bound);
  co_return finished.has_value() || future.isFinished();
}

// Asks the call service to leave and waits until the call is idle, at most `bound`.
QCoro::Task<> leave_call_within(QPointer<Tovren> root, std::chrono::milliseconds bound) {
  emit root->leaveCallRequested();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (root && root->call_controller().snapshot_call_state().phase != CallPhase::Idle &&
         std::chrono::steady_clock::now() < deadline) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  }
}

// The deferred part of the close, one step after the other.
QCoro::Task<> run_quit_task(QPointer<Tovren> root, std::optional<QFuture<Status>> drafts_save, bool call_active,
                            QFuture<void> usage_flush, std::optional<QFuture<void>> navigation_flush) {
  if (drafts_save) {
    Status saved = co_await *drafts_save;
    if (!root) co_return;
    if (!saved) {
      const std::string failure = saved.error().full_text();
      root->update([&](RootUpdate& u) { abandon_close(u, failure); });
      co_return;
    }
  }
  if (call_active) {
    co_await leave_call_within(root, close_wait_bound);
    if (!root) co_return;
  }
  co_await finished_within(usage_flush, close_wait_bound);
  if (!root) co_return;
  if (navigation_flush) {
    co_await finished_within(*navigation_flush, close_wait_bound);
    if (!root) co_return;
  }
  WindowCloseState& close = root->state().window_close;
  close.close_in_progress = false;
  close.finished = true;
  // Closed from the event loop: work that was done already lets this task run to here inside the
  // close request that started it, where a close is taken as under way and does nothing.
  if (QQuickWindow* window = root->window())
    QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
}

QCoro::Task<Outcome<DraftsOpened>> open_drafts_store(SessionHandle session, std::shared_ptr<DraftStoreRegistry> registry) {
  std::string account = port::session_account_id(session);
  QFuture<DraftsOpened> opening = QtConcurrent::run([registry, account]() -> DraftsOpened {
    if (!registry) return {nullptr, Error("local data directory is unavailable")};
    Result<std::shared_ptr<DraftStore>> opened = registry->open(account);
    if (!opened) return {nullptr, opened.error()};
    return {std::move(*opened), std::nullopt};
  });
  DraftsOpened opened = co_await opening;
  co_return Outcome<DraftsOpened>{std::move(session), 0, std::move(opened)};
}

void apply_drafts_store(RootUpdate& u, DraftsOpened opened) {
  ComposerDrafts& drafts = u.state.timeline.drafts;
  u.state.composer.drafts_loading = false;  // composer status
  if (!opened.store) {
    drafts.error = "Could not load drafts: " + opened.error.value_or(Error("no store")).full_text() +
                   ". Retry after checking your local storage.";
    u.state.status_text = *drafts.error;
    return;
  }
  composer::take_drafts_store(drafts, std::move(opened.store));
  // The room shown meanwhile gets its saved reply target back, unless the user has chosen one since.
  if (drafts.conversation && !u.state.reply_target) {
    if (auto found = drafts.by_room.find(*drafts.conversation); found != drafts.by_room.end() && found->second.reply)
      u.state.reply_target = composer::reply_target_of(*found->second.reply);
  }
  // Drafts: the outbox of the store shows, interrupted sends as failed ones; waiting corrections go.
  draft_ui::drafts_store_installed(u);
  // The room shown before the store arrived gets its saved draft, unless the user has typed since.
  on_root(u, [](Tovren& root) {
    const ComposerDrafts& d = root.state().timeline.drafts;
    if (!d.conversation || !root.composer_input()->text().isEmpty()) return;
    if (auto found = d.by_room.find(*d.conversation); found != d.by_room.end())
      root.composer_input()->replace_text(QString::fromStdString(found->second.body));
  });
  // So does the thread open in the pane, in its reply field.
  on_root(u, [](Tovren& root) {
    TextInputState* reply = root.input(InputName::ThreadComposer);
    if (reply && reply->text().isEmpty()) reply->replace_text(QString::fromStdString(composer::shown_thread_draft(root.state())));
  });
}

}  // namespace

void abandon_close(RootUpdate& u, const std::string& failure) {
  u.state.window_close.close_in_progress = false;
  u.state.timeline.drafts.error = "Could not save drafts before closing: " + failure;
  u.state.composer.close_refused = true;  // composer status: closing without saving is offered
  u.state.status_text = *u.state.timeline.drafts.error;
}

void open_session_drafts(Tovren& root, const SessionHandle& session) {
  if (root.state().session != session) return;
  std::shared_ptr<DraftStoreRegistry> registry = root.draft_registry();
  root.update([&](RootUpdate& next) {
    next.start("open_drafts_store", [session, registry] { return open_drafts_store(session, registry); },
               [](RootUpdate& done, DraftsOpened&& opened, std::uint64_t) { apply_drafts_store(done, std::move(opened)); });
  });
}

bool Tovren::handle_close_request() {
  WindowCloseState& close = state_.window_close;
  if (close.finished) return true;
  if (close.close_in_progress) return false;
  if (!state_.attachments_in_progress.empty()) {
    state_.status_text = "Attachments are still being saved. Please close again when copying finishes.";
    push_region_snapshots();
    return false;
  }
  store_active_draft();
  std::optional<QFuture<Status>> drafts_save;
  if (std::shared_ptr<DraftStore> store = state_.timeline.drafts.store)
    drafts_save = QtConcurrent::run([store] { return store->save(); });
  if (settings_saver_) settings_saver_->flush();
  // Without a usage-report client (taken by an earlier close or the quit) there is nothing to flush.
  const bool reporting = state_.usage_report.has_value();
  QFuture<void> usage_flush = report_app_stopped(state_.usage_report);
  pending_usage_report_ = usage_flush;
  // The last place (space and room) reaches its file before the window goes, within the same bound.
  std::optional<QFuture<void>> navigation_flush;
  if (state_.navigation.writer) {
    if (std::optional<std::future<void>> flushed = state_.navigation.writer->flush()) {
      std::shared_future<void> done = flushed->share();
      navigation_flush = QtConcurrent::run([done] { done.wait(); });
    }
  }
  const bool call_active = call_controller_->snapshot_call_state().phase != CallPhase::Idle;  // the demo's call is no call
  if (!call_active && !reporting && !drafts_save && !navigation_flush) {
    close.finished = true;
    return true;
  }
  close.close_in_progress = true;
  push_region_snapshots();  // the composer takes no more typing while the close waits
  QCoro::connect(run_quit_task(QPointer<Tovren>(this), std::move(drafts_save), call_active, std::move(usage_flush),
                               std::move(navigation_flush)),
                 this,
                 [] {});
  return false;
}

void Tovren::quit_application() {
  if (state_.window_close.quitting) return;  // a second press while the call is being left
  if (call_controller_->snapshot_call_state().phase == CallPhase::Idle) {
    QCoreApplication::quit();
    return;
  }
  state_.window_close.quitting = true;
  QCoro::connect(leave_call_within(QPointer<Tovren>(this), close_wait_bound), this, [] { QCoreApplication::quit(); });
}

void Tovren::watch_close_requests() {
  if (window_) window_->installEventFilter(new CloseRequestFilter(this, this));
}

}  // namespace tovren::ui
