/*
 * Changes a joined room's details, addresses, access, members and power levels, and reads the few
 * server facts its settings need. The public functions copy their arguments into a closure and
 * pass it to run_matrix_task with the text to report on failure; the closure starts a coroutine
 * that talks to the homeserver. Content that does not depend on the present state is sent
 * outright. Power levels and addresses are read, changed and sent back while holding a turn from
 * enter_state_change, so that changes of the same room and event type cannot overwrite one
 * another. The JSON itself is built by plain functions that touch no network.
 */
#include "matrix/rooms/room_settings.h"

#include <algorithm>
#include <utility>

#include "mx/api/directory.h"
#include "mx/api/request.h"
#include "mx/api/state.h"
#include "mx/base/ids.h"
#include "matrix/permissions/state_changes.h"
#include "matrix/rooms/room_versions.h"
#include "matrix/session/content.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using json = nlohmann::json;

namespace {

// Event types as named strings: g++ 12 cannot pass a string literal to a coroutine inside co_await.
const std::string name_type = "m.room.name";
const std::string topic_type = "m.room.topic";
const std::string alias_type = "m.room.canonical_alias";
const std::string power_type = "m.room.power_levels";

// {key: value}, made outside the coroutines for the same reason.
json object_with(const char* key, const std::string& value) {
  json out = json::object();
  out[key] = value;
  return out;
}

// The string a successful send returns is dropped, as callers only report success or failure.
Status done(const mx::Result<std::string>& sent) {
  if (!sent) return std::unexpected(to_error(sent.error()));
  return {};
}
Status done(const mx::Status& sent) {
  if (!sent) return std::unexpected(to_error(sent.error()));
  return {};
}

// The joined room's id, parsed; "room is not joined" when the client does not hold it.
QCoro::Task<Result<std::string>> joined_room(mx::Client& client, const std::string& room_id) {
  // The parameters are references, so they must outlive the whole await. The callers pass values
  // from their own coroutine frames and await at once.
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  auto room = co_await client.room(*parsed);
  // A failed look-up and an absent room give the same message.
  if (!room || !*room) co_return fail("room is not joined");
  co_return *parsed;
}

// The current content of a state event as the homeserver holds it; an absent event is empty.
Result<json> state_content(mx::Result<mx::http::JsonBody> fetched) {
  // Only M_NOT_FOUND may stand for empty content. If another error did, a change would be applied
  // to an empty object and sent over the real event, dropping for instance every power level
  // already granted.
  if (!fetched) {
    if (fetched.error().errcode == "M_NOT_FOUND") return json::object();
    return std::unexpected(to_error(fetched.error()));
  }
  if (!fetched->body.is_object()) return json::object();
  return std::move(fetched->body);
}

mx::http::Request alias_request(QByteArray method, const std::string& address, std::optional<json> body = std::nullopt) {
  return mx::api::make(std::move(method), mx::api::client_path({"directory", "room", address}), std::move(body));
}
mx::http::Request upgrade_request(const std::string& room_id, const std::string& version) {
  return mx::api::make("POST", mx::api::client_path({"rooms", room_id, "upgrade"}), object_with("new_version", version));
}
Status alias_removed(const mx::Result<mx::http::JsonBody>& removed) {
  if (!removed && removed.error().errcode != "M_NOT_FOUND") return std::unexpected(to_error(removed.error()));
  return {};
}
// Success needs more than an accepted request: the answer must name a replacement that parses as a
// room id, since callers get that id as the result.
Result<std::string> replacement_of(const mx::Result<mx::http::JsonBody>& answer) {
  if (!answer) return std::unexpected(to_error(answer.error()));
  auto replacement = mx::api::optional_string(answer->body, "replacement_room");
  if (!replacement || !mx::parse_room_id(*replacement)) return fail("The server named no replacement room");
  return *replacement;
}

QCoro::Task<Status> send_state_task(ClientPtr client, std::string room_id, std::string type, json content) {
  // Replaces the whole event under the empty state key without reading it first, so it suits only
  // content that owes nothing to the previous one. No turn is taken for that reason.
  auto room = co_await joined_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  co_return done(co_await client->send_state(*room, type, "", std::move(content)));
}

// A change of a state event that depends on its current content, serialised per room and type.
template <class Change>
QCoro::Task<Status> change_state_task(ClientPtr client, std::string room_id, std::string type, Change change) {
  auto room = co_await joined_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Held until the coroutine ends, so it covers both the read and the send. Without it, two
  // changes could read the same content, say one raising user A and one raising user B, and the
  // later send would undo the earlier one.
  auto turn = co_await enter_state_change(*room, type);
  auto fetched = co_await client->call(mx::api::get_state_request(*room, type, ""));
  auto content = state_content(std::move(fetched));
  if (!content) co_return std::unexpected(content.error());
  // `change` gets the content by value and returns the full event to send; keys it leaves alone go
  // back as they were read.
  co_return done(co_await client->send_state(*room, type, "", change(std::move(*content))));
}

// For work that yields a Status. Work with a value to return, such as the upgrade, calls
// run_matrix_task itself.
template <class Work>
QCoro::Task<Status> run(SessionPtr session, std::string_view failure, Work work) {
  co_return co_await run_matrix_task(*session->runtime, failure, std::move(work));
}

}  // namespace

