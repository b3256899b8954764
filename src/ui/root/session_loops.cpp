// The session's loops on the window side. The refresh loop runs a pass as soon as the session's
// handlers note news (at most one a frame), and 750 milliseconds after the previous one ended when
// none comes; the wake loop carries each sync status into the root as it arrives. Both hold
// the root weakly and stop once it is gone or holds another session; every Matrix step runs on the
// session runtime through the session port and is awaited.
#include "ui/root/session_loops.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "ui/dialogs/verification/verification_poll.h"
#include "ui/root/call_maintenance.h"
#include "ui/root/session_refresh.h"
#include "ui/root/window_close.h"
#include "ui/root/tovren.h"
#include "ui/session_port/accounts.h"
#include "ui/session_port/live_news.h"
#include "ui/session_port/verification.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/sign_in/sign_in_handlers.h"

namespace tovren::ui {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds pass_pause{750};
constexpr std::chrono::milliseconds frame{16};
constexpr std::chrono::seconds room_list_interval{10};
constexpr std::chrono::milliseconds call_watch_cycle{1000};
constexpr std::chrono::milliseconds call_watch_cycle_in_call{250};

bool holds(const QPointer<Tovren>& root, const SessionHandle& session) { return root && root->state().session == session; }

// Runs `handler` in one update of the root while it still holds the loop's session.
template <typename Handler>
void step(const QPointer<Tovren>& root, const SessionHandle& session, RenderCause cause, Handler handler) {
  if (holds(root, session)) root->update(handler, cause);
}

QCoro::Task<void> run_session_wake_loop(QPointer<Tovren> root, SessionHandle session, SyncLoopEnds ends) {
  for (;;) {
    std::optional<SyncReport> report = co_await ends.next_report();
    if (!report || !root) co_return;
    bool go = false;
    root->update([&](RootUpdate& u) { go = apply_connection_status(u, session, *report); });
    if (!go) co_return;
  }
}

// The call watcher: each cycle the call's regions (rail, user widget, sidebar, stage and bar) take
// fresh snapshots, so speaking marks, participants and the call's phase follow the call between
// sync passes; quicker while a call runs. A tick of a session the root no longer holds ends it.
QCoro::Task<void> run_call_watch_loop(QPointer<Tovren> root, SessionHandle session) {
  for (;;) {
    const bool in_call = root && root->call_controller().snapshot_call_state().phase != CallPhase::Idle;
    co_await QCoro::sleepFor(in_call ? call_watch_cycle_in_call : call_watch_cycle);
    if (!holds(root, session)) co_return;
    root->apply_call_watch_tick(session);
  }
}

// Saves the session again each time its tokens change (a refresh), while the root holds it: the
// next start then opens it without a password. The refresh waits for the save before it uses the
// new tokens (the note holds it). It holds the session weakly, and ends once no more changes can
// come (the session's client is gone).
QCoro::Task<void> run_session_save_loop(QPointer<Tovren> root, std::weak_ptr<SessionHandle::element_type> weak) {
  std::shared_ptr<void> listening = port::listen_for_token_changes(weak.lock());
  for (;;) {
    auto waiting = port::next_token_change(weak);
    std::optional<port::TokenNote> note = co_await std::move(waiting);
    if (!note || !root) co_return;
    SessionHandle session = weak.lock();
    if (!session) co_return;
    if (!holds(root, session)) continue;
    auto saving = port::save_current_session(session, note->cause);
    port::SaveAnswer answer = (co_await std::move(saving)).value;
    step(root, session, RenderCause::UserAction,
         [&](RootUpdate& u) { sign_in::apply_token_save_result(u, std::move(answer)); });
  }
}

// When a pass that applied news reached its stages: its bell rang (on the session's thread, once the
// sync stored the news), the pass woke, it began after the frame's pause, its room-list read ended,
// both store reads ended, its update step ended; and, while profiling, when the latest sync answer
// before the bell arrived (the one that brought the news, when a sync did).
struct PassStages {
  Clock::time_point rung, woken, began, rooms_read, read, applied;
  std::optional<Clock::time_point> answered;
  bool whole_list = false;  // the pass read the whole room list, not the changed rooms alone
};

// The pass's profiling line: the bell on the steady clock, each later stage in µs after it, and the
// sync's answer in µs before it (-1: not known).
void write_pass_stages(const PassStages& s) {
  using std::chrono::duration_cast;
  auto after = [&](Clock::time_point at) { return duration_cast<std::chrono::microseconds>(at - s.rung).count(); };
  write_profile_line(fmt::format(
      "tovren refresh pass: rung_ns={} woke_after_us={} began_after_us={} rooms_read_after_us={} read_after_us={} applied_after_us={} "
      "whole_list={} answered_before_us={}\n",
      duration_cast<std::chrono::nanoseconds>(s.rung.time_since_epoch()).count(), after(s.woken), after(s.began),
      after(s.rooms_read), after(s.read), after(s.applied), s.whole_list ? 1 : 0, s.answered ? -after(*s.answered) : -1));
}

// The refresh loop's wait: cut short when the session's handlers note news. Their bell rings on the
// session's thread and only posts to this one (once until the post is taken), and the post itself
// resumes the waiting pass, so news costs one turn of this thread's event loop; news that comes
// while no wait runs is kept for the next wait, which then returns at once.
class NewsWait {
 public:
  explicit NewsWait(SessionHandle session) : session_(std::move(session)), timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    QTimer* timer = timer_.get();
    auto news = news_;
    const bool profiling = profile_settings().enabled;
    if (profiling) note_sync_answer_times();
    QObject::connect(timer, &QTimer::timeout, timer, [news] { news->resume(); });
    // The listener is removed before the timer goes, and a post to a timer gone is dropped.
    number_ = listen_for_news(session_, [timer, news, profiling] {
      if (news->posted.exchange(true)) return;
      news->rung_at = Clock::now().time_since_epoch().count();
      if (profiling)
        if (const auto answered = last_sync_answer_time()) news->answered_at = answered->time_since_epoch().count();
      QMetaObject::invokeMethod(
          timer,
          [timer, news] {
            news->posted = false;
            news->waiting = true;
            timer->stop();
            news->resume();
          },
          Qt::QueuedConnection);
    });
  }
  // The pass may end inside the timer's own signal: the timer goes once that has returned.
  ~NewsWait() {
    stop_news_listener(session_, number_);
    timer_->stop();
    news_->waiter = {};
    timer_.release()->deleteLater();
  }
  NewsWait(const NewsWait&) = delete;
  NewsWait& operator=(const NewsWait&) = delete;

