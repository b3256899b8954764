#include "matrix/sync_loop/sync_loop.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/logging.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"

namespace tovren::matrix {
namespace {

// The failure's text followed by its causes, each after ": ".
std::string failure_text(const Error& e) { return e.full_text(); }

bool brought_anything(const mx::sync::SyncChanges& changes) {
  return !changes.timeline.empty() || !changes.typing.empty() || !changes.presence.empty() || !changes.receipts.empty() ||
         !changes.invite_state.empty() || !changes.to_device.empty() || !changes.to_device_messages.empty() ||
         !changes.account_data.empty() || !changes.echoes_replaced.empty() || !changes.member_changes.empty() ||
         !changes.limited_rooms.empty();
}

}  // namespace

SyncLoopTimings& sync_loop_timings() {
  static SyncLoopTimings timings;
  return timings;
}

std::uint32_t sync_pause_units(std::uint32_t failures) {
  if (failures == 0) return 1;
  return std::min<std::uint32_t>(2u << std::min<std::uint32_t>(failures, 4), 30);
}

std::chrono::milliseconds gap_retry_delay(int failures) {
  using namespace std::chrono_literals;
  if (failures < gap_failures_before_waiting) return 0ms;
  const int doublings = std::min(failures - gap_failures_before_waiting, 6);
  return std::min<std::chrono::milliseconds>(5000ms * (1 << doublings), 5min);
}

bool is_session_rejection(const mx::Error& error, mx::SessionState state) {
  if (error.is("M_MISSING_TOKEN")) return true;
  // The library answers a rejected token by refreshing it when it holds a refresh token; the session
  // counts as rejected once it could not (or, without a refresh token, at the first M_UNKNOWN_TOKEN).
  return state == mx::SessionState::soft_logged_out || state == mx::SessionState::logged_out;
}

namespace {

// What one attempt ended with: the library's error is kept to tell a rejected token apart.
struct AttemptOutcome {
  bool ok = false;
  bool brought_news = false;  // the answer carried events (an empty long poll carries nothing)
  std::string next_batch;     // the position the answer moved to
  std::optional<mx::Error> library_error;
  Error error;
};

// `waiting`: whether the homeserver may hold the request until something new comes.
QCoro::Task<AttemptOutcome> run_attempt(ClientPtr client, mx::CancelToken cancel, bool waiting = true) {
  const SyncLoopTimings timings = sync_loop_timings();
  mx::CancelToken attempt;
  auto link = cancel.on_cancel([attempt]() { attempt.cancel(); });
  mx::SyncSettings settings;
  settings.timeout = waiting ? timings.long_poll : std::chrono::milliseconds(0);
  settings.lazy_load_members = true;
  settings.full_state = false;
  // The request holds the client until it ends, also when the bound gave up on it first.
  struct News {
    bool events = false;
    std::string next_batch;
  };
  auto news = std::make_shared<News>();
  auto request = [c = client, settings, attempt, news]() -> QCoro::Task<Result<std::optional<mx::Error>>> {
    auto r = co_await c->sync_once(settings, attempt);
    if (!r) co_return std::optional<mx::Error>(r.error());
    news->events = brought_anything(*r);
    news->next_batch = r->next_batch;
    co_return std::optional<mx::Error>();
  };
  auto bounded = within(timings.attempt_limit, std::move(request));
  auto done = co_await std::move(bounded);
  cancel.remove(link);
  if (done.failure) co_return AttemptOutcome{false, false, {}, std::nullopt, Error(*done.failure)};
  if (!done) {
    attempt.cancel();  // abandon the request still in flight
    co_return AttemptOutcome{false, false, {}, std::nullopt, Error(sync_timed_out_text)};
  }
  if (!*done) co_return AttemptOutcome{false, false, {}, std::nullopt, done->error()};
  if (auto& e = **done) co_return AttemptOutcome{false, false, {}, *e, to_error(*e)};
  co_return AttemptOutcome{true, news->events, std::move(news->next_batch), std::nullopt, {}};
}

// Rooms whose gap could not be filled: failures in a row, and when the loop asks again.
struct GapRetry {
  int failures = 0;
  std::chrono::steady_clock::time_point next;
};
using GapRetries = std::map<std::string, GapRetry>;

// Fills the gap of every room but those waiting after failures; the first failure, if any.
QCoro::Task<std::optional<mx::Error>> fill_gaps(ClientPtr client, GapRetries& retries) {
  auto gaps = co_await client->rooms_with_gaps();
  if (!gaps) co_return gaps.error();
  // A gap filled or closed meanwhile (by a scroll through it) starts afresh when it comes back.
  std::erase_if(retries, [&](const auto& retry) { return std::find(gaps->begin(), gaps->end(), retry.first) == gaps->end(); });
  std::optional<mx::Error> first;
  for (const auto& room_id : *gaps) {
    if (auto waiting = retries.find(room_id); waiting != retries.end() && std::chrono::steady_clock::now() < waiting->second.next) continue;
    auto filled = co_await client->fill_timeline_gap(room_id);
    if (filled) {
      retries.erase(room_id);
      continue;
    }
    GapRetry& retry = retries[room_id];
    ++retry.failures;
    retry.next = std::chrono::steady_clock::now() + gap_retry_delay(retry.failures);
    if (!first) first = filled.error();
  }
  co_return first;
}

// The gaps are filled beside the sync, never in its way: a room whose history the homeserver is
// slow to give must not hold back the news of every room. One filling runs at a time; a sync that
// ends while it runs has it go round once more.
struct GapFilling {
  bool running = false;
  bool again = false;
  GapRetries retries;
};

void fill_gaps_beside(std::weak_ptr<MatrixClient> weak, std::shared_ptr<GapFilling> filling, mx::CancelToken cancel) {
  if (filling->running) {
    filling->again = true;
    return;
  }
  filling->running = true;
  [](std::weak_ptr<MatrixClient> weak, std::shared_ptr<GapFilling> filling, mx::CancelToken cancel) -> QCoro::Task<> {
    do {
      filling->again = false;
      ClientPtr client = weak.lock();
      if (!client || cancel.cancelled()) break;
      // A page that fails is asked for again after a later sync (once it keeps failing, after a
      // growing wait: see gap_retry_delay); nothing is lost meanwhile.
      if (auto failed = co_await fill_gaps(client, filling->retries))
        log_target("tovren::matrix")->warn("could not fill a gap in a room's timeline: {}", failed->text());
    } while (filling->again && !cancel.cancelled());
    filling->running = false;
  }(std::move(weak), std::move(filling), std::move(cancel));
}

QCoro::Task<void> run_sync_loop(const ClientPtr& client, const Sender<SyncStatus>& status, Receiver<SyncWake>& retry,
                                const mx::CancelToken& cancel) {
  std::uint32_t failures = 0;
  SyncStatus last_reported;  // Connecting: never sent, so the first attempt's status always goes out
  std::string position;      // the last answer's next_batch: an answer that moves it carried something
  auto gaps = std::make_shared<GapFilling>();
  while (!cancel.cancelled()) {
    // Until an attempt has gone through, ask without waiting for news: with nothing new since the
    // stored position a long poll would leave the window saying "Connecting" (or "Offline" after the
    // network came back) for its whole length.
    const bool in_step = last_reported.kind == SyncStatus::Kind::Synced;
    AttemptOutcome outcome = co_await run_attempt(client, cancel, in_step);
    if (cancel.cancelled()) co_return;
    SyncStatus current;
    if (outcome.ok) {
      // The session's encryption sends what the response asked of it (key uploads, queries, claims).
      co_await after_sync(client);
      if (cancel.cancelled()) co_return;
      // A limited timeline left a gap before its events: it is filled beside the next syncs.
      fill_gaps_beside(client, gaps, cancel);
      failures = 0;
      current.kind = SyncStatus::Kind::Synced;
    } else if (outcome.library_error && is_session_rejection(*outcome.library_error, client->session_state())) {
      log_target("tovren::matrix")->debug("sync stopped: the homeserver no longer accepts the session ({})",
                                          outcome.library_error->text());
      status.send(SyncStatus{SyncStatus::Kind::SessionRejected, {}});
      co_return;
    } else {
      ++failures;
      current = SyncStatus{SyncStatus::Kind::Failed, failure_text(outcome.error)};
    }
    if (current != last_reported) {
      if (!status.send(current)) co_return;  // the UI's receiving end is gone
      last_reported = current;
    }
    // An answer that carried anything (events, a room's state alone such as lazily sent members,
    // or a position moved by what the client does not read here, such as device lists) goes straight into the next long poll: more is likely on its way
    // (a typing notice often comes just before the message), and the homeserver holds the request
    // until it is. The pause stays after an empty answer, against a homeserver that answers at
    // once, and the back-off after failures.
    const bool moved = outcome.ok && (outcome.brought_news || outcome.next_batch != position);
    if (outcome.ok) position = std::move(outcome.next_batch);
    if (moved) {
      if (retry.is_closed()) co_return;  // the UI let go of the loop
      continue;
    }
    auto pause = sync_loop_timings().pause_unit * sync_pause_units(failures);
    auto woken = co_await retry.receive(pause);
    if (cancel.cancelled() || woken.outcome == Receiver<SyncWake>::Outcome::closed) co_return;
  }
}

}  // namespace

QCoro::Task<void> sync_loop(ClientPtr client, Sender<SyncStatus> status, Receiver<SyncWake> retry, mx::CancelToken cancel) {
  co_await run_sync_loop(client, status, retry, cancel);
  // Ending drops the loop's channel ends and its client handle at once, so the UI's receiver learns
  // that no more statuses come, whoever still holds the finished task.
  status.reset();
  retry.close();
  client.reset();
}

SyncChannels start_sync(SessionHandle& session) { return start_sync_with(session, sync_loop); }

}  // namespace tovren::matrix
