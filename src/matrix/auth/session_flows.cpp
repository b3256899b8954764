/*
 * Signs a Matrix account in by password, registers a new one or restores a saved one, and also
 * probes a homeserver before any account exists. Sign-in and registration run inside a shared
 * frame that gathers runtime, URL, data directory and store key, then runs a body that opens the
 * store, gets a device from the homeserver, and takes the account lock, event cache and encryption
 * in that order. Restore knows its user id from the start, so it locks the account before it opens
 * the store. Locks hang on the client under fixed names, which is how failure paths give them
 * back. When finishing a new device fails, that device is also logged out, while a restored device
 * is left signed in.
 */
#include "matrix/auth/session_flows.h"

#include "accounts/identity.h"
#include "accounts/locks.h"
#include "mx/api/auth.h"
#include "mx/http/transport.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/sync_control.h"
#include "matrix/session/task_texts.h"
#include "base/logging.h"
#include "mx/api/keys.h"

namespace tovren::matrix {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Puts an ordinary failure into the error type that lock conflicts use. Errors that already are a
// LockError are passed on with std::unexpected instead, so that an account in use stays
// recognisable to the caller.
std::unexpected<LockError> flow_fail(Error e) { return std::unexpected(LockError(std::move(e))); }
std::unexpected<LockError> flow_fail(std::string text) { return flow_fail(Error(std::move(text))); }

// Drops the locks a failed flow's client holds, even while an abandoned request still refers to it.
void release_locks(const ClientPtr& client) {
  // The names below must match those the locks were attached under; signed_in_account_check and
  // restore_session both use "account-lock". A null client has nothing to release.
  if (!client) return;
  client->keep_context("store-lock", nullptr);
  client->keep_context("account-lock", nullptr);
}

// After the homeserver accepted the password, a later failure logs the new device out again so that
// no orphan device stays on the account (best effort, the outcome is not used).
QCoro::Task<void> log_out_orphan(ClientPtr client) {
  // The locks go before the request, so the account can be opened again while the logout is still
  // waiting for the homeserver.
  release_locks(client);
  // Both outcomes become success, so the error that reaches the user is the caller's own and not
  // that of this clean-up.
  auto log_out = [client]() -> QCoro::Task<Status> {
    auto r = co_await client->logout();
    co_return r ? Status{} : Status{};
  };
  // Callers wait here before they return their error, so a homeserver that does not answer delays
  // that error by up to the login timeout.
  co_await within(matrix_timeouts().login, std::move(log_out));
}

// The parts every session entry shares: runtime, URL, store key, data directory; then the body,
// then the handle.
template <typename Body>
QCoro::Task<SessionResult> run_session_flow(std::string homeserver, std::string store_identity,
                                            std::string_view failure_text, Body body) {
  // Each part is checked before the next one is asked for, and the body starts last. A failure up
  // to the key therefore returns before there is a client or a new device to clean up.
  auto runtime = co_await create_matrix_runtime();
  if (!runtime) co_return flow_fail(runtime.error());
  auto url = parse_url(homeserver);
  if (!url) co_return flow_fail(url.error());
  auto data_dir = app_data_dir();
  if (!data_dir) co_return flow_fail(data_dir.error());
  // The key is asked for by parsed URL and store identity together. The body must open its store
  // under the same pair, or the key would belong to another store.
  auto key = co_await prepare_store_key(*url, store_identity);
  if (!key) co_return flow_fail(key.error());
  RuntimePtr rt = runtime->ptr;
  // The closure holds copies of all it needs and merely creates the body's task; run_matrix_task
  // decides when that happens.
  auto run_flow = [rt, data = *data_dir, k = *key, body]() {
    return body(rt, data, k);
  };
  auto done = co_await run_matrix_task(*rt, failure_text, std::move(run_flow));
  if (!done) co_return std::unexpected(done.error());
  // The handle records the text of the parsed URL rather than the typed one, next to the store
  // identity, so a later restore can derive the same store from them.
  co_return Held<SessionHandle>{std::make_shared<SessionHandle>(url_text(*url), store_identity, rt,
                                                                std::move(done->client), std::move(done->inboxes))};
}

// A full ID such as "@ann:example.org" is passed on, while a plain "ann" gives nothing, because
// its full ID is not known until the homeserver has answered the login.
std::optional<std::string> full_user_id(const std::string& name) {
  if (mx::is_user_id(name)) return name;
  return std::nullopt;
}

}  // namespace

