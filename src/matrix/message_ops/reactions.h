// Reactions: an "m.reaction" annotation of a message with a key, and taking one's own reaction back
// by redacting the reaction event. Bodies run on the session runtime; the entries follow the
// Matrix task pattern.
#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

// The new reaction's event id. The key is sent exactly as given.
QCoro::Task<Result<std::string>> send_reaction_task(std::string room_id, std::string target_event_id, std::string key,
                                                    ClientPtr client);
// Redacts the reaction after checking that it is the signed-in user's own "m.reaction" event.
QCoro::Task<Status> remove_reaction_task(std::string room_id, std::string reaction_event_id, ClientPtr client);

QCoro::Task<Result<std::string>> send_reaction(SessionPtr session, std::string room_id, std::string target_event_id,
                                               std::string key);
QCoro::Task<Status> remove_reaction(SessionPtr session, std::string room_id, std::string reaction_event_id);

}  // namespace tovren::matrix
