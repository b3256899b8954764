/*
 * Awaits the Matrix layer's pin calls and packs what they give into outcomes that name their room,
 * so a result can be matched to its request after the wait. Without a session both coroutines
 * answer with an error and make no call.
 */
#include "ui/session_port/pins.h"

#include <utility>

#include "matrix/message_ops/pins.h"
#include "matrix/session/session_handle.h"

namespace tovren::ui::port {

QCoro::Task<Outcome<PinChange>> set_message_pin(SessionHandle session, std::string room_id, std::string event_id, bool unpin) {
  // The ids are copied here because the call below moves the parameters away; the error stands
  // until the call's result replaces it.
  PinChange change{room_id, event_id, unpin, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<PinChange>{{}, 0, std::move(change)};
  // The flag flips: unpin true asks for pinned false.
  change.pins = co_await matrix::set_pinned(session, std::move(room_id), std::move(event_id), !unpin);
  co_return Outcome<PinChange>{std::move(session), 0, std::move(change)};
}

QCoro::Task<Outcome<PinnedBatch>> load_pinned_cards(SessionHandle session, std::string room_id, std::vector<std::string> event_ids,
                                                    std::uint64_t generation) {
  PinnedBatch batch{room_id, std::unexpected(Error("no session"))};
  if (!session) co_return Outcome<PinnedBatch>{{}, generation, std::move(batch)};
  auto loaded = co_await matrix::load_pinned_messages(session, std::move(room_id), std::move(event_ids));
  if (!loaded) {
    batch.cards = std::unexpected(loaded.error());
  } else {
    std::vector<PinnedCard> cards;
    for (auto& m : *loaded) cards.push_back({std::move(m.message), std::move(m.event_id), std::move(m.sender), std::move(m.body), m.unavailable});
    batch.cards = std::move(cards);
  }
  co_return Outcome<PinnedBatch>{std::move(session), generation, std::move(batch)};
}

}  // namespace tovren::ui::port