// Call this after the client has a session: until then there is no user id to lock.
FlowResult<void> signed_in_account_check(MatrixClient& client, const fs::path& data_dir) {
  const std::string user = client.user_id();
  if (user.empty()) return flow_fail("Matrix sign-in has no account ID");
  auto lock = lock_account_data(data_dir, account_lock_kind, user);
  if (!lock) return std::unexpected(lock.error());
  // From here the lock lasts as long as the client keeps it, or until release_locks clears this
  // name.
  client.keep_context("account-lock", *lock);
  return {};
}

// The stores pointer itself may be null, so it is tested before the cache inside it.
Status start_event_cache(MatrixClient& client) {
  if (!client.stores() || !client.stores()->event_cache) {
    return std::unexpected(Error("could not start the Matrix event cache", {"the client has no event cache store"}));
  }
  return {};
}

// --- password sign-in ---

namespace {
// The opening of a sign-in and of a registration: the account's store for the homeserver and the
// user name, taken with its lock, and the client's event handlers.
struct OpenedForSignIn {
  ClientPtr client;
  SessionInboxes inboxes;
  // Kept for the steps after login, which set earlier keys aside and start the encryption in this
  // folder.
  fs::path store_dir;
};

// Parameters are taken by value because the coroutine suspends: its frame then owns them, whatever
// becomes of the caller's variables.
QCoro::Task<FlowResult<OpenedForSignIn>> open_for_sign_in(RuntimePtr runtime, fs::path data_dir, std::string homeserver,
                                                          std::string store_identity, std::optional<std::string> user_id,
                                                          std::optional<mx::store::StoreKey> store_key) {
  auto url = parse_url(homeserver);
  if (!url) co_return flow_fail(url.error().context("homeserver must be a valid URL"));
  // Built before the await: g++ 12 destroys braced temporaries of an awaited call twice.
  StoreOpening opening{data_dir, *url, store_identity, store_key, user_id};
  auto opened = co_await open_session_store(runtime, opening);
  // Passed on unwrapped, so a store that is locked elsewhere keeps its own error type.
  if (!opened) co_return std::unexpected(opened.error());
  OpenedForSignIn out;
  out.client = opened->ptr;
  // Registered while the client has no session yet, as in restore_session, so the inboxes are in
  // place before the first event can arrive.
  out.inboxes = register_event_handlers(*out.client);
  // Made from the same directory, URL and identity as the opening above, and so names the folder
  // of the store just opened.
  out.store_dir = account_store_dir(data_dir, *url, store_identity);
  co_return out;
}

// After the homeserver accepted a new device: the account lock, the event cache, the encryption and
// the store's owner. A failure logs the new device out again.
QCoro::Task<FlowResult<SignedInClient>> finish_new_sign_in(RuntimePtr runtime, ClientPtr client, SessionInboxes inboxes,
                                                           fs::path data_dir, fs::path store_dir,
                                                           std::optional<mx::store::StoreKey> store_key) {
  // The store lock alone is not enough: "ann" and "@ann:example.org" are two store identities but
  // one user. The homeserver's user id is known by now, and locking it keeps both spellings from
  // being open at once.
  auto checked = signed_in_account_check(*client, data_dir);
  if (!checked) {
    co_await log_out_orphan(client);
    co_return std::unexpected(checked.error());
  }
  if (auto cache = start_event_cache(*client); !cache) {
    co_await log_out_orphan(client);
    co_return flow_fail(cache.error());
  }
  // This has to come before the encryption starts. The folder may hold keys of an earlier device,
  // and the new device must not start on them.
  auto aside_task = set_aside_earlier_device_keys(runtime, client, store_dir, store_key);
  if (auto aside = co_await std::move(aside_task); !aside) {
    co_await log_out_orphan(client);
    co_return flow_fail(aside.error());
  }
  // A failure here still logs the device out, since without its encryption the session is not
  // handed over.
  auto crypto_task = start_session_crypto(runtime, client, inboxes, store_dir, store_key);
  auto crypto = co_await std::move(crypto_task);
  if (!crypto) {
    co_await log_out_orphan(client);
    co_return flow_fail(crypto.error());
  }
  // The owner only names the store for the start-up's look at its folders; the session works without.
  if (auto recorded = co_await record_store_owner(runtime, client); !recorded)
    log_target("tovren::matrix")->warn("could not record the owner of the session store: {}", recorded.error().full_text());
  co_return SignedInClient{std::move(client), std::move(inboxes)};
}

// Whether the homeserver still holds the device this login signed in again: one it kept (a soft
// logout) keeps its keys, one it had deleted comes back from the login without any. When the
// question finds no answer the device is kept, as nothing says it is gone.
QCoro::Task<bool> device_keys_on_server(ClientPtr client) {
  const std::string user = client->user_id();
  const std::string device = client->device_id();
  // Built without braced JSON: g++ 12 miscompiles braced JSON initialisers inside coroutines.
  json devices = json::array();
  devices.push_back(device);
  json wanted = json::object();
  wanted[user] = std::move(devices);
  json body = json::object();
  // The request body has the form {"device_keys": {"@ann:example.org": ["ABC"]}}, and the answer
  // nests the keys the same way, with the device id as a member name under the user.
  body["device_keys"] = std::move(wanted);
  auto asking = client->call(mx::api::keys_query_request(body));
  auto answer = co_await std::move(asking);
  // A failed query counts as "still there", so a network error cannot make log_in throw away a
  // device whose keys are intact.
  if (!answer) co_return true;
  // Each level may be absent. An answer without the user, or with the user but not this device,
  // gives false, and log_in then replaces the device.
  const json* keys = mx::json_object(answer->body, "device_keys");
  const json* own = keys ? mx::json_object(*keys, user) : nullptr;
  co_return own && own->contains(device);
}
}  // namespace

