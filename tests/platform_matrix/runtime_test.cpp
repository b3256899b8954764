// The runtime the application runs a client on: thread names and pool size, work on the I/O thread
// and on the pool, shutdown (callers of unfinished work are answered, the release that never
// blocks its caller, the last reference dropped on the runtime's own threads), and a client created, synced, sending and destroyed on the I/O thread,
// driven from a test thread with its own event loop, against the test homeserver.
#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <thread>

#include "mx/client/client.h"
#include "support.h"

#if __has_include("test_homeserver.h")
#include "test_homeserver.h"
#endif

using mx_test::run;

namespace {

std::string current_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

}  // namespace

TEST(Runtime, NamesItsThreadsAndSizesItsPool) {
  mx_test::ensure_app();
  auto rt = mx::Runtime::create({"mx-rt-test", 3});
  EXPECT_EQ(rt->pool()->maxThreadCount(), 3);
  EXPECT_GT(mx::Runtime::create({"mx-rt-default", 0})->pool()->maxThreadCount(), 0);

  auto on_io = rt->spawn([rt]() -> QCoro::Task<mx::Result<std::string>> {
    EXPECT_EQ(QThread::currentThread(), rt->io_thread());
    co_return current_thread_name();
  });
  EXPECT_EQ(run(std::move(on_io)).value(), "mx-rt-test");

  // Blocking work started from the I/O thread runs on a pool thread of the same name.
  auto on_pool = rt->spawn([rt]() -> QCoro::Task<mx::Result<std::string>> {
    auto work = [rt]() -> mx::Result<std::string> {
      if (QThread::currentThread() == rt->io_thread()) return mx::fail(mx::ErrorKind::invalid, "ran on the I/O thread");
      return current_thread_name();
    };
    auto task = rt->blocking(std::move(work));
    co_return co_await task;
  });
  EXPECT_EQ(run(std::move(on_pool)).value(), "mx-rt-test");

  // Names longer than the system's limit are cut, not refused.
  auto long_name = mx::Runtime::create({"a-very-long-runtime-thread-name", 1});
  auto named = long_name->spawn([]() -> QCoro::Task<mx::Result<std::string>> { co_return current_thread_name(); });
  EXPECT_EQ(run(std::move(named)).value(), std::string("a-very-long-runtime-thread-name").substr(0, 15));
}

TEST(Runtime, ShutdownAnswersCallersOfUnfinishedWork) {
  mx_test::ensure_app();
  auto rt = mx::Runtime::create({"mx-rt-stop", 1});
  // A body that waits for ever on the I/O thread: the gate is never opened.
  static auto* gate = new QPromise<void>();
  gate->start();
  std::promise<void> started;
  auto pending = rt->spawn([&started]() -> QCoro::Task<mx::Result<bool>> {
    started.set_value();
    co_await QFuture<void>(gate->future());
    co_return true;
  });
  started.get_future().wait();  // suspended on the I/O thread, not merely queued
  rt.reset();
  auto result = run(std::move(pending));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, mx::ErrorKind::cancelled);
}

TEST(Runtime, ReleasedOnItsOwnThreads) {
  mx_test::ensure_app();
  // The last reference goes inside a body on the I/O thread.
  auto io = mx::Runtime::create({"mx-rt-own-io", 1});
  auto* io_raw = io.get();
  auto on_io = io_raw->spawn([keep = std::move(io)]() mutable -> QCoro::Task<mx::Result<bool>> {
    keep.reset();
    co_return true;
  });
  EXPECT_TRUE(run(std::move(on_io)).value());

  // The last reference goes inside blocking work on a pool thread.
  auto pooled = mx::Runtime::create({"mx-rt-own-pool", 1});
  auto* pooled_raw = pooled.get();
  std::promise<void> go;
  auto gate = go.get_future().share();
  auto work = [keep = pooled, gate]() mutable -> mx::Result<bool> {
    gate.wait();
    keep.reset();
    return true;
  };
  auto on_pool = pooled_raw->blocking(std::move(work));
  pooled.reset();  // the job now holds the only reference
  go.set_value();
  EXPECT_TRUE(run(std::move(on_pool)).value());
}

#if __has_include("test_homeserver.h")

TEST(Runtime, ClientSyncsAndSendsOnTheIoThread) {
  mx_test::ensure_app();
  tovren::testing::TestHomeserver hs;
  mx_test::TempDir dir;
  auto alice = hs.register_user("alice", "pw-alice");
  auto bob = hs.register_user("bob", "pw-bob");
  auto room_id = hs.create_room(alice, {{"name", "Lobby"}});
  hs.invite(alice, room_id, bob.user_id);
  hs.join_room(bob, room_id);
  hs.send_message(bob, room_id, "hello from bob");

  auto rt = mx::Runtime::create({"mx-client-io", 2});
  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key()).value();
  std::shared_ptr<mx::Client> client;
  std::vector<std::string> handler_threads;
  std::vector<std::string> bodies;

  // The client is made on the I/O thread, so its network objects live there.
  auto made = rt->spawn([&]() -> QCoro::Task<mx::Result<bool>> {
    client = std::make_shared<mx::Client>(mx::Client::Options{QUrl(QString::fromStdString(hs.base_url())), stores, rt, "test", 3});
    client->restore_session({alice.user_id, alice.device_id, alice.access_token, std::nullopt});
    client->handlers().timeline.push_back([&](const std::string&, const mx::TimelineEvent& e) {
      handler_threads.push_back(current_thread_name());
      if (e.type() == "m.room.message") bodies.push_back(e.event()["content"].value("body", ""));
    });
    co_return true;
  });
  ASSERT_TRUE(run(std::move(made)));

  const mx::SyncSettings quick{std::chrono::milliseconds(0), true, false, {}};
  auto synced = rt->spawn([client, quick]() -> QCoro::Task<mx::Result<mx::sync::SyncChanges>> {
    auto task = client->sync_once(quick);
    co_return co_await task;
  });
  auto first = run(std::move(synced));
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(bodies, std::vector<std::string>{"hello from bob"});
  ASSERT_FALSE(handler_threads.empty());
  for (const auto& name : handler_threads) EXPECT_EQ(name, "mx-client-io");

  auto sent = rt->spawn([client, room_id]() -> QCoro::Task<mx::Result<std::string>> {
    auto task = client->send_text(room_id, "hello from alice", "txn-runtime-1");
    co_return co_await task;
  });
  auto event_id = run(std::move(sent));
  ASSERT_TRUE(event_id) << event_id.error().text();

  // Bob's plain sync sees the message once.
  auto bob_sync = hs.sync(bob);
  int seen = 0;
  for (const auto& e : bob_sync["rooms"]["join"][room_id]["timeline"]["events"]) seen += e.value("event_id", "") == *event_id;
  EXPECT_EQ(seen, 1);

  // Alice's next sync replaces the local echo with the server's event.
  auto again = rt->spawn([client, quick]() -> QCoro::Task<mx::Result<mx::sync::SyncChanges>> {
    auto task = client->sync_once(quick);
    co_return co_await task;
  });
  auto second = run(std::move(again));
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_EQ(second->echoes_replaced, std::vector<std::string>{"txn-runtime-1"});

  auto dropped = rt->spawn([&client]() -> QCoro::Task<mx::Result<bool>> {
    client.reset();  // destroyed on the thread it lives on
    co_return true;
  });
  ASSERT_TRUE(run(std::move(dropped)));
  rt.reset();
}

#endif
