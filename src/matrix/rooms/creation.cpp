/*
 * Creates rooms, spaces and direct chats on the homeserver and links or unlinks rooms within
 * spaces. The work has three layers: body builders that only assemble JSON, task coroutines that
 * send the requests in order, and session-level entries that run a task on the session's runtime.
 * Room and space creation then reload the room list, so the caller gets the new id and the fresh
 * list together. Creation takes several requests in some cases, and an error after the first one
 * leaves the new room in place. Bodies use ordered JSON, so keys are sent in the order they were
 * inserted.
 */
#include "matrix/rooms/creation.h"

#include <set>

#include "mx/api/rooms.h"
#include "mx/base/ids.h"
#include "matrix/permissions/event_permissions.h"
#include "matrix/rooms/known_room.h"
#include "matrix/rooms/room_list.h"
#include "matrix/session/content.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using ojson = nlohmann::ordered_json;

namespace {

// One element of a create request's "initial_state" list, which the homeserver applies while it
// makes the room. An empty state key is sent as such, not left out.
ojson state_entry(const std::string& type, const std::string& state_key, ojson content) {
  ojson e = ojson::object();
  e["type"] = type;
  e["state_key"] = state_key;
  e["content"] = std::move(content);
  return e;
}

// A request whose JSON body keeps the key order above.
mx::http::Request json_request(QByteArray method, std::string path, const ojson& body) {
  mx::http::Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  // Turned into text at this point, since the ordering belongs to the ordered type and a plain
  // JSON value would sort its keys.
  r.raw_body = QByteArray::fromStdString(body.dump());
  r.content_type = "application/json";
  return r;
}

// Paths built outside coroutines: g++ 12 rejects initializer lists inside them.
std::string create_room_path() { return mx::api::client_path({"createRoom"}); }
std::string state_path(const std::string& room_id, const std::string& type, const std::string& key) {
  return mx::api::client_path({"rooms", room_id, "state", type, key});
}

// Returns the new room's id as read from the answer. Errors stay in the client library's own type,
// so callers can still test the Matrix error code before converting them.
QCoro::Task<mx::Result<std::string>> send_create_room(mx::Client& client, ojson body) {
  auto answer = co_await client.call(json_request("POST", create_room_path(), body));
  if (!answer) co_return std::unexpected(answer.error());
  co_return mx::json_string(answer->body, "room_id");
}

QCoro::Task<mx::Result<std::string>> send_state_ordered(mx::Client& client, std::string room_id, std::string type, std::string key,
                                                        ojson content) {
  auto answer = co_await client.call(json_request("PUT", state_path(room_id, type, key), content));
  if (!answer) co_return std::unexpected(answer.error());
  co_return mx::json_string(answer->body, "event_id");
}

// Room versions: 1 to 32 characters of lower-case letters, digits, "." and "-".
Status check_room_version(const std::string& v) {
  if (v.empty() || v.size() > 32) return fail("invalid room version: " + v);
  for (char c : v) {
    // The ranges are compared by hand and so do not depend on the locale; upper-case letters and
    // bytes outside ASCII are refused.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return fail("invalid room version: " + v);
  }
  return {};
}

}  // namespace

ojson space_child_content(const std::string& via_server) {
  ojson c = ojson::object();
  c["auto_join"] = false;
  c["suggested"] = false;
  c["via"] = ojson::array({via_server});
  return c;
}