// Opens the store first, then logs in, then settles which device to use, and leaves the rest to
// finish_new_sign_in. The checks in between must come before that call, since it starts the
// encryption in the opened store.
QCoro::Task<FlowResult<SignedInClient>> log_in(RuntimePtr runtime, fs::path data_dir, std::string homeserver,
                                               std::string user_name, std::string password,
                                               std::optional<mx::store::StoreKey> store_key,
                                               std::optional<std::string> device_id, std::optional<SavedStores> saved) {
  // The saved identity wins over the typed name. An account stored under "ann" is still found when
  // "@ann:example.org" is typed this time.
  const std::string store_identity = saved ? saved->store_identity : user_name;
  auto opening = open_for_sign_in(runtime, data_dir, homeserver, store_identity,
                                  saved ? std::optional<std::string>(saved->user_id) : full_user_id(user_name), store_key);
  auto opened = co_await std::move(opening);
  if (!opened) co_return std::unexpected(opened.error());
  ClientPtr client = std::move(opened->client);
  SessionInboxes inboxes = std::move(opened->inboxes);
  if (device_id) {
    log_target("tovren::matrix")->debug("signing {} in again on device {}: the homeserver stopped accepting its session",
                                        user_name, *device_id);
  }
  // Without a device id the homeserver creates a new device; with one it is asked to reuse that
  // id.
  auto log_in_with_password = [client, user_name, password, device_id]() {
    return client->login_password(user_name, password, device_id);
  };
  // The result has two layers: an empty outer one means the time ran out, and the inner one is the
  // homeserver's own answer. Both have to be checked before the login counts as done.
  auto login = co_await within(matrix_timeouts().login, std::move(log_in_with_password));
  if (!login) {
    release_locks(client);
    co_return flow_fail("timed out contacting the homeserver during login");
  }
  if (!*login) {
    release_locks(client);
    co_return flow_fail(to_error("Matrix login failed", login->error()));
  }
  const fs::path store_dir = std::move(opened->store_dir);
  // Checked before the encryption starts, so that another user's device never gets keys in the
  // saved account's store. The name for the message is copied before the logout.
  if (saved && client->user_id() != saved->user_id) {
    // The stores opened are another user's: the device just signed in goes again.
    const std::string signed_in = client->user_id();
    co_await log_out_orphan(client);
    co_return flow_fail("the homeserver signed in " + signed_in + ", not the saved account " + saved->user_id);
  }
  // Asked just when the homeserver really reused the requested id. A login under any other id is a
  // new device already and goes straight to the finishing steps.
  if (device_id && client->device_id() == *device_id) {
    auto asking = device_keys_on_server(client);
    const bool held = co_await std::move(asking);
    log_target("tovren::matrix")->debug("signed {} in again on device {}; {}", client->user_id(), *device_id,
                                        held ? "its crypto store and history stay"
                                             : "the homeserver had deleted it, so a new device signs in");
    if (!held) {
      // The device was kept at its soft logout and deleted since (a device the homeserver had
      // deleted already is never signed in again: the rejection said so). The login made an empty
      // device under the deleted one's id. Other devices that knew the old
      // one's keys refuse new keys under its id and would never share room keys with it again, so
      // that empty device goes and a new one signs in, with an Olm account and crypto store of its
      // own (the old store is set aside as that of an earlier device).
      auto leaving = [client]() { return client->logout(); };
      // The logout comes before the next login because both use this one client: afterwards it
      // carries the new device's session, and the empty device could no longer be signed out
      // through it.
      auto left = co_await within(matrix_timeouts().login, std::move(leaving));
      // Failing to remove the empty device does not stop the sign-in. The outer layer tells a
      // timeout from a refusal, which is why the inner error is read just when it exists.
      if (!left || !*left)
        log_target("tovren::matrix")->warn("could not sign out the empty device the login re-created: {}",
                                           left ? (*left).error().text() : std::string("timed out"));
      // The missing device id is the point of this second login: it makes the homeserver assign a
      // fresh one.
      auto log_in_as_new_device = [client, user_name, password]() {
        return client->login_password(user_name, password, std::nullopt);
      };
      auto fresh = co_await within(matrix_timeouts().login, std::move(log_in_as_new_device));
      if (!fresh) {
        release_locks(client);
        co_return flow_fail("timed out contacting the homeserver during login");
      }
      if (!*fresh) {
        release_locks(client);
        co_return flow_fail(to_error("Matrix login failed", fresh->error()));
      }
    }
  }
  // Client and inboxes are moved out here, so they must not be used below. From this call on,
  // releasing the locks and logging out after a failure is the callee's work.
  auto finishing = finish_new_sign_in(runtime, std::move(client), std::move(inboxes), data_dir, store_dir, store_key);
  co_return co_await std::move(finishing);
}

