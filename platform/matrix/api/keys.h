// End-to-end encryption keys: the key query the crypto layer sends. Its body and answer are the
// crypto layer's own.
#pragma once

#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request keys_query_request(const json& body) { return make("POST", client_path({"keys", "query"}), body); }

}  // namespace mx::api