// Nothing comes back only for an add in a room that has a main address and already lists the new
// one. Take alias "#a" and alt_aliases ["#b"]: adding "#c" gives "#a" with ["#b", "#c"], removing
// "#a" gives null with ["#b"], and making "#b" main gives "#b" with ["#a"].
std::optional<json> canonical_alias_after(const json& content, AddressChange change, const std::string& address) {
  std::optional<std::string> main;
  std::vector<std::string> alt;
  if (content.is_object()) {
    // An empty alias is no main address.
    if (auto it = content.find("alias"); it != content.end() && it->is_string() && !it->get<std::string>().empty())
      main = it->get<std::string>();
    if (auto it = content.find("alt_aliases"); it != content.end() && it->is_array())
      for (const json& a : *it)
        if (a.is_string()) alt.push_back(a.get<std::string>());
  }
  const bool among_alt = std::ranges::find(alt, address) != alt.end();
  switch (change) {
    case AddressChange::add:
      if (!main) {
        main = address;
      } else if (among_alt || *main == address) {
        return std::nullopt;
      } else {
        alt.push_back(address);
      }
      break;
    case AddressChange::remove:
      std::erase(alt, address);
      // No other address is promoted: a room that loses its main address has none until one is
      // chosen or added.
      if (main == address) main.reset();
      break;
    case AddressChange::make_main:
      // The address leaves the alternatives before it becomes the main one, so it is not listed
      // twice. The old main address moves to their end, unless it is the same address.
      std::erase(alt, address);
      if (main && *main != address) alt.push_back(*main);
      main = address;
      break;
  }
  // Built afresh, so keys of the old content other than these two are not carried over. A missing
  // main address is written as an explicit null.
  json out = json::object();
  out["alias"] = main ? json(*main) : json(nullptr);
  out["alt_aliases"] = alt;
  return out;
}

// Sets one entry under "users" and keeps all other keys and members. The entry is written even
// when the level equals the room's default, which pins the member to it if that default changes
// later.
json power_levels_with_member(json content, const std::string& user_id, std::int64_t level) {
  if (!content.is_object()) content = json::object();
  if (!content.contains("users") || !content["users"].is_object()) content["users"] = json::object();
  content["users"][user_id] = level;
  return content;
}

// An unset field leaves its key untouched, or absent if it was absent. With only `kick` set to 50,
// "kick" becomes 50 and "ban", "users" and the rest stay as read.
json power_levels_with_changes(json content, const PowerLevelChanges& c) {
  if (!content.is_object()) content = json::object();
  auto put = [&](const char* key, const std::optional<std::int64_t>& v) {
    if (v) content[key] = *v;
  };
  put("invite", c.invite);
  put("kick", c.kick);
  put("ban", c.ban);
  put("redact", c.redact);
  put("events_default", c.events_default);
  put("state_default", c.state_default);
  put("users_default", c.users_default);
  return content;
}

// `allow` matters only for the two restricted rules; with any other rule the list is ignored and
// the key left out.
json join_rule_content(const std::string& rule, const std::vector<std::string>& allow) {
  json content{{"join_rule", rule}};
  if (rule == "restricted" || rule == "knock_restricted") content["allow"] = json(join_rule_allow_entries(allow));
  return content;
}

