/*
 * Carries out each client operation as a coroutine that checks its arguments, sends a request
 * built by the api helpers and reads or writes the stores. Requests that need the session go
 * through send() or call(), which recover from a refused access token and then send once more;
 * store access goes through store_work(), which uses the runtime's pool when there is one. Callers
 * that want the same token refresh, member list or encryption answer at the same time share one
 * request and await its outcome. The session fields are guarded by session_mutex_, while the
 * flights and the remembered encryption answers have no lock, so the coroutines using them must
 * run on one thread.
 */
#include "mx/client/client.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <set>
#include <spdlog/spdlog.h>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"
#include "mx/client/answer_times.h"
#include "mx/base/json_read.h"
#include "mx/http/member_scan.h"
#include "mx/store/echo_settlement.h"
#include "mx/events/relations.h"

namespace mx {

using json = nlohmann::json;

namespace {

// Wall-clock time, because it is stored with the echoes and must still mean something after a
// restart. Deadlines within a call use steady_clock instead, which a change of the system time
// does not move.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Built outside coroutines: g++ 12 miscompiles braced JSON initialisers inside them.
json single_member(const char* key, json value) {
  json out = json::object();
  out[key] = std::move(value);
  return out;
}

// Run before a room id reaches a request or the store, so that a malformed one fails with kind
// invalid and causes no traffic.
Status check_room_id(const std::string& room_id) {
  if (!is_room_id(room_id)) return fail(ErrorKind::invalid, "invalid room ID: " + room_id);
  return {};
}

}  // namespace

// Lets member-list requests and syncs overlap. It is held by shared_ptr because pool jobs keep
// using it after the call that queued them may be gone. The mutex guards both containers and also
// the fields of each Fetch in the list, which a sync fills while the fetch is waiting.
struct Client::MemberFetches {
  struct Fetch {
    std::string room_id;
    std::set<std::string> changed;  // members whose event a sync stored since the fetch began
    bool limited = false;           // a limited sync came meanwhile
  };
  std::mutex mutex;
  // A request is listed here from before it reads the sync token until its coroutine ends, so that
  // no member event stored in between goes unnoticed.
  std::list<std::shared_ptr<Fetch>> open;
  // The member-list request of each room that is under way; later callers await its answer.
  using Answer = QPromise<Result<std::vector<json>>>;
  // An entry lasts only as long as its request: a call made after that asks the homeserver again
  // and does not get an old answer.
  std::map<std::string, std::shared_ptr<Answer>> running;

