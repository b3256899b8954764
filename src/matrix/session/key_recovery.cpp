/*
 * Sets up a user's verification keys, key backup and recovery, unlocks them again with a recovery
 * secret, and moves room keys to and from the backup. The operations come in pairs: an inner
 * coroutine does the work on the client, and an outer one takes the session and runs it through
 * run_matrix_task with a label for its failure. The inner ones keep no state here: they ask the
 * crypto machine for requests through with_machine, send them, and let the machine decide the next
 * step. Order matters throughout, as a backup is created before the secret storage that unlocks
 * it, and uploads and downloads first require an enabled backup.
 */
#include "matrix/session/key_recovery.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "mx/api/request.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/crypto_status.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_crypto.h"
#include "matrix/session/task_texts.h"
#include "base/logging.h"

namespace tovren::matrix {

namespace {

using nlohmann::json;
using mx::crypto::OutgoingRequest;

constexpr const char* too_many_steps_text = "Your homeserver requested too many verification authentication steps. Try again.";
constexpr const char* unsupported_auth_text =
    "Your homeserver requires an authentication method Tovren does not support for verification setup. Set up "
    "verification in another Matrix client, then verify this device using that client.";
constexpr const char* keys_query_failures_text =
    "Could not check existing verification keys. Try again when your homeserver is available.";
constexpr const char* setup_timed_out_text = "Verification setup timed out. Check your connection and try again.";
constexpr const char* backup_not_enabled_text =
    "unlock your existing backup with Recover keys, or use Enable recovery if you have no backup yet";
constexpr const char* not_unlocked_download_text =
    "this device has not unlocked your key backup; enter its recovery key or verify this device first";
// Used when the upload of the keys went through and only the later step, storing them for
// recovery, failed; the text therefore says that verification is set up.
constexpr const char* keys_not_stored_text =
    "verification is set up, but its keys could not be added to your recovery; enter your recovery key below to add "
    "them";
// Counts uploads within one call of bootstrap_cross_signing, the first one without authentication
// included.
constexpr int max_upload_attempts = 3;
constexpr const char* dummy_stage = "m.login.dummy";
constexpr const char* password_stage = "m.login.password";

// Turns a missing crypto object into an error, so that callers may dereference the pointer once
// they have checked the result.
Result<std::shared_ptr<SessionCrypto>> session_crypto(const ClientPtr& client) {
  auto crypto = client->crypto();
  if (!crypto) return fail("end-to-end encryption is off for this session");
  return crypto;
}

// One request or step alone: a key upload that waits meanwhile must not count as its failure (or a
// new backup would be left without the secret storage that unlocks it).
QCoro::Task<Status> send_step(std::shared_ptr<SessionCrypto> crypto, std::vector<OutgoingRequest> requests) {
  // Both parameters are taken by value: the coroutine's frame then owns them for as long as the
  // send is under way, even if the caller has stopped waiting.
  auto sent = co_await crypto->seams().send_alone(std::move(requests));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

// The homeserver's current backup version, asked with the request bounded by `limit`.
struct CurrentBackup {
  // Three outcomes are possible: `exists` with `info` filled; neither `exists` nor `error`, when
  // the server says there is no backup; or `error`, when the question could not be answered.
  bool exists = false;
  json info;
  std::optional<Error> error;
  bool timed_out = false;
};

QCoro::Task<CurrentBackup> current_backup(ClientPtr client, std::chrono::milliseconds limit) {
  mx::http::Request request;
  request.path = mx::api::client_path({"room_keys", "version"});
  request.timeout = limit;
  auto answer = co_await client->call(std::move(request));
  CurrentBackup out;
  if (answer) {
    out.exists = true;
    // The whole answer is kept, because recover_with_secret_task hands it to the machine to enable
    // that backup.
    out.info = std::move(answer->body);
  } else if (!answer.error().is("M_NOT_FOUND")) {
    // A time-out sets both fields. A caller with its own words for a time-out must test
    // `timed_out` before `error`; one without can test `error` alone.
    out.timed_out = answer.error().kind == mx::ErrorKind::timeout;
    out.error = to_error(answer.error());
  }
  co_return out;
}

mx::http::Request account_data_request(const std::string& user, const std::string& type) {
  return mx::api::make("GET", mx::api::client_path({"user", user, "account_data", type}));
}

// One global account-data entry into `into`; an entry the account does not have is left out.
QCoro::Task<Status> read_account_data(ClientPtr client, std::string user, std::string type, std::map<std::string, json>& into) {
  // `into` is a reference held across this await, so the caller has to keep its map alive until
  // the task is done.
  auto answer = co_await client->call(account_data_request(user, type));
  if (!answer) {
    // Not found is a success that leaves the map untouched, so callers recognise an absent entry
    // by its missing key.
    if (answer.error().is("M_NOT_FOUND")) co_return Status{};
    co_return std::unexpected(to_error(answer.error()));
  }
  into[type] = std::move(answer->body);
  co_return Status{};
}

// Built with push_back because a braced initializer list would copy the request instead of moving
// it.
std::vector<OutgoingRequest> one(OutgoingRequest r) {
  std::vector<OutgoingRequest> out;
  out.push_back(std::move(r));
  return out;
}

const json& array_or_empty(const json& j, std::string_view key) {
  // Static, so that the returned reference stays valid. In the other case it points into `j`,
  // which must therefore outlive the use of the result.
  static const json empty = json::array();
  const json* a = mx::json_array(j, key);
  return a ? *a : empty;
}

// The remaining stages of each offered flow: its stages, in order, not among the completed ones.
std::vector<std::vector<std::string>> remaining_stages(const json& uia) {
  // With "m.login.password" completed, the flows [password, dummy] and [sso] become [dummy] and
  // [sso]. A flow with nothing left stays in the result as an empty list, and entries that are not
  // strings are skipped.
  std::vector<std::string> completed;
  for (const json& c : array_or_empty(uia, "completed"))
    if (c.is_string()) completed.push_back(c.get<std::string>());
  std::vector<std::vector<std::string>> out;
  for (const json& flow : array_or_empty(uia, "flows")) {
    std::vector<std::string> left;
    for (const json& s : array_or_empty(flow, "stages")) {
      if (!s.is_string()) continue;
      std::string stage = s.get<std::string>();
      if (std::find(completed.begin(), completed.end(), stage) == completed.end()) left.push_back(std::move(stage));
    }
    out.push_back(std::move(left));
  }
  return out;
}

// Exactly one stage must be left, since an attempt answers a single stage: [dummy] matches the
// dummy stage, [dummy, terms] does not.
bool offers_single(const std::vector<std::vector<std::string>>& flows, const char* stage) {
  for (const auto& f : flows)
    if (f.size() == 1 && f.front() == stage) return true;
  return false;
}

// The request bodies are built outside the coroutines (their braced lists of literals trip the
// compiler inside a coroutine frame).
mx::http::Request own_keys_query(const std::string& user) {
  // The explicit json::array() matters, as a plain {} would become null. An empty device list asks
  // for all of the user's devices.
  return mx::api::make("POST", mx::api::client_path({"keys", "query"}), json{{"device_keys", {{user, json::array()}}}});
}

json password_auth(const PasswordAuth& auth) {
  json out{{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", auth.user_id}}}, {"password", auth.password}};
  // The session ties this answer to the authentication the homeserver began with its earlier
  // refusal; without one the field is left out altogether.
  if (auth.session) out["session"] = *auth.session;
  return out;
}

json dummy_auth(const std::optional<std::string>& session) {
  json out{{"type", "m.login.dummy"}};
  if (session) out["session"] = *session;
  return out;
}

// Passes on the session to continue and any error text from the homeserver, so that the caller can
// ask again and say why.
PasswordStep password_step(const json& uia) {
  return PasswordStep{mx::json_optional_string(uia, "session"), mx::json_optional_string(uia, "error")};
}

// The entries that read_secret_storage fetches besides the default key and its description: the
// three private cross-signing keys and the backup key.
constexpr std::array<const char*, 4> secret_types{"m.cross_signing.master", "m.cross_signing.self_signing",
                                                  "m.cross_signing.user_signing", "m.megolm_backup.v1"};

// The account's secret storage as the homeserver holds it now, not as the last sync left it: the
// default key, its description and the secrets; empty when the account has none.
QCoro::Task<Result<std::map<std::string, json>>> read_secret_storage(ClientPtr client) {
  const std::string user = client->user_id();
  std::map<std::string, json> account_data;
  // Captures the local map by reference, which holds because each read is awaited before this
  // coroutine returns.
  auto read = [&](std::string type) { return read_account_data(client, user, std::move(type), account_data); };
  // The default key has to be read first: its "key" field names the description entry fetched at
  // the end.
  if (auto r = co_await read("m.secret_storage.default_key"); !r) co_return std::unexpected(r.error());
  const std::string key_id =
      account_data.contains("m.secret_storage.default_key") ? mx::json_string(account_data["m.secret_storage.default_key"], "key") : "";
  // An account without a default key gives an empty map, not an error. recover_with_secret_task
  // relies on this to tell that there is no secret storage.
  if (key_id.empty()) co_return std::map<std::string, json>{};
  // A secret the account does not have is simply missing from the map; only a request that fails
  // ends the reading.
  for (const char* type : secret_types)
    if (auto r = co_await read(type); !r) co_return std::unexpected(r.error());
  if (auto r = co_await read("m.secret_storage.key." + key_id); !r) co_return std::unexpected(r.error());
  co_return account_data;
}

// Puts the private cross-signing keys this device holds into the account's secret storage where
// it lacks them, so that a device that recovers later takes them and is verified by them.
QCoro::Task<Status> cross_signing_keys_to_secret_storage(std::shared_ptr<SessionCrypto> crypto,
                                                         std::map<std::string, json> account_data) {
  // The machine compares what it holds with `account_data` and answers with the requests still
  // needed. Nothing is sent while it is being asked; that happens in the step below.
  auto update = crypto->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.cross_signing_to_secret_storage(account_data); });
  using Kind = mx::crypto::SecretStorageUpdate::Kind;
  // Not a failure: the function still ends in success, and recover_with_secret_task calls it again
  // once the recovery secret has been entered.
  if (update.kind == Kind::KeyNotHere)
    log_target("tovren::matrix")
        ->info("secret storage is locked with a key this device does not hold; the verification keys go in once the "
               "recovery key is entered here");
  if (update.kind != Kind::Ready || update.requests.empty()) co_return Status{};
  co_return co_await send_step(std::move(crypto), std::move(update.requests));
}

// The wait for the backup of every room key this device has queued: the machine's requests go out
// until none is left. An upload already on its way (the sync's) is waited for, briefly and boundedly.
QCoro::Task<Status> upload_pending_keys(std::shared_ptr<SessionCrypto> crypto) {
  using namespace std::chrono_literals;
  // 600 rounds of 200 ms make 120 seconds of sleep; the time the sends themselves take comes on
  // top.
  constexpr int max_rounds = 600;  // two minutes of waits at most
  for (int round = 0; round < max_rounds; ++round) {
    // Sending comes before counting, so a device with nothing left to back up returns in the first
    // round without sleeping. A failed send ends the wait at once instead of using up the rounds.
    auto sent = co_await crypto->seams().send_outgoing_requests();
    if (!sent) co_return std::unexpected(to_error(sent.error()));
    const std::size_t left =
        crypto->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.room_keys_pending_backup(); });
    if (left == 0) co_return Status{};
    co_await QCoro::sleepFor(200ms);
  }
  co_return fail("the key upload did not finish");
}

}  // namespace