namespace {

QCoro::Task<Status> name_and_topic_task(ClientPtr client, std::string room_id, std::optional<std::string> name,
                                        std::optional<std::string> topic) {
  // An unset value means no change, while an empty string is sent as the new value. The name goes
  // first: if it fails the topic is not tried, and if the topic fails the name has already
  // changed. With neither set, this succeeds without a request.
  if (name) {
    auto s = co_await send_state_task(client, room_id, name_type, object_with("name", *name));
    if (!s) co_return s;
  }
  if (topic) co_return co_await send_state_task(client, room_id, topic_type, object_with("topic", *topic));
  co_return Status{};
}

// The addresses' state event after a change, from the content as the homeserver holds it and one
// change at a time per room; an add that finds its address listed already sends nothing.
QCoro::Task<Status> change_addresses_task(ClientPtr client, std::string room_id, AddressChange change, std::string address) {
  // The turn is taken before the read for the same reason as in change_state_task. This has its
  // own body because a change here may turn out to need no send at all.
  auto turn = co_await enter_state_change(room_id, alias_type);
  auto fetched = co_await client->call(mx::api::get_state_request(room_id, alias_type, ""));
  auto content = state_content(std::move(fetched));
  if (!content) co_return std::unexpected(content.error());
  auto changed = canonical_alias_after(*content, change, address);
  if (!changed) co_return Status{};
  co_return done(co_await client->send_state(room_id, alias_type, "", std::move(*changed)));
}

// The room joined and, for a change of the directory, the address a room alias.
QCoro::Task<Result<std::string>> address_target(mx::Client& client, const std::string& room_id, const std::string& address,
                                                bool directory) {
  auto parsed = mx::parse_room_id(room_id);
  if (!parsed) co_return std::unexpected(to_error(parsed.error()));
  // A malformed alias is refused before the client is asked for the room. Callers that leave the
  // directory alone pass false and skip this check.
  if (directory && !mx::is_room_alias(address)) co_return fail("invalid room alias: " + address);
  co_return co_await joined_room(client, *parsed);
}

// The directory entry first, then the state event; a failed send leaves the entry in place.
QCoro::Task<Status> add_room_address_task(ClientPtr client, std::string room_id, std::string address) {
  auto room = co_await address_target(*client, room_id, address, true);
  if (!room) co_return std::unexpected(room.error());
  // If the server refuses the entry, for example because the address is taken, the task stops
  // here, and the room does not come to list an address that the directory did not grant it.
  auto put = co_await client->call(alias_request("PUT", address, object_with("room_id", *room)));
  if (!put) co_return std::unexpected(to_error(put.error()));
  co_return co_await change_addresses_task(client, *room, AddressChange::add, address);
}

// The directory entry first, then the state event (sent even when it lists nothing to drop). An
// address the directory no longer holds still leaves the state event: it would otherwise stay
// listed for good.
QCoro::Task<Status> remove_room_address_task(ClientPtr client, std::string room_id, std::string address) {
  auto room = co_await address_target(*client, room_id, address, true);
  if (!room) co_return std::unexpected(room.error());
  auto removed = co_await client->call(alias_request("DELETE", address));
  if (auto gone = alias_removed(removed); !gone) co_return gone;
  co_return co_await change_addresses_task(client, *room, AddressChange::remove, address);
}

QCoro::Task<Status> set_main_room_address_task(ClientPtr client, std::string room_id, std::string address) {
  // Only the state event changes; nothing is sent to the directory, so this does not create the
  // address there.
  auto room = co_await address_target(*client, room_id, address, false);
  if (!room) co_return std::unexpected(room.error());
  co_return co_await change_addresses_task(client, *room, AddressChange::make_main, address);
}

QCoro::Task<Status> directory_task(ClientPtr client, std::string room_id, bool listed) {
  auto room = co_await joined_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  co_return done(co_await client->set_room_directory_visibility(*room, listed));
}

QCoro::Task<Status> member_task(ClientPtr client, std::string room_id, MemberAction action, std::string user_id) {
  // The user id is parsed before the room is looked up, so a malformed one is reported first.
  auto user = mx::parse_user_id(user_id);
  if (!user) co_return std::unexpected(to_error(user.error()));
  auto room = co_await joined_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  switch (action) {
    case MemberAction::kick: co_return done(co_await client->kick(*room, *user));
    case MemberAction::ban: co_return done(co_await client->ban(*room, *user));
    case MemberAction::unban: co_return done(co_await client->unban(*room, *user));
  }
  co_return Status{};
}

QCoro::Task<Status> member_level_task(ClientPtr client, std::string room_id, std::string user_id, std::int64_t level) {
  // Runs only once the current content has been fetched, inside the turn, hence the captures by
  // value.
  auto change = [user_id, level](json c) { return power_levels_with_member(std::move(c), user_id, level); };
  co_return co_await change_state_task(client, room_id, power_type, std::move(change));
}

QCoro::Task<Status> levels_task(ClientPtr client, std::string room_id, PowerLevelChanges changes) {
  // Uses the same event type as member_level_task, so both kinds of change in one room wait for
  // each other, and each starts from the content the other left.
  auto change = [changes](json c) { return power_levels_with_changes(std::move(c), changes); };
  co_return co_await change_state_task(client, room_id, power_type, std::move(change));
}

QCoro::Task<Result<std::string>> upgrade_task(ClientPtr client, std::string room_id, std::string version) {
  auto room = co_await joined_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  auto answer = co_await client->call(upgrade_request(*room, version));
  co_return replacement_of(answer);
}

Result<bool> listing_of(const mx::Result<mx::http::JsonBody>& answer) {
  if (!answer) return std::unexpected(to_error(answer.error()));
  return mx::api::parse_directory_visibility(answer->body);
}

QCoro::Task<Result<bool>> listing_task(ClientPtr client, std::string room_id) {
  // Asks the server directly, without the joined-room check that the changing tasks make.
  auto answer = co_await client->call(mx::api::get_directory_visibility_request(room_id));
  co_return listing_of(answer);
}

// Numbered versions in their numeric order, named ones after them in their own order.
bool version_before(const std::string& x, const std::string& y) {
  // Gives the number of an all-digit version and -1 for any other. The cap of nine digits keeps
  // the value well within range, so std::stoll cannot throw on a very long string.
  auto num = [](const std::string& s) -> long long {
    if (s.empty() || s.size() > 9 || !std::ranges::all_of(s, [](char ch) { return ch >= '0' && ch <= '9'; })) return -1;
    return std::stoll(s);
  };
  const long long a = num(x), b = num(y);
  // A numbered version comes before a named one. Two named ones compare as equal, and the stable
  // sort then keeps the order they arrived in. So "10", "9" and "x" end up as "9", "10", "x".
  if (a < 0 || b < 0) return a >= 0 && b < 0;
  return a < b;
}

Result<std::vector<std::string>> offered_versions(const mx::Result<mx::http::JsonBody>& answer) {
  if (!answer) return std::unexpected(to_error(answer.error()));
  std::vector<std::string> out;
  const json& caps = answer->body;
  // Any level that is missing or not an object gives an empty list rather than an error. Only the
  // keys under "available" are taken; the values beside them are not read.
  if (auto c = caps.find("capabilities"); c != caps.end() && c->is_object())
    if (auto v = c->find("m.room_versions"); v != c->end() && v->is_object())
      if (auto a = v->find("available"); a != v->end() && a->is_object())
        for (auto it = a->begin(); it != a->end(); ++it) out.push_back(it.key());
  // The JSON object yields its keys in byte order, which would put "10" before "2".
  std::ranges::stable_sort(out, version_before);
  return out;
}

QCoro::Task<Result<std::vector<std::string>>> versions_task(ClientPtr client) {
  auto answer = co_await client->call(capabilities_request());
  co_return offered_versions(answer);
}

}  // namespace