// Optional settings are left out of the body when unset, not sent as null, so the homeserver's
// defaults apply to them.
ojson create_room_body(const RoomCreation& in, const std::string& own_server) {
  ojson creation = ojson::object();
  creation["m.federate"] = in.federate;
  if (in.voice) creation["type"] = "org.matrix.msc3417.call";
  ojson initial = ojson::array();
  if (in.voice) initial.push_back(state_entry("org.matrix.msc3401.call", "", ojson::object()));
  if (in.parent_space) {
    ojson parent = ojson::object();
    parent["canonical"] = true;
    parent["via"] = ojson::array({own_server});
    // The room's half of the link, with the parent's id as the state key. The space's half needs
    // the new room's id, so create_room_task writes it after creation.
    initial.push_back(state_entry("m.space.parent", *in.parent_space, std::move(parent)));
    // Reached only with a parent space, because the rule admits members of that space;
    // `restricted` has no effect on its own.
    if (in.restricted) {
      ojson rules = ojson::object();
      rules["join_rule"] = "restricted";
      rules["allow"] = join_rule_allow_entries({*in.parent_space});
      initial.push_back(state_entry("m.room.join_rules", "", std::move(rules)));
    }
  }
  ojson body = ojson::object();
  if (in.is_public) body["visibility"] = "public";
  body["preset"] = in.is_public ? "public_chat" : "private_chat";
  body["name"] = in.name;
  if (in.topic) body["topic"] = *in.topic;
  // An address name given for a private room is ignored here, whereas a space takes its address
  // whether public or not.
  if (in.is_public && in.address_name) body["room_alias_name"] = *in.address_name;
  body["creation_content"] = std::move(creation);
  body["initial_state"] = std::move(initial);
  return body;
}

// Can fail, unlike the room builder, and does so before any request is sent.
Result<ojson> create_space_body(const SpaceCreation& in, const std::string& own_user_id) {
  if (in.room_version) {
    if (auto s = check_room_version(*in.room_version); !s) return std::unexpected(s.error());
  }
  ojson creation = ojson::object();
  creation["type"] = "m.space";
  creation["m.federate"] = in.federate;
  if (!in.founders.empty()) {
    // The version is compared as text, and an unset version differs from "12" as well, so founders
    // require the version to be chosen explicitly.
    if (in.room_version != "12") return fail("The selected room version does not support additional founders");
    if (own_user_id.empty()) return fail("not logged in");
    // A set drops duplicates and puts the ids in sorted order.
    std::set<std::string> founders;
    for (const auto& f : in.founders) {
      auto parsed = mx::parse_user_id(f);
      if (!parsed) return std::unexpected(Error(std::string("Each founder must be a full Matrix user ID, such as ") + founder_example_user_id,
                                                {parsed.error().text()}));
      // The creator is already a founder and is left out. With own id @a:x, the input @b:x, @a:x,
      // @b:x becomes the list [@b:x]; naming only oneself gives an empty list.
      if (*parsed != own_user_id) founders.insert(*parsed);
    }
    ojson list = ojson::array();
    for (const auto& f : founders) list.push_back(f);
    creation["additional_creators"] = std::move(list);
  }
  ojson body = ojson::object();
  // Listing in the public directory is separate from the preset, so a space can be open to join
  // without being listed.
  if (in.listed) body["visibility"] = "public";
  body["preset"] = in.is_public ? "public_chat" : "private_chat";
  if (in.room_version) body["room_version"] = *in.room_version;
  body["name"] = in.name;
  if (in.topic) body["topic"] = *in.topic;
  if (in.address_name) body["room_alias_name"] = *in.address_name;
  body["creation_content"] = std::move(creation);
  return body;
}

ojson direct_chat_body(const std::string& user_id, bool encrypted) {
  ojson body = ojson::object();
  body["invite"] = ojson::array({user_id});
  body["is_direct"] = true;
  body["preset"] = "trusted_private_chat";
  if (encrypted) {
    ojson content = ojson::object();
    content["algorithm"] = "m.megolm.v1.aes-sha2";
    // Encryption is part of the create request, so the room has it from the start and no message
    // can be sent before it is on.
    body["initial_state"] = ojson::array({state_entry("m.room.encryption", "", std::move(content))});
  }
  return body;
}

