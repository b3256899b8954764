// HTTP transport to one homeserver on Qt Network: builds URLs under the base URL, adds the access
// token, sends and decodes JSON, turns error answers into mx::Error, waits and retries when the
// server rate-limits, and bounds every request by a time-out, a cancel token and a body size cap.
// A Transport lives on one thread (its QNetworkAccessManager's); call it only from there.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

#include "matrix/cancel.h"
#include "matrix/error.h"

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
  int rate_limit_retries = 3;                              // M_LIMIT_EXCEEDED answers waited out and retried
  std::chrono::milliseconds max_retry_wait = 30s;          // a longer retry_after_ms is returned as the error
};

// A decoded JSON answer. (A wrapper, because std::expected<nlohmann::json, E> as a coroutine's
// value trips g++ 12's constraint checks.)
struct JsonBody {
  nlohmann::json body;
};

struct Response {
  int status = 0;
  QByteArray body;
  std::string content_type;
  // The body parsed as JSON (an object, array or value); fails with kind parse.
  [[nodiscard]] Result<nlohmann::json> json() const;
};

// Joins percent-encoded path segments: path({"_matrix","client","v3","rooms", room_id}).
std::string path(std::initializer_list<std::string_view> segments);
// Percent-encodes one path segment or query value (everything but unreserved characters).
std::string encode(std::string_view text);

// Decodes an error answer (status >= 400) into an Error of kind matrix (with errcode) or http.
Error decode_error(int status, const QByteArray& body, std::optional<std::int64_t> retry_after_header_ms);

class Transport {
 public:
  explicit Transport(QUrl base_url);
  ~Transport();

  void set_base_url(QUrl base_url);
  [[nodiscard]] QUrl base_url() const;
  // The access token sent with authenticated requests; thread-safe so that a refresh on the I/O
  // thread and a reader elsewhere agree.
  void set_access_token(std::string token);
  [[nodiscard]] std::string access_token() const;

  QCoro::Task<Result<Response>> send(Request request, CancelToken cancel = {});
  // send() plus JSON decoding of a successful answer.
  QCoro::Task<Result<JsonBody>> send_json(Request request, CancelToken cancel = {});

  // A full URL for the request (exposed for tests and for media links).
  [[nodiscard]] QUrl url_for(const Request& request) const;

 private:
  QCoro::Task<Result<Response>> send_once(const Request& request, const CancelToken& cancel);
  std::unique_ptr<QNetworkAccessManager> manager_;
  mutable std::mutex mutex_;
  QUrl base_url_;
  std::string access_token_;
};

}  // namespace mx::http
