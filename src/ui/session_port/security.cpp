/*
 * Runs the cross-signing, key backup and recovery tasks and pairs most results with the encryption
 * status. The status is read after the work, whether it succeeded or failed, so it shows the state
 * the task left behind. A recovery reset is the exception: it returns only the new key, and the
 * upload meant to follow it brings the status.
 */
#include "ui/session_port/security.h"

#include <utility>

#include "matrix/session/key_recovery.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

namespace {
// A failed read becomes a default status, which the caller cannot tell from a real one with the
// same values.
QCoro::Task<EncryptionStatus> status_or_empty(const SessionHandle& session) {
  auto read = co_await load_encryption_status(session);
  co_return read.value ? std::move(*read.value) : EncryptionStatus{};
}
}  // namespace

QCoro::Task<Outcome<VerificationSetupResult>> set_up_cross_signing(SessionHandle session,
                                                                  std::optional<VerificationSetupRequest> request) {
  std::optional<matrix::PasswordAuth> auth;
  if (request) auth = matrix::PasswordAuth{std::move(request->user_id), std::move(request->password), std::move(request->session)};
  request.reset();
  auto done = co_await matrix::bootstrap_cross_signing_task(session, std::move(auth));
  // The empty error is only an initial value; both branches below overwrite it.
  VerificationSetupResult out{std::unexpected(Error()), {}, std::nullopt};
  if (done) {
    // The cast goes by number, so both enums must keep the same order: a matrix kind of 2 becomes
    // PasswordRequired.
    out.outcome = static_cast<VerificationSetupKind>(done->kind);
    out.step = PasswordStep{done->step.session, done->step.error};
  } else {
    out.outcome = std::unexpected(done.error());
  }
  auto status = co_await load_encryption_status(session);
  if (status.value) out.status = std::move(*status.value);
  co_return Outcome<VerificationSetupResult>{std::move(session), 0, std::move(out)};
}

QCoro::Task<Outcome<WithStatus<Status>>> upload_keys_to_backup(SessionHandle session) {
  Status uploaded = co_await matrix::back_up_room_keys(session);
  EncryptionStatus status = co_await status_or_empty(session);
  co_return Outcome<WithStatus<Status>>{std::move(session), 0, {std::move(uploaded), std::move(status)}};
}

QCoro::Task<Outcome<WithStatus<Status>>> reconnect_key_backup(SessionHandle session, std::string secret,
                                                              std::optional<std::string> room_id) {
  // Each step runs only if the one before succeeded, and chain keeps the first error. If the
  // unlock fails, neither upload nor download is tried, yet the status is still read.
  Status chain = co_await matrix::recover_with_secret(session, std::move(secret));
  secret.clear();
  if (chain) chain = co_await matrix::back_up_room_keys(session);
  if (chain && room_id) chain = co_await matrix::download_room_keys(session, *room_id);
  EncryptionStatus status = co_await status_or_empty(session);
  co_return Outcome<WithStatus<Status>>{std::move(session), 0, {std::move(chain), std::move(status)}};
}

QCoro::Task<Outcome<WithStatus<Result<std::string>>>> enable_key_recovery(SessionHandle session, std::string passphrase) {
  Result<std::string> key = co_await matrix::enable_recovery(session, std::move(passphrase));
  passphrase.clear();
  EncryptionStatus status = co_await status_or_empty(session);
  co_return Outcome<WithStatus<Result<std::string>>>{std::move(session), 0, {std::move(key), std::move(status)}};
}

QCoro::Task<Outcome<Result<std::string>>> reset_key_recovery(SessionHandle session) {
  Result<std::string> key = co_await matrix::reset_recovery(session);
  co_return Outcome<Result<std::string>>{std::move(session), 0, std::move(key)};
}

QCoro::Task<Outcome<WithStatus<Status>>> upload_after_reset(SessionHandle session) { return upload_keys_to_backup(std::move(session)); }

}  // namespace tovren::ui::port
