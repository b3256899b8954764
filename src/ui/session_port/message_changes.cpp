/*
 * Writes permalinks to messages, checks event ids, and passes deletions and edits on to the matrix
 * calls. Both changes first fill a MessageChange with the ids and a "no session" error, then
 * replace just its result, so even a failed answer says which message it belongs to. Session and
 * generation go back with it.
 */
#include "ui/session_port/message_changes.h"

#include <QString>
#include <QUrl>

#include <utility>

#include "matrix/message_ops/deletion.h"
#include "matrix/message_ops/edits.h"
#include "matrix/session/session_handle.h"
#include "mx/base/ids.h"

namespace tovren::ui::port {

namespace {
std::string encoded(const std::string& text) {
  // Keeps ":" and "!" readable and encodes other reserved characters. "!abc:example.org" stays as
  // it is, while "$ev/1" becomes "%24ev%2F1", so a slash inside an id cannot split the link's
  // path.
  return QUrl::toPercentEncoding(QString::fromStdString(text), ":!").toStdString();
}
}  // namespace

std::optional<std::string> message_permalink(const std::string& room_id, const std::string& event_id) {
  if (!mx::parse_room_id(room_id) || !mx::parse_event_id(event_id)) return std::nullopt;
  return "https://matrix.to/#/" + encoded(room_id) + "/" + encoded(event_id);
}

bool is_event_id(const std::string& text) { return mx::parse_event_id(text).has_value(); }

QCoro::Task<Outcome<MessageChange>> delete_message(SessionHandle session, std::string room_id, std::string event_id,
                                                   std::string transaction_id, std::uint64_t generation) {
  // Copies the ids, because the originals are moved into the call below. The flag is true here and
  // false in edit_message.
  MessageChange change{room_id, event_id, true, {}, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<MessageChange>{{}, generation, std::move(change)};
  change.result = co_await matrix::delete_message(session, std::move(room_id), std::move(event_id), std::move(transaction_id));
  co_return Outcome<MessageChange>{std::move(session), generation, std::move(change)};
}

QCoro::Task<Outcome<MessageChange>> edit_message(SessionHandle session, std::string room_id, std::string event_id,
                                                 std::string text, std::string transaction_id, std::uint64_t generation) {
  // Keeps a copy of the new text too, so the answer carries what the message was to be changed to.
  MessageChange change{room_id, event_id, false, text, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<MessageChange>{{}, generation, std::move(change)};
  change.result =
      co_await matrix::edit_message(session, std::move(room_id), std::move(event_id), std::move(text), std::move(transaction_id));
  co_return Outcome<MessageChange>{std::move(session), generation, std::move(change)};
}

}  // namespace tovren::ui::port
