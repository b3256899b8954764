// End-to-end encryption keys and to-device messages: the requests the crypto layer sends. Their
// bodies and answers are the crypto layer's own; the one answer read here is the key counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mx/api/request.h"

namespace mx::api {

inline http::Request keys_upload_request(const json& body) { return make("POST", client_path({"keys", "upload"}), body); }
inline http::Request keys_query_request(const json& body) { return make("POST", client_path({"keys", "query"}), body); }
inline http::Request keys_claim_request(const json& body) { return make("POST", client_path({"keys", "claim"}), body); }
http::Request send_to_device_request(const std::string& event_type, const std::string& txn, const json& messages);

// "one_time_key_counts" of a keys upload answer, by algorithm.
std::map<std::string, std::int64_t> parse_one_time_key_counts(const json& answer);

}  // namespace mx::api