// Creates and uploads new cross-signing keys unless the account has some already, answering the
// homeserver's authentication stages as far as it can. It can end in success without completing:
// PasswordRequired asks the caller to come back with a password.
QCoro::Task<Result<CrossSigningOutcome>> bootstrap_cross_signing(ClientPtr client, std::optional<PasswordAuth> auth) {
  const std::string user = client->user_id();
  if (user.empty()) co_return fail("not signed in");
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto query = co_await client->call(own_keys_query(user));
  if (!query) co_return std::unexpected(to_error(query.error()));
  // A query that failed in part proves nothing about missing keys. Going on would risk replacing
  // an identity that exists but was not reported.
  if (!mx::json_object_or_empty(query->body, "failures").empty()) co_return fail(keys_query_failures_text);
  // Existing keys are left alone, which makes a repeated call harmless to the account's identity.
  if (mx::json_object_or_empty(query->body, "master_keys").contains(user))
    co_return CrossSigningOutcome{CrossSigningOutcome::Kind::AlreadySetUp, {}};

  // The authentication for the next upload: empty on a first try without a password, and later
  // replaced by the answer to whichever stage the homeserver asks for.
  std::optional<json> current;
  if (auth) current = password_auth(*auth);
  for (int attempt = 0;; ++attempt) {
    // A typical run: attempt 0 goes out without authentication and gets a 401 offering the dummy
    // stage, and attempt 1 carries that answer and succeeds. After three refused uploads this
    // check stops the loop before a fourth is built.
    if (attempt == max_upload_attempts) co_return fail(too_many_steps_text);
    auto requests = (*crypto)->seams().with_machine(
        [&](mx::crypto::OlmMachine& m) { return m.bootstrap_cross_signing(current); });
    if (current) current->erase("password");  // the copy in the request is all that is needed
    if (!requests) co_return std::unexpected(to_error(requests.error()));
    // Sent directly rather than through send_step, because the code below needs the original error
    // with its HTTP status and body.
    auto sent = co_await (*crypto)->seams().send(std::move(*requests));
    if (sent) {
      // With recovery set up before, its storage takes the new keys too.
      auto storage = co_await read_secret_storage(client);
      // (Awaited in a statement of its own: g++ 12 miscompiles an await inside ?:.)
      Status stored;
      if (storage) stored = co_await cross_signing_keys_to_secret_storage(*crypto, std::move(*storage));
      else stored = std::unexpected(storage.error());
      // The new keys are already on the homeserver at this point, so the text says that only
      // storing them for recovery failed. Another call would find the master key and answer
      // AlreadySetUp.
      if (!stored) co_return fail(std::string(keys_not_stored_text) + " (" + stored.error().full_text() + ")");
      co_return CrossSigningOutcome{CrossSigningOutcome::Kind::Completed, {}};
    }
    const mx::Error& e = sent.error();
    // Parsing without exceptions: a body that is not JSON gives a discarded value, which is not an
    // object and so falls into the general error below.
    json uia = json::parse(e.details, nullptr, false);
    // Only a 401 that lists flows is a request for authentication. Any other error, including a
    // 401 without flows, goes to the caller unchanged.
    if (e.http_status != 401 || !uia.is_object() || !uia.contains("flows")) co_return std::unexpected(to_error(e));
    const auto flows = remaining_stages(uia);
    PasswordStep step = password_step(uia);
    // The dummy stage is tried first since it needs nothing from the user; the password is asked
    // for only when no flow can be finished with the dummy stage alone.
    if (offers_single(flows, dummy_stage)) {
      current = dummy_auth(step.session);
      continue;
    }
    // Also reached when a password was sent and refused: the step then carries the homeserver's
    // error text and the session for the next try.
    if (offers_single(flows, password_stage))
      co_return CrossSigningOutcome{CrossSigningOutcome::Kind::PasswordRequired, std::move(step)};
    co_return fail(unsupported_auth_text);
  }
}

