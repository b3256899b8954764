#include "ui/session_port/message_images.h"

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
    return fail("not cached");
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

// Only bytes that decode as a picture within the pixel limit are kept.
QCoro::Task<ImageFetched> keep_downloaded(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path dir, std::string key,
                                     QByteArray bytes) {
  auto work = [dir, key, bytes]() -> ImageFetched {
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
    QImage fitted = image->width() > message_picture_max_width || image->height() > message_picture_max_height
                        ? image->scaled(message_picture_max_width, message_picture_max_height, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : *image;
    return MessageImageFetch{{}, std::make_shared<const QImage>(fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied))};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<ImageFetched> fetch(SessionHandle session, MediaSource source) {
  if (!media_cache::parse_media_reference(source.uri())) co_return fail("image is not an MXC URI");
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  if (source.is_encrypted()) {
    // Decrypted after the ciphertext's hash is checked; the media store keeps only the ciphertext.
    auto downloaded = co_await matrix::download_media(session, source);
    if (!downloaded) co_return std::unexpected(downloaded.error());
    co_return co_await decoded_in_memory(runtime, std::move(downloaded->bytes));
  }
  const auto account_dir = session_media_dir(session);
  if (!account_dir) co_return fail("no disk cache");
  const std::filesystem::path dir = message_images_dir(*account_dir);
  const std::string key = media_cache::cache_key_hex(source.uri());
  if (auto cached = co_await find_cached(runtime, dir, key)) co_return std::move(*cached);
  auto downloaded = co_await matrix::download_media(session, source);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  co_return co_await keep_downloaded(runtime, dir, key, std::move(downloaded->bytes));
}

}  // namespace

std::filesystem::path message_images_dir(const std::filesystem::path& account_dir) { return account_dir / "images"; }

QCoro::Task<Outcome<Result<MessageImageFetch>>> fetch_message_image(SessionHandle session, MediaSource source) {
  if (!session) co_return Outcome<ImageFetched>{{}, 0, fail("no session")};
  ImageFetched fetched = co_await fetch(session, std::move(source));
  co_return Outcome<ImageFetched>{std::move(session), 0, std::move(fetched)};
}

}  // namespace tovren::ui::port
