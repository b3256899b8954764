#include "matrix/rooms/space_hierarchy.h"

#include "matrix/rooms/space_channels.h"

namespace tovren::matrix {

QCoro::Task<Result<SpacePage>> load_space_hierarchy(SessionPtr session, std::string space_id, Sender<SpacePage> loader_end,
                                                    Receiver<SpacePage> pages, bool skip_pages, SpacePageHandler apply) {
  // The loader starts at once and runs to its first wait; the pump runs here meanwhile.
  auto loader = load_space_channels(std::move(session), std::move(space_id), std::move(loader_end));
  for (;;) {
    auto next = co_await pages.receive();
    if (next.outcome != Receiver<SpacePage>::Outcome::value) break;
    if (skip_pages) continue;
    if (!apply || !apply(*next.value)) break;
  }
  pages.close();
  co_return co_await std::move(loader);
}

}  // namespace tovren::matrix
