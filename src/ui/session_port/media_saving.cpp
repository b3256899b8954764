/*
 * Saves message media to a chosen file, and uploads an edited profile or room picture. A save
 * prefers the cached file and downloads only when there is none; the file work then runs under
 * matrix::run_blocking. Both picture uploads go through bounded_upload, which holds them to one
 * shared time limit. Without a session each of the three ends at once with "no session", otherwise
 * the session travels back with the result.
 */
#include "ui/session_port/media_saving.h"

#include <system_error>
#include <utility>

#include "matrix/media/media_tasks.h"
#include "matrix/media/room_avatar.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/profile.h"

namespace tovren::ui::port {

namespace {

using Saved = Result<SavedFile>;
using Uploaded = Result<std::string>;

QCoro::Task<Saved> copy_cached(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path cached, std::filesystem::path destination,
                               ExistingFile existing) {
  // The job holds copies of the paths, so it does not depend on the caller's variables while it
  // waits for a thread.
  auto work = [cached, destination, existing]() -> Saved {
    if (auto copied = save_bytes_to_path(cached, destination, existing); !copied) return std::unexpected(copied.error());
    return SavedFile{destination};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Saved> write_bytes(std::shared_ptr<mx::Runtime> runtime, QByteArray bytes, std::filesystem::path destination,
                               ExistingFile existing) {
  auto work = [bytes, destination, existing]() -> Saved {
    // The span only views the bytes; they stay alive because the job captured its own QByteArray.
    if (auto written = write_cache_file_atomically(destination, std::span<const char>(bytes.constData(), bytes.size()), existing); !written)
      return std::unexpected(written.error());
    return SavedFile{destination};
  };
  co_return co_await matrix::run_blocking(*runtime, std::move(work));
}

QCoro::Task<Saved> save(SessionHandle session, std::optional<std::filesystem::path> cached, std::optional<MediaSource> source,
                        std::filesystem::path destination, ExistingFile existing) {
  std::shared_ptr<mx::Runtime> runtime = session->runtime->shared();
  // With an error code the file check does not throw: a cached path that cannot be examined counts
  // as no file, and the download is tried.
  std::error_code ec;
  // Once the cached file is chosen, the result of the copy is final. A copy that fails, for
  // example because the destination may not be replaced, does not fall back to a download.
  if (cached && std::filesystem::is_regular_file(*cached, ec)) co_return co_await copy_cached(runtime, *cached, destination, existing);
  // Tested only after the cached file, so a message with a cached copy can be saved even without a
  // source.
  if (!source) co_return fail("the message has no media");
  auto downloaded = co_await matrix::download_media(session, *source);
  if (!downloaded) co_return std::unexpected(downloaded.error());
  co_return co_await write_bytes(runtime, std::move(downloaded->bytes), destination, existing);
}

// The upload raced against its limit: a stalled upload ends so that the editor can be closed.
template <class Upload>
QCoro::Task<Uploaded> bounded_upload(Upload upload) {
  auto bounded = co_await matrix::within(picture_upload_timeout(), std::move(upload));
  if (bounded) co_return std::move(**bounded);
  // A failure text means the task itself broke down; no value and no text means the limit ran out
  // first.
  if (bounded.failure) co_return fail(*bounded.failure);
  co_return fail("Upload timed out");
}

}  // namespace

QCoro::Task<Outcome<Result<SavedFile>>> save_media_file(SessionHandle session, std::optional<std::filesystem::path> cached,
                                                        std::optional<MediaSource> source, std::filesystem::path destination,
                                                        ExistingFile existing) {
  if (!session) co_return Outcome<Saved>{{}, 0, fail("no session")};
  Saved saved = co_await save(session, std::move(cached), std::move(source), std::move(destination), existing);
  co_return Outcome<Saved>{std::move(session), 0, std::move(saved)};
}

// Returns a reference to one static value, which starts at 120 s (120000 ms). bounded_upload reads
// it when an upload begins, so a change applies to uploads started afterwards.
std::chrono::milliseconds& picture_upload_timeout() {
  static std::chrono::milliseconds limit = picture_upload_limit;
  return limit;
}

QCoro::Task<Outcome<Result<std::string>>> upload_profile_picture(SessionHandle session, QByteArray png) {
  if (!session) co_return Outcome<Uploaded>{{}, 0, fail("no session")};
  // The session is captured by copy because the original is moved into the outcome once the upload
  // has ended.
  auto upload = [session, png]() { return matrix::upload_own_avatar(session, matrix::MimeType{"image", "png"}, png); };
  Uploaded uploaded = co_await bounded_upload(std::move(upload));
  co_return Outcome<Uploaded>{std::move(session), 0, std::move(uploaded)};
}

QCoro::Task<Outcome<Result<std::string>>> set_room_avatar(SessionHandle session, std::string room_id, QByteArray png) {
  if (!session) co_return Outcome<Uploaded>{{}, 0, fail("no session")};
  auto upload = [session, room_id, png]() { return matrix::set_room_avatar(session, room_id, "image/png", png); };
  Uploaded uploaded = co_await bounded_upload(std::move(upload));
  co_return Outcome<Uploaded>{std::move(session), 0, std::move(uploaded)};
}

}  // namespace tovren::ui::port