  // Until news comes, or `longest` passes.
  QCoro::Task<void> wait(std::chrono::milliseconds longest) {
    if (!news_->waiting) {
      timer_->start(longest);
      co_await Suspended{news_.get()};
    }
    news_->waiting = false;
  }

  // When the bell that ended the last wait rang (on the session's thread); nothing when the wait
  // ran out without news.
  std::optional<Clock::time_point> rung_at() const {
    const Clock::rep at = news_->rung_at.exchange(0);
    if (at == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(at));
  }
  // When the latest sync answer before that bell arrived, while profiling.
  std::optional<Clock::time_point> answered_at() const {
    const Clock::rep at = news_->answered_at.exchange(0);
    if (at == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(at));
  }

 private:
  struct News {
    std::atomic<bool> posted{false};
    mutable std::atomic<Clock::rep> rung_at{0};
    mutable std::atomic<Clock::rep> answered_at{0};
    bool waiting = false;            // news not yet taken by a pass (UI thread only)
    std::coroutine_handle<> waiter;  // the pass suspended in wait() (UI thread only)
    void resume() {
      if (auto waiter_now = std::exchange(waiter, {})) waiter_now.resume();
    }
  };
  struct Suspended {
    News* news;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { news->waiter = handle; }
    void await_resume() const noexcept {}
  };
  SessionHandle session_;
  std::unique_ptr<QTimer> timer_;
  std::shared_ptr<News> news_ = std::make_shared<News>();
  std::uint64_t number_ = 0;
};

// Pages up to this many messages, with the list shown, are made ready on this thread: sending
// them to a pool thread and back costs more than the work.
constexpr std::size_t prepare_here_limit = 400;

// What the loop keeps from one pass to the next.
struct RefreshLoop {
  // The start-up load brings the first room list; the passes keep it current.
  Clock::time_point last_read = Clock::now();
  std::optional<std::string> page_tried;  // the opened room whose missing page a pass went for
};

// What a pass read, for its apply step.
struct PassRead {
  std::vector<SessionNotice> items;  // the notices of rooms
  bool live = false;
  bool page_missing = false;  // the opened room's page is not shown yet
  bool page_due = false;      // an earlier pass could not take the open room's news in by name
  std::optional<std::string> page_wanted;
  std::optional<SharedRoomList> changed_rooms;  // the rooms the notices name, read alone
  Outcome<Result<SharedRoomList>> rooms;        // else the whole list
  std::optional<Outcome<Result<LivePageRead>>> page_read;
  std::optional<LiveNews> news_read;
};

