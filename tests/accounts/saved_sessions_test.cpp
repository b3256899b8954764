/*
 * Tests how a session is encoded as one secret, kept in the system's credential store, and listed
 * in accounts.json without its tokens. The record test needs no store; the CredentialStore fixture
 * uses the Secret Service of the session bus and skips where there is none. Its tests use random
 * accounts and delete the entries they leave in the store. The last two tests belong together: one
 * starts the other as a helper process with a bus address that leads nowhere, to show that a
 * failed save leaves the files as they were.
 */
#include "accounts/saved_sessions.h"

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <random>

#include "accounts/identity.h"
#include "accounts/test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SavedSessionRecord, EncodesInKeyOrderAndDecodesStrictly) {
  SavedSession with{"https://hs.example.org", "store", {"@a:hs", "DEV", "secret-token", "refresh"}};
  SavedSession without{"https://hs.example.org", "store", {"@a:hs", "DEV", "secret-token", std::nullopt}};
  EXPECT_EQ(encode_saved_session(with),
            "{\"homeserver\":\"https://hs.example.org\",\"store_identity\":\"store\",\"session\":{\"user_id\":\"@a:hs\","
            "\"device_id\":\"DEV\",\"access_token\":\"secret-token\",\"refresh_token\":\"refresh\"}}");
  const std::string plain = encode_saved_session(without);
  // A missing refresh token is left out of the text altogether and not written as null.
  EXPECT_EQ(plain.find("refresh_token"), std::string::npos);

  struct Case {
    std::string text;
    std::optional<SavedSession> expected;
  };
  // A record may be an object with unknown members or an array in field order, where a session of
  // three elements has no refresh token. White space after the record is accepted, but a second
  // record is not. A missing access token, a repeated key and a number in place of a text are
  // refused too.
  const Case cases[] = {
      {plain, without},
      {encode_saved_session(with), with},
      {plain + "\n", without},
      {plain + plain, std::nullopt},
      {"{\"homeserver\":\"https://hs.example.org\",\"store_identity\":\"store\",\"x\":1,\"session\":{\"user_id\":"
       "\"@a:hs\",\"device_id\":\"DEV\",\"access_token\":\"secret-token\",\"y\":[]}}",
       without},
      {"[\"https://hs.example.org\",\"store\",[\"@a:hs\",\"DEV\",\"secret-token\"]]", without},
      {"[\"https://hs.example.org\",\"store\",[\"@a:hs\",\"DEV\",\"secret-token\",\"refresh\"]]", with},
      {"{\"homeserver\":\"h\",\"store_identity\":\"s\",\"session\":{\"user_id\":\"u\",\"device_id\":\"d\"}}",
       std::nullopt},
      {"{\"homeserver\":\"h\",\"homeserver\":\"h\",\"store_identity\":\"s\",\"session\":{}}", std::nullopt},
      {"{\"homeserver\":1,\"store_identity\":\"s\",\"session\":{}}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decode_saved_session(c.text);
    if (c.expected) {
      ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().full_text();
      EXPECT_EQ(*decoded, *c.expected) << c.text;
    } else {
      EXPECT_FALSE(decoded) << c.text;
    }
  }
}

// --- against the Secret Service of the test session bus ---------------------------------------------

class CredentialStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_session_bus()) GTEST_SKIP() << "needs a session bus with a Secret Service";
    test::app();
  }

  // A fresh, random account per test, so parallel tests never share an entry.
  static SavedSession random_session() {
    std::random_device rd;
    // The user ID has to vary, not just the store identity, because the entry's name is derived
    // from the homeserver and the user ID.
    std::string user = "@user" + std::to_string(rd()) + std::to_string(rd()) + ":example.org";
    return SavedSession{"https://hs.example.org", "store-" + std::to_string(rd()), {user, "DEV", "token", "refresh"}};
  }
};

// Writes an entry the way an earlier version did: under the legacy label.
QCoro::Task<bool> write_legacy_entry(std::string short_name, std::string secret) {
  // The label passed here is what makes the entry a legacy one; the key is the usual prefix and
  // the short name.
  QKeychain::WritePasswordJob job(QString::fromStdString(legacy_credential_label()));
  // The job is a local object of the coroutine, so it must not delete itself when it finishes, as
  // QKeychain jobs do by default.
  job.setAutoDelete(false);
  job.setKey(QString::fromStdString(std::string(credential_name_prefix) + short_name));
  job.setBinaryData(QByteArray::fromStdString(secret));
  // Turns the job's finished signal into a future the coroutine can await. The lambda shares
  // ownership of the promise, and the connection is made before the job starts, so the signal
  // cannot be missed.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QObject::connect(&job, &QKeychain::Job::finished, &job, [done] { done->finish(); });
  job.start();
  QFuture<void> finished = done->future();
  co_await finished;
  // The job is still alive after the wait, as it lives in the coroutine's frame, so its error can
  // be read here.
  co_return job.error() == QKeychain::NoError;
}

