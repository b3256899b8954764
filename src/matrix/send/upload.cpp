#include "matrix/send/upload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcoronetworkreply.h>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"

namespace tovren::matrix {

namespace {

// One upload request with the client's current token. A rejected token comes back as the library's
// error, so the caller can refresh it and send the bytes again.
struct UploadAttempt {
  Result<std::string> uri;
  std::optional<mx::Error> rejected_token;
};

QCoro::Task<UploadAttempt> upload_once(mx::Client& client, const QByteArray& bytes, const std::string& content_type,
                                       const std::string& filename, const UploadProgress& progress,
                                       std::chrono::milliseconds stall_limit, const std::string& stall_text) {
  mx::http::Request request = mx::api::upload_request(bytes, content_type, filename);
  QNetworkRequest qreq(client.transport().url_for(request));
  qreq.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(content_type));
  qreq.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(client.transport().access_token()));

  auto manager = std::make_unique<QNetworkAccessManager>();
  QPointer<QNetworkReply> reply = manager->post(qreq, bytes);
  auto stalled = std::make_shared<bool>(false);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(stall_limit);
  QObject::connect(&watchdog, &QTimer::timeout, reply, [reply, stalled]() {
    *stalled = true;
    if (reply) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&watchdog, progress](qint64 sent, qint64 total) {
    watchdog.start();  // any movement restarts the stall window
    if (progress && total >= 0) progress(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&watchdog](qint64, qint64) { watchdog.start(); });
  watchdog.start();

  co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(-1));
  watchdog.stop();
  std::unique_ptr<QNetworkReply> owned(reply.data());
  if (*stalled) co_return UploadAttempt{fail(stall_text), std::nullopt};
  int status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QByteArray body = owned->readAll();
  if (owned->error() != QNetworkReply::NoError && status == 0) {
    co_return UploadAttempt{fail("the upload failed: " + owned->errorString().toStdString()), std::nullopt};
  }
  if (status < 200 || status > 299) {
    mx::Error error = mx::http::decode_error(status, body, std::nullopt);
    std::optional<mx::Error> rejected;
    if (error.is("M_UNKNOWN_TOKEN")) rejected = error;
    co_return UploadAttempt{std::unexpected(Error(error.text())), std::move(rejected)};
  }
  // A good status whose body failed on its way (cut, not inflating) is no answer.
  if (owned->error() != QNetworkReply::NoError) {
    co_return UploadAttempt{fail("the upload failed: " + owned->errorString().toStdString()), std::nullopt};
  }
  auto parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
  std::string uri = parsed.is_object() ? mx::json_string(parsed, "content_uri") : std::string();
  if (!mx::parse_content_uri(uri)) co_return UploadAttempt{fail("the upload answer has no valid content URI"), std::nullopt};
  // Qt may leave out the last progress signal of a small body; the finished upload reports itself whole.
  if (progress) progress(static_cast<std::uint64_t>(bytes.size()), static_cast<std::uint64_t>(bytes.size()));
  co_return UploadAttempt{std::move(uri), std::nullopt};
}

}  // namespace

QCoro::Task<Result<std::string>> upload_with_progress(mx::Client& client, QByteArray bytes, std::string content_type,
                                                      std::string filename, UploadProgress progress,
                                                      std::chrono::milliseconds stall_limit, std::string stall_text) {
  const std::string token = client.transport().access_token();
  auto first = upload_once(client, bytes, content_type, filename, progress, stall_limit, stall_text);
  UploadAttempt attempt = co_await std::move(first);
  if (!attempt.rejected_token) co_return std::move(attempt.uri);
  // An access token that ran out while the file was being sent: refreshed once (shared with any
  // other request that met it), then the same bytes go again.
  const std::string name = "POST " + mx::api::upload_request(QByteArray(), content_type, filename).path;
  auto recovering = client.recover_rejected_token(*attempt.rejected_token, token, name);
  if (auto recovered = co_await std::move(recovering); !recovered) co_return std::move(attempt.uri);
  auto second = upload_once(client, bytes, content_type, filename, progress, stall_limit, stall_text);
  UploadAttempt again = co_await std::move(second);
  co_return std::move(again.uri);
}

}  // namespace tovren::matrix