QCoro::Task<Result<CrossSigningOutcome>> bootstrap_cross_signing_task(SessionPtr session, std::optional<PasswordAuth> auth) {
  ClientPtr client = session->client.get();
  // This lambda is itself a coroutine that reads its captures, so the lambda object has to stay
  // alive until the coroutine first hands them on to `work`.
  auto body = [client, auth = std::move(auth)]() mutable -> QCoro::Task<Result<CrossSigningOutcome>> {
    auto work = [client, auth = std::move(auth)]() mutable { return bootstrap_cross_signing(client, std::move(auth)); };
    auto bounded = co_await within(cross_signing_setup_timeout, std::move(work));
    // The outcome has three layers, checked in turn: the time limit, a failure of the work itself,
    // and the Result inside, which may still hold an error and is returned as it is.
    if (bounded.timed_out()) co_return fail(setup_timed_out_text);
    if (!bounded) co_return fail(bounded.failure.value_or(std::string()));
    co_return std::move(*bounded);
  };
  co_return co_await run_matrix_task(*session->runtime, task_failed::crypto_bootstrap, std::move(body));
}

// Sets up recovery for an account without a backup: it makes the backup, then the secret storage,
// then waits for the room keys to be uploaded, and returns the recovery key only when all of that
// has succeeded.
QCoro::Task<Result<std::string>> enable_recovery_task(std::string passphrase, ClientPtr client) {
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  CurrentBackup existing = co_await current_backup(client, backup_check_timeout);
  // Has to come before the general error check, which would also be true for a time-out and would
  // hide this text.
  if (existing.timed_out) co_return fail("checking existing backup timed out");
  if (existing.error) co_return std::unexpected(*existing.error);
  // Creating another version would replace the backup in use, so the user is sent to unlock it
  // instead. Replacing it is left to reset_recovery_task.
  if (existing.exists)
    co_return fail("An encryption backup already exists. Use Reconnect backup with your current recovery key or passphrase.");
  // The machine only prepares the request; the backup exists on the homeserver once the step below
  // has sent it.
  auto backup = (*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.create_backup_version(); });
  if (!backup) co_return std::unexpected(to_error(backup.error()));
  if (auto sent = co_await send_step(*crypto, one(std::move(*backup))); !sent) co_return std::unexpected(sent.error());
  // The passphrase is handed on as given, so the storage can be opened with it as well as with the
  // recovery key. reset_recovery_task passes none.
  auto setup = (*crypto)->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.enable_recovery(std::optional<std::string>(passphrase)); });
  if (!setup) co_return std::unexpected(to_error(setup.error()));
  if (auto sent = co_await send_step(*crypto, std::move(setup->requests)); !sent) co_return std::unexpected(sent.error());
  // Every room key this device holds, also those from before the backup existed.

  if (auto uploaded = co_await upload_pending_keys(*crypto); !uploaded) co_return std::unexpected(uploaded.error());
  co_return std::move(setup->recovery_key);
}