TEST_F(CredentialStore, WriteReadDeleteRoundTrip) {
  const std::string name = "test/" + random_session().session.user_id;
  // A missing entry is a successful read with no value, which callers can tell from a store that
  // failed.
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>());
  EXPECT_TRUE(test::run(delete_credential(name))) << "deleting a missing entry succeeds";
  ASSERT_TRUE(test::run(write_credential(name, "@u:hs", "first")));
  // Overwrites the first secret with one that holds a zero byte. The length is given because a
  // string built from the bare literal would stop at that byte: 3 + 1 + 3 + 1 makes 8.
  ASSERT_TRUE(test::run(write_credential(name, "@u:hs", std::string("sec\0ret\n", 8))));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>(std::string("sec\0ret\n", 8)));
  ASSERT_TRUE(test::run(delete_credential(name)));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>());
}

TEST_F(CredentialStore, LegacyLabelIsReadAndDeleted) {
  const std::string name = "legacy/" + random_session().session.user_id;
  ASSERT_TRUE(test::run(write_legacy_entry(name, "old secret")));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>("old secret"));
  // An entry under the default label wins over the legacy one.
  ASSERT_TRUE(test::run(write_credential(name, "@u:hs", "new secret")));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>("new secret"));
  // Deleting has to clear both labels. If only the new entry went, the next read would fall back
  // to the legacy one and bring the old secret back.
  ASSERT_TRUE(test::run(delete_credential(name)));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(name))), std::optional<std::string>()) << "both labels emptied";
}

TEST_F(CredentialStore, SaveSessionStoresSecretAndUpdatesList) {
  TempDir dir;
  SavedSession first = random_session();
  SavedSession second = random_session();
  // One session without a refresh token, so both forms of the record go through the store.
  second.session.refresh_token.reset();
  ASSERT_TRUE(test::run(save_session(dir.path(), first)));
  auto list = test::run(save_session(dir.path(), second));
  ASSERT_TRUE(list) << list.error().full_text();
  // Saving the first again keeps its place and makes it active.
  first.session.access_token = "refreshed";
  // The list now holds first and second in that order, with second active. Saving first again must
  // replace its secret and the active account without moving it to the end.
  list = test::run(save_session(dir.path(), first));
  ASSERT_TRUE(list);
  SavedAccount a = saved_account_from_session(first);
  SavedAccount b = saved_account_from_session(second);
  EXPECT_EQ(*list, (AccountList{1, a.id, {a, b}}));
  EXPECT_EQ(test::value_of(load_account_list(dir.path())), *list);
  // "refreshed" is the access token set above, so finding it here would mean that a secret had
  // reached the list file.
  EXPECT_EQ(test::read_file(dir.path() / "accounts.json").find("refreshed"), std::string::npos);
  EXPECT_EQ(test::value_of(test::run(read_session_credential(a.id))), std::optional<std::string>(encode_saved_session(first)));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(b.id))), std::optional<std::string>(encode_saved_session(second)));
  EXPECT_TRUE(test::run(delete_credential(a.id)));
  EXPECT_TRUE(test::run(delete_credential(b.id)));
}

TEST_F(CredentialStore, SaveSessionFailsBeforeTheStoreWhenTheListIsBad) {
  TempDir dir;
  // A list that cannot be decoded has to stop the save before the secret is written, or the store
  // would keep an entry that no list names.
  test::write_file(dir.path() / "accounts.json", "{broken");
  SavedSession s = random_session();
  auto list = test::run(save_session(dir.path(), s));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().text, "could not read the saved account list");
  EXPECT_EQ(test::value_of(test::run(read_session_credential(saved_account_from_session(s).id))), std::optional<std::string>());
  EXPECT_EQ(test::read_file(dir.path() / "accounts.json"), "{broken");
}

