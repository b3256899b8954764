/*
 * Runs a session's sync loop and takes the session down in order. start_sync_with gives the loop
 * body one end of two channels and the caller the other, and runs the body on the runtime's I/O
 * thread. Loops are chained through a finished promise, so a new body starts only after the loop
 * before it has ended. sync.mutex guards the current task and the stopped flag; once stop_sync has
 * set that flag, later starts run nothing.
 */
#include "matrix/session/session_handle.h"

#include <QMetaObject>

#include "accounts/identity.h"

namespace tovren::matrix {

const ClientPtr& SessionClient::get() const {
  if (!client_) broken_invariant("session client is alive until drop");
  return client_;
}

// A second call returns at once because the members are moved out first. ~SessionHandle relies on
// this, since ~SessionClient calls release again.
void SessionClient::release() {
  if (!client_) return;
  if (!runtime_) {
    client_.reset();
    return;
  }
  auto runtime = std::move(runtime_);
  auto client = std::move(client_);
  runtime_.reset();
  client_.reset();
  // The client lives on the I/O thread: it is dropped there, and the runtime reference goes after it.
  QObject* context = runtime->get().io_context();
  QMetaObject::invokeMethod(context, [client = std::move(client), runtime = std::move(runtime)]() mutable {
    client.reset();
    runtime.reset();
  });
}

SessionHandle::~SessionHandle() {
  {
    std::lock_guard lock(sync.mutex);
    sync.task.reset();
  }
  client.release();
  runtime.reset();
}

std::string session_user_id_string(const SessionHandle& session) {
  const std::string id = session.client.get()->user_id();
  return id.empty() ? std::string("connected") : id;
}

std::string session_device_id_string(const SessionHandle& session) { return session.client.get()->device_id(); }

std::string session_account_id(const SessionHandle& session) {
  return account_identifier(session.homeserver, session_user_id_string(session));
}

Result<SavedSession> saved_session_of(const SessionHandle& session) {
  auto s = session.client.get()->session();
  if (!s) return fail("no Matrix session to save");
  return SavedSession{session.homeserver, session.store_identity,
                      MatrixSession{s->user_id, s->device_id, s->access_token, s->refresh_token}};
}

bool session_left(SessionHandle& session) {
  std::lock_guard lock(session.sync.mutex);
  return session.sync.stopped;
}

SyncChannels start_sync_with(SessionHandle& session, const SyncLoopBody& loop) {
  auto [status_tx, status_rx] = make_channel<SyncStatus>();
  auto [control_tx, control_rx] = make_channel<SyncWake>();
  ClientPtr client = session.client.get();
  std::unique_lock lock(session.sync.mutex);
  if (session.sync.stopped) {
    lock.unlock();
    status_tx.reset();
    control_rx.close();
    return SyncChannels{std::move(status_rx), std::move(control_tx)};
  }
  std::shared_ptr<QPromise<void>> previous;
  if (session.sync.task) {
    session.sync.task->abort();
    previous = session.sync.task->finished;
    session.sync.task.reset();
  }
  SyncTaskHandle handle;
  handle.finished = std::make_shared<QPromise<void>>();
  handle.finished->start();
  session.sync.task = handle;
  struct Ends {
    Sender<SyncStatus> status;
    Receiver<SyncWake> control;
  };
  auto ends = std::make_shared<Ends>(Ends{std::move(status_tx), std::move(control_rx)});
  // Posted while the mutex is still held, so loops reach the I/O thread in the order in which they
  // replaced each other.
  QMetaObject::invokeMethod(session.runtime->get().io_context(),
                            [loop, client, token = handle.token, ends, previous, finished = handle.finished]() {
    // The loop's inputs are passed as parameters because the coroutine's frame keeps those, while
    // the lambda's captures may be gone after the first wait.
    [](SyncLoopBody body, ClientPtr c, Sender<SyncStatus> s, Receiver<SyncWake> r, mx::CancelToken t,
       std::shared_ptr<QPromise<void>> before, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<> {
      // The wait comes before the token check. With A running, B queued and C replacing B, a
      // cancelled B skips its body but finishes only after A, so C, which waits for B alone, still
      // does not overlap A.
      if (before) {
        QFuture<void> previous_end = before->future();
        co_await previous_end;
      }
      try {
        if (!t.cancelled()) {
          auto running = body(std::move(c), std::move(s), std::move(r), t);
          co_await std::move(running);
        }
      } catch (...) {
        // A loop that failed has ended all the same.
      }
      // Reached after a failure or a skipped body too; the next loop would otherwise wait on this
      // promise for ever.
      done->finish();
    }(loop, client, std::move(ends->status), std::move(ends->control), token, previous, finished);
  });
  lock.unlock();
  return SyncChannels{std::move(status_rx), std::move(control_tx)};
}

void stop_sync(SessionHandle& session) {
  std::lock_guard lock(session.sync.mutex);
  // Flag and abort share one critical section: a concurrent start either came first and has its
  // task aborted here, or comes later and sees the flag.
  session.sync.stopped = true;
  if (session.sync.task) {
    session.sync.task->abort();
    session.sync.task.reset();
  }
}

}  // namespace tovren::matrix