  // Reached from the sync through member_events_stored, on a pool thread when there is a runtime.
  // What it records makes request_members() leave out the members whose newer event is already
  // stored, and keeps it from calling the list complete after a limited sync.
  void note(const std::vector<std::pair<std::string, std::string>>& members, const std::vector<std::string>& limited) {
    std::lock_guard lock(mutex);
    for (auto& f : open) {
      for (const auto& [room, user] : members) {
        if (room == f->room_id) f->changed.insert(user);
      }
      if (std::find(limited.begin(), limited.end(), f->room_id) != limited.end()) f->limited = true;
    }
  }
};

Client::Client(Options options)
    : options_(std::move(options)),
      transport_(std::make_unique<http::Transport>(options_.homeserver)),
      member_fetches_(std::make_shared<MemberFetches>()) {}
Client::~Client() = default;

namespace {
// Wraps a value already at hand in a task, so that store_work() returns the same type with and
// without a runtime.
template <typename R>
QCoro::Task<R> ready(R value) {
  co_return value;
}
}  // namespace

// Not a coroutine itself, and callers name their lambda before co_await: g++ 12 destroys a
// closure temporary of a co_await expression twice.
template <typename F>
auto Client::store_work(F f) -> QCoro::Task<std::invoke_result_t<F>> {
  // With a runtime the job runs on its pool and the caller is suspended meanwhile; without one, f
  // runs right here and blocks until it is done. Since a pool job can outlast the coroutine that
  // queued it, the jobs capture values and shared pointers rather than references to the client.
  // Each job has to return a Result or a Status, which Runtime::blocking() checks at compile time.
  if (options_.runtime) return options_.runtime->blocking(std::move(f));
  auto result = f();
  return ready(std::move(result));
}

// Looks at whether a session is set, not at state_: logout() empties the transport's token and
// changes the state but leaves session_ in place.
Status Client::require_session() const {
  std::lock_guard lock(session_mutex_);
  if (!session_) return fail(ErrorKind::invalid, "not logged in");
  return {};
}

// --- discovery and authentication ---

QCoro::Task<Result<Discovery>> Client::discover(QUrl server) {
  if (server.scheme().isEmpty()) server = QUrl("https://" + server.toString());
  // A transport of its own, so that probing an address changes neither the homeserver nor the
  // access token this client works with.
  http::Transport probe(server);
  Discovery d;
  d.homeserver = server;
  // A 404, or another failure of kind http or matrix, leaves the given address as the homeserver.
  // Failures of other kinds, such as the network, end the discovery, and so does a document that
  // arrives but cannot be parsed.
  auto wk = co_await probe.send_json(api::well_known_request());
  if (wk) {
    auto base = api::parse_well_known(wk->body);
    if (!base) co_return err(base);
    d.homeserver = QUrl(QString::fromStdString(*base));
  } else if (wk.error().http_status != 404) {
    // No discovery document is fine (the address is the homeserver); anything else is not.
    if (wk.error().kind != ErrorKind::http && wk.error().kind != ErrorKind::matrix) co_return err(wk);
  }
  // From here the probe talks to the address just found, which may be another host than the one
  // asked for the discovery document.
  probe.set_base_url(d.homeserver);
  auto v = co_await probe.send_json(api::versions_request());
  if (!v) co_return err(v);
  d.versions = api::parse_versions(v->body);
  if (d.versions.empty()) co_return fail(ErrorKind::parse, "the server does not answer as a Matrix homeserver");
  co_return d;
}

QCoro::Task<Result<std::vector<std::string>>> Client::versions() {
  auto v = co_await transport_->send_json(api::versions_request());
  if (!v) co_return err(v);
  co_return api::parse_versions(v->body);
}

// The common end of password login and registration. The session is in place before signed_in is
// announced, so a handler that calls back into the client already finds it active.
QCoro::Task<Result<Session>> Client::adopt_login(const json& body) {
  auto login = api::parse_login_response(body);
  if (!login) co_return err(login);
  Session s{login->user_id, login->device_id, login->access_token, login->refresh_token};
  restore_session(s);
  notify(SessionChange::Kind::signed_in, "the homeserver signed device " + s.device_id + " in");
  co_return s;
}

QCoro::Task<Result<Session>> Client::login_password(std::string user, std::string password, std::optional<std::string> device_id) {
  api::PasswordLogin login{std::move(user), std::move(password), std::move(device_id), options_.device_display_name};
  // Goes straight to the transport and not through call(): a login does not depend on an access
  // token, so there is none to recover if it is refused.
  auto body = co_await transport_->send_json(api::password_login_request(login));
  if (!body) co_return err(body);
  co_return co_await adopt_login(body->body);
}

QCoro::Task<Result<RegistrationStep>> Client::register_account(api::Registration registration) {
  if (registration.initial_device_display_name.empty()) registration.initial_device_display_name = options_.device_display_name;
  auto body = co_await transport_->send_json(api::register_request(registration));
  if (!body) {
    // A 401 whose details parse as a challenge is the next step of the registration, not a
    // failure: the result then holds the challenge and no session. Once the homeserver accepts the
    // registration it is the other way round. A 401 without a readable challenge is returned as
    // the error it is.
    if (body.error().http_status == 401) {
      if (auto c = api::parse_uia_challenge(body.error().details)) co_return RegistrationStep{std::nullopt, std::move(*c)};
    }
    co_return err(body);
  }
  auto s = co_await adopt_login(body->body);
  if (!s) co_return err(s);
  co_return RegistrationStep{std::move(*s), std::nullopt};
}

// There is one handler at a time, and setting another replaces it. A notice already under way
// still calls the old one, because notify() works on a copy.
void Client::on_session_changed(std::function<void(const SessionChange&)> f) {
  std::lock_guard lock(session_mutex_);
  session_changed_ = std::move(f);
}

// The refresh awaits the future this function returns before the new token goes into use. A saver
// whose future never finishes therefore holds up the refresh and each request waiting for it.
void Client::on_tokens_refreshed(TokenSaver save) {
  std::lock_guard lock(session_mutex_);
  token_saver_ = std::move(save);
}

// Returns a copy, which can be out of date after the next co_await; code that needs the current
// tokens after a wait has to ask again, as refresh_access_token() does.
std::optional<Session> Client::session() const {
  std::lock_guard lock(session_mutex_);
  return session_;
}
SessionState Client::session_state() const {
  std::lock_guard lock(session_mutex_);
  return state_;
}
std::string Client::user_id() const {
  std::lock_guard lock(session_mutex_);
  return session_ ? session_->user_id : std::string();
}
std::string Client::device_id() const {
  std::lock_guard lock(session_mutex_);
  return session_ ? session_->device_id : std::string();
}

// Sets the transport's token, the session and the state under one lock, so that a reader of the
// session never sees the new one with the old state. It neither checks the token with the
// homeserver nor tells the handler; adopt_login() adds the notice.
void Client::restore_session(Session session) {
  std::lock_guard lock(session_mutex_);
  transport_->set_access_token(session.access_token);
  session_ = std::move(session);
  state_ = SessionState::active;
}

void Client::notify(SessionChange::Kind kind, std::string cause) {
  std::function<void(const SessionChange&)> f;
  SessionChange change{kind, {}, std::move(cause)};
  {
    std::lock_guard lock(session_mutex_);
    f = session_changed_;
    if (session_) change.session = *session_;
  }
  // Called after the lock is released, so that the handler may use session(), user_id() and the
  // like, which take the same lock.
  if (f) f(change);
}

// The state changes before the notice goes out, so a handler that asks session_state() sees the
// new one. The session itself is kept, and the notice carries it.
void Client::reject(SessionState state, std::string cause) {
  {
    std::lock_guard lock(session_mutex_);
    state_ = state;
  }
  notify(SessionChange::Kind::rejected, std::move(cause));
}

// One refresh request and the callers waiting for its outcome.
struct Client::RefreshFlight {
  // Carries no value and only wakes the waiters, so outcome has to be set before it is finished.
  QPromise<void> landed;
  Status outcome;
};

namespace {
// A refresh the homeserver answered with a refusal, as opposed to one that met no usable answer
// (the network, a time-out, an overloaded server): only a refusal ends the session.
bool refusal(const Error& e) {
  return e.is("M_UNKNOWN_TOKEN") || e.is("M_FORBIDDEN") || e.http_status == 401 || e.http_status == 403;
}
}  // namespace

// At most one refresh runs at a time: the first caller sends it, and those who come meanwhile wait
// and get its outcome without sending anything. A refusal by the homeserver puts the session into
// the state given as refused; any other failure is only announced and leaves the state alone, so a
// later request can try again. The cause goes into the messages alone.
QCoro::Task<Status> Client::refresh_access_token(std::string cause, SessionState refused) {
  if (auto flight = refresh_flight_) {
    QFuture<void> landed = flight->landed.future();
    co_await landed;
    // A copy for each waiter: the flight's outcome is shared by all of them.
    Status shared = flight->outcome;
    co_return shared;
  }
  auto held = session();
  if (!held || !held->refresh_token) co_return fail(ErrorKind::invalid, "no refresh token");
  auto flight = std::make_shared<RefreshFlight>();
  flight->landed.start();
  // Nothing is awaited between the look at refresh_flight_ above and this assignment, so two
  // coroutines on the same thread cannot both start a refresh. An await added in between would
  // break that.
  refresh_flight_ = flight;
  auto sending = transport_->send_json(api::refresh_request(*held->refresh_token));
  auto body = co_await std::move(sending);
  Status outcome;
  if (!body) {
    if (refusal(body.error())) {
      reject(refused, "the homeserver refused to refresh the access token (" + body.error().text() + ") after " + cause);
    } else {
      notify(SessionChange::Kind::refresh_failed, "the token refresh after " + cause + " failed: " + body.error().text());
    }
    outcome = std::unexpected(body.error());
  } else if (auto refreshed = api::parse_refresh_response(body->body); !refreshed) {
    notify(SessionChange::Kind::refresh_failed, "the token refresh after " + cause + " failed: " + refreshed.error().text());
    outcome = std::unexpected(refreshed.error());
  } else {
    // The homeserver keeps the old refresh token until the new tokens are used: they are saved
    // first, so that a process that ends before the save opens the session with the old ones.
    // Meanwhile the transport still sends the old access token, and a request it fails joins this
    // refresh and waits.
    TokenSaver save;
    {
      std::lock_guard lock(session_mutex_);
      if (session_) {
        session_->access_token = refreshed->access_token;
        // The answer may leave out a new refresh token; the old one then stays in use.
        if (refreshed->refresh_token) session_->refresh_token = refreshed->refresh_token;
      }
      save = token_saver_;
    }
    const std::string why = "the access token was refreshed after " + cause;
    // This notice goes out before the tokens are saved and before the transport uses them. The
    // refresh waits only for the saver below.
    notify(SessionChange::Kind::refreshed, why);
    if (save) {
      SessionChange change{SessionChange::Kind::refreshed, {}, why};
      // The session is read again after the update above, so that the saver gets the new tokens;
      // held still has the old ones.
      if (auto held_now = session()) change.session = *held_now;
      QFuture<void> saved = save(change);
      co_await saved;
    }
    {
      std::lock_guard lock(session_mutex_);
      // Only now does the transport's token change, which recover_rejected_token() takes as the
      // sign that a refresh has gone through since a request was sent.
      transport_->set_access_token(refreshed->access_token);
      state_ = SessionState::active;
    }
  }
  // The order matters. The flight is removed first, so that a woken waiter that needs another
  // refresh starts a new one and does not join this one; the outcome is set before finish(),
  // because the waiters read it as soon as they resume.
  refresh_flight_.reset();
  flight->outcome = outcome;
  flight->landed.finish();
  co_return outcome;
}

// Decides what becomes of a request whose token was refused: success means it may be sent again
// with the transport's current token, an error is the caller's answer. Say two requests go out
// with the same old token and both are refused: the first one refreshes it, and the second, if it
// gets here later, finds a different token in the transport and is sent again without another
// refresh.
QCoro::Task<Status> Client::recover_rejected_token(Error rejection, std::string sent_token, std::string request) {
  const std::string why = request + " was answered " + rejection.text() + (rejection.soft_logout ? " (soft logout)" : "");
  auto held = session();
  const SessionState state = session_state();
  // When the session has already ended, a late refusal just gets its error back, without a second
  // notice or another refresh.
  if (state == SessionState::soft_logged_out || state == SessionState::logged_out) co_return std::unexpected(rejection);
  if (!held || !held->refresh_token) {
    reject(rejection.soft_logout ? SessionState::soft_logged_out : SessionState::logged_out,
           why + " and the session has no refresh token");
    co_return std::unexpected(rejection);
  }
  // A refresh since the request went out has already brought the token to use.
  if (transport_->access_token() != sent_token) co_return Status{};
  // The rejection's soft-logout flag says whether the device is still there: an expired token comes
  // back with it set; a device deleted elsewhere (or signed out) without it, and its refresh token
  // is refused too. Only a kept device can be signed in again.
  auto refreshing = refresh_access_token(why, rejection.soft_logout ? SessionState::soft_logged_out : SessionState::logged_out);
  co_return co_await std::move(refreshing);
}

namespace {
std::string request_name(const http::Request& request) { return request.method.toStdString() + " " + request.path; }
}  // namespace

QCoro::Task<Result<http::Response>> Client::send(http::Request request, CancelToken cancel) {
  // Noted before the request leaves, so that the recovery can tell whether the token was replaced
  // while the request was under way.
  const std::string token = transport_->access_token();
  auto first = transport_->send(request, cancel);
  auto result = co_await std::move(first);
  // Only an authenticated request refused with M_UNKNOWN_TOKEN is tried again, and just once: the
  // second answer is returned whatever it is, so a token refused again and again cannot cause a
  // loop.
  if (result || !request.authenticated || !result.error().is("M_UNKNOWN_TOKEN")) co_return result;
  auto recovering = recover_rejected_token(result.error(), token, request_name(request));
  if (auto recovered = co_await std::move(recovering); !recovered) co_return std::unexpected(recovered.error());
  auto again = transport_->send(request, cancel);
  co_return co_await std::move(again);
}

QCoro::Task<Result<http::JsonBody>> Client::call(http::Request request, CancelToken cancel) {
  // The lists and the name are taken out before the request is moved into send(); both are needed
  // afterwards to parse the answer.
  std::vector<std::string> event_lists = std::move(request.event_lists);
  const std::string name = event_lists.empty() ? std::string() : request_name(request);
  auto sending = send(std::move(request), std::move(cancel));
  auto response = co_await std::move(sending);
  if (!response) co_return std::unexpected(response.error());
  // An answer over the size bound arrives as a success with this flag set, so it has to be checked
  // before the body is parsed.
  if (response->too_large) co_return fail(ErrorKind::http, "the homeserver's answer is larger than the request may take");
  // An answer that holds lists of events goes through the event parser, which is told the names of
  // those lists; any other is parsed as plain JSON.
  auto value = event_lists.empty()
                   ? response->json()
                   : api::parse_event_answer(std::string_view(response->body.constData(), static_cast<std::size_t>(response->body.size())),
                                             event_lists, name);
  if (!value) co_return std::unexpected(value.error());
  co_return http::JsonBody{std::move(*value)};
}

QCoro::Task<Status> Client::logout() {
  if (auto s = require_session(); !s) co_return s;
  auto r = co_await call(api::logout_request());
  // If the homeserver no longer knows the token, the goal is reached, and the local state is
  // cleared as after a success. After any other failure the token is kept here, so the logout can
  // be tried again.
  if (!r && !r.error().is("M_UNKNOWN_TOKEN")) co_return std::unexpected(r.error());
  std::lock_guard lock(session_mutex_);
  transport_->set_access_token({});
  state_ = SessionState::logged_out;
  co_return Status{};
}

QCoro::Task<Result<std::string>> Client::whoami() {
  auto r = co_await call(api::whoami_request());
  if (!r) co_return err(r);
  // An answer without a string user_id gives an empty string, not an error.
  co_return json_string(r->body, "user_id");
}

// --- sync ---

namespace {

Error apply_failure(std::string_view why) {
  return Error{ErrorKind::parse, "could not apply the sync answer: " + std::string(why), {}, 0, {}, false};
}

// Parses and applies one sync answer, then settles the sent echoes it covers. Runs on the pool;
// nothing thrown on the way (hostile input, a full disk) leaves it: it becomes the error.
Result<sync::SyncChanges> apply_sync_answer(store::Stores& stores, std::string text, const sync::ApplyOptions& apply,
                                            store::EchoSettlement settlement) noexcept {
  // The function is noexcept, so an exception that got past these handlers would end the process;
  // hence the catch for types outside std::exception as well.
  try {
    // Read with the parser's padding after it (see sync_request): parsed where it is.
    auto changes = sync::apply_sync_text(stores, std::move(text), apply);
    if (!changes) return changes;
    // The settlement was prepared before the request went out; which rooms the sync cut short is
    // known only from its answer.
    settlement.limited_rooms.insert(changes->limited_rooms.begin(), changes->limited_rooms.end());
    // The answer is stored; an echo left unsettled now is settled after a later sync.
    if (auto settled = store::settle_sent_echoes(stores, settlement)) {
      changes->echoes_replaced.insert(changes->echoes_replaced.end(), settled->begin(), settled->end());
    }
    return changes;
  } catch (const std::exception& e) {
    return std::unexpected(apply_failure(e.what()));
  } catch (...) {
    return std::unexpected(apply_failure("unknown error"));
  }
}

}  // namespace

// One round of the sync: read the stored token, ask the homeserver, parse and store the answer in
// a job, then call the handlers on the awaiting side. The token comes from the store in each round
// and is not kept in the client.
QCoro::Task<Result<sync::SyncChanges>> Client::sync_once(SyncSettings settings, CancelToken cancel) {
  if (auto s = require_session(); !s) co_return std::unexpected(s.error());
  if (syncing_) co_return fail(ErrorKind::invalid, "a sync is already running");
  syncing_ = true;
  // Clears the flag on every way out, also when the suspended coroutine is destroyed before it
  // finishes. Without it, one abandoned sync would have each later one refused as already running.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{syncing_};

  auto work1 = [stores = options_.stores] { return stores->state->sync_token(); };
  auto since = co_await store_work(std::move(work1));
  if (!since) co_return err(since);
  // Taken before the request: the answer covers every echo that is sent by now.
  auto sent_work = [stores = options_.stores] { return stores->state->sent_echoes(); };
  auto sent = co_await store_work(std::move(sent_work));
  if (!sent) co_return err(sent);
  api::SyncRequest req;
  req.since = *since;
  // Without a token this is the first sync, which has everything to tell and is asked to answer at
  // once. With one, the homeserver may hold the request for up to settings.timeout until there is
  // news.
  req.timeout = *since ? settings.timeout : std::chrono::milliseconds(0);
  req.full_state = settings.full_state;
  req.set_presence = settings.set_presence;
  if (settings.lazy_load_members) req.filter = api::lazy_loading_filter().dump();
  auto http_req = api::sync_request(req);

  // The body is parsed and applied on the pool: an initial sync can be large.
  auto sending = send(http_req, cancel);  // refreshes a rejected token when it can, else records the state
  auto response = co_await std::move(sending);
  if (!response) co_return err(response);
  sync_answer_arrived();
  sync::ApplyOptions apply{decryptor_, crypto_, user_id(), {}};
  // The job calls this while it applies the answer. The lambda holds the shared bookkeeping and
  // not the client, so it stays usable if the client is gone before the job ends.
  apply.member_events_stored = [fetches = member_fetches_](const auto& members, const auto& limited) { fetches->note(members, limited); };
  store::EchoSettlement settlement{std::move(*sent), {}, 0};
  auto work2 = [stores = options_.stores, text = std::move(response->text), apply, settlement = std::move(settlement)]() mutable {
    settlement.now_ms = now_ms();
    return apply_sync_answer(*stores, std::move(text), apply, std::move(settlement));
  };
  auto changes = co_await store_work(std::move(work2));
  if (!changes) co_return err(changes);
  // Rooms found to be encrypted are also kept in a memory apart from the room state, which
  // room_encryption() asks first.
  if (encryption_memory_ && !changes->encryption_rooms.empty()) {
    // A failure is logged: the room state still says so, and each later look tries again.
    auto work_seen = [memory = encryption_memory_, rooms = changes->encryption_rooms]() -> Status {
      for (const auto& room_id : rooms) {
        if (auto kept = memory->remember_encrypted(room_id); !kept)
          spdlog::warn("could not remember that room {} is encrypted: {}", room_id, kept.error().text());
      }
      return {};
    };
    (void)co_await store_work(std::move(work_seen));
  }
  // The answer is already stored at this point: a handler that throws turns the round into an
  // error, but what was stored stays.
  try {
    sync::dispatch(handlers_, *changes);
  } catch (const std::exception& e) {
    co_return std::unexpected(apply_failure(e.what()));
  } catch (...) {
    co_return std::unexpected(apply_failure("unknown error"));
  }
  co_return changes;
}

// --- rooms ---

QCoro::Task<Result<std::vector<Room>>> Client::rooms() {
  auto stores = options_.stores;
  auto own = user_id();
  auto work3 = [stores, own]() -> Result<std::vector<Room>> {
    auto records = stores->state->rooms();
    if (!records) return err(records);
    std::vector<Room> out;
    for (auto& r : *records) out.emplace_back(stores, std::move(r), own);
    return out;
  };
  co_return co_await store_work(std::move(work3));
}

QCoro::Task<Result<std::optional<Room>>> Client::room(std::string room_id) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto stores = options_.stores;
  auto own = user_id();
  auto work4 = [stores, own, room_id]() -> Result<std::optional<Room>> {
    auto record = stores->state->room(room_id);
    if (!record) return err(record);
    // A room the store does not know is a success without a value. Callers have to check both the
    // result and the optional inside it.
    if (!*record) return std::optional<Room>();
    return std::optional<Room>(Room(stores, std::move(**record), own));
  };
  co_return co_await store_work(std::move(work4));
}

