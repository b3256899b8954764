/*
 * Tests forget_account_data on a temporary data directory and the credential store of the session
 * bus. The fixture saves two sessions and gives the first account a search key and a mix of search
 * files. The call's third argument chooses between signing out, which keeps the listed account and
 * its search data, and forgetting, which removes them. The tests then compare the returned list,
 * accounts.json, the credential entries and the search directory.
 */
#include "program/forget_account.h"

#include <gtest/gtest.h>

#include <random>

#include "accounts/identity.h"
#include "accounts/saved_sessions.h"
#include "accounts/test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Two saved accounts, a search key and search files for the first; entries are removed at the end.
class ForgetAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_session_bus()) GTEST_SKIP() << "needs a session bus with a Secret Service";
    test::app();
    // The credential store is shared by the whole session and outlives the test, so the user IDs,
    // and the identifiers derived from them, have to be new on each run.
    std::random_device rd;
    for (auto* s : {&first_, &second_}) {
      *s = SavedSession{"https://hs.example.org", "store",
                        {"@f" + std::to_string(rd()) + std::to_string(rd()) + ":hs", "DEV", "token", std::nullopt}};
      ASSERT_TRUE(test::run(save_session(dir_.path(), *s)));
    }
    a_ = saved_account_from_session(first_);
    b_ = saved_account_from_session(second_);
    ASSERT_TRUE(test::run(write_credential(search_name(a_.id), a_.user_id, "search key")));
    search_dir_ = dir_.path() / "search" / a_.id;
    // A directory whose name also ends in .search, to show that forgetting leaves it alone.
    // Creating it makes the parent directory for the files below too.
    fs::create_directories(search_dir_ / "sub.search");
    for (const char* f : {"room1.search", "room2.search", ".tmpabc123", "notes.txt"})
      test::write_file(search_dir_ / f, "x");
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped, when there is no store to clean and the
    // identifiers are still empty.
    if (!test::have_session_bus()) return;
    for (const auto& id : {a_.id, b_.id}) {
      (void)test::run(delete_credential(id));
      (void)test::run(delete_credential(search_name(id)));
    }
  }
  // The search key has its own entry, the prefix plus the identifier, while the session's entry is
  // named by the identifier alone. This is why either can be removed without the other.
  static std::string search_name(const std::string& id) { return std::string(search_key_short_name_prefix) + id; }
  // value() throws when the read itself failed, so a store error cannot pass for an absent entry.
  bool has_entry(const std::string& name) { return test::run(read_session_credential(name)).value().has_value(); }

  TempDir dir_;
  SavedSession first_, second_;
  SavedAccount a_, b_;
  fs::path search_dir_;
};

TEST_F(ForgetAccount, SignOutKeepsTheAccountAndItsSearchData) {
  // b_ is active (saved last); signing out a_ leaves active alone.
  auto list = test::run(forget_account_data(dir_.path(), a_.id, false));
  ASSERT_TRUE(list) << list.error().full_text();
  // Only has_session may change: the account keeps its place and its other fields.
  SavedAccount signed_out = a_;
  signed_out.has_session = false;
  EXPECT_EQ(*list, (AccountList{1, b_.id, {signed_out, b_}}));
  EXPECT_EQ(test::value_of(load_account_list(dir_.path())), *list);
  EXPECT_FALSE(has_entry(a_.id));
  EXPECT_TRUE(has_entry(search_name(a_.id)));
  EXPECT_TRUE(fs::exists(search_dir_ / "room1.search"));

  // Signing out the active account clears active.
  list = test::run(forget_account_data(dir_.path(), b_.id, false));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->active, std::nullopt);
  EXPECT_FALSE(has_entry(b_.id));
}

