#include "mx/http/transport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include "mx/base/json_read.h"
#include "mx/http/member_scan.h"

namespace mx::http {

Transport::Transport(QUrl base_url) : manager_(std::make_unique<QNetworkAccessManager>()), base_url_(std::move(base_url)) {
  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

Transport::~Transport() = default;

void Transport::set_base_url(QUrl base_url) {
  std::lock_guard lock(mutex_);
  base_url_ = std::move(base_url);
}
QUrl Transport::base_url() const {
  std::lock_guard lock(mutex_);
  return base_url_;
}
void Transport::set_access_token(std::string token) {
  std::lock_guard lock(mutex_);
  access_token_ = std::move(token);
}
std::string Transport::access_token() const {
  std::lock_guard lock(mutex_);
  return access_token_;
}

QUrl Transport::url_for(const Request& request) const {
  QByteArray base = base_url().toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (base.endsWith('/')) base.chop(1);
  QByteArray full = base + QByteArray::fromStdString(request.path);
  char sep = '?';
  for (const auto& [k, v] : request.query) {
    full += sep;
    full += QByteArray::fromStdString(encode(k)) + '=' + QByteArray::fromStdString(encode(v));
    sep = '&';
  }
  return QUrl::fromEncoded(full, QUrl::StrictMode);
}

QCoro::Task<Result<Response>> Transport::send(Request request, CancelToken cancel) {
  for (int attempt = 0;; ++attempt) {
    auto result = co_await send_once(request, cancel);
    if (result || !result.error().is("M_LIMIT_EXCEEDED") || attempt >= request.rate_limit_retries) co_return result;
    auto wait = std::chrono::milliseconds(result.error().retry_after_ms.value_or(1000));
    if (wait > request.max_retry_wait) co_return result;
    co_await QCoro::sleepFor(wait);
    if (cancel.cancelled()) co_return fail(ErrorKind::cancelled, "the request was cancelled");
  }
}

QCoro::Task<Result<JsonBody>> Transport::send_json(Request request, CancelToken cancel) {
  auto response = co_await send(std::move(request), std::move(cancel));
  if (!response) co_return std::unexpected(response.error());
  auto value = response->json();
  if (!value) co_return std::unexpected(value.error());
  co_return JsonBody{std::move(*value)};
}

QCoro::Task<Result<Response>> Transport::send_once(const Request& request, const CancelToken& cancel) {
  if (cancel.cancelled()) co_return fail(ErrorKind::cancelled, "the request was cancelled");
  QUrl url = url_for(request);
  if (!url.isValid()) co_return fail(ErrorKind::invalid, "invalid request URL");
  QNetworkRequest qreq(url);
  qreq.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
  // Qt refuses to inflate a compressed answer past 10 MiB when it shrank more than 40 times, and
  // then hands over an empty body with the status it had; an answer may hold as much as the
  // request takes (a sync of a room with one large event compresses several hundred times). Its
  // check is left off: the request's own bound on the inflated bytes (below) stops the answer
  // once it holds more, whatever it shrank, and says so.
  qreq.setDecompressedSafetyCheckThreshold(-1);
  QByteArray body;
  if (request.json) {
    // Text that is not UTF-8 (a file name, say) is sent with replacement characters, not thrown on.
    body = QByteArray::fromStdString(request.json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    qreq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  } else if (!request.raw_body.isEmpty() || request.method == "POST" || request.method == "PUT") {
    body = request.raw_body;
    if (!request.content_type.empty()) {
      qreq.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(request.content_type));
    }
  }
  if (request.authenticated) {
    auto token = access_token();
    if (!token.empty()) qreq.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token));
  }