QCoro::Task<Result<std::string>> Client::create_room(json body) {
  auto r = co_await call(api::create_room_request(body));
  if (!r) co_return err(r);
  co_return api::room_id_of(r->body);
}

QCoro::Task<Result<std::string>> Client::join_room(std::string id) {
  if (!is_room_id(id) && !is_room_alias(id)) co_return fail(ErrorKind::invalid, "invalid room ID or alias: " + id);
  auto r = co_await call(api::join_request(id));
  if (!r) co_return err(r);
  // Taken from the answer and not from the argument, which may be an alias: this is how the caller
  // learns the room's id.
  co_return api::room_id_of(r->body);
}

// Drops the answer's body, for calls where only success or failure counts.
static Status to_status(const Result<http::JsonBody>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

QCoro::Task<Status> Client::leave_room(std::string room_id) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  co_return to_status(co_await call(api::leave_request(room_id)));
}
// The four membership changes below share one request builder, which gets the action as a word and
// an empty reason where the caller cannot give one.
QCoro::Task<Status> Client::invite(std::string room_id, std::string user_id) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  if (!is_user_id(user_id)) co_return fail(ErrorKind::invalid, "invalid user ID: " + user_id);
  co_return to_status(co_await call(api::membership_request(room_id, "invite", user_id, {})));
}
QCoro::Task<Status> Client::kick(std::string room_id, std::string user_id, std::string reason) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  co_return to_status(co_await call(api::membership_request(room_id, "kick", user_id, reason)));
}
QCoro::Task<Status> Client::ban(std::string room_id, std::string user_id, std::string reason) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  co_return to_status(co_await call(api::membership_request(room_id, "ban", user_id, reason)));
}
QCoro::Task<Status> Client::unban(std::string room_id, std::string user_id) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  co_return to_status(co_await call(api::membership_request(room_id, "unban", user_id, {})));
}

