/*
 * Pins the names under which an account's data is found: its hashed identifier, the paths of its
 * lock files and the data directory. The hashes are compared with fixed values because entries
 * already saved under them could not be found if the hashing changed. The directory test changes
 * HOME and XDG_DATA_HOME through a scope guard that puts them back after each case.
 */
#include "accounts/identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "accounts/account_list.h"
#include "accounts/locks.h"
#include "accounts/saved_sessions.h"

namespace tovren {
namespace {

struct IdentifierCase {
  std::string homeserver;
  std::string user_id;
  std::string expected;
};

TEST(AccountIdentifier, MatchesFixedVectors) {
  // In the non-ASCII case the r after \xb6 ends the escape; a hexadecimal digit there would be
  // read as part of it.
  const IdentifierCase cases[] = {
      {"https://matrix.example.org", "@alice:example.org",
       "ff9ec369e5233574520e945c4ebb3563cd0eda8867fb2b4b748c8fe8d4d920ac"},
      // Homeserver texts that differ only in their path are different accounts.
      {"https://matrix.example.org/", "@alice:example.org",
       "142d934417e8e6f63eddf4523042b401d086952eeb9da2d324b0da66d0e5ba8b"},
      {"https://matrix.example.org/base", "@alice:example.org",
       "0e0eaf20c4c5851c61041378a8d0e843325cf9f0ef90d6aa7f8ad863db4a60fa"},
      // Non-ASCII user IDs are hashed as their UTF-8 bytes.
      {"https://example.org", "@j\xc3\xb6rg:example.org",
       "e8546e227cc946cd42f812d1c00a1f5e647aad4f22bf3590da28fe5b56af8f00"},
      {"", "", "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_identifier(c.homeserver, c.user_id), c.expected) << c.homeserver;
}

TEST(AccountIdentifier, SavedAccountIgnoresDeviceAndStoreIdentity) {
  // The two sessions agree in homeserver and user ID only; store identity, device and both tokens
  // differ.
  SavedSession first{"https://matrix.example.org", "store-one", {"@alice:example.org", "DEV1", "token1", {}}};
  SavedSession second{"https://matrix.example.org", "store-two", {"@alice:example.org", "DEV2", "token2", "r"}};
  SavedAccount a = saved_account_from_session(first);
  EXPECT_EQ(a, (SavedAccount{"ff9ec369e5233574520e945c4ebb3563cd0eda8867fb2b4b748c8fe8d4d920ac",
                             "https://matrix.example.org", "@alice:example.org", "store-one", true}));
  // Only the identifiers are compared, since each saved account carries its own store identity.
  EXPECT_EQ(saved_account_from_session(second).id, a.id);
}

TEST(AccountLockPath, MatchesFixedVectors) {
  // The file name is a hash of fixed length, so characters of the key such as @ and : never reach
  // the path.
  EXPECT_EQ(account_lock_path("/data", account_lock_kind, "@alice:example.org"),
            "/data/locks/008936d2d4e3ba8026bcfd39e7cf6bbf3e8e02d66a11eca4bf31fb22f86ba278.lock");
  EXPECT_EQ(account_lock_path("/data", store_lock_kind, "matrix.example.org-0123456789abcdef0123456789abcdef"),
            "/data/locks/aa7377c1e0b01d85f2326e43eaf0c0e5fb9c2a11c8e6e642a040fdd815c2924e.lock");
}

// Sets or clears environment variables for one scope.
class ScopedEnv {
 public:
  // Copies the old value before changing it, because setenv may invalidate the pointer getenv
  // returned. A null value unsets the variable, while "" sets it to the empty text.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Undoes the changes in reverse. If a variable holding 1 is set to 2 and then 3, the saved
  // values are 1 and 2; restoring 2 and then 1 ends at the original.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // nullopt marks a variable that was not set, so it is removed again and not left empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataDirectory, FollowsXdgDataHomeAndHome) {
  struct Case {
    const char* home;
    const char* xdg_data_home;
    std::optional<std::string> expected;  // nullopt: the user database's home
  };
  // A relative or empty XDG_DATA_HOME is passed over as if it were unset.
  const Case cases[] = {
      {"/home/u", nullptr, "/home/u/.local/share/tovren"},
      {"/home/u", "/xdg/data", "/xdg/data/tovren"},
      {"/home/u", "relative/data", "/home/u/.local/share/tovren"},
      {"/home/u", "", "/home/u/.local/share/tovren"},
      {"", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("HOME", c.home);
    env.set("XDG_DATA_HOME", c.xdg_data_home);
    auto dir = accounts_data_dir();
    ASSERT_TRUE(dir.has_value());
    if (c.expected) {
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      // The home in the user database depends on the machine, so only the form is checked: an
      // absolute path ending in share/tovren.
      EXPECT_TRUE(dir->is_absolute());
      EXPECT_EQ(dir->filename(), "tovren");
      EXPECT_EQ(dir->parent_path().filename(), "share");
    }
    EXPECT_EQ(app_data_dir(), dir);
  }
}

}  // namespace
}  // namespace tovren
