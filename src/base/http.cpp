/*
 * Spreads GET requests over two worker threads, each with its own event loop and network manager.
 * A call picks a thread, queues the request there and returns a future at once; signal handlers on
 * that thread gather the body and fulfil the promise. Creation waits until each manager exists, so
 * requests can use it directly, and the destructor deletes each manager on the thread it belongs
 * to.
 */
#include "base/http.h"

#include <QFutureWatcher>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <mutex>
#include <pthread.h>

namespace tovren {

namespace {

// Guards only the pointer below; callers take their own reference and use the client outside the
// lock.
std::mutex app_client_mutex;
std::shared_ptr<ImageHttpClient> app_client;

// Runs one request on the worker thread that owns `manager`, fulfilling `promise` exactly once.
void start_request(QNetworkAccessManager* manager, std::shared_ptr<QPromise<Result<HttpResponse>>> promise,
                   const QString& url_text, bool follow_redirects, const HttpGetOptions& options) {
  QUrl url(url_text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
    promise->addResult(fail("invalid URL: " + url_text.toStdString()));
    promise->finish();
    return;
  }
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(image_http_user_agent));
  // Followed redirects may not go from https to http; with the manual policy a 3xx status comes
  // back as the response itself.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       follow_redirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
  if (options.transfer_timeout) request.setTransferTimeout(static_cast<int>(options.transfer_timeout->count()));

  QNetworkReply* reply = manager->get(request);
  auto body = std::make_shared<QByteArray>();
  auto refused = std::make_shared<bool>(false);
  const std::size_t cap = options.max_body_bytes;

  auto* watcher = new QFutureWatcher<Result<HttpResponse>>(reply);
  // Connected before setFuture, so that a cancellation cannot be missed in between. The watcher is
  // a child of the reply and goes away with it.
  QObject::connect(watcher, &QFutureWatcherBase::canceled, reply, [reply] { reply->abort(); });
  watcher->setFuture(promise->future());

  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, refused, cap] {
    if (*refused) return;
    QByteArray chunk = reply->readAll();
    // With a cap of 100, 60 bytes held and 50 arriving make 110, so the request is refused before
    // the chunk is stored.
    if (static_cast<std::size_t>(body->size()) + static_cast<std::size_t>(chunk.size()) > cap) {
      *refused = true;
      // The flag is set first because abort emits finished, whose handler then reports the size
      // and not an aborted operation.
      reply->abort();
      return;
    }
    body->append(chunk);
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, refused, cap, promise] {
    reply->deleteLater();
    // A cancelled future takes no result, but finish is still needed to release whoever waits on
    // it.
    if (promise->isCanceled()) {
      promise->finish();
      return;
    }
    if (*refused) {
      promise->addResult(fail("response body larger than " + std::to_string(cap) + " bytes"));
      promise->finish();
      return;
    }
    QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // HTTP error statuses arrive as QNetworkReply errors too; only transport failures are errors here.
    if (!status.isValid()) {
      promise->addResult(fail(reply->errorString().toStdString()));
      promise->finish();
      return;
    }
    // A good status whose body failed on its way (cut, not inflating) is no answer.
    if (status.toInt() < 400 && reply->error() != QNetworkReply::NoError) {
      promise->addResult(fail(reply->errorString().toStdString()));
      promise->finish();
      return;
    }
    // Bytes may still be unread when finished arrives, and they count against the same cap.
    QByteArray rest = reply->readAll();
    if (static_cast<std::size_t>(body->size()) + static_cast<std::size_t>(rest.size()) > cap) {
      promise->addResult(fail("response body larger than " + std::to_string(cap) + " bytes"));
      promise->finish();
      return;
    }
    body->append(rest);
    promise->addResult(HttpResponse{static_cast<std::uint16_t>(status.toInt()), std::move(*body)});
    promise->finish();
  });
}

}  // namespace

struct ImageHttpClient::Worker {
  QThread thread;
  QNetworkAccessManager* manager = nullptr;  // lives on `thread`
  QObject* context = nullptr;                // lives on `thread`; queued calls target it
};

ImageHttpClient::ImageHttpClient() = default;

Result<std::shared_ptr<ImageHttpClient>> ImageHttpClient::create() {
  std::shared_ptr<ImageHttpClient> client(new ImageHttpClient());
  for (auto& worker : client->workers_) {
    worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    w->thread.setObjectName(QString::fromLatin1(image_http_thread_name));
    w->context = new QObject();
    w->context->moveToThread(&w->thread);
    w->thread.start();
    // Returning early destroys the half-built client; its destructor skips empty slots and does
    // not queue calls to a thread that is not running.
    if (!w->thread.isRunning()) return fail("could not start the HTTP worker thread");
    // The manager is created on its own thread so its replies are delivered there.
    QMetaObject::invokeMethod(
        w->context,
        [w] {
          pthread_setname_np(pthread_self(), image_http_thread_name);
          w->manager = new QNetworkAccessManager(w->context);
        },
        Qt::BlockingQueuedConnection);
    if (!w->manager) return fail("could not create the HTTP client");
  }
  return client;
}

// Must not run on a worker thread: the blocking call would wait for the very thread it is made
// from.
ImageHttpClient::~ImageHttpClient() {
  for (auto& worker : workers_) {
    if (!worker) continue;
    Worker* w = worker.get();
    if (w->thread.isRunning()) {
      QMetaObject::invokeMethod(w->context, [w] { delete w->manager; w->manager = nullptr; }, Qt::BlockingQueuedConnection);
      w->thread.quit();
      w->thread.wait();
    }
    delete w->context;
  }
}

QFuture<Result<HttpResponse>> ImageHttpClient::http_get(const QString& url, bool follow_redirects, HttpGetOptions options) {
  auto promise = std::make_shared<QPromise<Result<HttpResponse>>>();
  promise->start();
  QFuture<Result<HttpResponse>> future = promise->future();
  // The counter alternates between the threads (0, 1, 0, 1), also when it wraps around.
  Worker* w = workers_[next_worker_.fetch_add(1) % 2].get();
  QMetaObject::invokeMethod(w->context, [manager = w->manager, promise, url, follow_redirects, options] {
    start_request(manager, promise, url, follow_redirects, options);
  });
  return future;
}

// Null until a client has been set.
std::shared_ptr<ImageHttpClient> ImageHttpClient::application_client() {
  std::lock_guard lock(app_client_mutex);
  return app_client;
}

void ImageHttpClient::set_application_client(std::shared_ptr<ImageHttpClient> client) {
  std::lock_guard lock(app_client_mutex);
  app_client = std::move(client);
}

}  // namespace tovren