// The first caller for a room asks the homeserver. Those who call while that request is under way
// wait for it and get a copy of its result, an error included.
QCoro::Task<Result<std::vector<json>>> Client::fetch_members(std::string room_id) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto fetches = member_fetches_;
  std::shared_ptr<MemberFetches::Answer> answer;
  bool asks = false;
  {
    std::lock_guard lock(fetches->mutex);
    // Creates an empty slot when the room has none, so that finding and claiming it is a single
    // step under the lock and only one caller ends up asking.
    auto& slot = fetches->running[room_id];
    if (!slot) {
      slot = std::make_shared<MemberFetches::Answer>();
      slot->start();
      asks = true;
    }
    answer = slot;
  }
  if (!asks) {
    QFuture<Result<std::vector<json>>> future = answer->future();
    // Waiting on the void form of the future takes no result and copes with there being none. An
    // empty future means that the asking call was destroyed before its answer came.
    co_await QFuture<void>(future);
    if (future.resultCount() == 0) co_return fail(ErrorKind::cancelled, "the member list request was abandoned");
    co_return future.result();
  }
  // The answer goes to the callers waiting, also when this call is abandoned before it comes.
  struct Hand {
    std::shared_ptr<MemberFetches> fetches;
    std::string room_id;
    std::shared_ptr<MemberFetches::Answer> answer;
    ~Hand() {
      {
        // The entry goes before the promise is finished, so that a later caller asks again and
        // does not join a request that is over. The comparison with answer makes sure that this
        // call erases its own entry alone.
        std::lock_guard lock(fetches->mutex);
        if (auto it = fetches->running.find(room_id); it != fetches->running.end() && it->second == answer) fetches->running.erase(it);
      }
      answer->finish();
    }
  } hand{fetches, room_id, answer};
  auto out = co_await request_members(room_id);
  // The waiters are not woken yet: that happens when hand is destroyed at the end of this
  // coroutine.
  answer->addResult(out);
  co_return out;
}

// Asks for the member list as of the stored sync token and stores it while syncs go on. The answer
// may therefore be older than what the store holds by the time it is written, which is what the
// registered fetch is there to detect.
QCoro::Task<Result<std::vector<json>>> Client::request_members(std::string room_id) {
  auto stores = options_.stores;
  auto fetches = member_fetches_;
  auto fetch = std::make_shared<MemberFetches::Fetch>();
  fetch->room_id = room_id;
  {
    // Must come before the token is read: each member event stored after that read is then noted.
    // The other way round, a sync falling between the two steps would go unnoticed, and the older
    // list would overwrite its event.
    std::lock_guard lock(fetches->mutex);
    fetches->open.push_back(fetch);
  }
  // Takes the fetch off the list on every way out, errors and abandoned calls included; otherwise
  // syncs would go on recording members for it.
  struct Close {
    std::shared_ptr<MemberFetches> fetches;
    std::shared_ptr<MemberFetches::Fetch> fetch;
    ~Close() {
      std::lock_guard lock(fetches->mutex);
      fetches->open.remove(fetch);
    }
  } close{fetches, fetch};
  auto read_token = [stores] { return stores->state->sync_token(); };
  auto since = co_await store_work(std::move(read_token));
  if (!since) co_return err(since);
  auto r = co_await call(api::members_request(room_id, *since));
  if (!r) co_return err(r);
  std::vector<json> out = api::parse_members(std::move(r->body));
  auto store = [stores, fetches, fetch, room_id, members = out]() -> Status {
    return stores->state->write([&](store::StateWriter& w) -> Status {
      auto known = w.room(room_id);
      if (!known) return std::unexpected(known.error());
      // For a room the store does not know nothing is written, but the call still succeeds and
      // returns the fetched list.
      if (!*known) return {};
      // Read under the store's transaction: a sync applied before it has noted its members.
      std::set<std::string> changed;
      bool limited = false;
      {
        std::lock_guard lock(fetches->mutex);
        changed = fetch->changed;
        limited = fetch->limited;
      }
      for (const auto& e : members) {
        // If the fetched list says that @a:example.org is joined, and a sync has meanwhile stored
        // that the user left, the id is in changed and the stored event stays.
        if (changed.contains(json_string(e, "state_key"))) continue;
        if (auto s = w.put_state_event(room_id, e); !s) return s;
      }
      // A limited sync may have skipped member changes that could not be noted one by one. The
      // list is stored all the same but not marked complete, so that it is not relied on as the
      // full membership.
      return limited ? Status{} : w.set_member_list_complete(room_id, true);
    });
  };
  if (auto s = co_await store_work(std::move(store)); !s) co_return std::unexpected(s.error());
  // Called after the write has succeeded, so a handler that reads the store finds the new members
  // there.
  for (const auto& f : handlers_.member_list_stored) f(room_id);
  co_return out;
}

QCoro::Task<Result<bool>> Client::member_list_complete(std::string room_id) {
  auto work = [stores = options_.stores, room_id] { return stores->state->member_list_complete(room_id); };
  co_return co_await store_work(std::move(work));
}

// Asks the homeserver and not the store. State that was never set comes back as the error
// M_NOT_FOUND, which room_is_encrypted() and set_pinned() read as an answer and not as a failure.
QCoro::Task<Result<http::JsonBody>> Client::fetch_state(std::string room_id, std::string type, std::string key) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  co_return co_await call(api::get_state_request(room_id, type, key));
}

// One question to the homeserver about a room, shared by the callers who want to know at the same
// time. As with the token refresh, outcome is set before landed finishes, so that it can be read
// once the wait ends.
struct Client::EncryptionFlight {
  QPromise<void> landed;
  Result<bool> outcome = false;
};

// Uses only what is known on this side: the encryption memory, then the stored room state, then
// what the homeserver answered earlier. A yes from one of them is enough, because encryption in a
// Matrix room cannot be turned off again.
QCoro::Task<Result<RoomEncryption>> Client::room_encryption(std::string room_id) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto work = [stores = options_.stores, memory = encryption_memory_, own = user_id(), room_id]() -> Result<RoomEncryption> {
    // Stays true when there is no memory at all, and the stored state decides alone. It turns
    // false only when a memory exists but could not be read.
    bool memory_read = true;
    if (memory) {
      auto seen = memory->seen_encrypted(room_id);
      if (seen && *seen) return RoomEncryption::encrypted;
      memory_read = seen.has_value();
    }
    auto record = stores->state->room(room_id);
    if (!record) return err(record);
    // Unknown and not unencrypted: that makes room_is_encrypted() go on to ask the homeserver.
    if (!*record) return RoomEncryption::unknown;
    auto state = Room(stores, std::move(**record), own).encryption();
    if (!state) return err(state);
    if (*state == RoomEncryption::encrypted) {
      if (memory) {
        if (auto kept = memory->remember_encrypted(room_id); !kept)
          spdlog::warn("could not remember that room {} is encrypted: {}", room_id, kept.error().text());
      }
      return *state;
    }
    // What the memory would have said is not known: only the homeserver can tell.
    return memory_read ? *state : RoomEncryption::unknown;
  };
  auto local = co_await store_work(std::move(work));
  if (local && *local != RoomEncryption::encrypted) {
    // Only an earlier yes overrides the local answer. An earlier no is left for
    // room_is_encrypted() to use.
    if (auto asked = asked_encryption_.find(room_id); asked != asked_encryption_.end() && asked->second) co_return RoomEncryption::encrypted;
  }
  co_return local;
}

// Gives a yes or a no, or an error when neither can be established, and asks the homeserver only
// if the local sources leave it open. The error must not be taken for a no: send_event() refuses
// to send on it, since the event might otherwise go out in plain text.
QCoro::Task<Result<bool>> Client::room_is_encrypted(std::string room_id) {
  auto local = co_await room_encryption(room_id);
  if (local && *local != RoomEncryption::unknown) co_return *local == RoomEncryption::encrypted;
  // Kind invalid comes from a malformed room id, which the homeserver cannot help with. A store
  // that failed is no reason to stop: the homeserver is asked in its place.
  if (!local && local.error().kind == ErrorKind::invalid) co_return err(local);
  // A remembered no does not hide encryption turned on later, because the local look above runs
  // first and finds the event once a sync has stored it.
  if (auto asked = asked_encryption_.find(room_id); asked != asked_encryption_.end()) co_return asked->second;
  if (auto under_way = encryption_flights_.find(room_id); under_way != encryption_flights_.end()) {
    auto flight = under_way->second;
    QFuture<void> landed = flight->landed.future();
    co_await landed;
    Result<bool> shared = flight->outcome;
    co_return shared;
  }
  auto flight = std::make_shared<EncryptionFlight>();
  flight->landed.start();
  encryption_flights_[room_id] = flight;
  auto state = co_await fetch_state(room_id, "m.room.encryption");
  // Stays false in one case only, when the homeserver answers that the room has no such state
  // event.
  Result<bool> outcome = false;
  if (state) {
    // Any event counts, whatever its content: encryption cannot be turned off.
    outcome = true;
  } else if (!state.error().is("M_NOT_FOUND")) {
    // The homeserver's answer is the cause; the failure itself is not the homeserver's error.
    Error e = state.error();
    e.message = encryption_unknown_text;
    // Without the code, a caller that tests the error with is() does not mistake it for the
    // homeserver's answer to its own request. The original text, and the local failure if there
    // was one, live on as causes.
    e.errcode.clear();
    e.details.clear();
    e.causes = {state.error().text()};
    if (!local) e.causes.push_back(local.error().text());
    outcome = std::unexpected(std::move(e));
  }
  if (outcome) {
    // Only a real answer is remembered; after an error the next call asks again.
    asked_encryption_[room_id] = *outcome;
    if (*outcome && encryption_memory_) {
      auto work = [memory = encryption_memory_, room_id] { return memory->remember_encrypted(room_id); };
      if (auto kept = co_await store_work(std::move(work)); !kept)
        spdlog::warn("could not remember that room {} is encrypted: {}", room_id, kept.error().text());
    }
  }
  // Once the flight is out of the map, a new caller relies on the remembered answer or starts a
  // fresh request. The waiters wake only at finish(), when the outcome is already set.
  flight->outcome = outcome;
  encryption_flights_.erase(room_id);
  flight->landed.finish();
  co_return outcome;
}