QCoro::Task<Result<std::string>> enable_recovery(SessionPtr session, std::string passphrase) {
  ClientPtr client = session->client.get();
  // The lambda gives its passphrase away when it runs, so it can be called only once.
  auto body = [client, passphrase = std::move(passphrase)]() mutable { return enable_recovery_task(std::move(passphrase), client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::recovery_setup, std::move(body));
}

// Replaces backup and recovery key using the keys this device holds, without needing the old
// recovery key. Unlike enable_recovery_task it does not look for an existing backup, as replacing
// one is its purpose, and it does not wait for room keys to be uploaded.
QCoro::Task<Result<std::string>> reset_recovery_task(ClientPtr client) {
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  const mx::crypto::CrossSigningStatus keys =
      (*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.cross_signing_status(); });
  // Checked before anything is sent, so that a device lacking one of the three private keys leaves
  // the account as it was.
  if (!(keys.has_master && keys.has_self_signing && keys.has_user_signing))
    co_return fail(
        "This device does not hold all verification keys. Verify it with another trusted device before resetting recovery.");
  auto backup = (*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.create_backup_version(); });
  // Each step is awaited in a statement of its own: g++ 12 frees the result of an await under ?: twice.
  Status made = backup ? Status() : Status(std::unexpected(to_error(backup.error())));
  if (backup) made = co_await send_step(*crypto, one(std::move(*backup)));
  // Covers both ways to fail, preparing the request and sending it, and puts the same context in
  // front of either.
  if (!made) co_return std::unexpected(made.error().context("Could not create the replacement backup"));
  // No passphrase is set, which leaves the returned recovery key as the secret the user has to
  // keep.
  auto setup = (*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.enable_recovery(std::nullopt); });
  Status saved = setup ? Status() : Status(std::unexpected(to_error(setup.error())));
  if (setup) saved = co_await send_step(*crypto, std::move(setup->requests));
  // By now the new backup is on the homeserver, so the text differs from the one above and tells
  // the user to keep this device signed in.
  if (!saved)
    co_return std::unexpected(saved.error().context(
        "The replacement backup was created, but saving recovery credentials failed. Keep this device signed in and try "
        "Reset recovery again"));
  co_return std::move(setup->recovery_key);
}

