/*
 * Renames one of the account's devices or signs it out, with the requests sent from the session
 * runtime. A rename is a single call. A sign-out may be challenged by the homeserver: the body
 * answers a dummy stage itself and returns a password stage to the caller, who calls again with
 * the password and the session from that step.
 */
#include "matrix/session/own_devices.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mx/api/request.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"

namespace tovren::matrix {

namespace {

using nlohmann::json;

constexpr std::string_view rename_failed = "Matrix device rename task failed";
constexpr std::string_view sign_out_failed = "Matrix device sign-out task failed";
constexpr int max_auth_attempts = 3;

mx::http::Request rename_request(const std::string& device_id, const std::string& name) {
  return mx::api::make("PUT", mx::api::client_path({"devices", device_id}), json{{"display_name", name}});
}

mx::http::Request delete_request(const std::string& device_id, const std::optional<json>& auth) {
  json body{{"devices", json::array({device_id})}};
  // Without auth the key is left out entirely, which is how the first request draws the
  // homeserver's challenge.
  if (auth) body["auth"] = *auth;
  return mx::api::make("POST", mx::api::client_path({"delete_devices"}), std::move(body));
}

std::optional<json> password_auth(const std::optional<PasswordAuth>& auth) {
  if (!auth) return std::nullopt;
  json out{{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", auth->user_id}}}, {"password", auth->password}};
  if (auth->session) out["session"] = *auth->session;
  return out;
}

// The single stage left in one of the offered flows: "dummy", "password" or none.
std::string single_stage(const json& uia) {
  std::vector<std::string> completed;
  if (const json* c = mx::json_array(uia, "completed"))
    for (const json& s : *c)
      if (s.is_string()) completed.push_back(s.get<std::string>());
  bool dummy = false, password = false;
  if (const json* flows = mx::json_array(uia, "flows"))
    for (const json& f : *flows) {
      // Stages of this flow not yet completed. With flow [password, dummy] and password completed,
      // only dummy is left, so the result is "dummy"; with nothing completed two remain and this
      // flow offers no single stage.
      std::vector<std::string> left;
      if (const json* stages = mx::json_array(f, "stages"))
        for (const json& s : *stages)
          if (s.is_string() && std::find(completed.begin(), completed.end(), s.get<std::string>()) == completed.end())
            left.push_back(s.get<std::string>());
      if (left.size() == 1 && left.front() == "m.login.dummy") dummy = true;
      if (left.size() == 1 && left.front() == "m.login.password") password = true;
    }
  // Dummy wins when both are possible, as it needs nothing from the user.
  return dummy ? "dummy" : password ? "password" : "";
}

json dummy_auth(const std::optional<std::string>& session) {
  json out{{"type", "m.login.dummy"}};
  if (session) out["session"] = *session;
  return out;
}

QCoro::Task<Status> rename_body(ClientPtr client, std::string device_id, std::string name) {
  auto answer = co_await client->call(rename_request(device_id, name));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  co_return Status{};
}

QCoro::Task<Result<DeviceSignOut>> sign_out_body(ClientPtr client, std::string device_id, std::optional<json> auth) {
  // Only a dummy challenge loops. If every answer asks for dummy, the first request goes out with
  // the caller's auth, the next two with dummy auth, and the third challenge ends the loop.
  for (int attempt = 0; attempt < max_auth_attempts; ++attempt) {
    auto answer = co_await client->call(delete_request(device_id, auth));
    if (answer) co_return DeviceSignOut{true, {}};
    const mx::Error& e = answer.error();
    // Parsing without exceptions: a body that isn't JSON gives a discarded value, fails
    // is_object() below and is reported as the plain request error.
    json uia = json::parse(e.details, nullptr, false);
    if (e.http_status != 401 || !uia.is_object() || !uia.contains("flows")) co_return std::unexpected(to_error(e));
    PasswordStep step{mx::json_optional_string(uia, "session"), mx::json_optional_string(uia, "error")};
    const std::string stage = single_stage(uia);
    if (stage == "dummy") {
      auth = dummy_auth(step.session);
      continue;
    }
    // Also reached when a submitted password is refused with a new challenge; step.error then
    // carries the homeserver's complaint.
    if (stage == "password") co_return DeviceSignOut{false, std::move(step)};
    co_return fail("Your homeserver requires an authentication method Tovren does not support for signing out a device.");
  }
  co_return fail("Your homeserver requested too many authentication steps. Try again.");
}

}  // namespace

QCoro::Task<Status> rename_device(SessionPtr session, std::string device_id, std::string name) {
  ClientPtr client = session->client.get();
  auto body = [client, device_id = std::move(device_id), name = std::move(name)] { return rename_body(client, device_id, name); };
  co_return co_await run_matrix_task(*session->runtime, rename_failed, std::move(body));
}

QCoro::Task<Result<DeviceSignOut>> sign_out_device(SessionPtr session, std::string device_id, std::optional<PasswordAuth> auth) {
  ClientPtr client = session->client.get();
  auto body = [client, device_id = std::move(device_id), auth = password_auth(auth)] { return sign_out_body(client, device_id, auth); };
  // Must follow the capture above, which reads the parameter; the closure now holds the password
  // as JSON, so this copy is dropped before the wait.
  auth.reset();
  co_return co_await run_matrix_task(*session->runtime, sign_out_failed, std::move(body));
}

}  // namespace tovren::matrix