  QNetworkReply* raw = (body.isEmpty() && request.method == "GET")
                           ? manager_->get(qreq)
                           : manager_->sendCustomRequest(qreq, request.method, body);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });

  bool timed_out = false;
  bool too_large = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, raw, [&timed_out, raw] {
    timed_out = true;
    raw->abort();
  });
  timer.start(request.timeout);
  const qint64 cap = request.max_body_bytes;
  // An answer past the bound that the request reads through for some of its members: its bytes
  // go through the scan as they come and are let go.
  std::optional<TopLevelStrings> scan;
  qint64 scanned = 0;
  const qint64 scan_cap = cap * max_scanned_factor;
  auto drain = [&scan, &scanned, raw, scan_cap] {
    const QByteArray bytes = raw->readAll();
    scanned += bytes.size();
    scan->feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (scanned > scan_cap) {
      scan.reset();
      raw->abort();
    }
  };
  // The bytes received count as they came (compressed); the bytes waiting to be read are the
  // answer itself, inflated.
  auto bound = [&too_large, &scan, &drain, &request, raw, cap, scan_cap](qint64 received, qint64 total) {
    if (too_large) {
      if (scan) drain();
      return;
    }
    if (received > cap || total > cap || raw->bytesAvailable() > cap) {
      too_large = true;
      if (request.members_past_bound.empty() || total > scan_cap) {
        raw->abort();
        return;
      }
      scan.emplace(request.members_past_bound);
      drain();
    }
  };
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, bound);
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [bound] { bound(0, -1); });
  // The cancel token may fire on any thread; the abort runs on the reply's thread.
  QPointer<QNetworkReply> weak(raw);
  QObject* anchor = manager_.get();
  auto cancel_id = cancel.on_cancel([weak, anchor] {
    QMetaObject::invokeMethod(anchor, [weak] {
      if (weak) weak->abort();
    }, Qt::QueuedConnection);
  });

  if (!raw->isFinished()) co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  cancel.remove(cancel_id);
  timer.stop();

  if (too_large && scan && !timed_out && !cancel.cancelled() && raw->error() == QNetworkReply::NoError) {
    drain();
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (scan && status >= 200 && status < 300) {
      Response response;
      response.status = status;
      response.too_large = true;
      response.members_past_bound = scan->found();
      co_return response;
    }
  }
  if (too_large) co_return fail(ErrorKind::http, "the homeserver's answer is larger than " + std::to_string(cap) + " bytes");
  if (timed_out) co_return fail(ErrorKind::timeout, "the request timed out");
  if (cancel.cancelled()) co_return fail(ErrorKind::cancelled, "the request was cancelled");

  Response response;
  response.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  qint64 size = 0;
  if (request.text_padding > 0 && response.status >= 200 && response.status < 400) {
    // Straight from the reply's buffer into the text, its capacity reserved once with the spare
    // room after it (the body's length is known only now: answers may come without one).
    for (qint64 available; (available = raw->bytesAvailable()) > 0 && size <= cap;) {
      if (response.text.capacity() < std::size_t(size + available) + request.text_padding) {
        response.text.reserve(std::size_t(size + available) + request.text_padding);
      }
      response.text.resize(std::size_t(size + available));
      const qint64 got = raw->read(response.text.data() + size, available);
      if (got <= 0) break;
      size += got;
    }
    response.text.resize(std::size_t(size));
  } else {
    response.body = raw->readAll();
    size = response.body.size();
  }
  if (size > cap) co_return fail(ErrorKind::http, "the homeserver's answer is larger than " + std::to_string(cap) + " bytes");
  response.content_type = raw->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();

  if (response.status == 0) {
    Error e{ErrorKind::network, raw->errorString().toStdString(), {}, 0, {}, false};
    co_return std::unexpected(e);
  }
  if (response.status >= 400) {
    std::optional<std::int64_t> retry_header;
    bool ok = false;
    auto secs = raw->rawHeader("Retry-After").toLongLong(&ok);
    if (ok && secs >= 0) retry_header = secs * 1000;
    co_return std::unexpected(decode_error(response.status, response.body, retry_header));
  }
  // An answer with a good status can still fail on its way (a connection cut in its body, a
  // body that does not inflate): what came of it is no answer.
  if (raw->error() != QNetworkReply::NoError) {
    co_return fail(ErrorKind::network, "the homeserver's answer could not be read: " + raw->errorString().toStdString());
  }
  co_return response;
}

}  // namespace mx::http
