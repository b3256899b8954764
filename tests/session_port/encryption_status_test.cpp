// The encryption status load against the test homeserver: a new device is not verified and has no
// backup to worry about; once another device made a backup, the status says this one has not
// unlocked it.
#include <gtest/gtest.h>

#include "matrix/session/crypto_status.h"
#include "matrix_session/session_fixture.h"
#include "ui/session_port/loops.h"

using namespace tovren;

namespace {

class SessionPortEncryption : public matrix::SessionTest {};

TEST_F(SessionPortEncryption, TheStatusFollowsTheHomeserversBackup) {
  matrix::SessionPtr session = signed_in("frank");
  ASSERT_TRUE(session);
  {
    auto loaded = test::run(ui::load_encryption_status(session));
    EXPECT_EQ(loaded.session, session);
    ASSERT_TRUE(loaded.value) << loaded.value.error().full_text();
    EXPECT_TRUE(loaded.value->verification_state == "Unverified" || loaded.value->verification_state == "Unknown")
        << loaded.value->verification_state;
    EXPECT_FALSE(loaded.value->cross_signing_ready);
    EXPECT_FALSE(loaded.value->backup_exists);
    EXPECT_FALSE(loaded.value->backup_enabled);
    EXPECT_EQ(loaded.value->problem, std::nullopt);
  }

  auto other = hs_.login("frank", "pw-frank");
  auto made = hs_.request("POST", "/_matrix/client/v3/room_keys/version",
                          {{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"}, {"auth_data", {{"public_key", "abc"}}}},
                          other.access_token);
  ASSERT_EQ(made.status, 200) << made.raw;
  auto loaded = test::run(ui::load_encryption_status(session));
  ASSERT_TRUE(loaded.value) << loaded.value.error().full_text();
  EXPECT_TRUE(loaded.value->backup_exists);
  EXPECT_FALSE(loaded.value->backup_enabled);
  EXPECT_EQ(loaded.value->problem, std::optional<std::string>(matrix::backup_not_unlocked_text));

  // A homeserver that fails the check: still a status, with the failure as its problem.
  hs_.set_fault({{"fail_count", 1}, {"fail_status", 500}, {"fail_errcode", "M_UNKNOWN"}, {"fail_path", "/room_keys/version"}});
  auto failed = test::run(ui::load_encryption_status(session));
  hs_.clear_faults();
  ASSERT_TRUE(failed.value) << failed.value.error().full_text();
  ASSERT_TRUE(failed.value->problem);
  EXPECT_EQ(failed.value->problem->rfind(matrix::backup_check_failed_prefix, 0), 0u) << *failed.value->problem;
  EXPECT_FALSE(failed.value->backup_exists);
}

}  // namespace
