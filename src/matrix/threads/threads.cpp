/*
 * Lists a room's threads, loads one thread, sends replies into it, and reads or changes its
 * subscription. Each operation runs through three layers: an entry checks its input and starts a
 * task on the session runtime, a middle coroutine sets a time limit, and an inner one confirms
 * that the client knows the room before it sends the request. Errors travel back as values, while
 * a timeout and a task that broke off each have a text of their own. Paging keeps no state here: a
 * page's older_history is what the caller passes in for the next one.
 */
#include "matrix/threads/threads.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "base/logging.h"
#include "mx/api/relations.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/send/thread_reply.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

// "v1.4" and later; "r0.x" and other texts are older.
bool advertises_thread_list(const std::vector<std::string>& versions) {
  for (const std::string& v : versions) {
    // The shortest text that can count is four characters, such as "v1.4"; "r0.6.1" is passed over
    // for its first letter.
    if (v.size() < 4 || v[0] != 'v') continue;
    const auto dot = v.find('.');
    if (dot == std::string::npos) continue;
    try {
      // The parts are compared as numbers, so "v1.10" gives 1 and 10 and counts as later than
      // "v1.4", which a text comparison would get wrong. A part that is no number makes stoi
      // throw, and the loop goes on with the next version.
      const int major = std::stoi(v.substr(1, dot - 1));
      const int minor = std::stoi(v.substr(dot + 1));
      if (major > 1 || (major == 1 && minor >= 4)) return true;
    } catch (...) {
    }
  }
  return false;
}

// The room the client knows (any membership), or the text that says the conversation is gone.
QCoro::Task<Status> require_room(mx::Client& client, const std::string& room_id) {
  // Two different failures: the lookup itself can fail, which passes on the library's error, or it
  // can succeed and find no room, which gives thread_room_gone.
  auto room = co_await client.room(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  if (!*room) co_return fail(thread_room_gone);
  co_return Status{};
}

// An encrypted root that was deleted has nothing left to decrypt: it is taken over as it is.
mx::TimelineEvent thread_list_event(const mx::Client& client, const std::string& room_id, json raw) {
  if (mx::json_string_view(raw, "type") == "m.room.encrypted") {
    // This pointer looks into raw, so it has to be used before raw is moved into the result.
    const json* unsigned_part = raw.is_object() && raw.contains("unsigned") ? &raw["unsigned"] : nullptr;
    if (unsigned_part && unsigned_part->is_object() && unsigned_part->contains("redacted_because"))
      return mx::TimelineEvent{std::move(raw), std::nullopt, {}};
  }
  return client.received_event(room_id, std::move(raw));
}

// The body's result, or the operation's own text when its time ran out first.
template <typename F>
auto bounded(std::chrono::milliseconds limit, const char* timed_out, F body) -> QCoro::Task<detail::body_value_t<F>> {
  // within gives three endings: a value, which is the body's own Result and may itself hold an
  // error; a failure text when the body broke off; or neither, which means the limit passed. The
  // failure must be tested before the timeout text is returned, or a broken body would be reported
  // as slow.
  auto run = within(limit, std::move(body));
  auto done = co_await std::move(run);
  if (done) co_return std::move(*done);
  if (done.failure) co_return std::unexpected(Error(*done.failure));
  co_return fail(timed_out);
}

}  // namespace

ThreadTimeouts& thread_timeouts() {
  static ThreadTimeouts timeouts;
  return timeouts;
}

// Without `from` the query asks for the first page; with it, for the page that an earlier answer's
// next_batch points to. Both paths take the same query, so only the base differs.
mx::http::Request thread_list_request(const std::string& room_id, const std::optional<std::string>& from, bool stable_path) {
  const std::string base = stable_path ? "/_matrix/client/v1" : "/_matrix/client/unstable/org.matrix.msc3856";
  mx::http::Request r;
  r.method = "GET";
  r.path = base + mx::http::path({"rooms", room_id, "threads"});
  if (from) r.query.emplace_back("from", *from);
  r.query.emplace_back("limit", std::to_string(thread_list_page_size));
  r.query.emplace_back("include", "all");
  mx::api::with_event_lists(r, {"chunk"});
  return r;
}

