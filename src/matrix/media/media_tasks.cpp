/*
 * Fetches message media, thumbnails and avatars through the session's client and returns their
 * bytes. The public functions taking a session wrap an inner coroutine in a callable and hand it
 * to run_matrix_task with the session's runtime and a failure text; the inner coroutine makes the
 * request and converts client errors. Avatars take the thumbnail path after a check of their
 * address.
 */
#include "matrix/media/media_tasks.h"

#include "mx/crypto/attachments.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"
#include "records/record_json.h"

namespace tovren::matrix {

QCoro::Task<Result<MediaBytes>> download_media_task(MediaSource source, ClientPtr client, mx::CancelToken cancel) {
  auto media = co_await client->download(source.uri(), cancel);
  if (!media) co_return std::unexpected(to_error(media.error()));
  // Only an encrypted source goes on from here, so `source.file()` is dereferenced below only
  // after this check.
  if (!source.is_encrypted()) co_return MediaBytes{QByteArray::fromStdString(media->content)};
  mx::crypto::Bytes cipher(media->content.begin(), media->content.end());
  auto file = record_to_json(*source.file());
  // The record's JSON goes through text to become the nlohmann::json passed here.
  auto plain = mx::crypto::decrypt_attachment(cipher, nlohmann::json::parse(file.dump()));
  if (!plain) co_return fail("the encrypted media could not be decrypted");
  co_return MediaBytes{QByteArray(reinterpret_cast<const char*>(plain->data()), static_cast<qsizetype>(plain->size()))};
}

QCoro::Task<Result<MediaBytes>> download_media(SessionPtr session, MediaSource source, mx::CancelToken cancel) {
  auto client = session->client.get();
  // Captures by value, and the coroutine takes its parameters by value too, so its frame owns what
  // it uses even after this callable is gone.
  auto body = [=]() { return download_media_task(source, client, cancel); };
  auto task = run_matrix_task(*session->runtime, task_failed::media_download, std::move(body));
  co_return co_await std::move(task);
}

namespace {
QCoro::Task<Result<MediaBytes>> download_thumbnail_task(std::string uri, int width, int height, ClientPtr client,
                                                        mx::CancelToken cancel, qint64 max_bytes) {
  auto media = co_await client->thumbnail(uri, width, height, cancel, max_bytes);
  if (!media) co_return std::unexpected(to_error(media.error()));
  co_return MediaBytes{QByteArray::fromStdString(media->content)};
}
}  // namespace

QCoro::Task<Result<MediaBytes>> download_thumbnail(SessionPtr session, std::string mxc_uri, int width, int height,
                                                   mx::CancelToken cancel, qint64 max_bytes) {
  auto client = session->client.get();
  auto body = [=]() { return download_thumbnail_task(mxc_uri, width, height, client, cancel, max_bytes); };
  auto task = run_matrix_task(*session->runtime, task_failed::media_download, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<MediaBytes>> download_avatar(SessionPtr session, std::string avatar_url, int edge, qint64 max_bytes) {
  if (avatar_url.size() <= 5 || !avatar_url.starts_with("mxc://")) co_return fail("avatar is not an MXC URI");
  // `edge` serves as both width and height, and the empty token means callers of this function
  // have no way to cancel it.
  auto task = download_thumbnail(std::move(session), std::move(avatar_url), edge, edge, {}, max_bytes);
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
