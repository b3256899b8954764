/*
 * Finds the focus service for a room's call and exchanges a Matrix OpenID token for the LiveKit
 * address and token to join with. The search goes from the room's own call members to the
 * homeserver's transports and then to its discovery document, and it stops at the first usable
 * URL. Then the token is requested, the room's encryption is determined, and one POST goes to the
 * service. All sources pass through choose_focus_url, so the same URL check applies to each of
 * them.
 */
#include "matrix/calls/focus_authorization.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <map>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "matrix/calls/call_membership.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"
#include "base/short_texts.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

// Serves two cases in authorize_matrixrtc: as context around a failed discovery query, and as the
// main text when discovery answered without a usable focus.
const char* no_backend = "the homeserver does not advertise an Element Call MatrixRTC backend";

// Removes all trailing slashes, not just one: "host/rtc//" becomes "host/rtc". The check for empty
// ends the loop on a string made only of slashes.
std::string trimmed(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Gives the code with its phrase for error texts: 404 becomes "404 Not Found", while 418, which is
// not in the table, becomes "418 <unknown status code>".
std::string status_text(int status) {
  static const std::map<int, const char*> phrases = {
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {204, "No Content"}, {301, "Moved Permanently"}, {302, "Found"},
      {304, "Not Modified"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {413, "Payload Too Large"},
      {415, "Unsupported Media Type"}, {422, "Unprocessable Entity"}, {429, "Too Many Requests"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
      {504, "Gateway Timeout"}};
  auto it = phrases.find(status);
  return std::to_string(status) + " " + (it == phrases.end() ? "<unknown status code>" : it->second);
}

// Returns a plain list, so a failed request, a body of another shape and an empty list look the
// same to the caller, which then turns to discovery. Entries without a string URL are skipped.
QCoro::Task<std::vector<std::string>> transport_foci(mx::Client& client) {
  mx::http::Request request;
  request.path = "/_matrix/client/unstable/org.matrix.msc4143/rtc/transports";
  auto answer = co_await client.call(request);
  std::vector<std::string> out;
  if (!answer || !answer->body.is_object()) co_return out;  // a failed request only moves the search on
  auto list = answer->body.find("rtc_transports");
  if (list == answer->body.end() || !list->is_array()) co_return out;
  for (const json& t : *list) {
    if (auto url = mx::json_optional_string(t, "livekit_service_url")) out.push_back(std::move(*url));
  }
  co_return out;
}

// Unlike transport_foci, this keeps the request error, because it is the last source and the user
// should learn why the search ended. An answer without the foci array is not an error and gives an
// empty list.
QCoro::Task<Result<std::vector<std::string>>> discovery_foci(mx::Client& client) {
  mx::http::Request request;
  request.path = "/.well-known/matrix/client";
  request.authenticated = false;
  auto answer = co_await client.transport().send_json(request);
  if (!answer) co_return std::unexpected(to_error("could not query MatrixRTC discovery", answer.error()));
  std::vector<std::string> out;
  if (answer->body.is_object()) {
    if (auto foci = answer->body.find("org.matrix.msc4143.rtc_foci"); foci != answer->body.end() && foci->is_array()) {
      for (const json& f : *foci) {
        auto url = mx::json_optional_string(f, "livekit_service_url");
        if (mx::json_string(f, "type") == "livekit" && url) out.push_back(std::move(*url));
      }
    }
  }
  co_return out;
}

// Whether the room is end-to-end encrypted, asking the homeserver while it is not known here: a
// call must not start unencrypted in an encrypted room whose state has not been loaded yet, nor in
// one whose encryption a later state event claims to turn off.
QCoro::Task<Result<bool>> room_is_encrypted(mx::Client& client, const std::string& room_id) {
  auto state = co_await client.room_is_encrypted(room_id);
  if (!state) co_return std::unexpected(to_error("could not determine whether the room is encrypted", state.error()));
  co_return *state;
}

}  // namespace

std::optional<std::string> choose_focus_url(const std::optional<std::string>& room_focus, const std::vector<std::string>& transports,
                                            const std::vector<std::string>& discovery) {
  // The running call's focus, as its oldest active membership announces it: joining anywhere else
  // would split the call in two. An empty or unacceptable URL counts as none.
  if (room_focus && !room_focus->empty() && acceptable_focus_url(*room_focus)) return *room_focus;
  // Transports are exhausted before discovery is looked at, and list order decides within each.
  // With transports {"", an unacceptable URL} and discovery {A, B}, both acceptable, the result is
  // A.
  for (const auto* list : {&transports, &discovery}) {
    for (const auto& url : *list) {
      if (!url.empty() && acceptable_focus_url(url)) return url;
    }
  }
  return std::nullopt;
}

// The ordered JSON type keeps the members in the order they are written here; the default one
// would sort them by name. An empty token type is sent as "Bearer", and a negative lifetime such
// as -5 as 0.
std::string focus_request_body(const std::string& room_id, const mx::OpenIdToken& token, const std::string& device_id) {
  nlohmann::ordered_json body;
  body["room"] = room_id;
  body["openid_token"]["access_token"] = token.access_token;
  body["openid_token"]["token_type"] = token.token_type.empty() ? "Bearer" : token.token_type;
  body["openid_token"]["matrix_server_name"] = token.matrix_server_name;
  body["openid_token"]["expires_in"] = std::max<std::int64_t>(0, token.expires_in);
  body["device_id"] = device_id;
  return body.dump();
}

std::string focus_authorization_url(const std::string& service_url) { return trimmed(service_url) + "/sfu/get"; }

QCoro::Task<Result<MatrixRtcAuthorization>> authorize_matrixrtc(ClientPtr client, std::string room_id) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  const std::string user = client->user_id();
  if (user.empty()) co_return fail("not logged in");
  const std::string device = client->device_id();
  if (device.empty()) co_return fail("logged-in device has no ID");

  std::optional<std::string> room_focus;
  // If the state events cannot be read, room_focus stays empty and the search continues with the
  // homeserver, just as for a room with no running call.
  if (auto events = room->state_events(legacy_call_member_type)) {
    room_focus = find_livekit_service_url(*events, std::max<std::int64_t>(0, current_time_millis()));
  }
  // The room's running call first; the homeserver is asked only when the room names no usable
  // focus, its transports before its discovery document.
  std::optional<std::string> service_url = choose_focus_url(room_focus, {}, {});
  // Starts as a successful empty list, so it holds an error only if the query below was made and
  // failed. The choice between the two error texts relies on this.
  Result<std::vector<std::string>> discovery = std::vector<std::string>{};
  if (!service_url) {
    std::vector<std::string> transports = co_await transport_foci(*client);
    service_url = choose_focus_url(std::nullopt, transports, {});
  }
  if (!service_url) {
    auto asking = discovery_foci(*client);
    discovery = co_await std::move(asking);
    if (discovery) service_url = choose_focus_url(std::nullopt, {}, *discovery);
  }
  if (!service_url) {
    if (!discovery) co_return std::unexpected(discovery.error().context(no_backend));
    co_return std::unexpected(Error(no_backend, {"MatrixRTC discovery returned no LiveKit focus"}));
  }

  // Requested only once a focus is chosen, so a search that finds nothing ends without asking for
  // a token.
  auto token = co_await client->request_openid_token();
  if (!token) co_return std::unexpected(to_error("could not request a Matrix OpenID token for Element Call", token.error()));
  // Settled before the service is contacted. A failure here ends the authorization, so the
  // returned room_encrypted flag always comes from an answer and is not left at its default of
  // false.
  auto encrypted = co_await room_is_encrypted(*client, room_id);
  if (!encrypted) co_return std::unexpected(encrypted.error());

  QNetworkRequest request(QUrl(QString::fromStdString(focus_authorization_url(*service_url))));
  request.setRawHeader("content-type", "application/json");
  auto manager = std::make_unique<QNetworkAccessManager>();
  // Declared after the manager so that it is destroyed first. Qt makes the manager the parent of
  // its replies; in the opposite order the manager would delete the reply and this pointer would
  // delete it again.
  std::unique_ptr<QNetworkReply> reply(manager->post(request, QByteArray::fromStdString(focus_request_body(room_id, *token, device))));
  co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
  // The attribute is unset when no HTTP response arrived, and an unset value converts to 0. So 0
  // means the service was not reached, while a refusal such as 403 keeps its code and is reported
  // below together with the response body.
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) {
    co_return std::unexpected(Error("could not contact the MatrixRTC authorization service", {reply->errorString().toStdString()}));
  }
  std::string body = QString::fromUtf8(reply->readAll()).toStdString();  // invalid sequences become U+FFFD
  if (status < 200 || status > 299) co_return fail("MatrixRTC authorization failed (" + status_text(status) + "): " + body);
  // With exceptions turned off, malformed text yields a discarded value instead of a throw, so it
  // has to be tested before any member is read.
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded()) co_return std::unexpected(Error("MatrixRTC authorization returned invalid JSON", {"the reply is not JSON"}));
  auto livekit_url = mx::json_optional_string(parsed, "url");
  if (!livekit_url) co_return fail("MatrixRTC authorization omitted the LiveKit URL");
  auto jwt = mx::json_optional_string(parsed, "jwt");
  if (!jwt) co_return fail("MatrixRTC authorization omitted the LiveKit token");
  co_return MatrixRtcAuthorization{*service_url, std::move(*livekit_url), std::move(*jwt), user, device, *encrypted};
}

QCoro::Task<Result<MatrixRtcAuthorization>> authorize_call(SessionPtr session, std::string room_id) {
  auto client = session->client.get();
  auto body = [=]() { return authorize_matrixrtc(client, room_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::element_call_setup, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
