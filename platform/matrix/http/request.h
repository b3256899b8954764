// What goes to and comes back from a homeserver, as plain values: the request builders and answer
// parsers use these without the network.
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mx/base/error.h"
#include "mx/base/ids.h"

namespace mx::http {

using namespace std::chrono_literals;

struct Request {
  QByteArray method = "GET";
  // Path below the base URL, already percent-encoded, e.g. "/_matrix/client/v3/login". Build it with
  // path() so that ids from the network cannot change its shape.
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // unencoded; encoded when sent
  std::optional<nlohmann::json> json;                      // JSON body
  QByteArray raw_body;                                     // used when json is empty and method has a body
  std::string content_type;                                // for raw_body
  bool authenticated = true;                               // send the access token
  std::chrono::milliseconds timeout = 60s;                 // whole request, from start to last byte
  qint64 max_body_bytes = 32 * 1024 * 1024;                // larger answers fail with kind http
  // Above zero: a successful answer's bytes are read into Response::text (not body) with this
  // much spare capacity after them, for a parser that reads past the end: copied once.
  std::size_t text_padding = 0;
  // The answer's top-level members that hold room events (the client reads them with
  // api::parse_event_answer, which leaves out an event no reader should hold); empty: parsed whole.
  std::vector<std::string> event_lists;
  // For an answer larger than max_body_bytes: the top-level string members named here are read
  // from it as it comes (while it is at most max_scanned_factor times that size), nothing else of
  // it kept, and the answer is given as a Response marked too_large with them.
  std::vector<std::string> members_past_bound;
  int rate_limit_retries = 3;                              // M_LIMIT_EXCEEDED answers waited out and retried
  std::chrono::milliseconds max_retry_wait = 30s;          // a longer retry_after_ms is returned as the error
};

// A decoded JSON answer. (A wrapper, because std::expected<nlohmann::json, E> as a coroutine's
// value trips g++ 12's constraint checks.)
struct JsonBody {
  nlohmann::json body;
};

// How many times a request's max_body_bytes an answer is read through for its members_past_bound.
inline constexpr qint64 max_scanned_factor = 8;

struct Response {
  int status = 0;
  QByteArray body;
  std::string text;  // the body instead, when the request asked for text_padding
  std::string content_type;
  // The body parsed as JSON (an object, array or value); fails with kind parse.
  [[nodiscard]] Result<nlohmann::json> json() const;
  // The answer was larger than the request's max_body_bytes: body and text are empty, and of its
  // members only those of the request's members_past_bound that it held, as strings, by name.
  bool too_large = false;
  std::map<std::string, std::string> members_past_bound;
};

// Request paths are built with the percent-encoding of base/ids.h.
using url::encode;
using url::path;

// Decodes an error answer (status >= 400) into an Error of kind matrix (with errcode) or http.
Error decode_error(int status, const QByteArray& body, std::optional<std::int64_t> retry_after_header_ms);

}  // namespace mx::http
