// The session side of reacting to a message: a new reaction with a key, or the user's own reaction
// taken back by redacting it.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <variant>

#include "base/error.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

struct ReactionAdded {
  std::string event_id;  // the new reaction event
};
struct ReactionRemoved {
  std::string event_id;  // the redacted reaction event
};

struct ReactionOutcome {
  std::string room_id;
  std::string target_event_id;
  std::string key;
  std::string own_user;
  Result<std::variant<ReactionAdded, ReactionRemoved>> result;
};

// Redacts `own_reaction` when given, else sends a reaction with `key` to the target message.
QCoro::Task<Outcome<ReactionOutcome>> toggle_reaction(SessionHandle session, std::string room_id,
                                                      std::string target_event_id, std::string key,
                                                      std::string own_user, std::optional<std::string> own_reaction);

}  // namespace tovren::ui::port