QCoro::Task<Result<std::string>> Client::send_state(std::string room_id, std::string type, std::string key, json content) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto r = co_await call(api::put_state_request(room_id, type, key, content));
  if (!r) co_return err(r);
  co_return api::event_id_of(r->body);
}

QCoro::Task<Result<HierarchyPage>> Client::space_hierarchy(std::string room_id, std::optional<std::string> from, int limit) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto r = co_await call(api::hierarchy_request(room_id, from, limit));
  if (!r) co_return err(r);
  co_return api::parse_hierarchy(std::move(r->body));
}

// --- timeline ---

QCoro::Task<Result<std::vector<TimelineEvent>>> Client::cached_events(std::string room_id) {
  auto work5 = [stores = options_.stores, room_id] { return stores->event_cache->cached_events(room_id); };
  co_return co_await store_work(std::move(work5));
}
QCoro::Task<Result<std::vector<TimelineEvent>>> Client::latest_events(std::string room_id, int limit) {
  auto work6 = [stores = options_.stores, room_id, limit] { return stores->event_cache->latest_events(room_id, limit); };
  co_return co_await store_work(std::move(work6));
}
QCoro::Task<Result<store::PaginationState>> Client::pagination_state(std::string room_id) {
  auto work7 = [stores = options_.stores, room_id] { return stores->event_cache->pagination_state(room_id); };
  co_return co_await store_work(std::move(work7));
}

namespace {
// A failure of what a page held, not of the way to it: an answer larger than it may be (the
// transport's bound, no status) or one the reader does not take.
bool unreadable_page(const Error& e) { return e.kind == ErrorKind::parse || (e.kind == ErrorKind::http && e.http_status == 0); }
}  // namespace

// Fetches one page of older events and halves the number asked for while the page cannot be read:
// from a limit of 50 it goes to 25, 12, 6, 3 and 1. This narrows the trouble down to a single
// event, which is then stepped over if its page tells where it ends.
QCoro::Task<Result<api::MessagesPage>> Client::history_page(std::string room_id, std::string from, int limit) {
  // Both the start value and the halving are held at 1 or more, so the loop always gets down to
  // the page of one event, where each path returns.
  for (int asked = std::max(1, limit);; asked = std::max(1, asked / 2)) {
    http::Request request = api::messages_request(room_id, from, "b", asked);
    request.max_body_bytes = options_.history_page_bytes;
    // A page of one event that is too large to keep may still say where it ends.
    if (asked == 1) request.members_past_bound = {"end"};
    const std::string name = request_name(request);
    std::vector<std::string> lists = std::move(request.event_lists);
    auto response = co_await send(std::move(request));
    Error why;
    std::optional<std::string> end;
    if (!response) {
      // A failure on the way, such as a lost connection or a refusal, goes to the caller at once,
      // since a smaller page would not cure it.
      if (!unreadable_page(response.error())) co_return std::unexpected(response.error());
      why = response.error();
    } else if (response->too_large) {
      why = Error{ErrorKind::http, "the homeserver's answer is larger than " + std::to_string(options_.history_page_bytes) + " bytes",
                  {}, 0, {}, false};
      if (auto at = response->members_past_bound.find("end"); at != response->members_past_bound.end()) end = at->second;
    } else {
      const std::string_view text(response->body.constData(), static_cast<std::size_t>(response->body.size()));
      auto value = api::parse_event_answer(text, lists, name);
      if (value) co_return api::parse_messages(std::move(*value));
      why = value.error();
      if (asked == 1) {
        // The parser did not accept the body, so just the top-level string "end" is picked out of
        // the raw text.
        http::TopLevelStrings scan({"end"});
        scan.feed(text);
        if (auto at = scan.found().find("end"); at != scan.found().end()) end = at->second;
      }
    }
    if (asked > 1) {
      spdlog::debug("{}: a page of {} events could not be read ({}); asking for {}", name, asked, why.text(), asked / 2);
      continue;
    }
    // The token has to move: an end equal to from would lead back to the same page, and the
    // history would never get past this event.
    if (end && *end != from) {
      spdlog::warn("left out an event of the history of room {} that cannot be read ({}); the history goes on after it", room_id,
                   why.text());
      // An empty page with a new end: the store can move its token past the event, and left_out
      // tells it that one is missing.
      api::MessagesPage past;
      past.start = from;
      past.end = std::move(end);
      past.left_out = 1;
      co_return past;
    }
    co_return std::unexpected(why.context("an event of the history of room " + room_id +
                                          " cannot be read, and its page gives no way past it"));
  }
}

// Adds one older page to the stored timeline. The page is fetched outside the store's transaction,
// so a sync may change the timeline meanwhile; the write is therefore given the token the page was
// fetched from and answers reset when that no longer fits. After three such attempts the call
// gives up with a store error.
QCoro::Task<Result<store::BackPaginationOutcome>> Client::paginate_backwards(std::string room_id, int limit) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto state = co_await pagination_state(room_id);
    if (!state) co_return err(state);
    // Without a chunk or a token, or once the start is reached, there is nothing to ask for. That
    // is a success without events, not an error.
    if (!state->has_chunk || state->reached_start || !state->prev_token) {
      co_return store::BackPaginationOutcome{{}, true, false};
    }
    auto got = co_await history_page(room_id, *state->prev_token, limit);
    if (!got) co_return err(got);
    api::MessagesPage page = std::move(*got);
    std::vector<TimelineEvent> events;
    events.reserve(page.chunk.size());
    // Done before the store job, so that decrypting does not lengthen the write transaction.
    for (auto& e : page.chunk) events.push_back(sync::to_timeline_event(room_id, std::move(e), decryptor_));
    std::optional<std::string> end = std::move(page.end);
    std::string from = *state->prev_token;
    const std::size_t left_out = page.left_out;
    auto work8 = [stores = options_.stores, room_id, from, events = std::move(events), end, left_out]() -> Result<store::BackPaginationOutcome> {
      Result<store::BackPaginationOutcome> out = store::BackPaginationOutcome{};
      auto s = stores->event_cache->write([&](store::EventCacheWriter& w) -> Status {
        // The callback can only return a Status, so the outcome leaves it through out, while a
        // failure is returned as well to make the write itself fail.
        out = w.apply_back_pagination(room_id, from, events, end, left_out);
        if (!out) return std::unexpected(out.error());
        return {};
      });
      if (!s) return std::unexpected(s.error());
      return out;
    };
    auto outcome = co_await store_work(std::move(work8));
    if (!outcome) co_return err(outcome);
    if (!outcome->reset) co_return outcome;
    // The chunk changed under us (a limited sync started a new one): start again from its token.
  }
  co_return fail(ErrorKind::store, "the room's timeline kept changing during back-pagination");
}

// Repeats single pages until count events were added or the start is reached. If a page fails, its
// error is returned without the events gathered so far, although those are already in the store.
QCoro::Task<Result<store::BackPaginationOutcome>> Client::paginate_backwards_until(std::string room_id, int count) {
  store::BackPaginationOutcome total;
  while (static_cast<int>(total.added.size()) < count) {
    // Asks for what is still missing, at most 50 at a time: a count of 120 takes steps of 50, 50
    // and 20 when each page comes back full. Shorter pages simply mean more steps.
    auto step = co_await paginate_backwards(room_id, std::min(50, count - static_cast<int>(total.added.size())));
    if (!step) co_return err(step);
    total.added.insert(total.added.end(), step->added.begin(), step->added.end());
    total.reached_start = step->reached_start;
    if (step->reached_start) break;
  }
  co_return total;
}