// The store identity is worked out by the same rule as in log_in. The two must stay alike, because
// the key is prepared for this one and the store is opened under the other.
QCoro::Task<SessionResult> sign_in(std::string homeserver, std::string user_name, std::string password,
                                   std::optional<std::string> device_id, std::optional<SavedStores> saved) {
  const std::string store_identity = saved ? saved->store_identity : user_name;
  auto log_in_flow = [homeserver, user_name, password, device_id, saved](RuntimePtr rt, fs::path data,
                                                                         std::optional<mx::store::StoreKey> key) {
        return log_in(std::move(rt), std::move(data), homeserver, user_name, password, key, device_id, saved);
      };
  co_return co_await run_session_flow(
      homeserver, store_identity, task_failed::login,
      std::move(log_in_flow));
}

// --- registration ---

QCoro::Task<FlowResult<SignedInClient>> register_account(RuntimePtr runtime, fs::path data_dir, std::string homeserver,
                                                         std::string user_name, std::string password,
                                                         std::optional<std::string> token,
                                                         std::optional<json> accepted_terms,
                                                         std::optional<mx::store::StoreKey> store_key) {
  auto opening = open_for_sign_in(runtime, data_dir, homeserver, user_name, full_user_id(user_name), store_key);
  auto opened = co_await std::move(opening);
  if (!opened) co_return std::unexpected(opened.error());
  ClientPtr client = std::move(opened->client);
  SessionInboxes inboxes = std::move(opened->inboxes);
  const fs::path store_dir = std::move(opened->store_dir);

  // Empty for the first request, which is how the flows are learned. With a token stage and a
  // dummy stage, request 1 has no auth and gets a 401, request 2 answers one stage and gets
  // another 401, and request 3 answers the other and succeeds.
  std::optional<json> auth;
  int steps = 0;
  json answer;
  for (;;) {
    // Tested before the count goes up, so eight requests are sent and a ninth round ends here.
    // This stops a homeserver that keeps answering 401 from holding the loop forever.
    if (steps == 8) {
      release_locks(client);
      co_return flow_fail("registration required too many authentication steps");
    }
    ++steps;
    // Built anew in each round because the auth part changes, while name, password and device name
    // are repeated unchanged.
    mx::api::Registration registration;
    registration.username = user_name;
    registration.password = password;
    registration.initial_device_display_name = device_display_name;
    registration.auth = auth;
    auto request = mx::api::register_request(registration);
    auto send_registration = [client, request]() {
      return client->transport().send_json(request);
    };
    // The limit applies to one request, not to the whole exchange, so several stages may together
    // take longer than this.
    auto sent = co_await within(matrix_timeouts().registration_request, std::move(send_registration));
    if (!sent) {
      release_locks(client);
      co_return flow_fail("timed out contacting the homeserver during registration");
    }
    if (*sent) {
      answer = (*sent)->body;
      break;
    }
    const mx::Error& e = sent->error();
    // A 401 is the normal way for the homeserver to ask for the next stage. The body is parsed
    // without exceptions, and a 401 that is no interactive-authentication answer falls through to
    // the plain failure below.
    if (e.http_status == 401) {
      json body = json::parse(e.details, nullptr, false);
      if (auto uia = parse_uia_answer(body)) {
        // This fails when no usable next stage can be built, for example because the flows ask for
        // something this client cannot complete. Retrying would not change that, so the
        // registration ends.
        auto next = next_registration_auth(*uia, token, accepted_terms);
        if (!next) {
          release_locks(client);
          co_return flow_fail(next.error());
        }
        auth = *next;
        continue;
      }
    }
    release_locks(client);
    co_return flow_fail(to_error("Matrix registration failed", e));
  }
  // The refresh token starts out as none and is set just when the answer has a non-empty one, so a
  // server without refresh tokens does not leave an empty string that looks like a token.
  mx::Session session{mx::json_string(answer, "user_id"), mx::json_string(answer, "device_id"),
                      mx::json_string(answer, "access_token"), std::nullopt};
  if (auto refresh = mx::json_string(answer, "refresh_token"); !refresh.empty()) session.refresh_token = refresh;
  // The account may exist by now, but without all three values the client cannot act as a device
  // on it, so there is no session to hand over.
  if (session.user_id.empty() || session.device_id.empty() || session.access_token.empty()) {
    release_locks(client);
    co_return flow_fail("registration completed without signing this device in");
  }
  // Must precede the finishing steps: they read the user id from the client, and registration,
  // unlike a password login, has not set one yet.
  client->restore_session(session);
  // A failure in there signs the new device out, but the registered account remains on the
  // homeserver.
  auto finishing = finish_new_sign_in(runtime, std::move(client), std::move(inboxes), data_dir, store_dir, store_key);
  co_return co_await std::move(finishing);
}

