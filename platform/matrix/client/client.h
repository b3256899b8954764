// The Matrix client: one account on one homeserver. It owns the transport and the stores, applies
// sync responses, and offers the operations of the client-server API as tasks. A Client lives on
// the thread that created it (the runtime's I/O thread in the application); call it from there.
// Only the session readers (session(), session_state(), user_id(), device_id()) may be called from
// any thread: they return copies taken under a lock.
// Blocking store work runs on the runtime's pool when a runtime is given, else inline.
#pragma once

#include <QFuture>
#include <QObject>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

#include "mx/api/auth.h"
#include "mx/api/media.h"
#include "mx/api/messages.h"
#include "mx/api/rooms.h"
#include "mx/api/sync.h"
#include "mx/events/encryption.h"
#include "mx/base/error.h"
#include "mx/events/events.h"
#include "mx/http/transport.h"
#include "mx/room/room.h"
#include "mx/base/runtime.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "mx/sync/handlers.h"

namespace mx {

struct Session {
  std::string user_id;
  std::string device_id;
  std::string access_token;
  std::optional<std::string> refresh_token;
  bool operator==(const Session&) const = default;
};

enum class SessionState {
  none,             // never signed in
  active,
  soft_logged_out,  // the server rejected the token with soft_logout: sign in again to the same device
  logged_out,       // the server rejected the token for good
};

// A change of the session, for the caller to save (new tokens) and to log (why; never a token).
struct SessionChange {
  enum class Kind {
    signed_in,       // a login or registration established the session
    refreshed,       // the access token was refreshed
    refresh_failed,  // a refresh did not reach an answer; the session stays and the next rejection tries again
    rejected,        // the homeserver no longer accepts the session (session_state() says how)
  };
  Kind kind = Kind::signed_in;
  Session session;
  std::string cause;
};

struct Discovery {
  QUrl homeserver;                    // the base URL to use
  std::vector<std::string> versions;  // the server's supported spec versions
};


// The outcome of a registration step: either a session, or the next interactive-auth challenge.
struct RegistrationStep {
  std::optional<Session> session;
  std::optional<api::UiaChallenge> challenge;
};

struct SyncSettings {
  std::chrono::milliseconds timeout{30000};
  bool lazy_load_members = true;
  bool full_state = false;
  std::string set_presence;
};

// The typed answers of the API areas, under the names the client has always used.
using Profile = api::Profile;
using PublicRoomsPage = api::PublicRoomsPage;
using HierarchyPage = api::HierarchyPage;
using OpenIdToken = api::OpenIdToken;

inline constexpr const char* encryption_unknown_text = "could not find out whether the room is end-to-end encrypted";
inline constexpr const char* encryption_off_text = "the room is end-to-end encrypted, and encryption is off for this session";

class Client {
 public:
  struct Options {
    QUrl homeserver;
    std::shared_ptr<store::Stores> stores;
    std::shared_ptr<Runtime> runtime;  // optional: store work runs inline without it
    std::string device_display_name;
    int send_retries = 3;  // attempts after a network failure, with the same transaction id
    // A send's whole time: answers 502, 503 and 504 are retried with the same transaction id,
    // waiting 0.5 s, 1 s, 2 s, ... between attempts, while the next attempt starts within it.
    std::chrono::milliseconds send_time_bound{60000};
    // The most bytes a page of history may take: a larger page is asked for again with fewer
    // events (see history_page).
    qint64 history_page_bytes = api::max_event_page_bytes;
  };
  explicit Client(Options options);
  ~Client();
  Client(const Client&) = delete;

  // Discovery from a server name or a URL: ".well-known/matrix/client", then versions.
  static QCoro::Task<Result<Discovery>> discover(QUrl server);

  [[nodiscard]] http::Transport& transport() { return *transport_; }
  [[nodiscard]] const std::shared_ptr<store::Stores>& stores() const { return options_.stores; }
  EventHandlers& handlers() { return handlers_; }

  // Encryption seams (set by the crypto layer; nullptr: none).
  void set_decryptor(RoomEventDecryptor* d) { decryptor_ = d; }
  void set_encryptor(RoomEventEncryptor* e) { encryptor_ = e; }
  void set_crypto_hooks(SyncCryptoHooks* h) { crypto_ = h; }
  // Where rooms seen encrypted are remembered beyond the room state (nullptr: only the state, and
  // what this client learnt while it lives).
  void set_encryption_memory(RoomEncryptionMemory* m) { encryption_memory_ = m; }
  [[nodiscard]] RoomEncryptionMemory* encryption_memory() const { return encryption_memory_; }
  [[nodiscard]] bool can_encrypt() const { return encryptor_ != nullptr; }
  // Called after a login, a token refresh, a failed refresh and a rejection, so the caller can save
  // the new tokens and log the cause. It runs on the client's thread, outside the client's locks.
  void on_session_changed(std::function<void(const SessionChange&)> f);
  // Keeps refreshed tokens before anything uses them. Called on each refresh once session() holds
  // the new tokens (after the `refreshed` change) and before any request is sent with them: the
  // refresh, and every request waiting for it, goes on once the returned future has finished. The
  // saver reports its own failures; the tokens are used then all the same. Without a saver the
  // tokens are used at once.
  using TokenSaver = std::function<QFuture<void>(const SessionChange&)>;
  void on_tokens_refreshed(TokenSaver save);