QCoro::Task<Result<std::string>> reset_recovery(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto body = [client] { return reset_recovery_task(client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::recovery_reset, std::move(body));
}

// Opens the secret storage with a recovery key or passphrase and then enables the server's current
// backup with what was found there. Both parts must work for success.
QCoro::Task<Status> recover_with_secret_task(std::string secret, ClientPtr client) {
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  auto storage = co_await read_secret_storage(client);
  if (!storage) co_return std::unexpected(storage.error());
  std::map<std::string, json> account_data = std::move(*storage);
  // An empty map means that the account names no default key, so there is nothing the secret could
  // open.
  if (account_data.empty()) co_return fail("the account has no secret storage");
  // Runs before the two steps below because both build on it: adding missing verification keys
  // needs the storage key, and enabling the backup needs the recovered secrets.
  auto recovered = (*crypto)->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.recover_with_secret(secret, account_data); });
  if (!recovered) co_return std::unexpected(to_error(recovered.error()));
  // Verification set up on this device while it did not hold the storage key: its keys go in now.
  if (auto stored = co_await cross_signing_keys_to_secret_storage(*crypto, account_data); !stored)
    log_target("tovren::matrix")->warn("could not add the verification keys to secret storage: {}", stored.error().full_text());
  CurrentBackup backup = co_await current_backup(client, backup_check_timeout);
  // Time-outs end here as well, since they set `error` too.
  if (backup.error) co_return std::unexpected(*backup.error);
  if (!backup.exists) co_return fail("No encryption backup exists on the server. Enable recovery in Settings → Devices.");
  // Uses the version just read from the homeserver, so a backup replaced since the last sync is
  // judged by its present data.
  auto enabled = (*crypto)->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.enable_backup(backup.info, {}); });
  if (!enabled) co_return std::unexpected(to_error(enabled.error()));
  co_return Status{};
}