QCoro::Task<Result<std::vector<std::string>>> Client::rooms_with_gaps() {
  auto work = [stores = options_.stores] { return stores->event_cache->rooms_with_gaps(); };
  co_return co_await store_work(std::move(work));
}

// A gap lies between the newest events and an older stretch of the stored timeline. This pages
// backwards until the two meet, with max_pages as the bound on the rounds; a gap still open after
// that can be taken up by another call.
QCoro::Task<Result<store::BackPaginationOutcome>> Client::fill_timeline_gap(std::string room_id, int max_pages, int limit) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  store::BackPaginationOutcome total;
  // Joins the next older chunk on as it is, for a gap no page can fill.
  auto close_gap = [stores = options_.stores, room_id]() -> Result<bool> {
    Result<bool> closed = false;
    auto s = stores->event_cache->write([&](store::EventCacheWriter& w) -> Status {
      closed = w.close_gap(room_id);
      if (!closed) return std::unexpected(closed.error());
      return {};
    });
    if (!s) return std::unexpected(s.error());
    return closed;
  };
  // Tells the handlers about each page as soon as it is stored, so that they need not wait for the
  // whole gap. They get the oldest event first, and hear nothing of a page that brought no events
  // and closed nothing.
  auto report = [&](std::vector<TimelineEvent> newest_first, bool closed) {
    if (newest_first.empty() && !closed) return;
    std::reverse(newest_first.begin(), newest_first.end());
    for (const auto& f : handlers_.gap_filled) f(room_id, newest_first, closed);
  };
  for (int page = 0; page < max_pages; ++page) {
    // Read anew in each round, because a sync or another caller may have changed the gaps while
    // the last page was on its way.
    auto gaps = co_await rooms_with_gaps();
    if (!gaps) co_return err(gaps);
    if (std::find(gaps->begin(), gaps->end(), room_id) == gaps->end()) break;  // met meanwhile (or never left)
    auto state = co_await pagination_state(room_id);
    if (!state) co_return err(state);
    if (!state->prev_token) {
      // Nothing to paginate from: keep the older events in view rather than behind the gap.
      auto closed = co_await store_work(close_gap);
      if (!closed) co_return err(closed);
      total.gap_closed = *closed;
      report({}, *closed);
      break;
    }
    auto step = co_await paginate_backwards(room_id, limit);
    if (!step && (step.error().is("M_FORBIDDEN") || step.error().is("M_NOT_FOUND"))) {
      // The homeserver will never give this history (a room left, hidden history): keep the older
      // events in view instead of asking again after every sync.
      auto closed = co_await store_work(close_gap);
      if (!closed) co_return err(closed);
      total.gap_closed = *closed;
      report({}, *closed);
      // Goes round again and does not stop: the room may have another gap further back, which the
      // check at the top of the loop finds.
      continue;
    }
    // Other failures, such as the network, may pass. The gap is left open so that a later call can
    // fill it.
    if (!step) co_return err(step);
    total.added.insert(total.added.end(), step->added.begin(), step->added.end());
    total.reached_start = step->reached_start;
    total.gap_closed = step->gap_closed;
    // This moves the page's events away, so they have to be copied into total beforehand.
    report(std::move(step->added), step->gap_closed);
    if (step->reached_start) break;  // every older chunk is joined on by now
  }
  co_return total;
}

QCoro::Task<Status> Client::refresh_thread_summaries(std::string room_id, std::vector<json> events) {
  // Only events that carry a bundled thread summary can refresh one. With the rest dropped, the
  // common case of no such event returns without a write transaction.
  std::erase_if(events, [](const json& e) { return !json_path(e, {"unsigned", "m.relations", "m.thread"}); });
  if (events.empty()) co_return Status{};
  auto work = [stores = options_.stores, room_id, events = std::move(events)]() -> Result<bool> {
    bool changed = false;
    auto s = stores->event_cache->write([&](store::EventCacheWriter& w) -> Status {
      for (const json& e : events) {
        auto refreshed = w.refresh_thread_summary(room_id, e);
        if (!refreshed) return std::unexpected(refreshed.error());
        changed = changed || *refreshed;
      }
      return {};
    });
    if (!s) return std::unexpected(s.error());
    return changed;
  };
  auto changed = co_await store_work(std::move(work));
  if (!changed) co_return std::unexpected(changed.error());
  // The handlers hear of it only if the store really changed, so an answer that repeats known
  // summaries causes no further work.
  if (*changed)
    for (const auto& f : handlers_.thread_summaries_stored) f(room_id);
  co_return Status{};
}

// Looks in the cache first and treats a failed read like a miss, so that a broken cache costs a
// request but not the event. An event that comes from the homeserver is returned without being
// added to the cache here.
QCoro::Task<Result<TimelineEvent>> Client::fetch_event(std::string room_id, std::string event_id) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto work9 = [stores = options_.stores, room_id, event_id] { return stores->event_cache->event(room_id, event_id); };
  auto cached = co_await store_work(std::move(work9));
  if (cached && *cached) co_return std::move(**cached);
  // Uses send() and not call(), because the event parser works on the raw text of the body.
  auto r = co_await send(api::event_request(room_id, event_id));
  if (!r) co_return err(r);
  auto event = api::parse_one_event_answer(std::string_view(r->body.constData(), static_cast<std::size_t>(r->body.size())));
  if (!event) co_return err(event);
  co_return sync::to_timeline_event(room_id, std::move(*event), decryptor_);
}

// Gives an event that came by another way the same treatment as one from a sync or a page, and
// stores nothing itself.
TimelineEvent Client::received_event(const std::string& room_id, json event) const {
  return sync::to_timeline_event(room_id, std::move(event), decryptor_);
}

QCoro::Task<Result<std::vector<TimelineEvent>>> Client::related_events(std::string room_id, std::string event_id, std::string rel_type) {
  auto work10 = [stores = options_.stores, room_id, event_id, rel_type] {
    return stores->event_cache->related_events(room_id, event_id, rel_type);
  };
  co_return co_await store_work(std::move(work10));
}

// Tries the stored events of the given sessions once more, in a single job that reads, decrypts
// and stores them. Without a decryptor the result is empty and not an error.
QCoro::Task<Result<std::vector<TimelineEvent>>> Client::retry_decryption(std::string room_id, std::vector<std::string> session_ids) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  if (!decryptor_) co_return std::vector<TimelineEvent>{};
  auto work = [stores = options_.stores, decryptor = decryptor_, room_id, session_ids]() -> Result<std::vector<TimelineEvent>> {
    auto pending = stores->event_cache->undecryptable_events(room_id, session_ids);
    if (!pending) return err(pending);
    std::vector<std::pair<std::string, json>> decrypted;
    for (const auto& e : *pending) {
      auto d = decryptor->decrypt_room_event(room_id, e.raw);
      // An event that still cannot be decrypted is passed over and does not spoil the others; it
      // stays stored as undecryptable for a later try.
      if (d) decrypted.emplace_back(e.event_id(), std::move(*d));
    }
    if (decrypted.empty()) return std::vector<TimelineEvent>{};
    return stores->event_cache->store_decrypted(room_id, decrypted);
  };
  auto done = co_await store_work(std::move(work));
  if (!done) co_return err(done);
  if (!done->empty()) {
    for (const auto& f : handlers_.redecrypted) f(room_id, *done);
  }
  co_return done;
}

// --- sending ---

namespace {
// These three statuses come from an overloaded or restarting server or a proxy in front of it, and
// may pass by themselves. For send_with_retries() any other status is final.
bool transient_server_error(const Error& e) { return e.http_status == 502 || e.http_status == 503 || e.http_status == 504; }
}  // namespace

// Used for requests that carry a transaction id, by which the homeserver recognises a repeat. That
// matters because a request whose answer got lost may already have been carried out.
QCoro::Task<Result<http::JsonBody>> Client::send_with_retries(http::Request request) {
  const auto deadline = std::chrono::steady_clock::now() + options_.send_time_bound;
  auto backoff = std::chrono::milliseconds(500);
  // Two separate limits apply. Lost connections and time-outs are counted here and wait 200, 400,
  // 600 milliseconds and so on; transient server errors wait 500, 1000, 2000 and so on, until the
  // deadline.
  int dropped = 0;
  for (;;) {
    auto r = co_await call(request);
    if (r) co_return r;
    const Error& e = r.error();
    std::chrono::milliseconds wait;
    if (e.kind == ErrorKind::network || e.kind == ErrorKind::timeout) {
      // The count is of repeats, not of attempts: with send_retries at 2, the third lost
      // connection is returned to the caller.
      if (++dropped > options_.send_retries) co_return r;
      wait = std::chrono::milliseconds(200 * dropped);
    } else if (transient_server_error(e)) {
      wait = backoff;
      backoff *= 2;
      // Gives up before a wait that would end at or after the deadline, since no attempt could
      // follow it in time.
      if (std::chrono::steady_clock::now() + wait >= deadline) co_return r;
    } else {
      co_return r;
    }
    co_await QCoro::sleepFor(wait);
  }
}