  // --- authentication ---
  QCoro::Task<Result<std::vector<std::string>>> versions();
  QCoro::Task<Result<Session>> login_password(std::string user, std::string password, std::optional<std::string> device_id = std::nullopt);
  QCoro::Task<Result<RegistrationStep>> register_account(api::Registration registration);
  void restore_session(Session session);
  // Exchanges the refresh token for new tokens. Callers that ask while a refresh is under way share
  // its outcome instead of sending one of their own. A refusal by the homeserver ends the session in
  // `refused` (soft_logged_out: signing in again to the same device can restore it; logged_out when
  // the rejection that asked for the refresh said the device is gone); a failure without an answer
  // leaves it as it was.
  QCoro::Task<Status> refresh_access_token(std::string cause = "asked for",
                                           SessionState refused = SessionState::soft_logged_out);
  // A request sent with `sent_token` was answered M_UNKNOWN_TOKEN (`rejection`; `request` names it
  // for the log). Success: send it again with the current token, which is either one a refresh
  // since then brought or one this call refreshed. Otherwise the error to report; the session is
  // then rejected unless the refresh only failed to reach the homeserver.
  QCoro::Task<Status> recover_rejected_token(Error rejection, std::string sent_token, std::string request);
  QCoro::Task<Status> logout();
  QCoro::Task<Result<std::string>> whoami();
  [[nodiscard]] std::optional<Session> session() const;
  [[nodiscard]] SessionState session_state() const;
  [[nodiscard]] std::string user_id() const;
  [[nodiscard]] std::string device_id() const;

  // --- sync ---
  // One sync request from the saved since token; the response is stored (one transaction per
  // store, since token last) and then the handlers run.
  QCoro::Task<Result<sync::SyncChanges>> sync_once(SyncSettings settings = {}, CancelToken cancel = {});

  // --- rooms ---
  QCoro::Task<Result<std::vector<Room>>> rooms();
  QCoro::Task<Result<std::optional<Room>>> room(std::string room_id);
  QCoro::Task<Result<std::string>> create_room(nlohmann::json body);
  QCoro::Task<Result<std::string>> join_room(std::string room_id_or_alias);
  QCoro::Task<Status> leave_room(std::string room_id);
  QCoro::Task<Status> invite(std::string room_id, std::string user_id);
  QCoro::Task<Status> kick(std::string room_id, std::string user_id, std::string reason = {});
  QCoro::Task<Status> ban(std::string room_id, std::string user_id, std::string reason = {});
  QCoro::Task<Status> unban(std::string room_id, std::string user_id);
  // The room's member events from the homeserver (the whole list, which lazy loading leaves out of
  // the sync), as of the saved since token; stored as the room's member state, except a member
  // whose event a sync stored meanwhile (that one is newer). The room's member list then counts as
  // complete, unless a limited sync came meanwhile. A call while another of the same room runs
  // takes that one's answer instead of asking again.
  QCoro::Task<Result<std::vector<nlohmann::json>>> fetch_members(std::string room_id);
  // Whether the stored member events are the room's whole list (see fetch_members).
  QCoro::Task<Result<bool>> member_list_complete(std::string room_id);
  QCoro::Task<Result<http::JsonBody>> fetch_state(std::string room_id, std::string type, std::string state_key = {});
  QCoro::Task<Result<std::string>> send_state(std::string room_id, std::string type, std::string state_key, nlohmann::json content);
  // The room's end-to-end encryption as known here, without a request: encrypted once it was ever
  // seen encrypted (remembered, or any "m.room.encryption" event stored); unknown while the room's
  // state has not been loaded, or cannot be read.
  QCoro::Task<Result<RoomEncryption>> room_encryption(std::string room_id);
  // Whether the room is end-to-end encrypted: room_encryption(), and while that is unknown the
  // homeserver's "m.room.encryption" state (concurrent callers for one room share one request).
  // Fails with `encryption_unknown_text` when it cannot be known; nothing may be sent then.
  QCoro::Task<Result<bool>> room_is_encrypted(std::string room_id);
  QCoro::Task<Result<HierarchyPage>> space_hierarchy(std::string room_id, std::optional<std::string> from = std::nullopt, int limit = 50);