QCoro::Task<Status> recover_with_secret(SessionPtr session, std::string secret) {
  ClientPtr client = session->client.get();
  auto body = [client, secret = std::move(secret)]() mutable { return recover_with_secret_task(std::move(secret), client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::recovery, std::move(body));
}

QCoro::Task<Status> back_up_room_keys_task(ClientPtr client) {
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  // A check on this device alone, made first so that a locked backup is reported without asking
  // the homeserver.
  if (!(*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.backups_enabled(); }))
    co_return fail(backup_not_enabled_text);
  // Used twice, here and after a failed upload, so it is passed on by copy and not moved.
  auto check = [client] { return check_key_backup(client); };
  auto checked = co_await within(backup_check_timeout, check);
  if (checked.timed_out()) co_return fail("checking the current backup timed out; try again");
  if (!checked) co_return fail(checked.failure.value_or(std::string()));
  // The time limit and a failure of the check itself are dealt with above; this is the error the
  // check returned.
  if (!*checked) co_return std::unexpected((*checked).error());
  if (!(*checked)->exists) co_return fail("No encryption backup exists on the server. Enable recovery in Settings → Devices.");
  // The check's own notice goes first, as it can say why the backup is locked; the general text is
  // used only when there is none.
  if (!(*checked)->unlocked) co_return fail((*checked)->notice.value_or("Reconnect your encryption backup in Settings → Devices."));
  // Captures the shared pointer by value, so an upload still running after the time limit keeps
  // the crypto object alive.
  auto upload = [crypto = *crypto] { return upload_pending_keys(crypto); };
  auto waited = co_await within(key_upload_wait_timeout, std::move(upload));
  if (waited.timed_out()) co_return fail("key upload is taking longer than expected; it will continue in the background");
  // The first test says that the wait ended in time with a result, the second that this result is
  // a success.
  if (waited && *waited) co_return Status{};
  Error wait_error = waited ? (*waited).error() : Error(waited.failure.value_or(std::string()));
  // Another device may have replaced the backup meanwhile: that is what the user has to act on.
  auto again = co_await within(backup_check_timeout, check);
  // The notice replaces the upload's error only if this second check succeeds and finds the backup
  // locked. If the check times out or fails, the first error is reported.
  if (again && *again && (*again)->notice && !(*again)->unlocked) co_return fail(*(*again)->notice);
  co_return std::unexpected(wait_error);
}

