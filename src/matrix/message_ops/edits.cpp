/*
 * Builds and sends the "m.replace" event that edits a message. edit_message checks the ids and
 * enters the session runtime, edit_message_task bounds the time, and edit_message_request checks
 * permission, fetches the target and sends the result. The event JSON itself comes from
 * edit_event_content, which does no network work: it refuses targets that can't be edited, builds
 * the new content, then wraps it in an outer fallback content. room_and_permissions supplies the
 * room and the rights that the request relies on.
 */
#include "matrix/message_ops/edits.h"

#include <algorithm>

#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/markdown/markdown.h"
#include "matrix/permissions/message_permissions.h"
#include "matrix/rooms/known_room.h"
#include "matrix/rooms/summary_rules.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

using json = nlohmann::json;

// The permissions are a snapshot computed from the power levels read here, so a caller should ask
// again for each operation rather than keep the struct.
QCoro::Task<Result<RoomAndPermissions>> room_and_permissions(mx::Client& client, std::string room_id) {
  auto room = co_await find_known_room(client, std::move(room_id), "room is not joined");
  if (!room) co_return std::unexpected(room.error());
  auto levels = room->power_levels();
  if (!levels) co_return std::unexpected(to_error(levels.error()));
  co_return RoomAndPermissions{std::move(*room), message_permissions_for(*levels, client.user_id())};
}

bool is_media_message(const json& content) {
  auto type = mx::json_string(content, "msgtype");
  return type == "m.image" || type == "m.video" || type == "m.audio" || type == "m.file";
}

namespace {

// A missing "m.mentions" or a "user_ids" that is not an array gives an empty list, and entries
// that are not strings are skipped.
std::vector<std::string> mentioned_users(const json& content) {
  std::vector<std::string> out;
  const json* m = mx::json_object(content, "m.mentions");
  if (!m) return out;
  if (auto ids = m->find("user_ids"); ids != m->end() && ids->is_array()) {
    for (const auto& u : *ids) {
      if (u.is_string()) out.push_back(u.get<std::string>());
    }
  }
  return out;
}

// The caption form of a media message: with a caption "body" is the caption and "filename" the
// file name; without one "body" is the file name alone.
json caption_content(const json& original, const std::string& body, const Mentions& mentions) {
  // Starting from a copy keeps the fields that describe the media itself. The old relation, nested
  // new content and formatted text belong to the earlier version and would otherwise leak into the
  // edit.
  json c = original;
  c.erase("m.relates_to");
  c.erase("m.new_content");
  c.erase("format");
  c.erase("formatted_body");
  std::string file_name = mx::json_string(original, "filename");
  // A message without a caption has its file name in "body". With body "a.png" and no "filename",
  // the caption "Sunset" gives body "Sunset" and filename "a.png"; a blank caption afterwards
  // gives body "a.png" and no "filename" again.
  if (file_name.empty()) file_name = mx::json_string(original, "body");
  if (is_blank(body)) {
    c["body"] = file_name;
    c.erase("filename");
  } else {
    c["body"] = body;
    c["filename"] = file_name;
    if (auto html = markdown_html(body)) {
      c["format"] = "org.matrix.custom.html";
      c["formatted_body"] = *html;
    }
  }
  c["m.mentions"] = mentions_json(mentions);
  return c;
}

}  // namespace

