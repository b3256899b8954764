// The UI-side entries through a real session: the client on the session runtime's thread, the
// entries awaited from the test thread, and the session's sync loop started and stopped.
#include <gtest/gtest.h>

#include "base/short_texts.h"
#include "matrix/send/sends.h"
#include "matrix/session/matrix_task.h"
#include "matrix/sync_loop/sync_loop.h"
#include "matrix/timeline/timeline_tasks.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;

TEST_F(TwoUsersInARoom, EntriesRunOnTheSessionRuntime) {
  auto runtime = build_matrix_runtime();
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  RuntimePtr rt = runtime->ptr;
  // The session's client lives on the runtime's I/O thread, as the sign-in flows make it.
  auto made = run(spawn_on_runtime(rt->get(), [this]() -> QCoro::Task<ClientPtr> {
    auto c = client_for(hs, alice, dir.path() / "session");
    co_await c->sync_once(quick_sync);
    co_return c;
  }));
  ASSERT_TRUE(made && *made);
  auto session = std::make_shared<SessionHandle>(hs.base_url(), "identity", rt, *made, SessionInboxes{});

  auto sent = run(send_text(session, room_id, "from the session", new_transaction_id()));
  ASSERT_TRUE(sent) << sent.error().full_text();

  auto channels = start_sync(*session);
  auto first = run(channels.status.receive(std::chrono::milliseconds(20000)));
  ASSERT_TRUE(first.value);
  EXPECT_EQ(first.value->kind, SyncStatus::Kind::Synced);

  auto page = run(load_room_messages(session, room_id));
  ASSERT_TRUE(page) << page.error().full_text();
  ASSERT_FALSE(page->messages.empty());
  EXPECT_EQ(page->messages.back().body, "from the session");
  EXPECT_EQ(run(load_room_messages(session, "!nowhere:localhost")).error().text, "room is not joined");

  stop_sync(*session);
  channels.control.reset();
  auto closed = run(channels.status.receive(std::chrono::milliseconds(20000)));
  EXPECT_EQ(closed.outcome, Receiver<SyncStatus>::Outcome::closed);
}