// The order is fixed: the later steps need the room id from the first answer. Nothing undoes the
// creation, so a caller that gets an error from a later step may still find the room on the
// homeserver.
QCoro::Task<Result<std::string>> create_room_task(RoomCreation input, mx::Client& client) {
  const std::string server = own_server_name(client);
  auto created = co_await send_create_room(client, create_room_body(input, server));
  if (!created) co_return std::unexpected(to_error(created.error()));
  const std::string room_id = *created;
  if (input.voice) {
    // Joining a call means sending this state event, and state events need level 50 unless the
    // room says otherwise. An entry of 0 lets ordinary members send it. change_power_levels is
    // used directly, without the lookup among the client's rooms that set_event_permission_task
    // makes first.
    auto opened = co_await change_power_levels(client, room_id, "org.matrix.msc3401.call.member", 0);
    if (!opened) {
      co_return std::unexpected(opened.error().context(
          "Voice room " + room_id + " was created, but its call permissions could not be configured. Update Join calls in the room's Permissions settings"));
    }
  }
  if (input.parent_space) {
    auto parent = mx::parse_room_id(*input.parent_space);
    if (!parent) co_return std::unexpected(to_error(parent.error()));
    // The link is written only into a space the client knows; otherwise the error text given here
    // is returned.
    auto space = co_await find_known_room(client, *parent, "parent space is not joined");
    if (!space) co_return std::unexpected(space.error());
    // The state key is the child's id, so each child has an entry of its own and writing one
    // leaves the others alone.
    auto linked = co_await send_state_ordered(client, *parent, "m.space.child", room_id, space_child_content(server));
    if (!linked) co_return std::unexpected(to_error(linked.error()));
  }
  co_return room_id;
}

QCoro::Task<Result<std::string>> create_space_task(SpaceCreation input, mx::Client& client) {
  auto body = create_space_body(input, client.user_id());
  if (!body) co_return std::unexpected(body.error());
  auto created = co_await send_create_room(client, std::move(*body));
  if (!created) {
    // Tested before the general conversion, so that a taken address gets a message telling the
    // user what to change.
    if (created.error().is("M_ROOM_IN_USE")) co_return fail("That address is already in use on your homeserver. Choose another address name.");
    co_return std::unexpected(to_error(created.error()));
  }
  co_return *created;
}

// Takes three requests: create the room, read the account's direct-chat map and write it back. The
// parsed id is used both for the invitation and as the key in the map.
QCoro::Task<Result<std::string>> create_direct_chat_task(std::string user_id, mx::Client& client, bool encrypted) {
  auto user = mx::parse_user_id(user_id);
  if (!user) co_return std::unexpected(to_error(user.error()));
  auto created = co_await send_create_room(client, direct_chat_body(*user, encrypted));
  if (!created) co_return std::unexpected(to_error(created.error()));
  // Record the room under the user in the account's "m.direct" data, keeping every other entry.
  auto current = co_await client.call(mx::api::get_account_data_request(client.user_id(), "m.direct"));
  nlohmann::json direct = nlohmann::json::object();
  if (current) {
    if (current->body.is_object()) direct = std::move(current->body);
  } else if (!current.error().is("M_NOT_FOUND")) {
    co_return std::unexpected(to_error(current.error()));
  }
  // Indexing adds a null entry for a new user, which the next line turns into a list.
  // {"@a:x":["!1:x"]} with user @b:x and room !2:x becomes {"@a:x":["!1:x"],"@b:x":["!2:x"]}.
  nlohmann::json& rooms = direct[*user];
  if (!rooms.is_array()) rooms = nlohmann::json::array();
  rooms.push_back(*created);
  auto marked = co_await client.set_account_data("m.direct", std::move(direct));
  if (!marked) co_return std::unexpected(to_error(marked.error()));
  co_return *created;
}

