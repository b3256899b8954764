/*
 * Turns one toggle into either a redaction or a new reaction and reports which of the two
 * happened, or the error. The outcome repeats the request's ids, key and user, so the caller can
 * match it without keeping them.
 */
#include "ui/session_port/reactions.h"

#include <utility>

#include "matrix/message_ops/reactions.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<ReactionOutcome>> toggle_reaction(SessionHandle session, std::string room_id,
                                                      std::string target_event_id, std::string key,
                                                      std::string own_user, std::optional<std::string> own_reaction) {
  ReactionOutcome out{room_id, target_event_id, key, std::move(own_user), std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<ReactionOutcome>{{}, 0, std::move(out)};
  // The presence of an own reaction id alone decides the direction: with one given, target and key
  // go unsent and only name the toggle in the outcome.
  if (own_reaction) {
    auto removed = co_await matrix::remove_reaction(session, std::move(room_id), *own_reaction);
    if (removed) out.result = ReactionRemoved{*own_reaction};
    else out.result = std::unexpected(removed.error());
  } else {
    auto added = co_await matrix::send_reaction(session, std::move(room_id), std::move(target_event_id), std::move(key));
    if (added) out.result = ReactionAdded{std::move(*added)};
    else out.result = std::unexpected(added.error());
  }
  co_return Outcome<ReactionOutcome>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
