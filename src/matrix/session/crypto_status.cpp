/*
 * Works out the encryption status in two stages. First the account's own keys are fetched and the
 * crypto machine is asked for its cross-signing and verification state; then the homeserver's
 * backup version is compared with the one the machine uses. Each network stage has its own
 * timeout. The outcome of the key fetch is dropped, while a failed backup check becomes the
 * problem text, so the caller gets a status either way.
 */
#include "matrix/session/crypto_status.h"

#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

namespace {

struct MachineBackup {
  std::optional<std::string> version;  // the backup this device's key belongs to
  bool enabled = false;
};

QCoro::Task<Result<BackupCheck>> check_key_backup_bounded(ClientPtr client) {
  mx::http::Request request;
  request.path = "/_matrix/client/v3/room_keys/version";
  request.timeout = backup_check_timeout;
  auto answer = co_await client->call(std::move(request));
  if (!answer) {
    // M_NOT_FOUND is an answer, not a failure: there is no backup, so both flags stay false and
    // there is no notice.
    if (answer.error().is("M_NOT_FOUND")) co_return BackupCheck{};
    co_return std::unexpected(to_error(answer.error()));
  }
  const std::string server_version = mx::json_string(answer->body, "version");
  // Without encryption this keeps its defaults, and the check ends in the "not unlocked" notice.
  MachineBackup mine;
  if (auto crypto = client->crypto())
    mine = crypto->seams().with_machine([](mx::crypto::OlmMachine& m) { return MachineBackup{m.backup_version(), m.backups_enabled()}; });
  if (!mine.version) co_return BackupCheck{true, false, backup_not_unlocked_text};
  // Tested before enabled, so a device on version "2" while the server has "3" is told that the
  // backup was replaced, whether or not its own backup is switched on.
  if (*mine.version != server_version) co_return BackupCheck{true, false, backup_replaced_text};
  if (!mine.enabled) co_return BackupCheck{true, false, backup_not_unlocked_text};
  co_return BackupCheck{true, true, std::nullopt};
}

bool own_device_known(mx::crypto::MachineSeams& seams, const std::string& user, const std::string& device) {
  return seams.with_machine([&](mx::crypto::OlmMachine& m) { return m.device(user, device).has_value(); });
}

// Until the account's published keys have been read once (the first sync's key query, just after a
// sign-in), "Unknown" would say the account has no cross-signing: they are read first, or awaited
// while that query runs.
QCoro::Task<bool> read_own_keys(ClientPtr client) {
  using namespace std::chrono_literals;
  auto crypto = client->crypto();
  const std::string user = client->user_id(), device = client->device_id();
  if (!crypto || user.empty() || device.empty()) co_return false;
  // The loop has no limit of its own: it ends when the device is known or a send fails, and
  // otherwise relies on the caller's timeout. The pause keeps it from spinning when a pass
  // finishes and the device is still unknown.
  while (!own_device_known(crypto->seams(), user, device)) {
    crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { m.update_tracked_users({user}); });
    auto sent = co_await crypto->seams().send_outgoing_requests();
    if (!sent) co_return false;
    if (!own_device_known(crypto->seams(), user, device)) co_await QCoro::sleepFor(100ms);
  }
  co_return true;
}

}  // namespace

QCoro::Task<Result<BackupCheck>> check_key_backup(ClientPtr client) { return check_key_backup_bounded(std::move(client)); }

QCoro::Task<CryptoStatus> load_crypto_status_task(ClientPtr client) {
  CryptoStatus status;
  // Stands when the client has no encryption to ask.
  status.verification_state = "Unknown";
  auto read_keys = [client] { return read_own_keys(client); };
  // A fresh look at the account's keys, bounded: without it the status says what the machine
  // already knows.
  (void)co_await within(backup_check_timeout, std::move(read_keys));
  if (auto crypto = client->crypto()) {
    crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) {
      const mx::crypto::CrossSigningStatus keys = m.cross_signing_status();
      status.cross_signing_ready = keys.has_master && keys.has_self_signing && keys.has_user_signing;
      status.verification_state = m.own_verification_state();
    });
  }
  // This limit starts after the one on the key read has ended, so two slow stages can take about
  // 40 seconds together.
  auto work = [client] { return check_key_backup(client); };
  auto checked = co_await within(backup_check_timeout, std::move(work));
  // The result is opened in layers: the timeout, then a failure of the task itself, then the error
  // inside the Result it returned. Only past all three is there a BackupCheck to read.
  if (checked.timed_out()) {
    status.problem = backup_check_timed_out_text;
  } else if (!checked) {
    status.problem = std::string(backup_check_failed_prefix) + checked.failure.value_or(std::string());
  } else if (!*checked) {
    status.problem = std::string(backup_check_failed_prefix) + (*checked).error().full_text();
  } else {
    status.backup_exists = (*checked)->exists;
    status.backup_enabled = (*checked)->unlocked;
    status.problem = (*checked)->notice;
  }
  co_return status;
}

namespace {
QCoro::Task<Result<CryptoStatus>> crypto_status_result(ClientPtr client) {
  CryptoStatus status = co_await load_crypto_status_task(std::move(client));
  co_return status;
}
}  // namespace

QCoro::Task<Result<CryptoStatus>> load_session_crypto_status(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto body = [client] { return crypto_status_result(client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::crypto_status, std::move(body));
}

}  // namespace tovren::matrix
