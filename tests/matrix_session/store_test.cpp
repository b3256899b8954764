// Store adoption and cache clears on real directories, and the order in which registration and the
// saved-session restore take their locks, against the test homeserver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QThread>

#include "accounts/identity.h"
#include "accounts/locks.h"
#include "mx/store/stores.h"
#include "session_fixture.h"

namespace tovren::matrix {
namespace {

namespace fs = std::filesystem;

const QUrl homeserver("https://hs.example/");

// A store directory of an older version, recording `owner` (when given) as its user.
void make_store(const fs::path& dir, const std::optional<std::string>& owner) {
  fs::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, std::nullopt);
  ASSERT_TRUE(stores);
  if (owner) {
    ASSERT_TRUE((*stores)->state->set_custom(store_owner_key, *owner));
  }
}

TEST(StoreAdoption, OnlyARealDirectoryOfTheSameUserIsAdopted) {
  test::TempDir home;
  const fs::path data = home.path() / "tovren";
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  const fs::path legacy = data / stores_dir_name / legacy_store_dir_name(homeserver, "alice");
  const fs::path target = account_store_dir(data, homeserver, "alice");

  // Another user's store, and a store recording nobody, stay where they are.
  make_store(legacy, std::string("@mallory:hs.example"));
  ASSERT_TRUE(migrate_legacy_store_dir(data, homeserver, "alice", target, std::string("@alice:hs.example")));
  EXPECT_FALSE(fs::exists(target));
  ASSERT_TRUE(migrate_legacy_store_dir(data, homeserver, "alice", target, std::nullopt));
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(legacy);

  // A link to a store is never followed.
  const fs::path elsewhere = home.path() / "elsewhere";
  make_store(elsewhere, std::string("@alice:hs.example"));
  fs::create_directories(legacy.parent_path());
  fs::create_directory_symlink(elsewhere, legacy);
  ASSERT_TRUE(migrate_legacy_store_dir(data, homeserver, "alice", target, std::string("@alice:hs.example")));
  EXPECT_FALSE(fs::exists(target));
  fs::remove(legacy);

  // The user's own store moves, with its contents.
  make_store(legacy, std::string("@alice:hs.example"));
  ASSERT_TRUE(migrate_legacy_store_dir(data, homeserver, "alice", target, std::string("@alice:hs.example")));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(target / mx::store::state_file_name));
}

TEST(CacheClear, OnlyTheOpenedAccountsStoresAreClearedAndItsCryptoStoreStays) {
  test::TempDir home;
  const fs::path data = home.path() / "tovren";
  ::setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  auto store_of = [&](const char* identity) { return account_store_dir(data, homeserver, identity); };
  std::vector<std::string> every_store{mx::store::crypto_file_name, mx::store::event_cache_file_name,
                                       mx::store::media_file_name, mx::store::state_file_name};
  std::sort(every_store.begin(), every_store.end());  // as the entries are listed
  for (const char* identity : {"own", "other", "busy"}) {
    fs::create_directories(store_of(identity));
    for (const std::string& file : every_store) test::write_file(store_of(identity) / file, "data");
  }
  const fs::path media = home.path() / "cache" / "tovren" / "media";
  fs::create_directories(media);
  test::write_file(media / "picture", "bytes");

  // Another window has "busy" open; "other" is not open anywhere. Neither is touched.
  auto busy_lock = lock_account_data(data, store_lock_kind, store_of("busy").filename().string());
  ASSERT_TRUE(busy_lock);
  ASSERT_TRUE(request_cache_clear(data));
  ASSERT_TRUE(apply_pending_cache_clear(data, store_of("own")));
  EXPECT_EQ(test::entries(store_of("own")), (std::vector<std::string>{mx::store::crypto_file_name}));
  for (const char* identity : {"other", "busy"}) {
    EXPECT_EQ(test::entries(store_of(identity)), every_store) << identity;
  }
  EXPECT_FALSE(fs::exists(data / clear_cache_marker_name));
  EXPECT_FALSE(fs::exists(media / "picture"));

  // The request is used up: opening the other accounts later clears nothing of theirs.
  busy_lock = std::unexpected(LockError(Error("released")));
  for (const char* identity : {"other", "busy"}) {
    ASSERT_TRUE(apply_pending_cache_clear(data, store_of(identity)));
    EXPECT_TRUE(fs::exists(store_of(identity) / mx::store::state_file_name)) << identity;
  }
}

class LockOrder : public SessionTest {};

TEST_F(LockOrder, RegistrationMeetsTheStoreLockBeforeAnyRequest) {
  auto url = parse_url(hs_.base_url());
  ASSERT_TRUE(url);
  auto held = lock_account_data(data_dir(), store_lock_kind, store_dir_name(*url, "newbie"));
  ASSERT_TRUE(held);
  auto refused = test::run(sign_up(hs_.base_url(), "newbie", "pw", std::nullopt, std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(is_account_in_use(refused.error()));
  auto available = hs_.request("GET", "/_matrix/client/v3/register/available?username=newbie");
  EXPECT_EQ(available.body["available"], true) << available.raw;  // no registration was made
}

TEST_F(LockOrder, RestoreTakesTheAccountLockBeforeItOpensTheStores) {
  SessionPtr session = signed_in("alice");
  ASSERT_TRUE(session);
  auto saved = saved_session_of(*session);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(test::run(save_session(data_dir(), *saved)));
  const fs::path store = account_store_dir(data_dir(), *parse_url(saved->homeserver), saved->store_identity);
  const SavedAccount account = saved_account_from_session(*saved);
  session.reset();
  wait_until_closed(account);

  // The last SQLite handle may still be closing (and removing its -wal file) on the pool: retry.
  std::error_code removing;
  for (int i = 0; i < 100 && (fs::remove_all(store, removing), removing); ++i) QThread::msleep(10);
  ASSERT_FALSE(removing) << removing.message();
  auto held = lock_account_data(data_dir(), account_lock_kind, saved->session.user_id);
  ASSERT_TRUE(held);
  auto restored = test::run(restore_saved_account(account.id, {}, [] { return true; }));
  ASSERT_FALSE(restored);
  EXPECT_TRUE(is_account_in_use(restored.error()));
  EXPECT_FALSE(fs::exists(store));  // the stores were never opened
}

}  // namespace
}  // namespace tovren::matrix
