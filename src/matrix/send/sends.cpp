/*
 * Sends text, replies and attachments into a room and returns the string that the event send
 * answers with. Each kind has three layers: the outer function starts the work on the session
 * runtime, the task function applies the time limit, and the message function checks the room,
 * builds the content and sends it. Text and replies are limited as a whole, while an attachment
 * has one limit on stalled upload progress and another on the event send. Checks of room, ids and
 * encryption come before anything is uploaded, so a refused send leaves no file on the homeserver.
 * The transaction id comes from the caller and is passed on unchanged.
 */
#include "matrix/send/sends.h"

#include <QBuffer>
#include <QImageReader>

#include "mx/crypto/attachments.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/markdown/markdown.h"
#include "matrix/send/link_preview_bundle.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"
#include "matrix/timeline/timeline_tasks.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

// Content with the body's link-preview bundle attached when the body holds a web link.
QCoro::Task<json> with_previews(json content, const std::string& body, mx::Client& client, const std::string& room_id) {
  // An absent bundle leaves the content as it was; an empty list is still attached, since it says
  // that the link has no preview.
  if (auto bundle = co_await build_link_preview_bundle(body, client, room_id)) attach_link_preview_bundle(content, std::move(*bundle));
  co_return content;
}

// Runs `body()` within `limit`; the time-out gives the send's own text.
template <typename F>
QCoro::Task<Result<std::string>> bounded_send(std::chrono::milliseconds limit, F body) {
  auto bounded = within(limit, std::move(body));
  auto done = co_await std::move(bounded);
  // Only the time-out is replaced here; an error from the body itself passes through the last line
  // unchanged.
  if (!done) co_return fail(send_timed_out_text);
  co_return std::move(*done);
}

// The prefix includes the slash, so "image/png" is an image, while an empty or unknown type falls
// back to a plain file.
std::string msgtype_for(const std::string& mime) {
  if (mime.starts_with("image/")) return "m.image";
  if (mime.starts_with("video/")) return "m.video";
  if (mime.starts_with("audio/")) return "m.audio";
  return "m.file";
}

// Width and height from the image header, without decoding the pixels.
std::optional<std::pair<int, int>> image_size(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  // The buffer must be open for reading before the reader can take the header from it, and it has
  // to outlive the reader, hence the order of the declarations.
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  QSize size = reader.size();
  // The reader gives an invalid size when the data is no image it knows or the format does not
  // tell its size. Callers then leave the dimensions out instead of sending zeros.
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return std::pair(size.width(), size.height());
}

// Whether the room takes the send, and encrypted or not: nothing goes out while the room's
// encryption cannot be known, nor into an encrypted room while this session cannot encrypt.
QCoro::Task<Result<bool>> encryption_for_send(mx::Client& client, const std::string& room_id) {
  auto encrypted = co_await client.room_is_encrypted(room_id);
  // An unknown state is an error, not "unencrypted", so callers cannot fall through to a clear
  // send. On success the value tells which form to upload.
  if (!encrypted) co_return std::unexpected(to_error(encrypted.error()));
  if (*encrypted && !client.can_encrypt()) co_return fail(mx::encryption_off_text);
  co_return *encrypted;
}

}  // namespace

// One mutable set for the process, created on the first call. The limits are read when a send
// reaches them, so a change affects later steps and not a wait already started.
SendLimits& send_limits() {
  static SendLimits limits;
  return limits;
}

json text_message_content(const std::string& body) {
  json content = markdown_body(body);
  // Written even when nobody is mentioned; an empty object is the Matrix way to say that the
  // message mentions no one on purpose.
  content["m.mentions"] = mentions_json(compose_message_content(body));
  return content;
}

QCoro::Task<Result<std::string>> send_text_message(std::string room_id, std::string body, ClientPtr client,
                                                   std::string transaction_id) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // Has to come before the previews: building them may upload an image, which must not happen for
  // a message that is then refused.
  if (auto sendable = co_await encryption_for_send(*client, room_id); !sendable) co_return std::unexpected(sendable.error());
  json content = co_await with_previews(text_message_content(body), body, *client, room_id);
  // In Matrix a repeated send with the same transaction id from the same device counts as the same
  // event, so a caller that retries should reuse the id.
  auto sent = co_await client->send_event(room_id, "m.room.message", std::move(content), transaction_id);
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return *sent;
}

