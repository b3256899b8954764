/*
 * Fetches message pictures so that callers wanting the same one at the same time share a single
 * fetch. fetch_message_image passes to fetch_shared, which joins a running ImageFlight or starts
 * one; run_image_flight runs fetch and publishes its answer to the waiting callers. A plain
 * picture ends as a cache file and an encrypted one as an image in memory. The flights sit in one
 * static map without a lock, so this part must stay on the UI thread, while file access and
 * decoding go through run_blocking.
 */
#include "ui/session_port/message_images.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <cstdint>
#include <map>
#include <utility>

#include "matrix/media/media_tasks.h"
#include "matrix/session/matrix_task.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/cached_images.h"
#include "ui/media_cache/image_decode.h"
#include "ui/session_port/media.h"

namespace tovren::ui::port {

namespace {

using ImageFetched = Result<MessageImageFetch>;

// Coroutines of their own, so the runtime and the inputs live in their frames while they wait.
QCoro::Task<ImageFetched> find_cached(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path dir, std::string key) {
  auto work = [dir, key]() -> ImageFetched {
    if (auto found = media_cache::find_cached_image(dir, key)) return MessageImageFetch{*found, nullptr};
    // An ordinary miss as well as a failure: fetch looks only at whether there is a value and goes
    // on to download.
    return fail("not cached");
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

// Only bytes that decode as a picture within the pixel limit are kept.
QCoro::Task<ImageFetched> keep_downloaded(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path dir, std::string key,
                                     QByteArray bytes) {
  auto work = [dir, key, bytes]() -> ImageFetched {
    // The decoded image is only a test and is dropped; the file receives the downloaded bytes
    // unchanged.
    if (auto image = media_cache::decode_image_bytes(bytes); !image) return std::unexpected(image.error());
    auto path = media_cache::store_cached_image(bytes, dir, key);
    if (!path) return std::unexpected(path.error());
    return MessageImageFetch{std::move(*path), nullptr};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<ImageFetched> decoded_in_memory(std::shared_ptr<mx::Runtime> runtime, QByteArray bytes) {
  auto work = [bytes]() -> ImageFetched {
    auto image = media_cache::decode_image_bytes(bytes);
    if (!image) return std::unexpected(image.error());
    // Shrinks only when a side exceeds the box, keeping the proportions: 1680x640 becomes 840x320,
    // while 400x300 stays as it is.
    QImage fitted = image->width() > message_picture_max_width || image->height() > message_picture_max_height
                        ? image->scaled(message_picture_max_width, message_picture_max_height, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : *image;
    return MessageImageFetch{{}, std::make_shared<const QImage>(fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied))};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

// The encrypted branch returns before the account's folder is looked up, so such a picture also
// loads for an account without a disk cache, and is downloaded anew for each flight.
QCoro::Task<ImageFetched> fetch(SessionHandle session, MediaSource source, bool server_thumbnail, mx::CancelToken cancel) {
  if (!media_cache::parse_media_reference(source.uri())) co_return fail("image is not an MXC URI");
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  if (source.is_encrypted()) {
    // Decrypted after the ciphertext's hash is checked; the media store keeps only the ciphertext.
    auto downloaded = co_await matrix::download_media(session, source, cancel);
    if (!downloaded) co_return std::unexpected(downloaded.error());
    co_return co_await decoded_in_memory(runtime, std::move(downloaded->bytes));
  }
  const auto account_dir = session_media_dir(session);
  if (!account_dir) co_return fail("no disk cache");
  const std::filesystem::path dir = message_images_dir(*account_dir);
  const std::string key = message_image_cache_key(source.uri(), server_thumbnail);
  if (auto cached = co_await find_cached(runtime, dir, key)) co_return std::move(*cached);
  if (server_thumbnail) {
    auto thumbnail = co_await matrix::download_thumbnail(session, source.uri(), message_thumbnail_width, message_thumbnail_height, cancel);
    if (thumbnail) co_return co_await keep_downloaded(runtime, dir, key, std::move(thumbnail->bytes));
    // A failed thumbnail falls through to the media itself unless the caller cancelled, in which
    // case a second download would be wasted. The media is then stored under the thumbnail's key,
    // so the next thumbnail request finds it in the cache.
    if (cancel.cancelled()) co_return std::unexpected(thumbnail.error());
  }
  auto downloaded = co_await matrix::download_media(session, source, cancel);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  co_return co_await keep_downloaded(runtime, dir, key, std::move(downloaded->bytes));
}

// The fetches under way, by session, picture and kind: a caller asking for one of them waits for
// its answer instead of downloading it again. Touched on the UI thread only.
struct ImageFlight {
  QPromise<ImageFetched> answer;
  int waiting = 0;           // callers that have not cancelled
  mx::CancelToken download;  // cancelled when the last of them cancels
};
std::map<std::string, std::shared_ptr<ImageFlight>>& image_flights() {
  static std::map<std::string, std::shared_ptr<ImageFlight>> flights;
  return flights;
}

QCoro::Task<> run_image_flight(SessionHandle session, MediaSource source, bool server_thumbnail, std::string key,
                               std::shared_ptr<ImageFlight> flight) {
  ImageFetched fetched = co_await fetch(session, std::move(source), server_thumbnail, flight->download);
  auto& flights = image_flights();
  // A cancelled flight may already have been replaced under the same key, so the entry goes only
  // if it is still this flight. It goes before the answer is published, so nobody joins a finished
  // flight.
  if (auto it = flights.find(key); it != flights.end() && it->second == flight) flights.erase(it);
  flight->answer.addResult(std::move(fetched));
  flight->answer.finish();
}

QCoro::Task<ImageFetched> fetch_shared(SessionHandle session, MediaSource source, bool server_thumbnail, mx::CancelToken cancel) {
  if (source.is_encrypted()) server_thumbnail = false;  // the homeserver cannot see into it
  // The session's address keeps accounts apart. It cannot be reused while the fetch runs, because
  // the flight's coroutine holds the session.
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(session.get())) + "\n" + source.uri() +
                    (server_thumbnail ? "\nthumbnail" : "");
  auto& flights = image_flights();
  std::shared_ptr<ImageFlight> flight;
  // A fetch whose every caller has gone is ending: a new caller starts afresh.
  if (auto it = flights.find(key); it != flights.end() && !it->second->download.cancelled()) {
    flight = it->second;
  } else {
    flight = std::make_shared<ImageFlight>();
    flight->answer.start();
    // Registered before the coroutine starts, since a QCoro task runs at once up to its first
    // suspension. A refused reference can finish inside the call and erase its entry; inserting
    // afterwards would leave a finished flight in the map.
    flights.insert_or_assign(key, flight);
    run_image_flight(session, source, server_thumbnail, key, flight);
  }
  ++flight->waiting;
  // With two callers, the first cancel takes the count from 2 to 1 and the download goes on; the
  // second takes it to 0 and stops it. A caller that cancelled still waits here until the flight
  // ends.
  const std::size_t left = cancel.on_cancel([flight] {
    if (--flight->waiting == 0) flight->download.cancel();
  });
  QFuture<ImageFetched> future = flight->answer.future();
  // Awaited as a void future, which waits for the end without reading a result, so the count can
  // be checked before result() is called.
  co_await QFuture<void>(future);
  // Without this, cancelling the token later would still run the callback and keep the flight
  // alive through its capture.
  cancel.remove(left);
  if (future.resultCount() == 0) co_return fail("the picture's fetch ended without an answer");
  co_return future.result();
}

}  // namespace

std::filesystem::path message_images_dir(const std::filesystem::path& account_dir) { return account_dir / "images"; }

// The thumbnail's name hashes the reference followed by "#thumbnail-840x640", so changing the box
// size gives new names and leaves files of the old size unused.
std::string message_image_cache_key(const std::string& mxc_uri, bool server_thumbnail) {
  if (!server_thumbnail) return media_cache::cache_key_hex(mxc_uri);
  return media_cache::cache_key_hex(mxc_uri + "#thumbnail-" + std::to_string(message_thumbnail_width) + "x" +
                                    std::to_string(message_thumbnail_height));
}

QCoro::Task<Outcome<Result<MessageImageFetch>>> fetch_message_image(SessionHandle session, MediaSource source,
                                                                    bool server_thumbnail, mx::CancelToken cancel) {
  if (!session) co_return Outcome<ImageFetched>{{}, 0, fail("no session")};
  ImageFetched fetched = co_await fetch_shared(session, std::move(source), server_thumbnail, std::move(cancel));
  co_return Outcome<ImageFetched>{std::move(session), 0, std::move(fetched)};
}

}  // namespace tovren::ui::port
