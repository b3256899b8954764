/*
 * Reads the account's devices and then the encryption status, one after the other, and returns
 * both in one overview. Each half has its own result, so a caller must check them separately.
 */
#include "ui/session_port/devices.h"

#include <utility>

#include "matrix/session/background_tasks.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<SecurityOverview>> load_security_overview(SessionHandle session) {
  if (!session)
    co_return Outcome<SecurityOverview>{{}, 0, {std::unexpected(Error("no session")), std::unexpected(Error("no session"))}};
  auto listed = co_await matrix::list_own_devices(session);
  // A placeholder that both branches below overwrite.
  Result<std::vector<OwnDevice>> devices = std::unexpected(Error("no devices"));
  if (listed) {
    std::vector<OwnDevice> out;
    for (matrix::OwnDevice& d : *listed)
      out.push_back({std::move(d.device_id), std::move(d.display_name), std::move(d.last_seen), d.verified, d.current});
    devices = std::move(out);
  } else {
    devices = std::unexpected(listed.error());
  }
  // Runs even when the device list failed, so an error in one half does not hide the other.
  auto status = co_await load_encryption_status(session);
  co_return Outcome<SecurityOverview>{std::move(session), 0, {std::move(devices), std::move(status.value)}};
}

std::string session_device_id(const SessionHandle& session) {
  return session ? matrix::session_device_id_string(*session) : std::string();
}

}  // namespace tovren::ui::port