// A sign-out for "Sign in again" keeps the device with the account, written to the file; a later
// plain sign-out and a new saved session each drop it.
TEST_F(ForgetAccount, ASignOutToSignInAgainKeepsTheDeviceUntilTheAccountIsSavedAgain) {
  auto list = test::run(forget_account_data(dir_.path(), a_.id, false, std::string("DEVICE-A")));
  ASSERT_TRUE(list) << list.error().full_text();
  // Index 0 is a_, which the fixture saved first.
  EXPECT_EQ(list->accounts.at(0).sign_in_again_device, "DEVICE-A");
  EXPECT_EQ(test::value_of(load_account_list(dir_.path())).accounts.at(0).sign_in_again_device, "DEVICE-A");
  list = test::run(forget_account_data(dir_.path(), a_.id, false));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->accounts.at(0).sign_in_again_device, std::nullopt);

  // Records the device again, since the plain sign-out above has dropped it and the save below
  // needs one to clear.
  ASSERT_TRUE(test::run(forget_account_data(dir_.path(), a_.id, false, std::string("DEVICE-A"))));
  auto saved = test::run(save_session(dir_.path(), first_));
  ASSERT_TRUE(saved) << saved.error().full_text();
  for (const auto& account : saved->accounts) EXPECT_EQ(account.sign_in_again_device, std::nullopt) << account.id;
}

TEST_F(ForgetAccount, ForgetRemovesEverythingOfTheAccount) {
  // A second entry with the same identifier goes too.
  auto before = load_account_list(dir_.path()).value();
  // Written straight into the list, because saving the session again would replace the entry and
  // not add a second one.
  before.accounts.push_back(a_);
  // Makes a_ active, so that forgetting it has to clear the active account as well.
  before.active = a_.id;
  ASSERT_TRUE(save_account_list(dir_.path(), before));

  auto list = test::run(forget_account_data(dir_.path(), a_.id, true));
  ASSERT_TRUE(list) << list.error().full_text();
  EXPECT_EQ(*list, (AccountList{1, std::nullopt, {b_}}));
  EXPECT_FALSE(has_entry(a_.id));
  EXPECT_FALSE(has_entry(search_name(a_.id)));
  EXPECT_TRUE(has_entry(b_.id));
  // The two room files are gone. The directory sub.search stays despite its ending, as do the
  // files with other names.
  EXPECT_EQ(test::entries(search_dir_), (std::vector<std::string>{".tmpabc123", "notes.txt", "sub.search"}));
}

TEST_F(ForgetAccount, UnlistedOrMalformedIdentifiers) {
  const auto before = test::read_file(dir_.path() / "accounts.json");
  std::string upper = a_.id;
  // toupper is defined for unsigned char values and EOF only, and a plain char may be negative.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string id;
    bool valid;
  };
  // The identifier becomes part of a path, so its form has to be checked first. The refused ones
  // are 63 characters long, end in the non-hexadecimal letter g, or have the right length but
  // begin with "../", which would lead out of the search directory.
  const Case cases[] = {
      {a_.id.substr(0, 63), false},
      {a_.id.substr(0, 63) + "g", false},
      {"../" + a_.id.substr(3), false},
      {upper, true},  // valid, but matches no listed (lower-case) identifier
  };
  for (const auto& c : cases) {
    auto list = test::run(forget_account_data(dir_.path(), c.id, true));
    if (!c.valid) {
      ASSERT_FALSE(list) << c.id;
      EXPECT_EQ(list.error(), Error("Invalid account identifier"));
      EXPECT_EQ(test::read_file(dir_.path() / "accounts.json"), before);
    } else {
      ASSERT_TRUE(list) << list.error().full_text();
      // An identifier that matches no account is no error; the list comes back with both accounts.
      EXPECT_EQ(list->accounts.size(), 2u);
    }
  }
  EXPECT_TRUE(has_entry(a_.id));
  EXPECT_TRUE(fs::exists(search_dir_ / "room1.search"));

  // An account that is not listed still loses its search key and files.
  const std::string unlisted(64, '7');
  ASSERT_TRUE(test::run(write_credential(search_name(unlisted), "@x:hs", "k")));
  fs::create_directories(dir_.path() / "search" / unlisted);
  test::write_file(dir_.path() / "search" / unlisted / "r.search", "x");
  auto list = test::run(forget_account_data(dir_.path(), unlisted, true));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->accounts.size(), 2u);
  EXPECT_FALSE(has_entry(search_name(unlisted)));
  EXPECT_TRUE(test::entries(dir_.path() / "search" / unlisted).empty());
}

}  // namespace
}  // namespace tovren
