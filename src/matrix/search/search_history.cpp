#include "matrix/search/search_history.h"

#include <chrono>
#include <set>

#include "mx/base/ids.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/task_texts.h"

namespace tovren::matrix {

QCoro::Task<Result<TimelinePage>> update_search_history(ClientPtr client, std::string room_id,
                                                        std::vector<std::string> event_ids) {
  auto room = co_await client->room(room_id);
  if (!room) co_return std::unexpected(to_error(room.error()));
  if (!*room) co_return fail(search_update_room_missing);
  const std::shared_ptr<mx::store::Stores>& stores = client->stores();
  if (!stores || !stores->event_cache) co_return fail("the event cache is not open");
  // Duplicates collapse; the events are not contiguous history, so their order is the ids'.
  const std::set<std::string> wanted(event_ids.begin(), event_ids.end());
  std::vector<mx::TimelineEvent> found;
  for (const std::string& id : wanted) {
    if (!mx::parse_event_id(id)) continue;
    // Local SQLite reads only, as the timeline's page conversion makes on this thread.
    auto cached = stores->event_cache->event(room_id, id);
    if (!cached) co_return std::unexpected(to_error("could not read the cached event", cached.error()));
    if (*cached) found.push_back(std::move(**cached));
  }
  // The converter takes its batch newest first and gives it back reversed.
  std::vector<mx::TimelineEvent> batch(found.rbegin(), found.rend());
  StoreConversionSources sources(stores, room_id);
  TimelinePage page = chat_message_from_event(batch, sources, false);
  page.older_history.reset();  // a handful of events, not a stretch of history
  co_return page;
}

QCoro::Task<Result<TimelinePage>> update_search_history_task(std::vector<std::string> event_ids, ClientPtr client,
                                                             std::string room_id) {
  using namespace std::chrono_literals;
  auto work = [client, room_id, event_ids]() { return update_search_history(client, room_id, event_ids); };
  auto bounded = within(20s, std::move(work));
  auto page = co_await std::move(bounded);
  if (!page) co_return fail(search_update_timed_out);
  co_return std::move(*page);
}

QCoro::Task<Result<TimelinePage>> update_search_history(SessionPtr session, std::string room_id,
                                                        std::vector<std::string> event_ids) {
  auto client = session->client.get();
  auto body = [client, room_id, event_ids]() { return update_search_history_task(event_ids, client, room_id); };
  auto task = run_matrix_task(*session->runtime, task_failed::search_update, std::move(body));
  co_return co_await std::move(task);
}

}  // namespace tovren::matrix
