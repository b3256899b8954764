// The root view's long-lived work: the tasks started at construction (saved-account lock check,
// loading indicator, saved accounts, update check), the notification-action channel, and what the
// quit hook does (the window close is window_close.cpp).
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <QEvent>
#include <QFutureWatcher>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "accounts/identity.h"
#include "accounts/locks.h"
#include "accounts/saved_sessions.h"
#include "base/http.h"
#include "ui/app/root_services.h"
#include "ui/root/session_startup.h"
#include "ui/session_port/accounts.h"
#include "ui/ptt/ptt_channels.h"
#include "ui/ptt/ptt_handlers.h"
#include "ui/app/derived_lists.h"
#include "ui/panes/mentions_inbox.h"
#include "program/release.h"
#include "settings/settings_saver.h"
#include "ui/root/tovren.h"
#include "ui/session_port/restore_progress.h"
#include "ui/sign_in/sign_in_handlers.h"
#include "ui/composer/composer_drafts.h"
#include "drafts/draft_store.h"
#include "base/logging.h"
#include "ui/session_port/navigation_store.h"
#include "ui/root/window_close.h"
#include "ui/theme/theme.h"

namespace tovren::ui {

namespace {
std::optional<UpdateCheckConfig>& update_check_override() {
  static std::optional<UpdateCheckConfig> config;
  return config;
}
}  // namespace

void override_update_check_config(std::optional<UpdateCheckConfig> config) { update_check_override() = std::move(config); }

AccountsInUse accounts_held_elsewhere(const std::filesystem::path& data_dir, const AccountList& list) {
  AccountsInUse checked;
  for (const SavedAccount& account : list.accounts) {
    Result<bool> in_use = port::account_open_elsewhere(data_dir, account);
    if (!in_use) continue;  // a failed check leaves the account as it was
    (*in_use ? checked.held : checked.free).insert(account.id);
  }
  return checked;
}

void Tovren::start_push_to_talk_plumbing() {
  const RootServices& services = root_services();
  ptt_channels_ = new PttChannels(this);
  connect(ptt_channels_, &PttChannels::eventsReady, this, &Tovren::receive_push_to_talk_commands);
  connect(ptt_channels_, &PttChannels::statusReady, this, &Tovren::receive_push_to_talk_status);
  connect(ptt_channels_, &PttChannels::tokenReady, this, &Tovren::receive_mouse_button_recording);
  if (services.start_push_to_talk_service) {
    // Off the UI thread: the service may take seconds to report that it started.
    auto* watcher = new QFutureWatcher<std::optional<StopFlag>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
      watcher->deleteLater();
      if (std::optional<StopFlag> flag = watcher->result()) replace_worker(state_.ptt.service_worker, *flag);
    });
    watcher->setFuture(QtConcurrent::run(services.start_push_to_talk_service, ptt_channels_->events.sender()));
  }
  if (services.start_mouse_button_recorder) {
    Result<StopFlag> recorder = services.start_mouse_button_recorder(ptt_channels_->tokens.sender());
    if (recorder) replace_worker(state_.ptt.mouse_recorder_worker, *recorder);
    else std::fprintf(stderr, "tovren: raw mouse-button recording unavailable: %s\n", recorder.error().full_text().c_str());
  }
  rebind_push_to_talk();
}

void Tovren::restart_push_to_talk_backend() {
  // The old backend stops now; the new one reports on the status channel.
  replace_worker(state_.ptt.backend_worker, nullptr);
  state_.ptt.status_text = ptt::kRebindingStatus;
  const std::uint64_t rebinding = ++state_.ptt.rebinding;
  const RootServices& services = root_services();
  if (ptt_channels_ && services.start_push_to_talk_backend)
    services.start_push_to_talk_backend(push_to_talk_keys_to_bind(state_.settings.push_to_talk_keys), ptt_channels_->events.sender(),
                                        state_.settings.push_to_talk_backend, rebinding, ptt_channels_->statuses.sender());
  push_region_snapshots();
}

void Tovren::receive_push_to_talk_status() {
  while (auto numbered = ptt_channels_->statuses.try_take()) {
    // Only the newest rebinding's result applies; an older one's backend is stopped at once.
    if (numbered->rebinding != state_.ptt.rebinding) continue;
    tovren::ptt::PttBackendStatus& status = numbered->status;
    replace_worker(state_.ptt.backend_worker, status.handle ? status.handle->take_flag() : nullptr);
    state_.ptt.status_text = std::move(status.text);
  }
  push_region_snapshots();
}

void Tovren::receive_push_to_talk_commands() {
  while (auto event = ptt_channels_->events.try_take()) {
    const bool connected_past = call_controller_->connected_past_instant(event->at);
    update([&](RootUpdate& u) {
      ptt::apply_global_action(u, static_cast<ptt::GlobalAction>(event->action), connected_past, call_controller_->snapshot_call_state());
    });
  }
}

void Tovren::receive_mouse_button_recording() {
  while (auto token = ptt_channels_->tokens.try_take())
    update([&](RootUpdate& u) { ptt::apply_recorded_ptt_token(u, *token); });
}

void Tovren::start_notification_actions() {
  notification_channel_ = new NotificationActionChannel(this);
  state_.notification_action_sender = notification_channel_->sender();
  connect(notification_channel_, &NotificationActionChannel::target_ready, this, &Tovren::receive_notification_actions);
}

