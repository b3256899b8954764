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
    if (answer.error().is("M_NOT_FOUND")) co_return BackupCheck{};
    co_return std::unexpected(to_error(answer.error()));
  }
  const std::string server_version = mx::json_string(answer->body, "version");
  MachineBackup mine;
  if (auto crypto = client->crypto())
    mine = crypto->seams().with_machine([](mx::crypto::OlmMachine& m) { return MachineBackup{m.backup_version(), m.backups_enabled()}; });
  if (!mine.version) co_return BackupCheck{true, false, backup_not_unlocked_text};
  if (*mine.version != server_version) co_return BackupCheck{true, false, backup_replaced_text};
  if (!mine.enabled) co_return BackupCheck{true, false, backup_not_unlocked_text};
  co_return BackupCheck{true, true, std::nullopt};
}

}  // namespace

QCoro::Task<Result<BackupCheck>> check_key_backup(ClientPtr client) { return check_key_backup_bounded(std::move(client)); }

QCoro::Task<CryptoStatus> load_crypto_status_task(ClientPtr client) {
  CryptoStatus status;
  status.verification_state = "Unknown";
  if (auto crypto = client->crypto()) {
    crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) {
      const mx::crypto::CrossSigningStatus keys = m.cross_signing_status();
      status.cross_signing_ready = keys.has_master && keys.has_self_signing && keys.has_user_signing;
      status.verification_state = m.own_verification_state();
    });
  }
  auto work = [client] { return check_key_backup(client); };
  auto checked = co_await within(backup_check_timeout, std::move(work));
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