  // --- timeline ---
  QCoro::Task<Result<std::vector<TimelineEvent>>> cached_events(std::string room_id);
  QCoro::Task<Result<std::vector<TimelineEvent>>> latest_events(std::string room_id, int limit);
  QCoro::Task<Result<store::PaginationState>> pagination_state(std::string room_id);
  // One back-pagination step of `limit` events into the event cache; the events it added, newest first.
  QCoro::Task<Result<store::BackPaginationOutcome>> paginate_backwards(std::string room_id, int limit = 50);
  // Steps until `count` events were added or the room's start was reached.
  QCoro::Task<Result<store::BackPaginationOutcome>> paginate_backwards_until(std::string room_id, int count);
  // The rooms where a limited sync left a gap between its events and the older ones cached.
  QCoro::Task<Result<std::vector<std::string>>> rooms_with_gaps();
  // Fills the room's gaps: back-pagination steps of `limit` events from the newest gap's token until
  // the pages have met every older chunk of cached events, the room's history ends (the older
  // events cached are then joined on as they are), or `max_pages` steps were stored (the next call
  // goes on). Each stored step is
  // handed to the `gap_filled` handlers. A failed step stores nothing; calling again retries it.
  QCoro::Task<Result<store::BackPaginationOutcome>> fill_timeline_gap(std::string room_id, int max_pages = 20, int limit = 100);
  // The thread summaries the homeserver served `events` (events of the room, as it sent them) with,
  // taken into the cached copies of those events; the `thread_summaries_stored` handlers are told
  // when one changed.
  QCoro::Task<Status> refresh_thread_summaries(std::string room_id, std::vector<nlohmann::json> events);
  QCoro::Task<Result<TimelineEvent>> fetch_event(std::string room_id, std::string event_id);
  QCoro::Task<Result<std::vector<TimelineEvent>>> related_events(std::string room_id, std::string event_id, std::string rel_type = {});
  // An event of the room as the homeserver gave it outside the sync (a relations or thread-list
  // answer), decrypted when it can be; an event it cannot decrypt stays marked undecryptable.
  [[nodiscard]] TimelineEvent received_event(const std::string& room_id, nlohmann::json event) const;
  // Tries again to decrypt the room's cached events that could not be decrypted (only those of
  // `session_ids` when given), stores what decrypts now and hands it to the `redecrypted`
  // handlers. The events decrypted by this call.
  QCoro::Task<Result<std::vector<TimelineEvent>>> retry_decryption(std::string room_id, std::vector<std::string> session_ids = {});

  // --- sending (a local echo per transaction id; retried after network failures with the same id) ---
  // An event is sent encrypted into an encrypted room (room_is_encrypted()) and in the clear only into
  // a room known not to be: when that cannot be known, or the room is encrypted and this client has
  // no encryptor, nothing is sent and the send fails.
  QCoro::Task<Result<std::string>> send_event(std::string room_id, std::string event_type, nlohmann::json content, std::string transaction_id);
  QCoro::Task<Result<std::vector<store::QueuedSend>>> local_echoes(std::string room_id);
  QCoro::Task<Result<std::string>> send_text(std::string room_id, std::string body, std::string transaction_id);
  QCoro::Task<Result<std::string>> send_reply(std::string room_id, std::string replied_event_id, nlohmann::json content, std::string transaction_id);
  QCoro::Task<Result<std::string>> send_thread_reply(std::string room_id, std::string root_id, nlohmann::json content, std::string transaction_id);
  QCoro::Task<Result<std::string>> edit(std::string room_id, std::string event_id, nlohmann::json new_content, std::string transaction_id);
  QCoro::Task<Result<std::string>> react(std::string room_id, std::string event_id, std::string key, std::string transaction_id);
  QCoro::Task<Result<std::string>> redact(std::string room_id, std::string event_id, std::string reason, std::string transaction_id);
  // Pins and unpins by rewriting "m.room.pinned_events" from the current server state.
  QCoro::Task<Status> set_pinned(std::string room_id, std::string event_id, bool pinned);

  // --- read state and typing ---
  QCoro::Task<Status> send_receipt(std::string room_id, std::string event_id, std::string receipt_type = "m.read", std::string thread_id = {});
  QCoro::Task<Status> set_marked_unread(std::string room_id, bool unread);
  // Sets the room's marked-unread flag to false, only when the stored room account data has it set
  // ("m.marked_unread", else the older "com.famedly.marked_unread"); otherwise nothing is sent.
  QCoro::Task<Status> clear_marked_unread(std::string room_id);
  // Whether the store holds the user's own "m.read" receipt for the event in that receipt thread
  // ("main" also matches an unthreaded receipt).
  QCoro::Task<Result<bool>> holds_own_read_receipt(std::string room_id, std::string event_id, std::string thread_id);
  QCoro::Task<Status> set_typing(std::string room_id, bool typing, int timeout_ms = 30000);