// The read step of a pass: takes the notices (applying at once the verification request, the typing
// and the presence they bring) and reads what they name. None when the pass has nothing to apply or
// the root no longer holds the session.
QCoro::Task<std::optional<PassRead>> read_pass(QPointer<Tovren> root, SessionHandle session, RefreshLoop& loop, PassStages& stages) {
  SessionNotices taken = take_session_notices(session);
  std::vector<SessionNotice> items = take_pass_items(root->state(), std::move(taken.items));
  const bool live = refresh_is_live(root->state());

  // The first verification request of the pass that still waits for an answer here: one that
  // another device of the user took, or that went on or ended while the sync brought it (a flow
  // the room's history replays), is never offered. The room-less items leave the pass.
  auto request = std::find_if(items.begin(), items.end(), [&](const SessionNotice& n) {
    return n.verification_request && n.sender && port::verification_request_open(session, *n.sender, *n.verification_request);
  });
  if (request != items.end()) {
    std::string sender = *request->sender, id = *request->verification_request;
    step(root, session, RenderCause::UserAction,
         [&](RootUpdate& u) { apply_verification_request(u, session, sender, id); });
  }
  // The account's own settings may change any room's row: the list is read whole this pass.
  const bool account_changed =
      std::any_of(items.begin(), items.end(), [](const SessionNotice& n) { return n.room_id.empty() && is_row_change(n); });
  std::erase_if(items, [](const SessionNotice& n) { return n.room_id.empty(); });
  // The followed verification's next step, at most once a pass.
  // (Named: a temporary in a co_await expression is not safe with this compiler.)
  QCoro::Task<void> verification_step = verification::poll_verification(root ? RootLink(*root) : RootLink(), session);
  co_await verification_step;
  if (!holds(root, session)) co_return std::nullopt;

  // Who is typing in the selected room (none without one); the member list re-renders only when
  // that changed. The own notice ends once the user has not typed for 10 seconds or its room is
  // no longer open.
  {
    const std::string selected = root->state().selected_room_id.value_or(std::string());
    const typing::TypingState& typing_state = root->state().typing;
    if (typing::own_typing_expired(typing_state, selected, Clock::now())) root->set_own_typing(*typing_state.own_typing_room, false);
    std::vector<std::string> typing = selected.empty() ? std::vector<std::string>() : room_typing_users(session, selected);
    if (typing_changed(root->state(), selected, typing))
      step(root, session, RenderCause::UserAction, [&](RootUpdate& u) { apply_typing_refresh(u, session, selected, typing); });
  }

  if (!taken.presence.empty())
    step(root, session, RenderCause::UserAction, [&](RootUpdate& u) { apply_presence_updates(u, session, taken.presence); });
  if (taken.own_devices_changed) step(root, session, RenderCause::UserAction, [](RootUpdate& u) { settings::own_devices_changed(u); });

  if (!holds(root, session)) co_return std::nullopt;
  // A room just opened shows its newest page at the next pass, without waiting for activity in it
  // (once per opening; a failed read is tried again with the next activity).
  const std::optional<std::string> opened = selected_room_for_refresh(root->state());
  const bool page_missing = opened && root->state().loops.page_room != opened && loop.page_tried != opened;
  if (page_missing) loop.page_tried = opened;
  if (!opened) loop.page_tried.reset();
  // An earlier pass could not take the open room's news in by name: its page is read whole.
  const bool page_due = opened && root->state().loops.page_read_due;
  const bool list_due = Clock::now() - loop.last_read >= room_list_interval;
  if (!list_due && items.empty() && !page_missing && !page_due && !account_changed) co_return std::nullopt;
  // The selected room's newest page, when it had activity or its page is not shown yet, is read
  // beside the room list, not after it. A receipt or a room's tags change no message.
  std::optional<std::string> page_wanted;
  if (!items.empty() || page_missing || page_due) {
    if (auto selected = selected_room_for_refresh(root->state())) {
      bool active = std::any_of(items.begin(), items.end(),
                                [&](const SessionNotice& n) { return n.room_id == *selected && !is_row_change(n); });
      if (active || page_due || root->state().loops.page_room != selected) page_wanted = std::move(selected);
    }
  }
  // While the room's live timeline shows, the events its notices name are read alone, against
  // the messages shown; the page is read whole otherwise (see live_news_wanted), and when that
  // read cannot tell what changed.
  std::optional<std::vector<std::string>> news_ids;
  if (page_wanted && !page_missing) news_ids = live_news_wanted(root->state(), *page_wanted, items);
  // The rooms the notices name are read alone while the list shown came from the store's last
  // read. The whole list is read at the start and after an account switch (the list shown came
  // from elsewhere), when the sync was not healthy, when a limited sync's gap was filled, when the
  // account's own settings changed, when the store cannot tell the changed rooms apart (a room
  // joined, left or invited, a change of the whole account, a member's presence), when a changed
  // room is not in the list shown, and at least every ten seconds.
  const bool changes_only = pass_reads_changed_rooms(root->state(), items, live, list_due, account_changed);
  std::optional<QCoro::Task<Outcome<Result<std::optional<SharedRoomList>>>>> changes_reading;
  if (changes_only) {
    std::vector<std::string> named;
    for (const SessionNotice& n : items)
      if (std::find(named.begin(), named.end(), n.room_id) == named.end()) named.push_back(n.room_id);
    changes_reading.emplace(load_changed_rooms(session, std::move(named)));
  }
  std::optional<QCoro::Task<Outcome<Result<LivePageRead>>>> page_reading;
  std::optional<QCoro::Task<Outcome<Result<LiveNews>>>> news_reading;
  if (news_ids) {
    news_reading.emplace(load_live_news(session, *page_wanted, std::move(*news_ids), root->state().timeline.messages));
  } else if (page_wanted) {
    page_reading.emplace(load_live_page(session, *page_wanted));
  }
  std::optional<SharedRoomList> changed_rooms;
  if (changes_reading) {
    auto changes = co_await std::move(*changes_reading);
    if (!holds(root, session)) co_return std::nullopt;
    if (changes.value && *changes.value && room_patch_applies(root->state(), **changes.value))
      changed_rooms = std::move(**changes.value);
  }
  Outcome<Result<SharedRoomList>> rooms{session, 0, SharedRoomList()};
  if (!changed_rooms) {
    loop.last_read = Clock::now();
    stages.whole_list = true;
    auto rooms_reading = load_shared_rooms(session);
    rooms = co_await std::move(rooms_reading);
  }
  stages.rooms_read = Clock::now();
  std::optional<Outcome<Result<LivePageRead>>> page_read;
  std::optional<LiveNews> news_read;
  if (news_reading) {
    Outcome<Result<LiveNews>> read = co_await std::move(*news_reading);
    if (!holds(root, session)) co_return std::nullopt;
    if (read.value && !read.value->could_not_tell) {
      news_read = std::move(*read.value);
    } else {
      page_reading.emplace(load_live_page(session, *page_wanted));
    }
  }
  if (page_reading) page_read.emplace(co_await std::move(*page_reading));
  stages.read = Clock::now();
  if (!holds(root, session)) co_return std::nullopt;
  co_return PassRead{std::move(items),        live,
                     page_missing,            page_due,
                     std::move(page_wanted),  std::move(changed_rooms),
                     std::move(rooms),        std::move(page_read),
                     std::move(news_read)};
}