namespace {
// Shared by adding and removing. Both ids are parsed and the space is looked up before anything is
// sent; the room itself need not be known to the client.
QCoro::Task<Status> write_space_child(std::string space_id, std::string room_id, mx::Client& client, bool add) {
  auto space = mx::parse_room_id(space_id);
  if (!space) co_return std::unexpected(to_error(space.error()));
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  auto known = co_await find_known_room(client, *space, "space is not joined");
  if (!known) co_return std::unexpected(known.error());
  // Matrix state cannot be deleted, only replaced. Content without "via" no longer counts as a
  // child link, so the empty object removes the room from the space.
  ojson content = add ? space_child_content(own_server_name(client)) : ojson::object();
  auto sent = co_await send_state_ordered(client, *space, "m.space.child", *room, std::move(content));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}
}  // namespace

QCoro::Task<Status> add_room_to_space_task(std::string space_id, std::string room_id, mx::Client& client) {
  co_return co_await write_space_child(std::move(space_id), std::move(room_id), client, true);
}

QCoro::Task<Status> remove_room_from_space_task(std::string space_id, std::string room_id, mx::Client& client) {
  co_return co_await write_space_child(std::move(space_id), std::move(room_id), client, false);
}

QCoro::Task<CreationOutcome> create_room(SessionPtr session, RoomCreation input) {
  ClientPtr client = session->client.get();
  // The task takes its input by value, so its coroutine frame owns a copy and does not depend on
  // this lambda. The client is passed by reference and must stay alive until the task ends.
  auto create_room = [client, input = std::move(input)]() { return create_room_task(input, *client); };
  // The await has a statement of its own: inside a braced initialiser the compiler destroys its
  // temporary twice.
  Result<std::string> created = co_await run_matrix_task(*session->runtime, task_failed::room_creation, std::move(create_room));
  CreationOutcome out{std::move(created), std::nullopt};
  if (out.room_id) {
    // Reloaded only after success. A failed reload leaves `rooms` unset and does not turn the
    // creation into a failure.
    if (auto list = co_await load_room_list(session)) out.rooms = std::move(*list);
  }
  co_return out;
}

QCoro::Task<CreationOutcome> create_space(SessionPtr session, SpaceCreation input) {
  ClientPtr client = session->client.get();
  auto create_space = [client, input = std::move(input)]() { return create_space_task(input, *client); };
  // The await has a statement of its own: inside a braced initialiser the compiler destroys its
  // temporary twice.
  Result<std::string> created = co_await run_matrix_task(*session->runtime, task_failed::space_creation, std::move(create_space));
  CreationOutcome out{std::move(created), std::nullopt};
  // As for rooms: a failed creation skips the reload, and a failed reload still reports the new
  // space.
  if (out.room_id) {
    if (auto list = co_await load_room_list(session)) out.rooms = std::move(*list);
  }
  co_return out;
}

// Returns just the room id and does not reload the room list, so a caller that shows the list has
// to refresh it.
QCoro::Task<Result<std::string>> create_direct_chat(SessionPtr session, std::string user_id, bool encrypted) {
  ClientPtr client = session->client.get();
  auto create_direct_chat = [client, user_id = std::move(user_id), encrypted]() {
                                       return create_direct_chat_task(user_id, *client, encrypted);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::direct_chat_creation,
                                     std::move(create_direct_chat));
}

QCoro::Task<Status> add_room_to_space(SessionPtr session, std::string space_id, std::string room_id) {
  ClientPtr client = session->client.get();
  auto add_to_space = [client, space_id = std::move(space_id), room_id = std::move(room_id)]() {
                                       return add_room_to_space_task(space_id, room_id, *client);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::add_to_space,
                                     std::move(add_to_space));
}

// Returns only whether the change was accepted. The room keeps its members and its own state,
// because only the space's child entry is written.
QCoro::Task<Status> remove_room_from_space(SessionPtr session, std::string space_id, std::string room_id) {
  ClientPtr client = session->client.get();
  auto remove_from_space = [client, space_id = std::move(space_id), room_id = std::move(room_id)]() {
                                       return remove_room_from_space_task(space_id, room_id, *client);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::remove_from_space,
                                     std::move(remove_from_space));
}

}  // namespace tovren::matrix