QCoro::Task<Result<std::string>> send_reply_message(std::string room_id, std::string replied_event_id, std::string body,
                                                    ClientPtr client, std::string transaction_id) {
  auto room = co_await known_room(*client, room_id);
  if (!room) co_return std::unexpected(room.error());
  // A malformed id ends the reply before the encryption check, the previews and the fetch of the
  // event.
  if (auto parsed = mx::parse_event_id(replied_event_id); !parsed) co_return std::unexpected(to_error(parsed.error()));
  if (auto sendable = co_await encryption_for_send(*client, room_id); !sendable) co_return std::unexpected(sendable.error());
  json content = text_message_content(body);
  content = co_await with_previews(std::move(content), body, *client, room_id);

  // The replied-to event, from the cache when it is there, else from the homeserver.
  std::optional<json> replied;
  // A cache read that fails is treated like a miss and leads to the homeserver; an error ends the
  // reply only when that fetch fails too.
  if (auto cached = client->stores()->event_cache->event(room_id, replied_event_id); cached && *cached) {
    replied = (*cached)->event();
  } else {
    auto fetched = co_await client->fetch_event(room_id, replied_event_id);
    if (!fetched) co_return std::unexpected(to_error("Couldn't fetch the remote event", fetched.error()));
    replied = fetched->event();
  }
  // The sender is needed below for the mention, so an event without a type or a sender cannot be
  // replied to.
  if (!mx::json_string_view(*replied, "type") || mx::json_string(*replied, "sender").empty()) {
    co_return fail("failed to deserialize event to reply to");
  }
  if (mx::json_member(*replied, "state_key")) co_return fail("tried to reply to a state event");
  // A plain reply: a thread the replied-to message belongs to is not carried over.
  content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", replied_event_id}}}};
  std::string replied_sender = mx::json_string(*replied, "sender");
  // The author of the replied-to message is mentioned as well, unless it is the user of this
  // session. With a body that links to @ann and a reply to @bob, the list becomes [@ann, @bob]; a
  // reply to @ann leaves it at [@ann].
  if (replied_sender != client->user_id()) {
    // Our own content: "m.mentions" is the object mentions_json built.
    json& mentioned = content["m.mentions"];
    const json* listed = mx::json_array(mentioned, "user_ids");
    // The key is missing when the body mentioned nobody, so the list starts empty in that case.
    json users = listed ? *listed : json::array();
    if (std::find(users.begin(), users.end(), replied_sender) == users.end()) users.push_back(replied_sender);
    mentioned["user_ids"] = users;
  }
  auto sent = co_await client->send_event(room_id, "m.room.message", std::move(content), transaction_id);
  if (!sent) co_return std::unexpected(to_error(sent.error()));
  co_return *sent;
}

