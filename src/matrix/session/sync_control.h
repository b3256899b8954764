// Sync control: the piece of session state that starts and stops the session's one sync loop.
// At most one loop runs per session; once stopped, a session never syncs again.
#pragma once

#include <QPromise>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "mx/base/cancel.h"
#include "matrix/session/channel.h"
#include "matrix/session/matrix_client.h"

namespace tovren::matrix {

struct SessionHandle;

// What the sync loop reports to the UI whenever it changes.
struct SyncStatus {
  enum class Kind { Connecting, Synced, Failed, SessionRejected };
  Kind kind = Kind::Connecting;
  std::string text;  // the failure's text for Failed
  bool operator==(const SyncStatus&) const = default;
};
// The empty message on the control channel: ends the loop's pause at once.
struct SyncWake {};

// The loop's handle in the sync control: aborting cancels the token, and the loop stops at its
// next suspension point (it checks the token after every wait and passes it to sync requests).
// `finished` ends when the loop has returned, so that a loop started after it waits for it and two
// loops never run at the same time.
struct SyncTaskHandle {
  mx::CancelToken token;
  std::shared_ptr<QPromise<void>> finished;
  void abort() const { token.cancel(); }
};

struct SyncControl {
  std::mutex mutex;
  bool stopped = false;
  std::optional<SyncTaskHandle> task;
};

// The sync loop's body: client, status sender, control receiver and its abort token.
using SyncLoopBody =
    std::function<QCoro::Task<void>(ClientPtr, Sender<SyncStatus>, Receiver<SyncWake>, mx::CancelToken)>;

struct SyncChannels {
  Receiver<SyncStatus> status;  // closed at once when the session was stopped
  Sender<SyncWake> control;     // dropping every copy ends the loop at its next pause
};

// Creates both channels; unless the session is stopped, aborts the loop started before and spawns
// `loop` on the session runtime, where it begins once the aborted loop has returned. Called on the UI thread; never waits for a loop.
SyncChannels start_sync_with(SessionHandle& session, const SyncLoopBody& loop);
// Marks the session stopped and aborts its running loop.
void stop_sync(SessionHandle& session);

}  // namespace tovren::matrix