// A restored session is written back only where the entry or the list would change; the list file is
// kept in a layout the writer never makes, so a rewrite shows.
TEST_F(CredentialStore, RestoredSessionIsWrittenOnlyWhereSomethingChanged) {
  // What is in place before the restore: the same record, one with an older access token, the same
  // record under the legacy label, or the same record while the other account is active.
  enum class Stored { AsRestored, OlderToken, UnderLegacyLabel, OtherAccountActive };
  struct Case {
    const char* name;
    Stored stored;
    bool writes;
  };
  const Case cases[] = {
      {"unchanged", Stored::AsRestored, false},
      {"refreshed token", Stored::OlderToken, true},
      {"entry under the legacy label", Stored::UnderLegacyLabel, true},
      {"another account active", Stored::OtherAccountActive, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    SavedSession restored = random_session();
    SavedSession other = random_session();
    SavedAccount a = saved_account_from_session(restored);
    SavedAccount o = saved_account_from_session(other);
    // Both accounts are listed in the same order in each case; only the active one differs, and
    // only in the last case.
    const AccountList listed{1, c.stored == Stored::OtherAccountActive ? o.id : a.id, {a, o}};
    // The loader skips the two trailing newlines and the writer adds none, so saving even an equal
    // list changes the bytes.
    const std::string spaced = encode_account_list(listed) + "\n\n";
    test::write_file(dir.path() / "accounts.json", spaced);
    SavedSession before = restored;
    if (c.stored == Stored::OlderToken) before.session.access_token = "older";
    const std::string secret = encode_saved_session(before);
    // The legacy write gives a bool and the other a status, so the status is converted to give
    // both branches one type.
    const bool written = c.stored == Stored::UnderLegacyLabel ? test::run(write_legacy_entry(a.id, secret))
                                                              : bool(test::run(write_credential(a.id, a.user_id, secret)));
    ASSERT_TRUE(written);

    auto entry = test::value_of(test::run(read_session_credential_entry(a.id)));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->secret, secret);
    EXPECT_EQ(entry->legacy_label, c.stored == Stored::UnderLegacyLabel);
    // The entry goes in as it was read, which gives the call the stored secret and its label to
    // compare with the session.
    auto list = test::run(save_restored_session(dir.path(), restored, *entry));
    ASSERT_TRUE(list) << list.error().full_text();
    EXPECT_EQ(*list, (AccountList{1, a.id, {a, o}}));
    // The list file shows the write in each case. With an older token or a legacy label the list's
    // contents stay equal, yet the file is still rewritten.
    EXPECT_EQ(test::read_file(dir.path() / "accounts.json") != spaced, c.writes);
    auto now = test::value_of(test::run(read_session_credential_entry(a.id)));
    ASSERT_TRUE(now);
    // Whatever was stored before, the store ends with the restored record under the default label.
    EXPECT_EQ(now->secret, encode_saved_session(restored));
    EXPECT_FALSE(now->legacy_label);
    EXPECT_TRUE(test::run(delete_credential(a.id)));
  }
}

TEST_F(CredentialStore, MigratesPlaintextSession) {
  TempDir dir;
  SavedSession s = random_session();
  SavedAccount a = saved_account_from_session(s);
  // The newline after the record does not keep it from being decoded.
  test::write_file(dir.path() / "session.json", encode_saved_session(s) + "\n");
  auto list = test::run(migrate_plaintext_session(dir.path()));
  ASSERT_TRUE(list) << list.error().full_text();
  EXPECT_EQ(*list, (AccountList{1, a.id, {a}}));
  // The plaintext file has to go once its session is in the credential store, or the tokens would
  // stay readable on disk.
  EXPECT_FALSE(fs::exists(dir.path() / "session.json"));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(a.id))), std::optional<std::string>(encode_saved_session(s)));

  // Nothing to migrate: the list as it is.
  EXPECT_EQ(test::value_of(test::run(migrate_plaintext_session(dir.path()))), *list);
  EXPECT_TRUE(test::run(delete_credential(a.id)));
}

TEST_F(CredentialStore, PlaintextSessionOfAListedAccountIsDeletedWithoutSaving) {
  TempDir dir;
  SavedSession s = random_session();
  SavedAccount a = saved_account_from_session(s);
  // The account is listed but signed out, so an old plaintext session must not sign it in again.
  a.has_session = false;
  AccountList listed{1, std::nullopt, {a}};
  ASSERT_TRUE(save_account_list(dir.path(), listed));
  test::write_file(dir.path() / "session.json", encode_saved_session(s));
  // The list comes back unchanged: the account is neither made active nor marked as having a
  // session.
  EXPECT_EQ(test::value_of(test::run(migrate_plaintext_session(dir.path()))), listed);
  EXPECT_FALSE(fs::exists(dir.path() / "session.json"));
  EXPECT_EQ(test::value_of(test::run(read_session_credential(a.id))), std::optional<std::string>());
}

