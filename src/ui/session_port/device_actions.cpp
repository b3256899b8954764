/*
 * Runs the rename and sign-out requests for a device and wraps each answer in an outcome that
 * carries the session back to the caller. The session is moved into the outcome only after the
 * wait, since the request still needs it.
 */
#include "ui/session_port/device_actions.h"

#include <utility>

#include "matrix/session/own_devices.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<Status>> rename_device(SessionHandle session, std::string device_id, std::string name) {
  Status done = co_await matrix::rename_device(session, std::move(device_id), std::move(name));
  co_return Outcome<Status>{std::move(session), 0, std::move(done)};
}

QCoro::Task<Outcome<DeviceSignOutResult>> sign_out_device(SessionHandle session, std::string device_id,
                                                         std::optional<VerificationSetupRequest> password) {
  std::optional<matrix::PasswordAuth> auth;
  if (password) auth = matrix::PasswordAuth{std::move(password->user_id), std::move(password->password), std::move(password->session)};
  // A by-value parameter lives until the coroutine ends, so it is emptied here rather than kept
  // through the wait below.
  password.reset();
  auto done = co_await matrix::sign_out_device(session, std::move(device_id), std::move(auth));
  // Starts as an error because the result needs some value; both branches below replace it.
  DeviceSignOutResult out{std::unexpected(Error()), {}};
  if (done) {
    out.done = done->done;
    out.step = PasswordStep{done->step.session, done->step.error};
  } else {
    out.done = std::unexpected(done.error());
  }
  co_return Outcome<DeviceSignOutResult>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