// The typed name becomes the store identity, so a later password sign-in with the same spelling
// leads to the same store.
QCoro::Task<SessionResult> sign_up(std::string homeserver, std::string user_name, std::string password,
                                   std::optional<std::string> registration_token, std::optional<json> accepted_terms) {
  auto register_flow = [homeserver, user_name, password, registration_token, accepted_terms](RuntimePtr rt, fs::path data,
                                                                            std::optional<mx::store::StoreKey> key) {
        return register_account(std::move(rt), std::move(data), homeserver, user_name, password, registration_token,
                                accepted_terms, key);
      };
  co_return co_await run_session_flow(
      homeserver, user_name, task_failed::registration,
      std::move(register_flow));
}

// --- server probe ---

namespace {
// A probe request, sent once more when the connection failed before any answer (a kept-alive
// connection that the server closed just as the request went out); both probe requests are safe to
// repeat.
QCoro::Task<mx::Result<mx::http::JsonBody>> send_probe_request(mx::http::Transport& transport, mx::http::Request request) {
  // The transport is held by reference, so the caller has to keep it alive until this task is
  // done; probe_server_auth does so by awaiting it.
  auto first = transport.send_json(request);
  auto answer = co_await std::move(first);
  // An HTTP error such as 401 is an answer and is returned at once. A network error alone leads to
  // the second attempt, whose result is final either way.
  if (answer || answer.error().kind != mx::ErrorKind::network) co_return answer;
  auto again = transport.send_json(request);
  co_return co_await std::move(again);
}
}  // namespace