QCoro::Task<Status> set_room_name_and_topic(SessionPtr session, std::string room_id, std::optional<std::string> name,
                                            std::optional<std::string> topic) {
  ClientPtr client = session->client.get();
  // The task takes its arguments by value, so they are copied into its own frame and it does not
  // depend on the closure once started. The other entry points follow the same pattern.
  auto work = [client, room_id, name, topic]() { return name_and_topic_task(client, room_id, name, topic); };
  co_return co_await run(session, task_failed::room_details, std::move(work));
}

QCoro::Task<Status> add_room_address(SessionPtr session, std::string room_id, std::string address) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, address]() { return add_room_address_task(client, room_id, address); };
  co_return co_await run(session, task_failed::room_address, std::move(work));
}

QCoro::Task<Status> remove_room_address(SessionPtr session, std::string room_id, std::string address) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, address]() { return remove_room_address_task(client, room_id, address); };
  co_return co_await run(session, task_failed::room_address, std::move(work));
}

QCoro::Task<Status> set_main_room_address(SessionPtr session, std::string room_id, std::string address) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, address]() { return set_main_room_address_task(client, room_id, address); };
  co_return co_await run(session, task_failed::room_address, std::move(work));
}

QCoro::Task<Status> set_join_rule(SessionPtr session, std::string room_id, std::string rule, std::vector<std::string> allow) {
  ClientPtr client = session->client.get();
  // The content is complete before the work is queued, so the closure carries only the finished
  // JSON.
  json content = join_rule_content(rule, allow);
  auto work = [client, room_id, content]() { return send_state_task(client, room_id, "m.room.join_rules", content); };
  co_return co_await run(session, task_failed::join_rule, std::move(work));
}

