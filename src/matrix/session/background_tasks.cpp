/*
 * Joins the homeserver's device list with the verification state in the crypto store and turns the
 * result into display rows. The session-level entry point hands a task to the session's runtime;
 * that task awaits the server's answer, reads the crypto store and passes both through pure
 * functions that need no client. The server's list decides which rows exist, so a device known to
 * the crypto store alone is not shown.
 */
#include "matrix/session/background_tasks.h"

#include <ctime>

#include "mx/base/json_read.h"
#include "matrix/session/session_crypto.h"

namespace tovren::matrix {

using nlohmann::json;

std::optional<std::string> last_seen_text(std::int64_t ms) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t seconds = ms / 1000;
  // Division truncates towards zero, so a negative time with a fraction is moved down to the
  // second it lies in: -1500 ms gives -1, then -2. Without this, -1 ms would show as the epoch's
  // own minute.
  if (ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  // The day count from the start of the era must fit 32 bits: about 5.8 million years either way.
  const std::int64_t year = std::int64_t{local.tm_year} + 1900;
  // The month test also keeps the index into the month names in bounds.
  if (year < -5800000 || year > 5800000 || local.tm_mon < 0 || local.tm_mon > 11) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %04lld, %02d:%02d", local.tm_mday, months[local.tm_mon],
                static_cast<long long>(year), local.tm_hour, local.tm_min);
  return std::string(text);
}

std::vector<OwnDevice> own_device_entries(const std::vector<ServerDevice>& listed, const std::vector<KnownDevice>& known,
                                          const std::optional<std::string>& own_device_id) {
  std::vector<OwnDevice> out;
  out.reserve(listed.size());
  for (const auto& d : listed) {
    OwnDevice entry;
    entry.device_id = d.device_id;
    for (const auto& k : known) {
      // A device without a match keeps the default of unverified; if an id occurs twice in the
      // store's list, the later entry wins.
      if (k.device_id == d.device_id) entry.verified = k.verified;
    }
    entry.current = own_device_id && *own_device_id == d.device_id;
    // The substitute is used only for an absent name; an empty name from the server is kept as it
    // is.
    entry.display_name = d.display_name ? *d.display_name : unnamed_device_text;
    if (d.last_seen_ts) entry.last_seen = last_seen_text(*d.last_seen_ts);
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<ServerDevice> server_devices(const json& answer) {
  std::vector<ServerDevice> out;
  const auto devices = answer.find("devices");
  if (devices == answer.end() || !devices->is_array()) return out;
  for (const auto& d : *devices) {
    auto id = mx::json_optional_string(d, "device_id");
    // An entry without an id is dropped, while a name or time of the wrong type merely leaves that
    // field unset.
    if (!id) continue;
    ServerDevice device{std::move(*id), std::nullopt, std::nullopt};
    if (auto name = d.find("display_name"); name != d.end() && name->is_string()) device.display_name = name->get<std::string>();
    if (auto seen = d.find("last_seen_ts"); seen != d.end() && seen->is_number_integer()) {
      device.last_seen_ts = seen->get<std::int64_t>();
    }
    out.push_back(std::move(device));
  }
  return out;
}

QCoro::Task<Result<std::vector<OwnDevice>>> list_own_devices_task(ClientPtr client) {
  const std::string user = client->user_id();
  if (user.empty()) co_return fail("not logged in");
  auto answer = co_await client->devices();
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  std::vector<KnownDevice> known;
  // Without a crypto object the list is still returned, with each device unverified.
  if (auto crypto = client->crypto()) {
    auto devices = crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.devices(user); });
    for (const auto& d : devices) known.push_back(KnownDevice{d.device.device_id, d.verified});
  }
  const std::string own = client->device_id();
  // An empty own id becomes no id, so that it cannot mark a listed device as the current one.
  co_return own_device_entries(server_devices(answer->body), known, own.empty() ? std::nullopt : std::optional(own));
}

QCoro::Task<Result<std::vector<OwnDevice>>> list_own_devices(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto body = [client]() { return list_own_devices_task(client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::device_list, std::move(body));
}

}  // namespace tovren::matrix