QCoro::Task<Result<ServerAuthInfo>> probe_server_auth(HomeserverInput input, bool want_registration) {
  QUrl homeserver;
  // A server name has to be resolved to its homeserver URL by discovery first, while a typed URL
  // is used directly.
  if (input.server_name) {
    auto found = co_await mx::Client::discover(QUrl(QString::fromStdString(input.text)));
    if (!found) co_return std::unexpected(to_error(found.error()));
    homeserver = found->homeserver;
  } else {
    homeserver = QUrl(QString::fromStdString(input.text));
  }
  // A URL that parse_url refuses is kept as it is, and the requests below then decide whether it
  // works.
  if (auto normal = parse_url(url_text(homeserver))) homeserver = *normal;
  mx::http::Transport transport(homeserver);
  auto flows_request = mx::api::login_flows_request();
  // With no retries a rate-limit answer comes back at once as an error, instead of using up the
  // time the whole probe has.
  flows_request.rate_limit_retries = 0;
  auto flows_task = send_probe_request(transport, flows_request);
  auto flows = co_await std::move(flows_task);
  if (!flows) co_return std::unexpected(to_error(flows.error()));
  // One password entry among the flows is enough, wherever it stands. A missing or malformed list
  // leaves this false, and the server is reported as lacking password sign-in.
  bool password = false;
  if (const auto* listed = mx::json_array(flows->body, "flows")) {
    for (const auto& f : *listed) password = password || mx::json_string(f, "type") == "m.login.password";
  }
  if (!password) {
    co_return fail("This server does not offer password sign-in. Its sign-in method is not supported in Tovren yet. "
                   "Choose another server or client.");
  }
  ServerAuthInfo info{url_text(homeserver), input.server_name, std::nullopt};
  // The registration request is left out for a plain sign-in, so the requirements stay empty and a
  // server that refuses registration can still be used.
  if (!want_registration) co_return info;
  // An empty JSON object names no user and no password; it is sent to draw the 401 that lists the
  // registration flows. An accepted request is therefore a failure here, as it carries no
  // requirements.
  mx::http::Request empty;
  empty.method = "POST";
  empty.path = "/_matrix/client/v3/register";
  empty.authenticated = false;
  empty.json = json::object();
  empty.rate_limit_retries = 0;
  auto answer_task = send_probe_request(transport, empty);
  auto answer = co_await std::move(answer_task);
  if (answer) {
    co_return fail("This server did not return registration requirements. Register with another client, then sign in here.");
  }
  // The wanted outcome is this error. Any other one, such as a refusal because registration is
  // closed, is reported as it came.
  if (answer.error().http_status == 401) {
    if (auto uia = parse_uia_answer(json::parse(answer.error().details, nullptr, false))) {
      auto req = collect_server_policies(*uia);
      if (!req) co_return std::unexpected(req.error());
      info.registration = std::move(*req);
      co_return info;
    }
  }
  co_return std::unexpected(to_error(answer.error()));
}

QCoro::Task<Result<ServerAuthInfo>> discover_server_task(HomeserverInput input, bool want_registration) {
  auto probe = [input, want_registration]() {
    return probe_server_auth(input, want_registration);
  };
  // One limit covers discovery, the flow list and the registration request together, including
  // their repeats.
  auto outcome = co_await within(matrix_timeouts().server_probe, std::move(probe));
  if (!outcome) co_return fail("The server took too long to respond. Check the address and try again.");
  co_return std::move(*outcome);
}

QCoro::Task<Result<ServerAuthInfo>> discover_server(std::string typed, bool want_registration) {
  auto input = parse_homeserver_input(typed);
  if (!input) co_return std::unexpected(input.error());
  auto runtime = co_await create_matrix_runtime();
  if (!runtime) co_return std::unexpected(runtime.error());
  RuntimePtr rt = runtime->ptr;
  // The closure has the name of the enclosing function but calls discover_server_task, so nothing
  // recurses.
  auto discover_server = [in = *input, want_registration]() {
    return discover_server_task(in, want_registration);
  };
  co_return co_await run_matrix_task(*rt, task_failed::server_discovery, std::move(discover_server));
}

