#include "ui/session_port/composer_sends.h"

#include <utility>

#include "matrix/send/sends.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<SentMessage>> send_message(SessionHandle session, std::string room_id, std::string body,
                                               std::optional<std::string> reply_to, std::string transaction_id) {
  SentMessage sent{room_id, body, reply_to, std::unexpected(Error("no session")), transaction_id};
  if (!session) co_return Outcome<SentMessage>{{}, 0, std::move(sent)};
  if (reply_to)
    sent.event_id = co_await matrix::send_reply(session, std::move(room_id), *reply_to, std::move(body), std::move(transaction_id));
  else
    sent.event_id = co_await matrix::send_text(session, std::move(room_id), std::move(body), std::move(transaction_id));
  co_return Outcome<SentMessage>{std::move(session), 0, std::move(sent)};
}

}  // namespace tovren::ui::port
