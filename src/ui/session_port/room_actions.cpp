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

std::string encoded(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text), ":!").toStdString();
}

QCoro::Task<Result<std::string>> room_permalink_task(matrix::ClientPtr client, std::string room_id) {
  auto room = co_await matrix::find_known_room(*client, room_id, "Room is not available");
  if (!room) co_return std::unexpected(room.error());
  auto alias = room->canonical_alias();
  std::optional<std::string> main_address;
  if (alias && !alias->empty()) main_address = std::move(*alias);
  co_return room_permalink_text(room_id, main_address, matrix::own_server_name(*client));
}

QCoro::Task<Status> leave_room_task(matrix::ClientPtr client, std::string room_id) {
  co_return co_await matrix::leave_room_with_predecessors(*client, std::move(room_id));
}

}  // namespace

std::string room_permalink_text(const std::string& room_id, const std::optional<std::string>& canonical_alias,
                                const std::string& via_server) {
  std::string link = "https://matrix.to/#/";
  if (canonical_alias && !canonical_alias->empty()) return link + encoded(*canonical_alias);
  link += encoded(room_id);
  if (!via_server.empty()) link += "?via=" + encoded(via_server);
  return link;
}

std::string room_id_permalink(const std::string& room_id, const std::vector<std::string>& via_servers) {
  std::string link = "https://matrix.to/#/" + encoded(room_id);
  char separator = '?';
  for (const std::string& server : via_servers) {
    if (server.empty()) continue;
    link += separator;
    link += "via=" + encoded(server);
    separator = '&';
  }
  return link;
}

QCoro::Task<Outcome<Result<std::string>>> room_permalink(SessionHandle session, std::string room_id) {
  if (!session) co_return Outcome<Result<std::string>>{{}, 0, std::unexpected(Error("no session"))};
  matrix::ClientPtr client = session->client.get();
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