// Stores a local echo as sending before anything goes out, then encrypts if the room calls for it,
// sends, and marks the echo sent or failed. The echo must come first, so that the message is on
// record even if the process ends halfway.
QCoro::Task<Result<std::string>> Client::send_event(std::string room_id, std::string type, json content, std::string txn) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  // The id names both the echo and the request. The caller chooses it, and has to use the same one
  // again to retry a failed send and not create a second event.
  if (txn.empty()) co_return fail(ErrorKind::invalid, "a send needs a transaction ID");
  store::QueuedSend echo{room_id, txn, type, content, store::SendState::sending, {}, {}, now_ms()};
  auto stores = options_.stores;
  auto work11 = [stores, txn] { return stores->state->echo(txn); };
  if (auto prior = co_await store_work(std::move(work11)); prior && *prior) {
    echo.created_ms = (*prior)->created_ms;  // a retry keeps its place in the queue
  }
  auto work12 = [stores, echo] { return stores->state->put_echo(echo); };
  if (auto s = co_await store_work(std::move(work12)); !s) co_return std::unexpected(s.error());

  // The send's failure is the answer; an echo not marked failed stays "sending", which the next
  // start reads as failed, and a retry with its transaction id rewrites it.
  auto refuse = [this, stores, &echo](Error e) -> QCoro::Task<Result<std::string>> {
    // echo is captured by reference. That holds because each use of refuse is awaited on the spot,
    // while send_event() and its echo still exist.
    echo.state = store::SendState::failed;
    echo.error = e.text();
    auto work14 = [stores, echo] { return stores->state->put_echo(echo); };
    (void)co_await store_work(std::move(work14));
    co_return std::unexpected(std::move(e));
  };
  std::string send_type = type;
  json send_content = content;
  auto encrypted = co_await room_is_encrypted(room_id);
  if (!encrypted) co_return co_await refuse(encrypted.error());
  if (*encrypted) {
    // An encrypted room without an encryptor refuses the send and does not fall back to plain
    // text.
    if (!encryptor_) co_return co_await refuse(crypto_error(encryption_off_text));
    auto sealed = co_await encryptor_->encrypt_room_event(room_id, type, content);
    if (!sealed) co_return co_await refuse(sealed.error());
    // Only the request gets the encrypted form. The echo keeps the original type and content, so
    // that it can still be shown.
    send_type = "m.room.encrypted";
    send_content = std::move(sealed->content);
  }

  auto r = co_await send_with_retries(api::send_request(room_id, send_type, txn, send_content));
  // A success without an event id is a failure too; a retry with the same transaction id settles it.
  Result<std::string> sent_id = r ? api::event_id_of(r->body) : Result<std::string>(std::unexpected(r.error()));
  if (!sent_id) {
    echo.state = store::SendState::failed;
    echo.error = sent_id.error().text();
    auto work15 = [stores, echo] { return stores->state->put_echo(echo); };
    // As above: the failure is the answer whether or not the echo says it.
    (void)co_await store_work(std::move(work15));
    co_return err(sent_id);
  }
  echo.state = store::SendState::sent;
  echo.event_id = *sent_id;
  // The echo stays until sync brings the event back with this transaction id (unless it already did).
  auto work16 = [stores, echo]() -> Status {
    auto still = stores->state->echo(echo.transaction_id);
    // A sync can bring the event back and remove the echo before this answer arrives. Writing it
    // then would revive an echo whose event is already in the timeline.
    if (!still || !*still) return {};
    return stores->state->put_echo(echo);
  };
  // The event is sent: an echo not marked sent is settled all the same when sync brings the event
  // back with its transaction id.
  (void)co_await store_work(std::move(work16));
  co_return echo.event_id;
}

QCoro::Task<Result<std::vector<store::QueuedSend>>> Client::local_echoes(std::string room_id) {
  auto work17 = [stores = options_.stores, room_id] { return stores->state->echoes(room_id); };
  co_return co_await store_work(std::move(work17));
}

QCoro::Task<Result<std::string>> Client::send_text(std::string room_id, std::string body, std::string txn) {
  json content = json::object();
  content["msgtype"] = "m.text";
  content["body"] = std::move(body);
  co_return co_await send_event(std::move(room_id), "m.room.message", std::move(content), std::move(txn));
}

QCoro::Task<Result<std::string>> Client::send_reply(std::string room_id, std::string replied, json content, std::string txn) {
  if (!is_event_id(replied)) co_return fail(ErrorKind::invalid, "invalid event ID: " + replied);
  // The target is needed for its sender, who gets mentioned, and to rule out state events. A reply
  // therefore fails when the target can be had neither from the cache nor from the homeserver.
  auto target = co_await fetch_event(room_id, replied);
  if (!target) co_return err(target);
  // The mere presence of state_key marks a state event; its value is often empty, so the value is
  // not looked at.
  if (target->event().contains("state_key")) co_return fail(ErrorKind::invalid, "cannot reply to a state event");
  json c = reply_content(std::move(content), replied);
  auto sender = target->sender();
  if (!sender.empty() && sender != user_id()) {
    json& mentions = c["m.mentions"];
    // The caller's content may have no mentions or have them in another form. They are brought
    // into the shape of an object with a user_ids array, and ids already listed are kept, so the
    // sender below is added at most once.
    if (!mentions.is_object()) mentions = json::object();
    if (!mentions.contains("user_ids") || !mentions["user_ids"].is_array()) mentions["user_ids"] = json::array();
    bool present = false;
    for (const auto& u : mentions["user_ids"]) present = present || u == sender;
    if (!present) mentions["user_ids"].push_back(sender);
  }
  co_return co_await send_event(std::move(room_id), "m.room.message", std::move(c), std::move(txn));
}

QCoro::Task<Result<std::string>> Client::send_thread_reply(std::string room_id, std::string root, json content, std::string txn) {
  if (!is_event_id(root)) co_return fail(ErrorKind::invalid, "invalid event ID: " + root);
  // The fallback reply points at the latest thread event the cache knows, else the root.
  std::string latest = root;
  auto replies = co_await related_events(room_id, root, "m.thread");
  // A failed cache read is not passed on: the fallback then points at the root, and the reply
  // still belongs to the thread.
  if (replies && !replies->empty()) latest = replies->back().event_id();
  co_return co_await send_event(std::move(room_id), "m.room.message", thread_reply_content(std::move(content), root, latest), std::move(txn));
}

QCoro::Task<Result<std::string>> Client::edit(std::string room_id, std::string event_id, json new_content, std::string txn) {
  if (!is_event_id(event_id)) co_return fail(ErrorKind::invalid, "invalid event ID: " + event_id);
  // An edit is a message of its own that names the event it replaces, so it gets an echo,
  // encryption and retries like any other send.
  co_return co_await send_event(std::move(room_id), "m.room.message", edit_content(event_id, new_content), std::move(txn));
}

QCoro::Task<Result<std::string>> Client::react(std::string room_id, std::string event_id, std::string key, std::string txn) {
  if (!is_event_id(event_id)) co_return fail(ErrorKind::invalid, "invalid event ID: " + event_id);
  co_return co_await send_event(std::move(room_id), "m.reaction", reaction_content(event_id, key), std::move(txn));
}

// Goes out directly, without a local echo. The transaction id lets the homeserver recognise a
// repeat from send_with_retries().
QCoro::Task<Result<std::string>> Client::redact(std::string room_id, std::string event_id, std::string reason, std::string txn) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  if (!is_event_id(event_id)) co_return fail(ErrorKind::invalid, "invalid event ID: " + event_id);
  auto r = co_await send_with_retries(api::redact_request(room_id, event_id, txn, reason));
  if (!r) co_return err(r);
  co_return api::event_id_of(r->body);
}

// The pins are one state event that holds the whole list, so a change means reading the list from
// the homeserver, altering it and writing all of it back.
QCoro::Task<Status> Client::set_pinned(std::string room_id, std::string event_id, bool pinned) {
  if (!is_event_id(event_id)) co_return fail(ErrorKind::invalid, "invalid event ID: " + event_id);
  auto current = co_await fetch_state(room_id, "m.room.pinned_events", "");
  json pins = json::array();
  // M_NOT_FOUND means that nothing was ever pinned, and the list starts empty. Any other error has
  // to stop here: writing a list built from nothing would wipe out the existing pins.
  if (current) {
    if (auto listed = json_array(current->body, "pinned")) pins = *listed;
  } else if (!current.error().is("M_NOT_FOUND")) {
    co_return std::unexpected(current.error());
  }
  json next = json::array();
  bool present = false;
  for (const auto& p : pins) {
    // When unpinning, each entry equal to the event is dropped, duplicates included. All other
    // entries are kept in their order.
    if (p == event_id) {
      present = true;
      if (!pinned) continue;
    }
    next.push_back(p);
  }
  if (pinned && !present) next.push_back(event_id);
  // Pinned and already present, or unpinned and absent: the list is as wanted, and no state event
  // is sent.
  if (pinned == present) co_return Status{};
  auto r = co_await send_state(room_id, "m.room.pinned_events", "", single_member("pinned", std::move(next)));
  if (!r) co_return std::unexpected(r.error());
  co_return Status{};
}

