// One call signal to one device as an Olm-encrypted to-device message; nothing is ever sent in the
// clear. Media keys of a call travel this way to each participant device.
#pragma once

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>
#include <string>

#include "base/error.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_handle.h"

namespace tovren::matrix {

QCoro::Task<Status> send_call_signaling_task(ClientPtr client, std::string user_id, std::string device_id, std::string event_type,
                                             nlohmann::json content);
QCoro::Task<Status> send_call_signaling(SessionPtr session, std::string user_id, std::string device_id, std::string event_type,
                                        nlohmann::json content);

}  // namespace tovren::matrix