void Tovren::receive_notification_actions() {
  while (auto target = notification_channel_->take()) {
    if (window_) {
      window_->show();
      window_->requestActivate();
    }
    update([&](RootUpdate& u) { panes::open_notification_target(u, target->account_id, target->room_id, target->thread_root); });
  }
}

void Tovren::start_tasks() {
  // 5. Which saved accounts another process holds open, once a second while no session is active.
  auto* lock_timer = new QTimer(this);
  lock_timer->setInterval(1000);
  connect(lock_timer, &QTimer::timeout, this, &Tovren::check_accounts_open_elsewhere);
  lock_timer->start();

  // 6. The restoring screen's dots, until the restore ends.
  loading_timer_ = new QTimer(this);
  loading_timer_->setInterval(250);
  connect(loading_timer_, &QTimer::timeout, this, [this] {
    const std::uint8_t before = state_.loading_phase;
    if (!sign_in::advance_loading_phase(state_, Theme::instance()->reduce_motion())) {
      loading_timer_->stop();
      return;
    }
    if (state_.loading_phase != before) push_region_snapshots();
  });
  loading_timer_->start();

  // 7. The saved accounts, and the steps of a restore on its way.
  connect(port::RestoreProgress::instance(), &port::RestoreProgress::opening, this, [this](quint64 request) {
    update([request](RootUpdate& u) { sign_in::show_restore_opening_store(u, request); });
  });
  load_saved_accounts();

  // 8. The release check, holding only a weak handle of the root.
  if (auto client = ImageHttpClient::application_client()) {
    QPointer<Tovren> self(this);
    UpdateCheckConfig config = update_check_override().value_or(default_update_check_config());
    run_update_checks(QPointer<QObject>(this), std::move(client),
                      [self](bool available) {
                        if (self) self->apply_update_answer(available);
                      },
                      std::move(config));
  }
}

void Tovren::apply_update_answer(bool available) {
  state_.rail.update_available = available;
  push_region_snapshots();
}

void Tovren::check_accounts_open_elsewhere() {
  if (lock_check_running_ || state_.session || state_.auth.busy || state_.loading_saved_accounts) return;
  if (state_.saved_accounts.accounts.empty() && state_.accounts_open_elsewhere.empty()) return;
  auto data_dir = app_data_dir();
  if (!data_dir) return;
  lock_check_running_ = true;
  AccountList checked = state_.saved_accounts;
  QFuture<AccountsInUse> probing =
      QtConcurrent::run([dir = *data_dir, checked] { return accounts_held_elsewhere(dir, checked); });
  auto* watcher = new QFutureWatcher<AccountsInUse>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, checked] {
    watcher->deleteLater();
    AccountsInUse found = watcher->result();
    lock_check_running_ = false;
    if (found.held == state_.accounts_open_elsewhere) return;
    // A list that changed meanwhile is dropped by the applier and gets its own check next second.
    update([&](RootUpdate& u) { sign_in::apply_accounts_in_use(u, checked, found.held, found.free); });
  });
  watcher->setFuture(probing);
}

void Tovren::load_saved_accounts() {
  auto directory = accounts_data_dir();
  if (!directory) {
    apply_saved_accounts(std::unexpected(directory.error()));
    return;
  }
  // A session restored while the window's QML loaded is handed on at once: the window's first
  // frame then draws its workspace and cached rooms, with no restoring screen before them. A restore
  // that takes longer shows the restoring screen until it answers.
  // Queued: a list read at process start is already there, and the root is still being made.
  QMetaObject::invokeMethod(this, [this, directory = *directory] {
    QCoro::connect(load_saved_account_list(directory), this,
                   [this](Result<AccountList>&& list) { apply_saved_accounts(std::move(list)); });
  }, Qt::QueuedConnection);
}

void Tovren::apply_saved_accounts(Result<AccountList> list) {
  update([&](RootUpdate& step) { sign_in::apply_saved_accounts_result(step, std::move(list)); });
}

const SavedAccount* single_restorable_account(const AccountList& list) {
  if (list.accounts.size() != 1 || !list.active) return nullptr;
  const SavedAccount& only = list.accounts.front();
  return only.id == *list.active && only.has_session ? &only : nullptr;
}

void Tovren::unlock_saved_account(const SavedAccount& account) {
  update([&](RootUpdate& step) { sign_in::unlock_saved_account(step, account.id); });
}

void Tovren::store_active_draft() {
  const QString text = composer_input()->text();
  std::optional<std::string> conversation = composer::keep_active_draft(state_, text.toStdString());
  // Writing it to the per-account drafts file belongs to the drafts store, which connects here.
  if (conversation) emit draftStored(QString::fromStdString(*conversation), text);
}

void Tovren::handle_app_quit() {
  QFuture<void> reported = report_app_stopped(state_.usage_report);
  store_active_draft();
  if (settings_saver_) settings_saver_->flush();
  // The drafts and the last place are written before the process ends; the place's writer thread
  // gets the close's bound, so a stuck disk cannot keep the process alive.
  if (std::shared_ptr<DraftStore> store = state_.timeline.drafts.store) {
    if (Status saved = store->save(); !saved)
      log_target("tovren::ui")->warn("Could not save drafts at quit: {}", saved.error().full_text());
  }
  if (state_.navigation.writer) {
    if (std::optional<std::future<void>> flushed = state_.navigation.writer->flush()) flushed->wait_for(close_wait_bound);
  }
  // The flush threads give up on their own after their send time-out, so these waits are bounded.
  reported.waitForFinished();
  pending_usage_report_.waitForFinished();
}

}  // namespace tovren::ui
