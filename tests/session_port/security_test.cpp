// The security section's operations against the test homeserver: the cross-signing set-up and its
// password step, recovery set-up, reset and unlock, the key upload and a room's key download, with
// the refusals that must change nothing on the server.
#include <gtest/gtest.h>

#include "accounts/identity.h"
#include "accounts/saved_sessions.h"
#include "matrix/auth/session_flows.h"
#include "matrix/session/key_recovery.h"
#include "matrix_session/session_fixture.h"
#include "ui/session_port/security.h"

using namespace tovren;
using nlohmann::json;

namespace {

class SessionPortSecurity : public matrix::SessionTest {
 protected:
  std::string backup_version(const tovren::testing::TestUser& user) {
    auto r = hs_.request("GET", "/_matrix/client/v3/room_keys/version", nullptr, user.access_token);
    return r.status == 200 ? r.body.value("version", "") : std::string();
  }
  // The room keys the user's current backup holds, over all rooms.
  std::size_t keys_in_backup(const tovren::testing::TestUser& user) {
    auto r = hs_.request("GET", "/_matrix/client/v3/room_keys/keys?version=" + backup_version(user), nullptr, user.access_token);
    const json rooms = r.body.value("rooms", json::object());
    std::size_t n = 0;
    for (const auto& [room, keys] : rooms.items()) n += keys.value("sessions", json::object()).size();
    return n;
  }
};

TEST_F(SessionPortSecurity, CrossSigningAsksForThePasswordWhenTheHomeserverDoesAndIsThenSetUpOnce) {
  ASSERT_EQ(hs_.request("POST", "/_tovren_test/config", {{"cross_signing_upload_requires_password", true}}).status, 200);
  matrix::SessionPtr session = signed_in("gina");
  ASSERT_TRUE(session);
  const std::string user = session->client.get()->user_id();
  struct Step {
    const char* what;
    std::optional<ui::port::VerificationSetupRequest> request;
    ui::port::VerificationSetupKind kind;
    bool homeserver_error;  // the password step carries the homeserver's complaint
  };
  std::optional<std::string> uia_session;
  const Step steps[] = {
      {"no password yet", std::nullopt, ui::port::VerificationSetupKind::PasswordRequired, false},
      {"a wrong password", ui::port::VerificationSetupRequest{user, "not-it", {}}, ui::port::VerificationSetupKind::PasswordRequired, true},
      {"the password", ui::port::VerificationSetupRequest{user, "pw-gina", {}}, ui::port::VerificationSetupKind::Completed, false},
      {"once more", std::nullopt, ui::port::VerificationSetupKind::AlreadySetUp, false},
  };
  for (Step step : steps) {
    SCOPED_TRACE(step.what);
    if (step.request) step.request->session = uia_session;
    auto done = test::run(ui::port::set_up_cross_signing(session, step.request));
    EXPECT_EQ(done.session, session);
    ASSERT_TRUE(done.value.outcome) << done.value.outcome.error().full_text();
    EXPECT_EQ(*done.value.outcome, step.kind);
    if (step.kind == ui::port::VerificationSetupKind::PasswordRequired) {
      EXPECT_TRUE(done.value.step.session.has_value());
      EXPECT_EQ(done.value.step.error.has_value(), step.homeserver_error);
      uia_session = done.value.step.session;
    }
    ASSERT_TRUE(done.value.status);
  }
  auto status = test::run(ui::load_encryption_status(session));
  ASSERT_TRUE(status.value);
  EXPECT_TRUE(status.value->cross_signing_ready);
}

TEST_F(SessionPortSecurity, RefusalsChangeNothingOnTheServer) {
  matrix::SessionPtr session = signed_in("hana");
  ASSERT_TRUE(session);
  auto other = hs_.login("hana", "pw-hana");

  // Without the three private cross-signing keys a reset stops before any request.
  auto reset = test::run(ui::port::reset_key_recovery(session));
  ASSERT_FALSE(reset.value);
  EXPECT_EQ(reset.value.error().full_text(),
            "This device does not hold all verification keys. Verify it with another trusted device before resetting recovery.");
  EXPECT_EQ(backup_version(other), "");

  // Not connected to a backup: the upload says what to do, and so does a room's key download.
  auto upload = test::run(ui::port::upload_keys_to_backup(session));
  ASSERT_FALSE(upload.value.result);
  EXPECT_EQ(upload.value.result.error().full_text(),
            "unlock your existing backup with Recover keys, or use Enable recovery if you have no backup yet");
  struct Download {
    const char* room;
    const char* starts_with;
  };
  for (const Download& d : {Download{"not a room", ""}, Download{"!somewhere:localhost", "this device has not unlocked your key backup"}}) {
    SCOPED_TRACE(d.room);
    auto done = test::run(matrix::download_room_keys(session, d.room));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().full_text().rfind(d.starts_with, 0), 0u) << done.error().full_text();
  }

