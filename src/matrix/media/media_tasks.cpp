#include "matrix/media/media_tasks.h"

#include "matrix/crypto/attachments.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "records/record_json.h"

namespace tovren::matrix {

QCoro::Task<Result<MediaBytes>> download_media_task(MediaSource source, ClientPtr client) {
  auto media = co_await client->download(source.uri());
  if (!media) co_return std::unexpected(to_error(media.error()));
  if (!source.is_encrypted()) co_return MediaBytes{QByteArray::fromStdString(media->content)};
  mx::crypto::Bytes cipher(media->content.begin(), media->content.end());
  auto file = record_to_json(*source.file());
  auto plain = mx::crypto::decrypt_attachment(cipher, nlohmann::json::parse(file.dump()));
  if (!plain) co_return fail("the encrypted media could not be decrypted");
  co_return MediaBytes{QByteArray(reinterpret_cast<const char*>(plain->data()), static_cast<qsizetype>(plain->size()))};
}

QCoro::Task<Result<MediaBytes>> download_media(SessionPtr session, MediaSource source) {
  auto client = session->client.get();
  auto body = [=]() { return download_media_task(source, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::media_download, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<MediaBytes>> download_avatar(SessionPtr session, std::string avatar_url) {
  if (avatar_url.size() <= 5 || !avatar_url.starts_with("mxc://")) co_return fail("avatar is not an MXC URI");
  auto task = download_media(std::move(session), MediaSource::plain(avatar_url));
  co_return co_await std::move(task);
}

std::set<std::string> undecryptable_session_ids(const std::vector<mx::TimelineEvent>& events) {
  std::set<std::string> out;
  for (const auto& e : events) {
    if (!e.is_undecryptable()) continue;
    const nlohmann::json* content = mx::json_object(e.raw, "content");
    if (content && content->contains("session_id") && (*content)["session_id"].is_string()) {
      out.insert((*content)["session_id"].get<std::string>());
    }
  }
  return out;
}

}  // namespace tovren::matrix