// How a pass's apply step ended.
enum class PassApplied {
  Stopped,   // the root no longer holds the session
  ListOnly,  // only the room list, or its failure, was taken in (or nothing changed)
  Applied,   // the pass's news went into the root
};

// The apply step of a pass: what it read goes into the root in one update step (the room list
// alone when only it changed, a failed read as its error).
QCoro::Task<PassApplied> apply_pass(QPointer<Tovren> root, SessionHandle session, RefreshLoop& loop, PassStages& stages, PassRead read) {
  std::vector<SessionNotice>& items = read.items;
  Outcome<Result<SharedRoomList>>& rooms = read.rooms;
  std::optional<SharedRoomList>& changed_rooms = read.changed_rooms;
  auto show_list_failure = [&] {
    std::string error = rooms.value.error().full_text();
    step(root, session, RenderCause::UserAction,
         [&](RootUpdate& u) { apply_room_list_failure(u, session, error, std::move(items)); });
  };
  if (!rooms.value) {
    show_list_failure();
    co_return PassApplied::ListOnly;
  }
  if (items.empty() && !read.page_missing && !read.page_due) {
    // Nothing in the list changed: no update step, so nothing is rebuilt or compared.
    if (room_list_unchanged(root->state(), *rooms.value)) co_return PassApplied::ListOnly;
    step(root, session, RenderCause::VoiceMembershipRefresh,
         [&](RootUpdate& u) { apply_voice_membership_refresh(u, session, std::move(*rooms.value)); });
    co_return PassApplied::ListOnly;
  }

  std::optional<MessagePage> page;
  std::vector<UnattachedReaction> page_reactions;
  if (read.page_read && read.page_read->value) {
    page = std::move(read.page_read->value->page);
    page_reactions = std::move(read.page_read->value->unattached_reactions);
  }
  if (!holds(root, session)) co_return PassApplied::Stopped;
  // The changed rooms stay right for the list shown only while nothing replaced it meanwhile.
  if (changed_rooms && !room_patch_applies(root->state(), *changed_rooms)) {
    changed_rooms.reset();
    loop.last_read = Clock::now();
    stages.whole_list = true;
    auto rooms_reading = load_shared_rooms(session);
    rooms = co_await std::move(rooms_reading);
    if (!holds(root, session)) co_return PassApplied::Stopped;
    if (!rooms.value) {
      show_list_failure();
      co_return PassApplied::ListOnly;
    }
  }
  SyncRound round{session, {}, std::move(items), read.live, std::move(page),
                  changed_rooms ? std::move(*changed_rooms) : std::move(*rooms.value)};
  round.changed_rooms_only = changed_rooms.has_value();
  // The shown list is the room's live timeline: the page merges onto it.
  round.live_merge.onto_shown = round.page && root->state().loops.page_room == round.page->room_id;
  round.page_reactions = std::move(page_reactions);
  if (read.news_read) round.news = timeline::LiveNewsUpdate{std::move(*read.news_read), {}, {}};
  // The page is made ready and compared with the shown messages on a pool thread: the update
  // step then takes only the messages that changed.
  // (The future is named: g++ 12 mishandles a temporary with a destructor inside a co_await
  // expression, and here that released the shown list once too often.)
  if (round.page || round.news) {
    round.pending_rows = draft_ui::pending_rows_of_page(root->state());
    std::shared_ptr<const std::vector<ChatMessage>> shown = root->state().timeline.messages;
    const std::size_t incoming = round.page ? round.page->messages.size() : round.news->news.new_messages.size();
    auto prepare = [&round, shown] {
      if (round.page) {
        prepare_sync_page(round, shown);
      } else {
        prepare_sync_news(round, shown);
      }
    };
    if (incoming + (shown ? shown->size() : 0) <= prepare_here_limit) {
      prepare();
    } else {
      QFuture<void> preparing = QtConcurrent::run(prepare);
      co_await preparing;
      if (!holds(root, session)) co_return PassApplied::Stopped;
    }
  }
  const bool window_active = root->window() ? root->window()->isActive() : true;
  step(root, session, RenderCause::SyncRefresh,
       [&](RootUpdate& u) { apply_sync_refresh(u, std::move(round), window_active); });
  co_return PassApplied::Applied;
}

