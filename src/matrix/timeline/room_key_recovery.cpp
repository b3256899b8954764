#include "matrix/timeline/room_key_recovery.h"

#include <chrono>
#include <utility>
#include <vector>

#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {
namespace {

using namespace std::chrono_literals;

constexpr auto backup_download_limit = 30s;
constexpr auto redecryption_limit = 30s;

// The room's keys from the backup into the machine; the failure's text, or none.
QCoro::Task<std::optional<std::string>> download_room_keys(std::shared_ptr<SessionCrypto> crypto, std::string room_id) {
  auto request = crypto->seams().with_machine(
      [&](mx::crypto::OlmMachine& machine) { return machine.backup_download_request(room_id); });
  if (!request) co_return request.error().text();
  // The send may outlive a time-out: it keeps the machine's seams alive itself. Only the download:
  // a key upload waiting meanwhile is no failure of it.
  auto send = [crypto, request = std::move(*request)]() mutable {
    return crypto->seams().send_alone(std::vector<mx::crypto::OutgoingRequest>{std::move(request)});
  };
  auto sent = co_await within(backup_download_limit, std::move(send));
  if (!sent) co_return std::string("key backup download timed out");
  if (!*sent) co_return sent->error().text();
  co_return std::nullopt;
}

}  // namespace

QCoro::Task<Result<RoomKeyRecovery>> recover_room_keys_task(ClientPtr client, std::shared_ptr<TimelineLocks> locks,
                                                            std::string room_id, bool reload_room) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  RoomKeyRecovery out;
  std::shared_ptr<SessionCrypto> crypto = client->crypto();
  if (!crypto) co_return fail("end-to-end encryption is off for this session");
  out.backup_error = co_await download_room_keys(crypto, room_id);
  // Every key the machine holds now, not only the backup's: keys that came since the last sync count too.
  auto redecrypt = [client, room_id]() { return client->retry_decryption(room_id); };
  auto retried = co_await within(redecryption_limit, std::move(redecrypt));
  if (!retried) co_return fail("decrypting the room's messages again timed out");
  if (!*retried) co_return std::unexpected(to_error(retried->error()));
  if (!reload_room) co_return out;
  auto page = co_await load_room_messages_task(client, std::move(locks), room_id, std::nullopt);
  if (!page) co_return std::unexpected(page.error());
  out.page = std::move(*page);
  co_return out;
}

QCoro::Task<Result<RoomKeyRecovery>> recover_room_keys(SessionPtr session, std::string room_id, bool reload_room) {
  auto client = session->client.get();
  auto locks = session->timeline_locks;
  auto body = [client, locks, room_id, reload_room]() { return recover_room_keys_task(client, locks, room_id, reload_room); };
  auto task = run_matrix_task(*session->runtime, task_failed::redecryption, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