QCoro::Task<Result<std::string>> send_attachment_message(AttachmentUpload upload, ClientPtr client) {
  auto room = co_await known_room(*client, upload.room_id);
  if (!room) co_return std::unexpected(room.error());
  // Picks one id to check: the reply target when there is one, else the thread root. When both are
  // set, the second check below covers the root, so each given id is parsed exactly once, and
  // before the upload.
  std::optional<std::string> relation_target = upload.reply_to ? upload.reply_to : upload.thread_root;
  if (relation_target) {
    if (auto parsed = mx::parse_event_id(*relation_target); !parsed) co_return std::unexpected(to_error(parsed.error()));
  }
  if (upload.thread_root && upload.reply_to) {
    if (auto parsed = mx::parse_event_id(*upload.thread_root); !parsed) co_return std::unexpected(to_error(parsed.error()));
  }

  const std::string caption = upload.caption.value_or("");
  // With a caption the body is the caption and "filename" tells the file's name; without one both
  // hold the file name, which is how Matrix clients tell a caption from a plain name.
  json content = {{"msgtype", msgtype_for(upload.mime_type)}, {"body", upload.caption ? caption : upload.file_name},
                  {"filename", upload.file_name}};
  if (upload.caption) {
    if (auto html = markdown_html(caption)) {
      content["format"] = "org.matrix.custom.html";
      content["formatted_body"] = *html;
    }
  }
  // Describes the plain file even in an encrypted room: the size is that of the data before
  // encryption, and the type is the real one. Both are then inside the event, not in the upload
  // call.
  json info = {{"mimetype", upload.mime_type}, {"size", upload.data.size()}};
  if (upload.mime_type.starts_with("image/")) {
    // An image whose header cannot be read is still sent, just without "w" and "h".
    if (auto size = image_size(upload.data)) {
      info["w"] = size->first;
      info["h"] = size->second;
    }
  }
  content["info"] = info;
  // Without a caption the text is empty and this gives an empty object; a file name is not
  // searched for mentions.
  content["m.mentions"] = mentions_json(compose_message_content(caption));

  // Decided before the upload: an encrypted room's file goes up only as ciphertext, and its key
  // only inside an encrypted event.
  auto encrypted = co_await encryption_for_send(*client, upload.room_id);
  if (!encrypted) co_return std::unexpected(encrypted.error());
  if (*encrypted) {
    mx::crypto::Bytes plain(upload.data.begin(), upload.data.end());
    auto sealed = mx::crypto::encrypt_attachment(plain);
    QByteArray cipher(reinterpret_cast<const char*>(sealed.ciphertext.data()), static_cast<qsizetype>(sealed.ciphertext.size()));
    // The generic type and the empty name keep the file's real type and name out of the upload
    // request.
    auto uri = co_await upload_with_progress(*client, cipher, "application/octet-stream", "", upload.progress,
                                             send_limits().upload_stall, send_timed_out_text);
    if (!uri) co_return std::unexpected(uri.error());
    // The address is known only after the upload, so it is added to the file record before that
    // record goes into the content. Encrypted files use "file", clear ones "url", and the two are
    // not set together.
    sealed.file["url"] = *uri;
    content["file"] = sealed.file;
  } else {
    auto uri = co_await upload_with_progress(*client, upload.data, upload.mime_type, upload.file_name, upload.progress,
                                             send_limits().upload_stall, send_timed_out_text);
    if (!uri) co_return std::unexpected(uri.error());
    content["url"] = *uri;
  }

  if (upload.reply_to && !upload.thread_root) {
    content["m.relates_to"] = {{"m.in_reply_to", {{"event_id", *upload.reply_to}}}};
  } else if (upload.thread_root) {
    bool is_reply = upload.reply_to.has_value();
    content["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", *upload.thread_root},
                               {"is_falling_back", !is_reply},
                               {"m.in_reply_to", {{"event_id", is_reply ? *upload.reply_to : *upload.thread_root}}}};
  }
  // The event send after the upload keeps the send limit of its own.
  auto send = [client, room_id = upload.room_id, content, txn = upload.transaction_id]() -> QCoro::Task<Result<std::string>> {
    // This lambda is itself a coroutine and reads its captures from the closure, so the closure
    // must stay alive until the send ends. It holds copies of the room id and content and does not
    // refer to the upload.
    auto sent = co_await client->send_event(room_id, "m.room.message", content, txn);
    if (!sent) co_return std::unexpected(to_error(sent.error()));
    co_return *sent;
  };
  // The time starts here, so a long upload does not use up the limit of the event send.
  auto task = bounded_send(send_limits().event_send, std::move(send));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> send_text_task(std::string room_id, std::string body, ClientPtr client, std::string transaction_id) {
  // Copies everything by value, and the called coroutine takes its parameters by value too, so the
  // work does not depend on this function's variables.
  auto send = [=]() { return send_text_message(room_id, body, client, transaction_id); };
  // The limit covers the whole body: the room checks, the making of the link preview with its
  // image upload, and the event send.
  auto task = bounded_send(send_limits().event_send, std::move(send));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> send_reply_task(std::string room_id, std::string replied_event_id, std::string body,
                                                 ClientPtr client, std::string transaction_id) {
  auto send = [=]() { return send_reply_message(room_id, replied_event_id, body, client, transaction_id); };
  // Here the limit also covers the fetch of the replied-to event when the cache does not hold it.
  auto task = bounded_send(send_limits().event_send, std::move(send));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> send_attachment_task(AttachmentUpload upload, ClientPtr client) {
  // Not bounded as a whole: the upload is bounded by its progress and the event send by its limit.
  co_return co_await send_attachment_message(std::move(upload), std::move(client));
}

QCoro::Task<Result<std::string>> send_text(SessionPtr session, std::string room_id, std::string body, std::string transaction_id) {
  auto client = session->client.get();
  // The client is captured next to the arguments, so the work on the runtime does not reach back
  // into the session.
  auto body_task = [=]() { return send_text_task(room_id, body, client, transaction_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::send, std::move(body_task));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> send_reply(SessionPtr session, std::string room_id, std::string replied_event_id,
                                            std::string body, std::string transaction_id) {
  auto client = session->client.get();
  auto body_task = [=]() { return send_reply_task(room_id, replied_event_id, body, client, transaction_id); };
  // The task gets a failure text of its own for replies, separate from that of plain sends.
  auto task = run_matrix_task(*session->runtime, task_failed::reply, std::move(body_task));
  co_return co_await std::move(task);
}

QCoro::Task<Result<std::string>> send_attachment(SessionPtr session, AttachmentUpload upload) {
  auto client = session->client.get();
  // The upload is moved into the closure but passed on as a copy, since captures are const in a
  // lambda that is not mutable.
  auto body_task = [client, upload = std::move(upload)]() { return send_attachment_task(upload, client); };
  auto task = run_matrix_task(*session->runtime, task_failed::attachment_send, std::move(body_task));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