TEST_F(CredentialStore, UndecodablePlaintextSessionStays) {
  TempDir dir;
  // This is valid JSON without the required fields, so the file can be read and only decoding it
  // fails.
  test::write_file(dir.path() / "session.json", "{\"homeserver\":\"h\"}");
  // The second round shows that the first failure left the file in place, since a missing file
  // would give the list and no error.
  for (int run = 0; run < 2; ++run) {
    auto list = test::run(migrate_plaintext_session(dir.path()));
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), Error("the previous saved session could not be decoded"));
  }
  EXPECT_EQ(test::read_file(dir.path() / "session.json"), "{\"homeserver\":\"h\"}");
  fs::remove(dir.path() / "session.json");
  // A directory in the file's place makes the read itself fail, which has its own message apart
  // from the one for decoding.
  fs::create_directory(dir.path() / "session.json");
  auto unreadable = test::run(migrate_plaintext_session(dir.path()));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text, "could not read the previous saved session");
}

// Runs in a helper process whose session bus address leads nowhere: the store cannot be reached.
TEST(RefusingCredentialStore, HelperChecks) {
  if (!test::is_helper("RefusingCredentialStore.HelperChecks")) GTEST_SKIP() << "runs as a helper only";
  fs::path dir = std::getenv("TOVREN_TEST_DIR");
  // This must equal the session the starting test writes to session.json, because its encoding is
  // compared with that file below.
  SavedSession s{"https://hs.example.org", "store", {"@refused:example.org", "DEV", "token", std::nullopt}};
  // Read before the calls, so the comparison at the end shows whether a failed save touched the
  // list.
  const std::string list_before = test::read_file(dir / "accounts.json");

  auto saved = test::run(save_session(dir, s));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().text, "could not save the session in the operating system credential store");
  EXPECT_EQ(saved.error().causes.size(), 1u) << saved.error().full_text();

  // Migrating saves the session through the same store, so it fails with the same message and must
  // keep session.json, the only copy left.
  auto migrated = test::run(migrate_plaintext_session(dir));
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().text, "could not save the session in the operating system credential store");

  // A store that cannot be reached is an error for reading and deleting alike, while a missing
  // entry in a working store is an error for neither.
  EXPECT_FALSE(test::run(read_session_credential("x")));
  EXPECT_FALSE(test::run(delete_credential("x")));
  EXPECT_EQ(test::read_file(dir / "accounts.json"), list_before);
  EXPECT_EQ(test::read_file(dir / "session.json"), encode_saved_session(s));
  // The failed calls leave the "locks" directory behind, but no temporary file and no other copy
  // of the session.
  EXPECT_EQ(test::entries(dir), (std::vector<std::string>{"accounts.json", "locks", "session.json"}));
}

TEST(RefusingCredentialStore, NothingIsLostOrWrittenInTheClear) {
  TempDir dir;
  // An account unrelated to the session gives the helper a list in which an added account or a
  // changed active one would show.
  SavedAccount other{std::string(64, 'e'), "https://hs", "@other:hs", "s", true};
  ASSERT_TRUE(save_account_list(dir.path(), AccountList{1, other.id, {other}}));
  SavedSession s{"https://hs.example.org", "store", {"@refused:example.org", "DEV", "token", std::nullopt}};
  test::write_file(dir.path() / "session.json", encode_saved_session(s));
  QProcessEnvironment env;
  env.insert("TOVREN_TEST_DIR", QString::fromStdString(dir.path().string()));
  // Nothing creates a socket at "no-bus", so the helper cannot connect to a session bus through
  // this address.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QString::fromStdString((dir.path() / "no-bus").string()));
  auto helper = test::start_helper("RefusingCredentialStore.HelperChecks", env);
  ASSERT_TRUE(test::wait_for_exit(*helper));
  const std::string output = helper->readAllStandardOutput().toStdString();
  EXPECT_EQ(helper->exitCode(), 0) << output;
  // A skipped test also exits with 0, so the exit code alone does not prove that the helper's
  // checks ran. The output has to say that one test passed.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace tovren
