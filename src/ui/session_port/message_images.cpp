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

using Fetched = Result<std::filesystem::path>;

// Coroutines of their own, so the runtime and the inputs live in their frames while they wait.
QCoro::Task<Fetched> find_cached(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path dir, std::string key) {
  auto work = [dir, key]() -> Fetched {
    if (auto found = media_cache::find_cached_image(dir, key)) return *found;
    return fail("not cached");
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

// Only bytes that decode as a picture within the pixel limit are kept.
QCoro::Task<Fetched> keep_downloaded(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path dir, std::string key,
                                     QByteArray bytes) {
  auto work = [dir, key, bytes]() -> Fetched {
    if (auto image = media_cache::decode_image_bytes(bytes); !image) return std::unexpected(image.error());
    return media_cache::store_cached_image(bytes, dir, key);
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Fetched> fetch(SessionHandle session, MediaSource source) {
  if (source.is_encrypted()) co_return fail("an encrypted picture is not kept as a file");
  if (!media_cache::parse_media_reference(source.uri())) co_return fail("image is not an MXC URI");
  const auto account_dir = session_media_dir(session);
  if (!account_dir) co_return fail("no disk cache");
  const std::filesystem::path dir = message_images_dir(*account_dir);
  const std::string key = media_cache::cache_key_hex(source.uri());
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  if (auto cached = co_await find_cached(runtime, dir, key)) co_return std::move(*cached);
  auto downloaded = co_await matrix::download_media(session, source);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  co_return co_await keep_downloaded(runtime, dir, key, std::move(downloaded->bytes));
}

}  // namespace

std::filesystem::path message_images_dir(const std::filesystem::path& account_dir) { return account_dir / "images"; }

QCoro::Task<Outcome<Result<std::filesystem::path>>> fetch_message_image(SessionHandle session, MediaSource source) {
  if (!session) co_return Outcome<Fetched>{{}, 0, fail("no session")};
  Fetched fetched = co_await fetch(session, std::move(source));
  co_return Outcome<Fetched>{std::move(session), 0, std::move(fetched)};
}

}  // namespace tovren::ui::port