mx::http::Request thread_subscription_request(QByteArray method, const std::string& room_id, const std::string& root) {
  mx::http::Request r;
  r.method = std::move(method);
  r.path = "/_matrix/client/unstable/io.element.msc4306" + mx::http::path({"rooms", room_id, "thread", root, "subscription"});
  // Compares r.method, since `method` was moved from two lines above. GET and DELETE go out
  // without a body.
  if (r.method == "PUT") r.json = json::object();  // a manual subscription: no automatic cause
  return r;
}

QCoro::Task<Result<TimelinePage>> list_threads(ClientPtr client, std::string room_id, std::optional<std::string> from) {
  if (Status known = co_await require_room(*client, room_id); !known) co_return std::unexpected(known.error());
  auto versions = co_await client->versions();
  // A failed version request is not an error here: it counts as "not advertised", and the unstable
  // path is tried.
  const bool stable = versions && advertises_thread_list(*versions);
  auto answer = co_await client->call(thread_list_request(room_id, from, stable));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  json body = std::move(answer->body);
  if (!body.is_object() || !body.contains("chunk") || !body["chunk"].is_array())
    co_return fail("the thread list answer has no \"chunk\" list");
  std::optional<std::string> next_batch;
  // A missing next_batch, or one that is not text, leaves the page without an older end, so the
  // caller sees the list as complete.
  if (body.contains("next_batch") && body["next_batch"].is_string()) next_batch = body["next_batch"].get<std::string>();
  // The roots as the homeserver serves them now carry their threads' summaries: the cached copies
  // take them (a failure leaves those as they were; the list still shows).
  std::vector<json> served;
  // These are copies on purpose: the loop further down moves the same elements out of the chunk to
  // convert them.
  for (const json& raw : body["chunk"])
    if (raw.is_object()) served.push_back(raw);
  // Runs before the roots are checked below, so the summaries are handed over even when a
  // malformed root then fails the page.
  if (mx::Status kept = co_await client->refresh_thread_summaries(room_id, std::move(served)); !kept)
    log_target("tovren::matrix")->warn("could not keep the thread summaries of {}: {}", room_id, kept.error().text());
  std::vector<mx::TimelineEvent> events;  // the homeserver's order: newest activity first
  events.reserve(body["chunk"].size());
  for (json& raw : body["chunk"]) {
    // An entry that is no object is skipped, but an object whose "type" or "unsigned" has the
    // wrong kind fails the whole page. Both checks come before the event is handed on for
    // conversion.
    if (!raw.is_object()) continue;
    if (raw.contains("type") && !raw["type"].is_string()) co_return fail("a thread root's \"type\" is not text");
    if (raw.contains("unsigned") && !raw["unsigned"].is_object()) co_return fail("a thread root's \"unsigned\" is not an object");
    events.push_back(thread_list_event(*client, room_id, std::move(raw)));
  }
  StoreConversionSources sources(client->stores(), room_id, sender_standings_of(*client, room_id));
  TimelinePage page = chat_message_from_event(events, sources, false);
  page.older_history = std::move(next_batch);
  co_return page;
}

QCoro::Task<Result<TimelinePage>> list_threads_task(std::optional<std::string> from, ClientPtr client, std::string room_id) {
  // The lambda is no coroutine itself; it calls one that takes its arguments by value. The
  // coroutine's frame thus owns its copies and does not depend on the lambda's captures staying
  // alive. The other task functions here follow the same form.
  auto body = [client, room_id, from]() { return list_threads(client, room_id, from); };
  auto task = bounded(thread_timeouts().list, thread_list_timed_out, std::move(body));
  co_return co_await std::move(task);
}