// --- saved-session restore ---

QCoro::Task<FlowResult<SignedInClient>> restore_session(RuntimePtr runtime, fs::path data_dir, SavedSession saved,
                                                        std::optional<mx::store::StoreKey> store_key) {
  auto url = parse_url(saved.homeserver);
  if (!url) co_return flow_fail(url.error().context("saved homeserver is not a valid URL"));
  using Locked = FlowResult<Held<const AccountLockFile>>;
  const std::string user = saved.session.user_id;
  // Taken before the store is opened, which is possible because the saved session already names
  // the user. The closure has its own copies and goes through run_blocking, as locking is file
  // work.
  auto lock_account = [data_dir, user]() -> Locked {
    auto lock = lock_account_data(data_dir, account_lock_kind, user);
    if (!lock) return std::unexpected(lock.error());
    return Held<const AccountLockFile>{*lock};
  };
  Locked account_lock = co_await run_blocking(runtime->get(), std::move(lock_account));
  if (!account_lock) co_return std::unexpected(account_lock.error());
  StoreOpening opening{data_dir, *url, saved.store_identity, store_key, user};
  auto opened = co_await open_session_store(runtime, opening);
  if (!opened) co_return std::unexpected(opened.error());
  ClientPtr client = opened->ptr;
  // Until this line the local result holds the lock, so the returns above drop it by themselves.
  // Afterwards the client holds it too, and failures have to call release_locks.
  client->keep_context("account-lock", account_lock->ptr);
  SessionInboxes inboxes = register_event_handlers(*client);
  // No login takes place: the client goes on as the saved device with its saved tokens.
  client->restore_session(mx::Session{saved.session.user_id, saved.session.device_id, saved.session.access_token,
                                      saved.session.refresh_token});
  // Unlike after a new sign-in, failures from here on release the locks but do not log out. The
  // device and its tokens are the user's existing ones, and the next attempt needs them.
  if (auto cache = start_event_cache(*client); !cache) {
    release_locks(client);
    co_return flow_fail(cache.error());
  }
  const fs::path store_dir = account_store_dir(data_dir, *url, saved.store_identity);
  // No earlier keys are set aside first, since this is the same device and the keys in the folder
  // are its own.
  auto crypto_task = start_session_crypto(runtime, client, inboxes, store_dir, store_key);
  auto crypto = co_await std::move(crypto_task);
  if (!crypto) {
    release_locks(client);
    co_return flow_fail(crypto.error());
  }
  co_return SignedInClient{std::move(client), std::move(inboxes)};
}