  // --- account data ---
  QCoro::Task<Status> set_account_data(std::string type, nlohmann::json content);
  QCoro::Task<Status> set_room_account_data(std::string room_id, std::string type, nlohmann::json content);
  QCoro::Task<Result<http::JsonBody>> push_rules();

  // --- profile ---
  QCoro::Task<Result<Profile>> profile(std::string user_id);
  QCoro::Task<Status> set_display_name(std::string name);
  QCoro::Task<Status> set_avatar_url(std::string mxc_uri);

  // --- media ---
  QCoro::Task<Result<std::string>> upload(QByteArray bytes, std::string content_type, std::string filename);
  // Whole content of an "mxc://" URI, from the media cache when it is there. A cancelled download
  // stops its request and keeps nothing.
  QCoro::Task<Result<store::CachedMedia>> download(std::string mxc_uri, CancelToken cancel = {});
  // A picture's thumbnail that the homeserver scales to fit within width × height (not cached). An
  // answer of more than `max_bytes` is cut off and fails (kind http).
  QCoro::Task<Result<store::CachedMedia>> thumbnail(std::string mxc_uri, int width, int height, CancelToken cancel = {},
                                                    qint64 max_bytes = api::default_thumbnail_max_bytes);

  // --- directory and more ---
  QCoro::Task<Status> set_room_directory_visibility(std::string room_id, bool listed);
  QCoro::Task<Result<std::string>> resolve_alias(std::string alias);
  QCoro::Task<Result<OpenIdToken>> request_openid_token();
  QCoro::Task<Result<http::JsonBody>> devices();

  // A request with this client's session: a rejected token (M_UNKNOWN_TOKEN) is refreshed once when
  // a refresh token is held and the same request is sent again; otherwise the rejection changes
  // session_state(). call() decodes the answer as JSON, send() hands it over as it came.
  QCoro::Task<Result<http::JsonBody>> call(http::Request request, CancelToken cancel = {});
  QCoro::Task<Result<http::Response>> send(http::Request request, CancelToken cancel = {});

 private:
  QCoro::Task<Result<std::vector<nlohmann::json>>> request_members(std::string room_id);
  // A page of the room's history back from `from`, of at most `limit` events. A page that cannot
  // be read (larger than history_page_bytes, or of a shape no reader takes) is asked for again
  // with half the events, down to one; a single event that still cannot be read is left out, the
  // page moving on to the end token its answer gave, and fails the page when it gave none.
  QCoro::Task<Result<api::MessagesPage>> history_page(std::string room_id, std::string from, int limit);
  template <typename F>
  auto store_work(F f) -> QCoro::Task<std::invoke_result_t<F>>;
  QCoro::Task<Result<Session>> adopt_login(const nlohmann::json& body);
  // One send request (an event or a redaction) with its retries: dropped connections up to
  // send_retries times, transient server errors with back-off inside send_time_bound.
  QCoro::Task<Result<http::JsonBody>> send_with_retries(http::Request request);
  Status require_session() const;
  // Ends the session as `state` says and tells the caller why.
  void reject(SessionState state, std::string cause);
  void notify(SessionChange::Kind kind, std::string cause);
  struct RefreshFlight;
  struct EncryptionFlight;

  Options options_;
  std::unique_ptr<http::Transport> transport_;
  EventHandlers handlers_;
  RoomEventDecryptor* decryptor_ = nullptr;
  RoomEventEncryptor* encryptor_ = nullptr;
  SyncCryptoHooks* crypto_ = nullptr;
  RoomEncryptionMemory* encryption_memory_ = nullptr;
  // On the client's thread: the encryption asked of the homeserver, by room (under way, and the
  // answers of rooms whose stored state said nothing).
  std::map<std::string, std::shared_ptr<EncryptionFlight>> encryption_flights_;
  std::map<std::string, bool> asked_encryption_;
  // The session is read from other threads (the caller saves it from its own): these three are
  // only touched under the lock.
  mutable std::mutex session_mutex_;
  std::optional<Session> session_;
  SessionState state_ = SessionState::none;
  std::function<void(const SessionChange&)> session_changed_;
  TokenSaver token_saver_;
  std::shared_ptr<RefreshFlight> refresh_flight_;  // the refresh under way, on the client's thread
  bool syncing_ = false;
  // Member-list fetches under way and what syncs stored for their rooms meanwhile; shared with the
  // pool, where sync answers are applied.
  struct MemberFetches;
  std::shared_ptr<MemberFetches> member_fetches_;
};

}  // namespace mx