Result<json> edit_event_content(const json& target, const std::string& own_user_id, const std::string& body, const Mentions& mentions) {
  const json* original = mx::json_object(target, "content");
  // Worked out before the checks because the wrong-type error names the kind of edit. The pointer
  // may be null, and media is true only when it is not, which makes the dereference in the media
  // branch valid.
  const bool media = original && is_media_message(*original);
  if (target.contains("state_key")) return fail("State events can't be edited");
  if (mx::json_string(target, "sender") != own_user_id) return fail("You're not the author of the event you'd like to edit.");
  auto type = mx::json_string(target, "type");
  if (type != "m.room.message") {
    return fail("The original event type (" + type + ") isn't the same as the parameter's new content type (" +
                (media ? "caption for a media room message" : "room message") + ")");
  }
  json new_content;
  if (media) {
    new_content = caption_content(*original, body, mentions);
  } else {
    new_content = markdown_body(body);
    new_content["m.mentions"] = mentions_json(mentions);
  }
  // The fallback for clients without edits: the new content with "* " before its body, and before its
  // formatted body when it has one (a plain text has none, so that the fallback never shows a bare "* ").
  json outer = new_content;
  // For the text "hi" the outer body becomes "* hi" while "m.new_content" keeps plain "hi".
  outer["body"] = "* " + mx::json_string(new_content, "body");
  // A media caption's formatted body stays in the outer content as copied, without the "* ".
  if (!media && new_content.contains("formatted_body"))
    outer["formatted_body"] = "* " + mx::json_string(new_content, "formatted_body");
  // The outer mentions name only who the original did not mention already.
  Mentions newly;
  if (original && original->contains("m.mentions")) {
    // If the original mentioned A and the edit mentions A and B, the outer list holds B alone,
    // while "m.new_content" lists both. The room mention follows the same rule: it is set outside
    // only when the edit has it and the original did not.
    auto before = mentioned_users(*original);
    for (const auto& u : mentions.user_ids) {
      if (std::find(before.begin(), before.end(), u) == before.end()) newly.add_user(u);
    }
    const json* m = mx::json_object(*original, "m.mentions");
    newly.room = mentions.room && !(m && mx::json_bool_or(*m, "room", false));
  } else {
    // An original without "m.mentions" gives nothing to compare with, so every mention counts as
    // new.
    newly = mentions;
  }
  outer["m.mentions"] = mentions_json(newly);
  // Moved in last, because the outer fields above are still read from new_content.
  outer["m.new_content"] = std::move(new_content);
  json relation = json::object();
  relation["rel_type"] = "m.replace";
  relation["event_id"] = mx::json_string(target, "event_id");
  outer["m.relates_to"] = std::move(relation);
  return outer;
}

QCoro::Task<Status> edit_message_request(mx::Client& client, std::string room_id, std::string event_id, std::string body,
                                         std::string transaction_id) {
  auto frame = co_await room_and_permissions(client, room_id);
  if (!frame) co_return std::unexpected(frame.error());
  if (!frame->permissions.edit) co_return fail("You no longer have permission to send messages in this room");
  auto target = co_await client.fetch_event(room_id, event_id);
  if (!target) co_return std::unexpected(to_error(target.error()));
  const json& event = target->event();
  const json* content = mx::json_object(event, "content");
  const bool media = content && is_media_message(*content);
  Mentions mentions = compose_message_content(body);
  // A blank body is accepted for media, where it removes the caption; for text it would leave an
  // empty message.
  if (!media && is_blank(body)) co_return fail("A message cannot be empty. Use Delete message instead.");
  // The relation takes its target from the event's own "event_id", so the requested id is filled
  // in when the fetched JSON lacks one.
  json with_id = event;
  if (!with_id.contains("event_id")) with_id["event_id"] = event_id;
  // The edit permission above covers sending in the room; that the user wrote this message is
  // checked here.
  auto edit = edit_event_content(with_id, client.user_id(), body, mentions);
  if (!edit) co_return std::unexpected(edit.error());
  auto sent = co_await client.send_event(room_id, "m.room.message", std::move(*edit), std::move(transaction_id));
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return Status{};
}

QCoro::Task<Status> edit_message_task(mx::Client& client, std::string room_id, std::string event_id, std::string body,
                                      std::string transaction_id, std::chrono::milliseconds timeout) {
  // The lambda holds the client as a bare pointer, so the client must stay alive until the request
  // ends. The strings are copied.
  mx::Client* c = &client;
  auto send_edit = [c, room_id, event_id, body, transaction_id]() {
    return edit_message_request(*c, room_id, event_id, body, transaction_id);
  };
  auto result = co_await within(timeout, std::move(send_edit));
  // Reached when the time limit passed; errors of the request itself come back through the inner
  // Status below.
  if (!result) co_return fail("Editing timed out. Your changes are kept; retry when connected.");
  co_return std::move(*result);
}

QCoro::Task<Status> edit_message(SessionPtr session, std::string room_id, std::string event_id, std::string body,
                                 std::string transaction_id) {
  ClientPtr client = session->client.get();
  auto room = mx::parse_room_id(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  auto event = mx::parse_event_id(event_id);
  if (!event) co_return std::unexpected(to_error(event.error()));
  auto edit_message = [client, room_id, event_id, body = std::move(body), transaction_id = std::move(transaction_id)]() {
                                       return edit_message_task(*client, room_id, event_id, body, transaction_id);
                                     };
  co_return co_await run_matrix_task(*session->runtime, task_failed::edit,
                                     std::move(edit_message));
}

}  // namespace tovren::matrix