QCoro::Task<Status> set_history_visibility(SessionPtr session, std::string room_id, std::string visibility) {
  ClientPtr client = session->client.get();
  // The value is passed on as given, with no check here against the visibilities Matrix knows.
  json content{{"history_visibility", visibility}};
  auto work = [client, room_id, content]() { return send_state_task(client, room_id, "m.room.history_visibility", content); };
  co_return co_await run(session, task_failed::history_visibility, std::move(work));
}

// There is no counterpart that turns encryption off: in Matrix a room stays encrypted once this
// event has been accepted.
QCoro::Task<Status> enable_room_encryption(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  json content{{"algorithm", "m.megolm.v1.aes-sha2"}};
  auto work = [client, room_id, content]() { return send_state_task(client, room_id, "m.room.encryption", content); };
  co_return co_await run(session, task_failed::encryption, std::move(work));
}

QCoro::Task<Status> set_directory_listing(SessionPtr session, std::string room_id, bool listed) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, listed]() { return directory_task(client, room_id, listed); };
  co_return co_await run(session, task_failed::directory_visibility, std::move(work));
}

QCoro::Task<Status> act_on_member(SessionPtr session, std::string room_id, MemberAction action, std::string user_id) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, action, user_id]() { return member_task(client, room_id, action, user_id); };
  // Chosen from the action up front, because run needs the text before the work starts. Whatever
  // is neither a kick nor a ban gets the unban text.
  std::string_view failure = action == MemberAction::kick  ? task_failed::kick
                             : action == MemberAction::ban ? task_failed::ban
                                                           : task_failed::unban;
  co_return co_await run(session, failure, std::move(work));
}

QCoro::Task<Status> set_member_power_level(SessionPtr session, std::string room_id, std::string user_id, std::int64_t level) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, user_id, level]() { return member_level_task(client, room_id, user_id, level); };
  co_return co_await run(session, task_failed::permission, std::move(work));
}

QCoro::Task<Status> apply_power_level_changes(SessionPtr session, std::string room_id, PowerLevelChanges changes) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, changes]() { return levels_task(client, room_id, changes); };
  co_return co_await run(session, task_failed::permission, std::move(work));
}

QCoro::Task<Result<std::string>> upgrade_room(SessionPtr session, std::string room_id, std::string version) {
  ClientPtr client = session->client.get();
  auto work = [client, room_id, version]() { return upgrade_task(client, room_id, version); };
  co_return co_await run_matrix_task(*session->runtime, task_failed::room_upgrade, std::move(work));
}

// Has no error to return: the two reads run one after the other, and one that fails leaves its
// field at the default of RoomSettingsDetails without stopping the other.
QCoro::Task<RoomSettingsDetails> load_room_settings_details(SessionPtr session, std::string room_id) {
  ClientPtr client = session->client.get();
  RoomSettingsDetails details;
  auto listing = [client, room_id]() { return listing_task(client, room_id); };
  auto listed = co_await run_matrix_task(*session->runtime, task_failed::directory_visibility, std::move(listing));
  // 1 means listed and 0 not listed; both are set only on an actual answer, so a failed read is
  // not mistaken for an unlisted room as long as the default is neither.
  if (listed) details.directory_listed = *listed ? 1 : 0;
  auto versions = [client]() { return versions_task(client); };
  auto offered = co_await run_matrix_task(*session->runtime, task_failed::capabilities, std::move(versions));
  if (offered) details.room_versions = std::move(*offered);
  co_return details;
}

}  // namespace tovren::matrix