QCoro::Task<Status> back_up_room_keys(SessionPtr session) {
  ClientPtr client = session->client.get();
  auto body = [client] { return back_up_room_keys_task(client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::key_backup, std::move(body));
}

QCoro::Task<Status> download_room_keys_task(std::string room_id, ClientPtr client) {
  // The parsed value serves only as a check that the id is well formed; the string itself is used
  // further down.
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  auto crypto = session_crypto(client);
  if (!crypto) co_return std::unexpected(crypto.error());
  if (!(*crypto)->seams().with_machine([](mx::crypto::OlmMachine& m) { return m.backups_enabled(); }))
    co_return fail(not_unlocked_download_text);
  // Asks for the keys of this one room rather than the whole backup.
  auto request = (*crypto)->seams().with_machine(
      [&](mx::crypto::OlmMachine& m) { return m.backup_download_request(std::optional<std::string>(room_id)); });
  if (!request) co_return std::unexpected(to_error(request.error()));
  // The send may outlive the time-out: it keeps the machine's seams alive itself.
  auto send = [crypto = *crypto, request = std::move(*request)]() mutable { return send_step(crypto, one(std::move(request))); };
  auto sent = co_await within(room_key_download_timeout, std::move(send));
  if (sent.timed_out()) co_return fail("key backup download timed out");
  if (!sent) co_return fail(sent.failure.value_or(std::string()));
  // A failed download is returned as it is, and no new decryption is tried.
  if (!*sent) co_return *sent;
  // New keys do not change events already stored as unreadable, so these are decrypted again here.
  // This must follow the download, or the keys would not be there yet.
  auto retried = co_await client->retry_decryption(room_id);
  if (!retried) co_return std::unexpected(to_error(retried.error()));
  co_return Status{};
}

QCoro::Task<Status> download_room_keys(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  // The room id is moved into the task, so this lambda too can run only once.
  auto body = [client, room_id = std::move(room_id)]() mutable { return download_room_keys_task(std::move(room_id), client); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_key_recovery, std::move(body));
}

}  // namespace tovren::matrix