  // Another device's backup exists: set-up refuses and leaves it in place.
  auto made = hs_.request("POST", "/_matrix/client/v3/room_keys/version",
                          {{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"}, {"auth_data", {{"public_key", "abc"}}}},
                          other.access_token);
  ASSERT_EQ(made.status, 200) << made.raw;
  const std::string version = backup_version(other);
  auto enabled = test::run(ui::port::enable_key_recovery(session, "a passphrase"));
  ASSERT_FALSE(enabled.value.result);
  EXPECT_EQ(enabled.value.result.error().full_text(),
            "An encryption backup already exists. Use Reconnect backup with your current recovery key or passphrase.");
  EXPECT_EQ(backup_version(other), version);
  EXPECT_TRUE(enabled.value.status.backup_exists);

  // The account has no secret storage: nothing to unlock.
  auto unlock = test::run(ui::port::reconnect_key_backup(session, "a passphrase", std::nullopt));
  ASSERT_FALSE(unlock.value.result);
  EXPECT_EQ(unlock.value.result.error().full_text(), "the account has no secret storage");
}

TEST_F(SessionPortSecurity, RecoveryMadeByOneDeviceUnlocksAnotherWithTheKeyOrThePassphraseOnly) {
  matrix::SessionPtr first = signed_in("iris");
  ASSERT_TRUE(first);
  auto setup = test::run(ui::port::set_up_cross_signing(first, std::nullopt));
  ASSERT_TRUE(setup.value.outcome) << setup.value.outcome.error().full_text();
  auto enabled = test::run(ui::port::enable_key_recovery(first, "river stone"));
  ASSERT_TRUE(enabled.value.result) << enabled.value.result.error().full_text();
  EXPECT_TRUE(enabled.value.status.backup_enabled);
  const std::string key = *enabled.value.result;

  // A second device of the account: another program with its own data folder.
  ::setenv("XDG_DATA_HOME", (home_.path() / "second-data").c_str(), 1);
  auto second = test::run(matrix::sign_in(hs_.base_url(), "iris", "pw-iris"));
  ASSERT_TRUE(second);
  matrix::SessionPtr fresh = second->ptr;
  struct Attempt {
    const char* what;
    std::string secret;
    bool unlocks;
  };
  for (const Attempt& a : {Attempt{"another passphrase", "river stones", false}, Attempt{"the passphrase", "river stone", true},
                           Attempt{"the recovery key", key, true}}) {
    SCOPED_TRACE(a.what);
    auto done = test::run(ui::port::reconnect_key_backup(fresh, a.secret, std::nullopt));
    EXPECT_EQ(static_cast<bool>(done.value.result), a.unlocks) << (done.value.result ? "" : done.value.result.error().full_text());
    EXPECT_EQ(done.value.status.backup_enabled, a.unlocks);
  }
  auto status = test::run(ui::load_encryption_status(fresh));
  ASSERT_TRUE(status.value);
  EXPECT_TRUE(status.value->cross_signing_ready);  // the keys came from secret storage
}

// Room keys from long before the backup, and the program stopped while they go up: the set-up still
// leaves secret storage that the passphrase opens, and the program started again sends the rest.
TEST_F(SessionPortSecurity, RecoveryWhoseKeyUploadStoppedHalfWayIsFinishedAfterARestart) {
  constexpr std::size_t rooms = 250;  // a room key for each: more than one upload request takes
  auto reader = hs_.register_user("lena", "pw-lena");
  std::optional<SavedSession> saved;
  {
    auto signed_in = test::run(matrix::sign_in(hs_.base_url(), "lena", "pw-lena"));
    ASSERT_TRUE(signed_in);
    matrix::SessionPtr session = signed_in->ptr;
    auto setup = test::run(ui::port::set_up_cross_signing(session, std::nullopt));
    ASSERT_TRUE(setup.value.outcome) << setup.value.outcome.error().full_text();
    const std::string user = session->client.get()->user_id();
    auto crypto = session->client.get()->crypto();
    ASSERT_TRUE(crypto);
    for (std::size_t i = 0; i < rooms; ++i)
      ASSERT_TRUE(crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) {
        return m.share_room_key("!past" + std::to_string(i) + ":localhost", {user}, {});
      }));

    // The first upload request goes through; then the connection fails and the program is closed.
    hs_.set_fault({{"fail_count", 1000}, {"fail_path", "/room_keys/keys"}, {"pass_count", 1}});
    auto enabled = test::run(ui::port::enable_key_recovery(session, "lantern hill"));
    hs_.clear_faults();
    ASSERT_FALSE(enabled.value.result);
    EXPECT_TRUE(enabled.value.status.backup_exists);
    const std::size_t first = keys_in_backup(reader);
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, rooms);
    auto kept = matrix::saved_session_of(*session);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(test::run(save_session(data_dir(), *kept)));
    saved = *kept;
  }
  wait_until_closed(saved_account_from_session(*saved));

  auto restored = test::run(matrix::restore_saved_account(account_identifier(saved->homeserver, saved->session.user_id), {},
                                                          [] { return true; }));
  ASSERT_TRUE(restored && *restored && (*restored)->session);
  matrix::SessionPtr again = (*restored)->session->ptr;
  sync(again);  // the sync loop's round sends what waits
  EXPECT_EQ(keys_in_backup(reader), rooms);
  auto upload = test::run(ui::port::upload_keys_to_backup(again));
  EXPECT_TRUE(upload.value.result) << upload.value.result.error().full_text();
  EXPECT_TRUE(upload.value.status.backup_enabled);

  // Secret storage was set up before the upload failed: another device opens it with the passphrase.
  ::setenv("XDG_DATA_HOME", (home_.path() / "second-data").c_str(), 1);
  auto second = test::run(matrix::sign_in(hs_.base_url(), "lena", "pw-lena"));
  ASSERT_TRUE(second);
  auto unlocked = test::run(ui::port::reconnect_key_backup(second->ptr, "lantern hill", std::nullopt));
  EXPECT_TRUE(unlocked.value.result) << unlocked.value.result.error().full_text();
  EXPECT_TRUE(unlocked.value.status.backup_enabled);
}

}  // namespace
