/*
 * Builds room permalinks and carries out leaving a room or taking it out of a space. A permalink
 * flows from the client's link target through room_permalink_text, which uses the address alone or
 * falls back to room_id_permalink with the via servers. Work that needs the client itself goes
 * through run_matrix_task on the session's runtime; the other calls take the session handle.
 */
#include "ui/session_port/room_actions.h"

#include <QByteArray>
#include <QUrl>
#include <QString>

#include <utility>

#include "matrix/rooms/creation.h"
#include "matrix/rooms/known_room.h"
#include "matrix/rooms/room_leave.h"
#include "matrix/rooms/room_list.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/task_texts.h"

namespace tovren::ui::port {

namespace {

// A room's address or id in the link: every byte outside printable ASCII and the characters that
// would end or split the fragment, start a query or read as an escape are percent-encoded byte by
// byte; the rest ("!", "@", "$", ":", "." among them) stays as it is.
std::string encoded_identifier(const std::string& text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, a byte such as 0xC3 is negative; as unsigned it is caught by the 0x7F
    // test and its halves index hex within 0 to 15.
    const auto c = static_cast<unsigned char>(ch);
    const bool escape = c < 0x20 || c >= 0x7F || c == ' ' || c == '"' || c == '#' || c == '%' || c == '/' || c == '<' ||
                        c == '>' || c == '?' || c == '`' || c == '{' || c == '}';
    if (!escape) {
      out += ch;
      continue;
    }
    // Two uppercase hex digits, high half first: '#' is 0x23 and gives %23, and the two UTF-8
    // bytes of é give %C3%A9.
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 0xF];
  }
  return out;
}

// A via server: a valid server name passes unchanged; anything else it holds cannot add a parameter.
std::string encoded_server(const std::string& server) {
  // Colon and brackets stay plain, so a port or an IPv6 literal keeps its form, while & becomes
  // %26 and = becomes %3D.
  return QUrl::toPercentEncoding(QString::fromStdString(server), ":[]").toStdString();
}

QCoro::Task<Result<std::string>> room_permalink_task(matrix::ClientPtr client, std::string room_id) {
  auto target = co_await matrix::room_link_target(*client, std::move(room_id));
  if (!target) co_return std::unexpected(target.error());
  std::optional<std::string> address;
  // Only an identifier with a leading # counts as an address; otherwise address stays empty and
  // the link carries the via servers.
  if (target->identifier.starts_with('#')) address = target->identifier;
  co_return room_permalink_text(target->identifier, address, target->via);
}

QCoro::Task<Status> leave_room_task(matrix::ClientPtr client, std::string room_id) {
  co_return co_await matrix::leave_room_with_predecessors(*client, std::move(room_id));
}

}  // namespace

std::string room_permalink_text(const std::string& room_id, const std::optional<std::string>& canonical_alias,
                                const std::vector<std::string>& via_servers) {
  // An empty alias counts as none. With an address the via servers are ignored.
  if (canonical_alias && !canonical_alias->empty()) return "https://matrix.to/#/" + encoded_identifier(*canonical_alias);
  return room_id_permalink(room_id, via_servers);
}

std::string room_id_permalink(const std::string& room_id, const std::vector<std::string>& via_servers) {
  std::string link = "https://matrix.to/#/" + encoded_identifier(room_id);
  // The separator changes only after a server is written, so skipped empty ones cannot cost the
  // link its question mark: an empty name, then x and y, give ?via=x&via=y.
  char separator = '?';
  for (const std::string& server : via_servers) {
    if (server.empty()) continue;
    link += separator;
    link += "via=" + encoded_server(server);
    separator = '&';
  }
  return link;
}

QCoro::Task<Outcome<Result<std::string>>> room_permalink(SessionHandle session, std::string room_id) {
  if (!session) co_return Outcome<Result<std::string>>{{}, 0, std::unexpected(Error("no session"))};
  matrix::ClientPtr client = session->client.get();
  // A plain lambda starts the coroutine with copies of its captures, so the coroutine's frame owns
  // client and id and does not depend on the lambda staying alive.
  auto work = [client, room_id = std::move(room_id)]() { return room_permalink_task(client, room_id); };
  auto link = co_await matrix::run_matrix_task(*session->runtime, matrix::task_failed::room_permalink, std::move(work));
  co_return Outcome<Result<std::string>>{std::move(session), 0, std::move(link)};
}

QCoro::Task<Outcome<LeaveOutcome>> leave_room(SessionHandle session, std::string room_id) {
  LeaveOutcome out{room_id, std::unexpected(Error("no session")), std::nullopt};
  if (!session) co_return Outcome<LeaveOutcome>{{}, 0, std::move(out)};
  matrix::ClientPtr client = session->client.get();
  auto work = [client, room_id = std::move(room_id)]() { return leave_room_task(client, room_id); };
  out.left = co_await matrix::run_matrix_task(*session->runtime, matrix::task_failed::leave, std::move(work));
  // A failed read leaves rooms empty and does not touch the status of the leave.
  if (auto rooms = co_await matrix::load_room_list(session)) out.rooms = std::move(*rooms);
  co_return Outcome<LeaveOutcome>{std::move(session), 0, std::move(out)};
}

QCoro::Task<Outcome<RemovalOutcome>> remove_room_from_space(SessionHandle session, std::string space_id,
                                                            std::string room_id) {
  RemovalOutcome out{space_id, room_id, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<RemovalOutcome>{{}, 0, std::move(out)};
  out.removed = co_await matrix::remove_room_from_space(session, std::move(space_id), std::move(room_id));
  co_return Outcome<RemovalOutcome>{std::move(session), 0, std::move(out)};
}

}  // namespace tovren::ui::port