// There are three kinds of result: an error, an outcome (with a session, or without one when the
// password is needed), and an empty optional for a restore nobody waits for any more.
QCoro::Task<FlowResult<std::optional<RestoreOutcome>>> restore_saved_account(std::string account_id,
                                                                             std::function<void()> show_opening,
                                                                             std::function<bool()> still_current) {
  using Outcome = FlowResult<std::optional<RestoreOutcome>>;
  auto data_dir = accounts_data_dir();
  if (!data_dir) co_return flow_fail(data_dir.error());
  auto list = co_await load_accounts(*data_dir);
  if (!list) co_return flow_fail(list.error());
  const SavedAccount* account = nullptr;
  for (const auto& a : list->accounts) {
    if (a.id == account_id) account = &a;
  }
  if (!account) co_return flow_fail("this account is no longer saved");
  const SavedAccount entry = *account;
  auto secret = co_await read_session_credential_entry(account_id);
  if (!secret) co_return flow_fail(secret.error().context("could not unlock the saved session"));
  // A readable key store without an entry is not an error. The list is loaded again so that the
  // caller gets it as it stands after the read.
  if (!*secret) {
    auto reloaded = co_await load_accounts(*data_dir);
    if (!reloaded) co_return flow_fail(reloaded.error());
    co_return Outcome(std::optional<RestoreOutcome>(RestoreOutcome{std::move(*reloaded), std::nullopt}));
  }
  auto saved = decode_saved_session((*secret)->secret);
  if (!saved) co_return flow_fail("saved credentials could not be decoded; sign in again");
  // The account rebuilt from the credential must equal the listed one, so a credential of another
  // account is not opened under this entry. The last member is set to true rather than copied, so
  // the entry's own value plays no part.
  if (saved_account_from_session(*saved) != SavedAccount{entry.id, entry.homeserver, entry.user_id, entry.store_identity, true}) {
    co_return flow_fail("saved credentials do not match this account; sign in again");
  }
  // An empty std::function throws when called, hence the test; the same goes for still_current
  // below.
  if (show_opening) show_opening();

  auto runtime = co_await create_matrix_runtime();
  if (!runtime) co_return flow_fail(runtime.error());
  RuntimePtr rt = runtime->ptr;
  auto url = parse_url(saved->homeserver);
  if (!url) co_return flow_fail(url.error().context("saved homeserver is not a valid URL"));
  auto key = co_await prepare_store_key(*url, saved->store_identity);
  if (!key) co_return flow_fail(key.error());
  auto app_dir = app_data_dir();
  if (!app_dir) co_return flow_fail(app_dir.error());
  // The inner coroutine captures nothing and gets its values as parameters. Parameters are copied
  // into the coroutine's frame, whereas captures stay in the closure object, which may be gone
  // when the coroutine resumes.
  auto restore_flow = [rt, data = *app_dir, s = *saved, k = *key]() {
    return [](RuntimePtr rt, fs::path data, SavedSession s, std::optional<mx::store::StoreKey> k)
               -> QCoro::Task<FlowResult<SignedInClient>> {
      auto restore = [rt, data, s, k]() {
        return restore_session(rt, data, s, k);
      };
      // The limit covers the wait for the lock, the opening of the store and the start of the
      // encryption together.
      auto restored = co_await within(matrix_timeouts().session_restore, std::move(restore));
      if (!restored) co_return flow_fail("timed out restoring the saved Matrix session");
      co_return std::move(*restored);
    }(rt, data, s, k);
  };
  auto done = co_await run_matrix_task(*rt, task_failed::session_restore, std::move(restore_flow));
  if (!done) co_return std::unexpected(done.error());
  auto session = std::make_shared<SessionHandle>(saved->homeserver, saved->store_identity, rt, std::move(done->client),
                                                 std::move(done->inboxes));
  // Asked after the long waits and before anything is saved, so a restore that was overtaken
  // leaves the stored credential and the account list as they are.
  if (still_current && !still_current()) co_return Outcome(std::nullopt);
  // Read back from the live session instead of reusing the decoded copy, so that tokens changed
  // since then are the ones compared and saved.
  auto current = saved_session_of(*session);
  if (!current) co_return flow_fail(current.error());
  // A session that comes back as it was stored is not written again.
  auto saving = save_restored_session(*data_dir, *current, std::move(**secret));
  auto saved_list = co_await saving;
  if (!saved_list) co_return flow_fail(saved_list.error());
  co_return Outcome(std::optional<RestoreOutcome>(RestoreOutcome{std::move(*saved_list), Held<SessionHandle>{session}}));
}

// A session without a client is no problem here, as release_locks returns on null.
void release_session_locks(SessionHandle& session) { release_locks(session.client.get()); }

// The client is copied into the closures, so the request keeps it alive even when the window has
// let go of the session.
QCoro::Task<Status> log_out(SessionPtr session) {
  stop_sync(*session);
  ClientPtr client = session->client.get();
  // The inner task turns the homeserver's refusal into an error and the outer one adds the time
  // limit. In contrast to log_out_orphan, both outcomes are reported to the caller.
  auto work = [client]() -> QCoro::Task<Status> {
    auto request = [client]() -> QCoro::Task<Status> {
      auto r = co_await client->logout();
      if (!r) co_return std::unexpected(to_error(r.error()));
      co_return Status{};
    };
    auto done = co_await within(matrix_timeouts().login, std::move(request));
    if (!done) co_return std::unexpected(Error("timed out contacting the homeserver during logout"));
    co_return std::move(*done);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::logout, std::move(work));
}

}  // namespace tovren::matrix
