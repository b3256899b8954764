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

#include "mx/base/cancel.h"
#include "mx/base/error.h"
#include "mx/http/request.h"

namespace mx::http {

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
