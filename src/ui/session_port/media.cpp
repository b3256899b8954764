/*
 * Finds avatar pictures for the session port, one by one through fetch_avatar or many together
 * through load_cached_avatars. A single fetch turns the reference into a cache path, tries that
 * file, and otherwise downloads the picture and keeps its bytes; the bulk load stops at the cache
 * files. Reading, decoding and writing run as jobs under matrix::run_blocking. Both coroutines
 * hand the session back in their Outcome along with the result.
 */
#include "ui/session_port/media.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "matrix/media/media_tasks.h"
#include "matrix/session/matrix_task.h"
#include "ui/media_cache/avatar_files.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/cached_images.h"
#include "ui/media_cache/image_decode.h"

namespace tovren::ui::port {

namespace {

using Fetched = Result<AvatarFetch>;

// Coroutines of their own, so the runtime and the inputs live in their frames while they wait.
QCoro::Task<Fetched> read_cached(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path path) {
  auto work = [path]() -> Fetched {
    // An empty path means there is no media folder; this error is not reported, it only sends
    // fetch on to the download.
    if (path.empty()) return fail("no disk cache");
    auto image = media_cache::read_avatar_file(path);
    if (!image) return std::unexpected(image.error());
    return AvatarFetch{path, std::move(*image)};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Fetched> keep_downloaded(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path path, QByteArray bytes) {
  auto work = [path, bytes]() -> Fetched {
    // Without a disk cache the picture is still decoded and prepared, but the empty path goes back
    // with it and the next fetch downloads it again.
    if (path.empty()) {
      auto image = media_cache::decode_image_bytes(bytes);
      if (!image) return std::unexpected(image.error());
      return AvatarFetch{path, avatar::prepare_avatar_image(*image)};
    }
    auto image = media_cache::keep_downloaded_avatar(path, bytes);
    if (!image) return std::unexpected(image.error());
    return AvatarFetch{path, std::move(*image)};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

// The largest device pixel ratio of the screens the window may be drawn on (1 without any).
double screens_pixel_ratio() {
  double ratio = 1.0;
  // The cast gives null when there is no application or only a QCoreApplication, which leaves 1.
  // Screens at 1.0 and 2.0 give 2.0, so the picture has enough pixels for the denser one.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    for (const QScreen* screen : app->screens()) ratio = std::max(ratio, screen->devicePixelRatio());
  return ratio;
}

QCoro::Task<Fetched> fetch(SessionHandle session, std::string reference) {
  if (!media_cache::parse_media_reference(reference)) co_return fail("avatar is not an MXC URI");
  std::filesystem::path path;
  // Stays empty when there is no folder, which read_cached and keep_downloaded both take as "no
  // disk cache".
  if (auto dir = session_media_dir(session)) path = media_cache::avatar_cache_path(*dir, reference);
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  // An unreadable or undecodable file is left alone and the picture downloaded again.
  if (auto cached = co_await read_cached(runtime, path)) co_return std::move(*cached);
  auto downloaded = co_await matrix::download_avatar(session, reference, media_cache::avatar_thumbnail_edge(screens_pixel_ratio()),
                                                     media_cache::max_avatar_bytes);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  co_return co_await keep_downloaded(runtime, path, std::move(downloaded->bytes));
}

}  // namespace

std::optional<std::filesystem::path> session_media_dir(const SessionHandle& session) {
  if (!session) return std::nullopt;
  auto media = media_cache_dir();
  if (!media) return std::nullopt;
  return media_cache::account_media_dir(*media, matrix::session_account_id(*session));
}

QCoro::Task<Outcome<Result<AvatarFetch>>> fetch_avatar(SessionHandle session, std::string reference) {
  if (!session) co_return Outcome<Result<AvatarFetch>>{{}, 0, fail("no session")};
  // fetch gets its own copy of the session, so this one can still be moved into the outcome below.
  Result<AvatarFetch> fetched = co_await fetch(session, std::move(reference));
  co_return Outcome<Result<AvatarFetch>>{std::move(session), 0, std::move(fetched)};
}

QCoro::Task<Outcome<std::vector<media_cache::LoadedAvatar>>> load_cached_avatars(SessionHandle session,
                                                                                 std::vector<std::string> references) {
  using Loaded = std::vector<media_cache::LoadedAvatar>;
  const std::optional<std::filesystem::path> dir = session_media_dir(session);
  // Nothing to read ends here, before a job is started on the pool.
  if (!dir || references.empty()) co_return Outcome<Loaded>{std::move(session), 0, {}};
  auto work = [dir = *dir, references = std::move(references)]() -> Result<Loaded> {
    Loaded found;
    // Malformed references and those without a usable file are skipped, so positions do not match
    // the input: three references whose second has no file give two entries. A repeated reference
    // is loaded again.
    for (const std::string& reference : references)
      if (media_cache::parse_media_reference(reference))
        if (auto loaded = media_cache::load_cached_avatar(dir, reference)) found.push_back(std::move(*loaded));
    return found;
  };
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  Result<Loaded> found = co_await matrix::run_blocking(*runtime, std::move(work));
  // Work the runtime gave up on found nothing: every reference is fetched as usual.
  co_return Outcome<Loaded>{std::move(session), 0, found ? std::move(*found) : Loaded{}};
}

}  // namespace tovren::ui::port
