// One step of the root view's update: an event or an outcome comes in, a handler changes the state
// through this record and queues what must follow (tasks to start, a settings save, a focus move,
// effects on the window). After the handler returns, the root runs the queue and pushes the
// regions whose snapshots changed. Handlers are free functions on (RootUpdate&, event); tests call
// them on a plain RootState and read the queue.
#pragma once

#include <qcoro/qcorotask.h>

#include <concepts>
#include <functional>
#include <type_traits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/app/effects.h"
#include "ui/regions/render_cause.h"
#include "ui/app/root_state.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui {

class RootUpdate;

// A started session-port request, ready to be awaited by the root. Its result is the applier bound
// to the outcome, with the outcome's session for the stale check.
struct ArrivedOutcome {
  SessionHandle session;
  std::function<void(RootUpdate&)> apply;
};
struct QueuedTask {
  std::string name;  // what the task is, for tests and the log
  std::function<QCoro::Task<ArrivedOutcome>()> run;
};

class RootUpdate {
 public:
  explicit RootUpdate(RootState& root_state, RenderCause render_cause = RenderCause::UserAction)
      : state(root_state), cause(render_cause) {}
  RootUpdate(const RootUpdate&) = delete;
  RootUpdate& operator=(const RootUpdate&) = delete;

  RootState& state;
  RenderCause cause;

  // Starts a session-port request once the handler returns: `make` is called by the root after the
  // step (never inside the handler, so a test of a handler starts nothing), and the outcome of the
  // task it returns is applied by `apply(update, value, generation)` in an update step of its own,
  // unless its session is no longer the root's.
  template <class Make, class Apply>
    requires std::invocable<Make>
  void start(std::string name, Make make, Apply apply) {
    tasks.push_back({std::move(name), [make = std::move(make), apply = std::move(apply)]() mutable {
                       return arrive(make(), apply);
                     }});
  }

  // A debounced settings save after this step.
  void save_settings() { settings_save = true; }
  // Moves keyboard focus to the control with this objectName after the step.
  void focus(std::string object_name) { focus_target = std::move(object_name); }
  // Anything else that must touch the window or a process-wide service (open a link, copy a text,
  // restart a timer), carried out by the root after the state is pushed (effects.h).
  void request(Effect effect) { effects.push_back(std::move(effect)); }

  // The queue, run by the root after the handler (tests read it).
  std::vector<QueuedTask> tasks;
  std::vector<Effect> effects;
  std::optional<std::string> focus_target;
  bool settings_save = false;

 private:
  // The awaiting side of `start`. A coroutine, so it takes the task and the applier as parameters,
  // which live in its frame: a lambda's captures would go with the closure while it waits.
  template <class Task, class Apply>
  static QCoro::Task<ArrivedOutcome> arrive(Task task, Apply apply) {
    auto outcome = co_await std::move(task);
    SessionHandle session = outcome.session;
    using Value = std::remove_cvref_t<decltype(outcome.value)>;
    co_return ArrivedOutcome{std::move(session),
                             [apply = std::move(apply), value = std::make_shared<Value>(std::move(outcome.value)),
                              generation = outcome.generation](RootUpdate& u) { apply(u, std::move(*value), generation); }};
  }
};

}  // namespace tovren::ui