// Joins the cached replies with, when needed, one page from the homeserver. Opening a thread with
// a cached reply sends no relations request and returns older_history_marker as its older end;
// passing that marker back fetches the newest page, and from then on the homeserver's own
// next_batch is used.
QCoro::Task<Result<TimelinePage>> load_thread_events(ClientPtr client, std::string room_id, std::string root_event_id,
                                                     std::optional<std::string> older_from) {
  if (Status known = co_await require_room(*client, room_id); !known) co_return std::unexpected(known.error());
  // What the cache already holds of the thread: its replies as the sync stored them.
  auto cached = co_await client->related_events(room_id, root_event_id, "m.thread");
  if (!cached) co_return std::unexpected(to_error(cached.error()));
  std::vector<mx::TimelineEvent> events = std::move(*cached);
  // The root alone does not count as a reply: a cache holding only the root still leads to a
  // request.
  const bool has_reply = std::any_of(events.begin(), events.end(), [&](const mx::TimelineEvent& e) {
    const std::string id = e.event_id();
    return !id.empty() && id != root_event_id;
  });
  // The page's older end: the cache's marker until the homeserver was asked.
  std::optional<std::string> older = older_history_marker;
  bool reached_start = false;
  if (!has_reply || older_from) {
    std::optional<std::string> from = older_from;
    // The marker has meaning only inside this program and must not reach the homeserver as a
    // position; without `from` the request starts at the newest relations.
    if (from && *from == older_history_marker) from.reset();
    auto answer = co_await client->call(mx::api::relations_request(room_id, root_event_id, "m.thread", from, thread_page_size));
    if (!answer) co_return std::unexpected(to_error(answer.error()));
    mx::api::RelationsPage fetched = mx::api::parse_relations(std::move(answer->body));
    std::set<std::string> known;
    for (const auto& e : events) known.insert(e.event_id());
    for (json& raw : fetched.chunk) {
      mx::TimelineEvent e = client->received_event(room_id, std::move(raw));
      const std::string id = e.event_id();
      // Pages overlap with the cache, so an id already known is dropped and the cached copy stays.
      // With A and B cached and B and C fetched, only C is added. Events without an id can't be
      // compared and are kept.
      if (!id.empty() && !known.insert(id).second) continue;
      events.push_back(std::move(e));
    }
    // With no next_batch the start of the thread is reached: the page then has no older end, and
    // the conversion is told so.
    older = fetched.next_batch;
    reached_start = !fetched.next_batch.has_value();
  }
  // Oldest first by the homeserver's time; events of equal time keep their order.
  std::stable_sort(events.begin(), events.end(),
                   [](const mx::TimelineEvent& a, const mx::TimelineEvent& b) { return a.origin_server_ts() < b.origin_server_ts(); });
  const bool has_root = std::any_of(events.begin(), events.end(), [&](const mx::TimelineEvent& e) { return e.event_id() == root_event_id; });
  if (!has_root) {
    // The cache first, then the homeserver; a root found nowhere leaves the replies alone.
    auto root = co_await client->fetch_event(room_id, root_event_id);
    // The root goes to the front of the oldest-first list, so the reversal below puts it last:
    // replies at times 10, 20 and 30 become 30, 20, 10, root. Inserting it after the reversal
    // would make it look like the newest message.
    if (root) events.insert(events.begin(), std::move(*root));
    else if (!root.error().is("M_NOT_FOUND")) co_return std::unexpected(to_error(root.error()));
  }
  std::reverse(events.begin(), events.end());  // newest first, the root last
  StoreConversionSources sources(client->stores(), room_id, sender_standings_of(*client, room_id));
  TimelinePage page = chat_message_from_event(events, sources, reached_start);
  // Keeps the root and the messages whose thread names this root; anything else the conversion
  // produced from these events is dropped. The root needs its own condition because it need not
  // name itself as its thread.
  std::erase_if(page.messages, [&](const ChatMessage& m) {
    return m.event_id != root_event_id && (!m.thread.root || *m.thread.root != root_event_id);
  });
  page.older_history = std::move(older);
  co_return page;
}

QCoro::Task<Result<TimelinePage>> load_thread_task(ClientPtr client, std::string room_id, std::string root_event_id,
                                                   std::optional<std::string> older_from) {
  auto body = [client, room_id, root_event_id, older_from]() { return load_thread_events(client, room_id, root_event_id, older_from); };
  auto task = bounded(thread_timeouts().load, thread_load_timed_out, std::move(body));
  co_return co_await std::move(task);
}

// The transaction id comes from the caller and passes unchanged through all three layers, so the
// caller decides which id an attempt is sent under.
QCoro::Task<Result<std::string>> send_thread_reply(ClientPtr client, std::string room_id, json content, std::string transaction_id) {
  if (Status known = co_await require_room(*client, room_id); !known) co_return std::unexpected(known.error());
  auto sent = co_await client->send_event(room_id, "m.room.message", std::move(content), std::move(transaction_id));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return std::move(*sent);
}

