// The application's own HTTP client for images and small documents given by web address. Requests
// run on two dedicated "tovren-image-http" threads; callers await a QFuture (e.g. with co_await from
// a QCoro task on the UI thread) and never block.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <atomic>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.h"

namespace tovren {

struct HttpResponse {
  std::uint16_t status = 0;
  QByteArray body;
};

struct HttpGetOptions {
  // A body longer than this is refused with an error instead of being buffered.
  std::size_t max_body_bytes = 64u * 1024u * 1024u;
  // Ends the request when no data arrives for this long (none: the network stack's default).
  std::optional<std::chrono::milliseconds> transfer_timeout;
};

inline constexpr std::size_t default_max_body_bytes = 64u * 1024u * 1024u;
inline constexpr const char* image_http_user_agent = "Tovren";
inline constexpr const char* image_http_thread_name = "tovren-image-http";

class ImageHttpClient {
 public:
  // Builds the two worker threads and their network managers.
  static Result<std::shared_ptr<ImageHttpClient>> create();
  ~ImageHttpClient();
  ImageHttpClient(const ImageHttpClient&) = delete;
  ImageHttpClient& operator=(const ImageHttpClient&) = delete;

  // Starts a GET at once on a worker thread. A status outside 200..299 is a response, not an error.
  // Dropping the future does not stop the request; cancelling it (QFuture::cancel) aborts it.
  QFuture<Result<HttpResponse>> http_get(const QString& url, bool follow_redirects, HttpGetOptions options = {});

  // The process-wide client set at start-up, shared with every holder.
  static std::shared_ptr<ImageHttpClient> application_client();
  static void set_application_client(std::shared_ptr<ImageHttpClient> client);

 private:
  struct Worker;
  ImageHttpClient();
  std::unique_ptr<Worker> workers_[2];
  std::atomic<unsigned> next_worker_{0};
};

}  // namespace tovren
