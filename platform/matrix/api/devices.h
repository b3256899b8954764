// Devices: the account's devices (their keys are the crypto layer's business, see keys.h).
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request devices_request() { return make("GET", client_path({"devices"})); }

}  // namespace mx::api
