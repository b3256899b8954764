/*
 * Gets a message's video as a local file: load looks in the account's cache, then downloads, and
 * keep_downloaded writes the bytes. The file work goes through run_blocking on the session's
 * runtime. An empty path means "do not cache" from load onwards, and the bytes then go to a
 * private file whose owner travels in the result.
 */
#include "ui/session_port/videos.h"

#include <span>
#include <utility>

#include "base/files.h"
#include "matrix/media/media_tasks.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

namespace {

using Loaded = Result<VideoFile>;

// Coroutines of their own, so the runtime and the inputs live in their frames while they wait.
QCoro::Task<Result<std::filesystem::path>> find_cached(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path media,
                                                       std::filesystem::path path) {
  // The error is only a signal: load ignores its text and goes on to the download.
  auto work = [media, path]() -> Result<std::filesystem::path> {
    if (auto found = video::find_cached_video(media, path)) return *found;
    return fail("not cached");
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Loaded> keep_downloaded(std::shared_ptr<mx::Runtime> runtime, std::optional<std::filesystem::path> media,
                                    std::filesystem::path path, QByteArray bytes) {
  // QByteArray shares its data, so capturing it by value does not duplicate the video, and the
  // span below stays valid while the work runs.
  auto work = [media, path, bytes]() -> Loaded {
    const std::span<const char> data(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Without a folder, a path or a prepared directory the private file is used. A failed write
    // after that is returned as an error, with no second try as a private file.
    if (media && !path.empty() && video::prepare_video_cache_dir(*media, path)) {
      if (auto written = video::write_video_cache_file(path, data); !written) return std::unexpected(written.error());
      return VideoFile{path, nullptr};
    }
    auto own = video::PrivateVideoFile::create(data);
    if (!own) return std::unexpected(own.error());
    return VideoFile{(*own)->path(), *own};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Loaded> load(SessionHandle session, std::optional<MediaSource> source, std::string event_id,
                         std::shared_ptr<std::atomic<bool>> cancelled) {
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  const std::optional<std::filesystem::path> media = media_cache_dir();
  std::filesystem::path path;
  if (media) path = video::video_cache_path(*media, matrix::session_account_id(*session), event_id);
  // The cache comes before the source check, so a cached video plays even when the message has no
  // source.
  if (!path.empty())
    if (auto cached = co_await find_cached(runtime, *media, path)) co_return VideoFile{*cached, nullptr};
  if (!source) co_return fail("Video has no media source");
  auto downloaded = co_await matrix::download_media(session, *source);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  // Read once, between download and writing; raising the flag later does not stop this load. A
  // null flag means the load cannot be cancelled.
  if (cancelled && cancelled->load()) co_return fail("cancelled");
  // An encrypted video's clear bytes are not kept in the cache.
  if (source->is_encrypted()) path.clear();
  co_return co_await keep_downloaded(runtime, media, path, std::move(downloaded->bytes));
}

}  // namespace

QCoro::Task<Outcome<Result<VideoFile>>> load_video_file(SessionHandle session, std::optional<MediaSource> source,
                                                         std::string event_id, std::shared_ptr<std::atomic<bool>> cancelled) {
  // load dereferences the session at once, so an empty one has to end here.
  if (!session) co_return Outcome<Loaded>{{}, 0, fail("no session")};
  Loaded loaded = co_await load(session, std::move(source), std::move(event_id), std::move(cancelled));
  co_return Outcome<Loaded>{std::move(session), 0, std::move(loaded)};
}

}  // namespace tovren::ui::port