QCoro::Task<void> run_session_refresh_loop(QPointer<Tovren> root, SessionHandle session) {
  RefreshLoop loop;
  NewsWait news(session);
  Clock::time_point last_pass = Clock::now();
  for (;;) {
    co_await news.wait(pass_pause);
    PassStages stages;
    const std::optional<Clock::time_point> rung = news.rung_at();
    stages.answered = news.answered_at();
    stages.woken = Clock::now();
    // News coming in a stream is taken a frame's worth at a time.
    if (const auto since = Clock::now() - last_pass; since < frame)
      co_await QCoro::sleepFor(std::chrono::duration_cast<std::chrono::milliseconds>(frame - since));
    if (!holds(root, session)) co_return;
    last_pass = Clock::now();
    stages.began = last_pass;

    // (Each task named: a temporary in a co_await expression is not safe with this compiler.)
    QCoro::Task<std::optional<PassRead>> reading = read_pass(root, session, loop, stages);
    std::optional<PassRead> read = co_await std::move(reading);
    if (!holds(root, session)) co_return;
    if (!read) continue;
    QCoro::Task<PassApplied> applying = apply_pass(root, session, loop, stages, std::move(*read));
    const PassApplied applied = co_await std::move(applying);
    if (applied == PassApplied::Stopped) co_return;
    if (applied == PassApplied::ListOnly) continue;
    if (rung && profile_settings().enabled) {
      stages.rung = *rung;
      stages.applied = Clock::now();
      write_pass_stages(stages);
    }
  }
}

}  // namespace

void run_session_loops(Tovren& root, const SessionHandle& session) {
  if (root.state().session != session) return;
  SyncLoopEnds ends = start_sync_loop(session);
  root.state().loops.sync = ends;
  QPointer<Tovren> weak(&root);
  QCoro::connect(run_session_wake_loop(weak, session, ends), &root, [] {});
  QCoro::connect(run_session_refresh_loop(weak, session), &root, [] {});
  QCoro::connect(run_session_save_loop(weak, session), &root, [] {});
  QCoro::connect(run_call_watch_loop(weak, session), &root, [] {});
  QCoro::connect(run_call_maintenance_loop(weak, session), &root, [] {});
}

}  // namespace tovren::ui