// --- read state and typing ---

QCoro::Task<Status> Client::send_receipt(std::string room_id, std::string event_id, std::string type, std::string thread_id) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  if (!is_event_id(event_id)) co_return fail(ErrorKind::invalid, "invalid event ID: " + event_id);
  co_return to_status(co_await call(api::receipt_request(room_id, type, event_id, thread_id)));
}
QCoro::Task<Status> Client::set_marked_unread(std::string room_id, bool unread) {
  co_return co_await set_room_account_data(std::move(room_id), "m.marked_unread", single_member("unread", unread));
}
// Looks in the store first and sends a request only if the room is marked unread, so it can be
// called each time a room is read.
QCoro::Task<Status> Client::clear_marked_unread(std::string room_id) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  auto stores = options_.stores;
  auto work = [stores, room_id]() -> Result<bool> {
    // The first of the two types that is stored decides, even if its flag is off or unreadable.
    // The second is looked at only when the first is absent, so an old value there cannot override
    // the newer type.
    for (const char* type : {"m.marked_unread", "com.famedly.marked_unread"}) {
      auto data = stores->state->account_data(room_id, type);
      if (!data) return err(data);
      if (!*data) continue;
      const json* content = json_object(**data, "content");
      return content && json_bool_or(*content, "unread", false);
    }
    return false;
  };
  auto marked = co_await store_work(std::move(work));
  if (!marked) co_return std::unexpected(marked.error());
  if (!*marked) co_return Status{};
  co_return co_await set_marked_unread(std::move(room_id), false);
}
QCoro::Task<Result<bool>> Client::holds_own_read_receipt(std::string room_id, std::string event_id, std::string thread_id) {
  if (auto s = check_room_id(room_id); !s) co_return std::unexpected(s.error());
  auto stores = options_.stores;
  auto own = user_id();
  auto work = [stores, own, room_id, event_id, thread_id]() -> Result<bool> {
    auto receipts = stores->state->receipts(room_id);
    if (!receipts) return err(receipts);
    return std::any_of(receipts->begin(), receipts->end(), [&](const store::Receipt& r) {
      // A receipt without a thread also counts for "main", as it covers the main timeline too. For
      // any other thread id only an exact match will do.
      return r.user_id == own && r.receipt_type == "m.read" && r.event_id == event_id &&
             (r.thread_id == thread_id || (thread_id == "main" && r.thread_id.empty()));
    });
  };
  co_return co_await store_work(std::move(work));
}
QCoro::Task<Status> Client::set_typing(std::string room_id, bool typing, int timeout_ms) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  if (auto s = require_session(); !s) co_return s;
  co_return to_status(co_await call(api::typing_request(room_id, user_id(), typing, timeout_ms)));
}

// --- account data ---

QCoro::Task<Status> Client::set_account_data(std::string type, json content) {
  // The request names the own user id, which user_id() gives as an empty string when there is no
  // session; hence this check here and in the similar calls.
  if (auto s = require_session(); !s) co_return s;
  co_return to_status(co_await call(api::put_account_data_request(user_id(), type, content)));
}
QCoro::Task<Status> Client::set_room_account_data(std::string room_id, std::string type, json content) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  if (auto s = require_session(); !s) co_return s;
  co_return to_status(co_await call(api::put_room_account_data_request(user_id(), room_id, type, content)));
}
QCoro::Task<Result<http::JsonBody>> Client::push_rules() { co_return co_await call(api::push_rules_request()); }

// --- profile ---

QCoro::Task<Result<Profile>> Client::profile(std::string user_id) {
  if (!is_user_id(user_id)) co_return fail(ErrorKind::invalid, "invalid user ID: " + user_id);
  auto r = co_await call(api::profile_request(user_id));
  if (!r) co_return err(r);
  co_return api::parse_profile(r->body);
}
QCoro::Task<Status> Client::set_display_name(std::string name) {
  if (auto s = require_session(); !s) co_return s;
  co_return to_status(co_await call(api::set_profile_field_request(user_id(), "displayname", name)));
}
QCoro::Task<Status> Client::set_avatar_url(std::string uri) {
  if (auto s = require_session(); !s) co_return s;
  if (!uri.empty() && !parse_content_uri(uri)) co_return fail(ErrorKind::invalid, "invalid content URI: " + uri);
  co_return to_status(co_await call(api::set_profile_field_request(user_id(), "avatar_url", uri)));
}

// --- media ---

QCoro::Task<Result<std::string>> Client::upload(QByteArray bytes, std::string content_type, std::string filename) {
  auto r = co_await call(api::upload_request(std::move(bytes), content_type, filename));
  if (!r) co_return err(r);
  co_return api::parse_upload(r->body);
}

// Answers from the media cache when it can, else downloads and caches. A cache that fails to read
// counts as a miss, so it never keeps the media from being fetched.
QCoro::Task<Result<store::CachedMedia>> Client::download(std::string uri, CancelToken cancel) {
  auto parsed = parse_content_uri(uri);
  if (!parsed) co_return fail(ErrorKind::invalid, "invalid content URI: " + uri);
  auto stores = options_.stores;
  auto work18 = [stores, uri] { return stores->media->get(uri); };
  auto cached = co_await store_work(std::move(work18));
  if (cached && *cached) co_return std::move(**cached);
  auto fetching = send(api::download_request(parsed->server_name, parsed->media_id, true), cancel);
  auto response = co_await std::move(fetching);
  // The older path is worth a try only if the endpoint itself seems to be missing: M_UNRECOGNIZED,
  // or a 404 without M_NOT_FOUND. M_NOT_FOUND says that the media does not exist, and a cancelled
  // download must not start a second request.
  if (!response && !cancel.cancelled() && (response.error().http_status == 404 || response.error().is("M_UNRECOGNIZED")) &&
      !response.error().is("M_NOT_FOUND")) {
    // Servers without authenticated media serve the older path.
    auto older = send(api::download_request(parsed->server_name, parsed->media_id, false), cancel);
    response = co_await std::move(older);
  }
  if (!response) co_return err(response);
  store::CachedMedia media{response->body.toStdString(), response->content_type};
  auto work19 = [stores, uri, media] { return stores->media->put(uri, media); };
  // Only the cache: media it could not keep is downloaded again next time.
  (void)co_await store_work(std::move(work19));
  co_return media;
}

// Falls back to the older path under the same conditions as download(), but neither looks in the
// media cache nor writes to it, so each call makes a request. max_bytes is handed to both
// requests.
QCoro::Task<Result<store::CachedMedia>> Client::thumbnail(std::string uri, int width, int height, CancelToken cancel,
                                                          qint64 max_bytes) {
  auto parsed = parse_content_uri(uri);
  if (!parsed) co_return fail(ErrorKind::invalid, "invalid content URI: " + uri);
  auto fetching = send(api::thumbnail_request(parsed->server_name, parsed->media_id, width, height, true, max_bytes), cancel);
  auto response = co_await std::move(fetching);
  if (!response && !cancel.cancelled() && (response.error().http_status == 404 || response.error().is("M_UNRECOGNIZED")) &&
      !response.error().is("M_NOT_FOUND")) {
    auto older = send(api::thumbnail_request(parsed->server_name, parsed->media_id, width, height, false, max_bytes), cancel);
    response = co_await std::move(older);
  }
  if (!response) co_return err(response);
  co_return store::CachedMedia{response->body.toStdString(), response->content_type};
}

// --- directory and more ---

QCoro::Task<Status> Client::set_room_directory_visibility(std::string room_id, bool listed) {
  if (auto s = check_room_id(room_id); !s) co_return s;
  co_return to_status(co_await call(api::set_directory_visibility_request(room_id, listed)));
}

// Returns just the room id from the answer. A malformed alias fails here without a request.
QCoro::Task<Result<std::string>> Client::resolve_alias(std::string alias) {
  if (!is_room_alias(alias)) co_return fail(ErrorKind::invalid, "invalid room alias: " + alias);
  auto r = co_await call(api::resolve_alias_request(alias));
  if (!r) co_return err(r);
  co_return api::room_id_of(r->body);
}

QCoro::Task<Result<OpenIdToken>> Client::request_openid_token() {
  if (auto s = require_session(); !s) co_return std::unexpected(s.error());
  auto r = co_await call(api::openid_request(user_id()));
  if (!r) co_return err(r);
  co_return api::parse_openid_token(r->body);
}

QCoro::Task<Result<http::JsonBody>> Client::devices() { co_return co_await call(api::devices_request()); }

}  // namespace mx
