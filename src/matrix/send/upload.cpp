#include "matrix/send/upload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"

namespace tovren::matrix {

QCoro::Task<Result<std::string>> upload_with_progress(mx::Client& client, QByteArray bytes, std::string content_type,
                                                      std::string filename, UploadProgress progress,
                                                      std::chrono::milliseconds stall_limit, std::string stall_text) {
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
  if (*stalled) co_return fail(stall_text);
  int status = owned->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QByteArray body = owned->readAll();
  if (owned->error() != QNetworkReply::NoError && status == 0) {
    co_return fail("the upload failed: " + owned->errorString().toStdString());
  }
  if (status < 200 || status > 299) co_return std::unexpected(Error(mx::http::decode_error(status, body, std::nullopt).text()));
  auto parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
  std::string uri = parsed.is_object() ? mx::json_string(parsed, "content_uri") : std::string();
  if (!mx::parse_content_uri(uri)) co_return fail("the upload answer has no valid content URI");
  // Qt may leave out the last progress signal of a small body; the finished upload reports itself whole.
  if (progress) progress(static_cast<std::uint64_t>(bytes.size()), static_cast<std::uint64_t>(bytes.size()));
  co_return uri;
}

}  // namespace tovren::matrix