QCoro::Task<Result<std::string>> send_thread_reply_task(ClientPtr client, std::string room_id, json content, std::string transaction_id) {
  auto body = [client, room_id, content, transaction_id]() { return send_thread_reply(client, room_id, content, transaction_id); };
  auto task = bounded(thread_timeouts().reply, thread_reply_timed_out, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<bool>> fetch_thread_subscription(ClientPtr client, std::string room_id, std::string root_event_id) {
  if (Status known = co_await require_room(*client, room_id); !known) co_return std::unexpected(known.error());
  auto answer = co_await client->call(thread_subscription_request("GET", room_id, root_event_id));
  if (!answer) {
    // Both conditions are needed: a 404 with another code, such as M_UNRECOGNIZED from a
    // homeserver that lacks the endpoint, stays an error and is not read as "not subscribed".
    if (answer.error().http_status == 404 && answer.error().is("M_NOT_FOUND")) co_return false;
    co_return std::unexpected(to_error(answer.error()));
  }
  co_return true;  // a subscription exists, manual or automatic
}

QCoro::Task<Result<bool>> fetch_thread_subscription_task(ClientPtr client, std::string room_id, std::string root_event_id) {
  auto body = [client, room_id, root_event_id]() { return fetch_thread_subscription(client, room_id, root_event_id); };
  auto task = bounded(thread_timeouts().subscription, thread_check_timed_out, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Status> update_thread_subscription(ClientPtr client, std::string room_id, std::string root_event_id, bool subscribe) {
  if (Status known = co_await require_room(*client, room_id); !known) co_return known;
  // A success carries no state back; the new setting can be read with fetch_thread_subscription.
  auto answer = co_await client->call(thread_subscription_request(subscribe ? "PUT" : "DELETE", room_id, root_event_id));
  if (!answer) co_return std::unexpected(to_error(answer.error()));
  co_return Status{};
}

QCoro::Task<Status> update_thread_subscription_task(ClientPtr client, std::string room_id, std::string root_event_id, bool subscribe) {
  auto body = [client, room_id, root_event_id, subscribe]() {
    return update_thread_subscription(client, room_id, root_event_id, subscribe);
  };
  // The same limit as for the check, but with its own timeout text.
  auto task = bounded(thread_timeouts().subscription, thread_change_timed_out, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<TimelinePage>> list_room_threads(SessionPtr session, std::string room_id, std::optional<std::string> from) {
  // A malformed id is answered here, before a task is started or a request sent. The session
  // parameter lives in this coroutine's frame, so the session is held until the task has ended.
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto client = session->client.get();
  auto body = [client, room_id, from]() { return list_threads_task(from, client, room_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::thread_discovery, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<TimelinePage>> load_thread(SessionPtr session, std::string room_id, std::string root_event_id,
                                              std::optional<std::string> older_from) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  // The event id is checked as well, since it is used to query the cache and to build the
  // relations request.
  if (auto parsed = mx::parse_event_id(root_event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto client = session->client.get();
  auto body = [client, room_id, root_event_id, older_from]() { return load_thread_task(client, room_id, root_event_id, older_from); };
  auto task = run_matrix_task(*session->runtime, task_failed::thread_history, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> submit_thread_reply(SessionPtr session, std::string room_id, std::string root_event_id,
                                                     std::string text, std::optional<std::string> answered,
                                                     std::string transaction_id) {
  // The content is built first, so an error in it is reported before a malformed room id. The root
  // is passed twice, and the answered event, if any, separately.
  Result<json> content = thread_reply_content(text, root_event_id, root_event_id, answered);
  if (!content) co_return std::unexpected(content.error());
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto client = session->client.get();
  // The content is moved into the capture, then copied on the call, because a lambda's captures
  // are const unless it is mutable.
  auto body = [client, room_id, content = std::move(*content), transaction_id]() {
    return send_thread_reply_task(client, room_id, content, transaction_id);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::thread_reply, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Result<bool>> check_thread_subscription(SessionPtr session, std::string room_id, std::string root_event_id) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (auto parsed = mx::parse_event_id(root_event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto client = session->client.get();
  auto body = [client, room_id, root_event_id]() { return fetch_thread_subscription_task(client, room_id, root_event_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::thread_subscription_check, std::move(body));
  co_return co_await std::move(task);
}

QCoro::Task<Status> change_thread_subscription(SessionPtr session, std::string room_id, std::string root_event_id, bool subscribe) {
  if (auto parsed = mx::parse_room_id(room_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (auto parsed = mx::parse_event_id(root_event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  auto client = session->client.get();
  // `subscribe` travels as a plain flag down to update_thread_subscription, where it becomes PUT
  // or DELETE.
  auto body = [client, room_id, root_event_id, subscribe]() {
    return update_thread_subscription_task(client, room_id, root_event_id, subscribe);
  };
  auto task = run_matrix_task(*session->runtime, task_failed::thread_subscription_change, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
