// Sign-in, registration, probe and restore against the test homeserver over real HTTP, with the
// saved session and the store key in the Secret Service of the test session bus.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <variant>

#include "accounts/identity.h"
#include "accounts/test_support.h"
#include "matrix/auth/session_flows.h"
#include "matrix/session/matrix_task.h"
#include "session_fixture.h"

namespace tovren::matrix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class SessionFlows : public SessionTest {
 protected:
  int device_count(const testing::TestUser& user) {
    auto r = hs_.request("GET", "/_matrix/client/v3/devices", nullptr, user.access_token);
    return r.status == 200 ? static_cast<int>(r.body["devices"].size()) : -1;
  }
};

TEST_F(SessionFlows, SignInThenRestoreAfterARestartWithNothingTyped) {
  hs_.register_user("alice", "secret");
  auto signed_in = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  ASSERT_TRUE(signed_in) << error_text(signed_in.error());
  SessionPtr session = signed_in->ptr;
  EXPECT_EQ(session->homeserver, hs_.base_url() + "/");
  EXPECT_EQ(session->store_identity, "alice");
  EXPECT_EQ(session_user_id_string(*session), "@alice:" + hs_.server_name());
  EXPECT_FALSE(session_device_id_string(*session).empty());

  // Every directory holding account data is private.
  const fs::path store = account_store_dir(data_dir(), *parse_url(session->homeserver), "alice");
  for (const fs::path& dir : {data_dir(), data_dir() / "stores", store}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  // The new store got a key of its own, kept beside the saved sessions.
  auto key = test::run(read_session_credential(std::string(store_key_short_name_prefix) + store.filename().string()));
  ASSERT_TRUE(key && *key);
  EXPECT_EQ((*key)->size(), 64u);

  auto saved = saved_session_of(*session);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(test::run(save_session(data_dir(), *saved)));
  const std::string id = account_identifier(saved->homeserver, saved->session.user_id);
  session.reset();
  signed_in = SessionResult{};
  wait_until_closed(saved_account_from_session(*saved));

  // The list in a layout its writer never makes: a restore that changes nothing leaves it as it is.
  const std::string spaced = encode_account_list(*load_account_list(data_dir())) + "\n\n";
  test::write_file(data_dir() / "accounts.json", spaced);

  // "Restart": a new flow from the account list and the credential alone.
  bool opening_shown = false;
  auto restored = test::run(restore_saved_account(id, [&] { opening_shown = true; }, [] { return true; }));
  ASSERT_TRUE(restored) << error_text(restored.error());
  ASSERT_TRUE(*restored && (*restored)->session);
  EXPECT_TRUE(opening_shown);
  EXPECT_EQ(test::read_file(data_dir() / "accounts.json"), spaced) << "rewritten though nothing changed";
  SessionPtr again = (*restored)->session->ptr;
  EXPECT_EQ(session_user_id_string(*again), saved->session.user_id);
  EXPECT_EQ(session_device_id_string(*again), saved->session.device_id);
  EXPECT_EQ((*restored)->accounts.active, std::optional<std::string>(id));

  // A second restore of the open account meets the account lock.
  auto second = test::run(restore_saved_account(id, {}, [] { return true; }));
  ASSERT_FALSE(second);
  EXPECT_TRUE(is_account_in_use(second.error()));
  auto open = is_account_open_elsewhere(data_dir(), (*restored)->accounts.accounts.front());
  EXPECT_EQ(open, Result<bool>(true));
}

TEST_F(SessionFlows, SignInFailuresKeepTheirTexts) {
  auto alice = hs_.register_user("alice", "secret");
  auto wrong = test::run(sign_in(hs_.base_url(), "alice", "not-it"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(lock_error_text(wrong.error()).text, "Matrix login failed");

  auto bad_url = test::run(sign_in("not a url", "alice", "secret"));
  ASSERT_FALSE(bad_url);
  EXPECT_FALSE(is_account_in_use(bad_url.error()));

  matrix_timeouts().login = std::chrono::milliseconds(300);
  hs_.set_fault({{"delay_ms", 1500}});
  auto slow = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  hs_.clear_faults();
  ASSERT_FALSE(slow);
  EXPECT_EQ(error_text(slow.error()), "timed out contacting the homeserver during login");
  // The store lock was let go with the failed attempt.
  matrix_timeouts() = MatrixTimeouts{};
  auto ok = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  EXPECT_TRUE(ok) << error_text(ok.error());
  (void)alice;
}

TEST_F(SessionFlows, TheSameAccountInASecondPlaceIsRefusedAndLeavesNoOrphanDevice) {
  auto alice = hs_.register_user("alice", "secret");
  auto first = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  ASSERT_TRUE(first) << error_text(first.error());
  const int devices = device_count(alice);

  // Same store identity: refused at the store lock before any login request.
  auto same = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  ASSERT_FALSE(same);
  EXPECT_TRUE(is_account_in_use(same.error()));
  // A full Matrix ID is another store identity: the login succeeds, the account lock refuses, and
  // the device the login created is logged out again.
  auto full = test::run(sign_in(hs_.base_url(), "@alice:" + hs_.server_name(), "secret"));
  ASSERT_FALSE(full);
  EXPECT_TRUE(is_account_in_use(full.error()));
  EXPECT_EQ(device_count(alice), devices);
}

// A saved account's stores open whichever way its name is typed, and only for that user: another
// user signed in over them is refused, and the device that login made goes again.
TEST_F(SessionFlows, ASavedAccountsStoresOpenForItsUserWhateverTheSpelling) {
  SessionPtr session = signed_in("alice");
  ASSERT_TRUE(session);
  auto account = saved_account_from_session(*saved_session_of(*session));
  ASSERT_EQ(account.store_identity, "alice");
  session.reset();
  wait_until_closed(account);
  const SavedStores stores{account.store_identity, account.user_id};

  auto full = test::run(sign_in(hs_.base_url(), account.user_id, "pw-alice", std::nullopt, stores));
  ASSERT_TRUE(full) << error_text(full.error());
  EXPECT_EQ(full->ptr->store_identity, "alice");
  full = SessionResult{};
  wait_until_closed(account);

  auto bob = hs_.register_user("bob", "pw-bob");
  const int devices = device_count(bob);
  auto other = test::run(sign_in(hs_.base_url(), "bob", "pw-bob", std::nullopt, stores));
  ASSERT_FALSE(other);
  EXPECT_NE(error_text(other.error()).find("not the saved account " + account.user_id), std::string::npos)
      << error_text(other.error());
  EXPECT_EQ(device_count(bob), devices) << "the device signed in over another user's stores stayed";
}

// Signing a device in again: while the homeserver still holds the device its crypto store stays; a
// device the homeserver deleted meanwhile (signed out everywhere) signs in as a new device with keys
// of its own, the old store set aside, and no empty device left under the old id.
TEST_F(SessionFlows, SigningInAgainKeepsTheDeviceOnlyWhileTheHomeserverHoldsIt) {
  SessionPtr session = signed_in("alice");
  ASSERT_TRUE(session);
  sync(session);  // the device's keys go up
  const std::string device = session_device_id_string(*session);
  const fs::path store = account_store_dir(data_dir(), *parse_url(session->homeserver), "alice");
  auto set_aside = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(store)) n += entry.path().filename().string().find("earlier-device") != std::string::npos;
    return n;
  };
  auto account = saved_account_from_session(*saved_session_of(*session));
  session.reset();
  wait_until_closed(account);

  auto again = test::run(sign_in(hs_.base_url(), "alice", "pw-alice", device));
  ASSERT_TRUE(again) << error_text(again.error());
  EXPECT_EQ(session_device_id_string(*again->ptr), device);
  EXPECT_EQ(set_aside(), 0) << "the crypto store of the device signed in again was set aside";
  SessionPtr kept = again->ptr;
  again = SessionResult{};
  auto user = hs_.login("alice", "pw-alice");
  ASSERT_EQ(hs_.request("POST", "/_matrix/client/v3/logout/all", json::object(), user.access_token).status, 200);
  kept.reset();
  wait_until_closed(account);

  auto recreated = test::run(sign_in(hs_.base_url(), "alice", "pw-alice", device));
  ASSERT_TRUE(recreated) << error_text(recreated.error());
  const std::string fresh = session_device_id_string(*recreated->ptr);
  EXPECT_NE(fresh, device) << "a deleted device came back under its id, whose old keys its peers remember";
  EXPECT_GE(set_aside(), 1) << "the new device took the deleted device's crypto store";
  auto later = hs_.login("alice", "pw-alice");
  auto devices = hs_.request("GET", "/_matrix/client/v3/devices", nullptr, later.access_token);
  ASSERT_EQ(devices.status, 200) << devices.raw;
  std::set<std::string> listed;
  for (const json& d : devices.body["devices"]) listed.insert(d.value("device_id", ""));
  EXPECT_EQ(listed, (std::set<std::string>{fresh, later.device_id})) << devices.raw;
}

TEST_F(SessionFlows, RegistrationCompletesDummyTokenAndTermsFlowsAndRefusesOthers) {
  const json policies = {{"privacy", {{"version", "1"}, {"en", {{"name", "Privacy"}, {"url", "https://example.org/p"}}}}}};
  hs_.set_config({{"registration_tokens", json::array({"let-me-in"})}, {"terms_policies", policies}});

  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.dummy"})}}})}});
  auto dummy = test::run(sign_up(hs_.base_url(), "dora", "pw-dora", std::nullopt, std::nullopt));
  ASSERT_TRUE(dummy) << error_text(dummy.error());
  EXPECT_EQ(session_user_id_string(*dummy->ptr), "@dora:" + hs_.server_name());

  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.registration_token"})}}})}});
  auto no_token = test::run(sign_up(hs_.base_url(), "tom", "pw-tom", std::nullopt, std::nullopt));
  ASSERT_FALSE(no_token);
  EXPECT_EQ(error_text(no_token.error()), "enter the registration token from the homeserver administrator");
  auto token = test::run(sign_up(hs_.base_url(), "tom2", "pw-tom", std::string("let-me-in"), std::nullopt));
  ASSERT_TRUE(token) << error_text(token.error());

  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.terms"})}}})}});
  auto probe = test::run(discover_server(hs_.base_url(), true));
  ASSERT_TRUE(probe) << probe.error().full_text();
  ASSERT_TRUE(probe->registration && probe->registration->terms);
  EXPECT_EQ(probe->registration->policies, (std::vector<ServerPolicy>{{"Privacy", "https://example.org/p"}}));
  auto unaccepted = test::run(sign_up(hs_.base_url(), "tess", "pw-tess", std::nullopt, std::nullopt));
  ASSERT_FALSE(unaccepted);
  EXPECT_EQ(error_text(unaccepted.error()),
            "The server terms need your approval or have changed. Go back to server selection, review the terms, and try "
            "again.");
  auto terms = test::run(sign_up(hs_.base_url(), "tess2", "pw-tess", std::nullopt, probe->registration->terms));
  ASSERT_TRUE(terms) << error_text(terms.error());

  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.recaptcha", "m.login.terms"})}}, {{"stages", json::array({"m.login.email.identity"})}}})}});
  auto unsupported = test::run(sign_up(hs_.base_url(), "uma", "pw-uma", std::nullopt, std::nullopt));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(error_text(unsupported.error()),
            "this homeserver requires an unsupported registration flow (m.login.recaptcha + m.login.terms or "
            "m.login.email.identity). Tovren supports dummy, registration-token, and terms flows");
}

TEST_F(SessionFlows, SlowAnswersGiveTheTimeOutTexts) {
  matrix_timeouts().registration_request = std::chrono::milliseconds(300);
  matrix_timeouts().server_probe = std::chrono::milliseconds(300);
  hs_.set_fault({{"delay_ms", 1500}});
  auto reg = test::run(sign_up(hs_.base_url(), "sam", "pw-sam", std::nullopt, std::nullopt));
  auto probe = test::run(discover_server(hs_.base_url(), false));
  hs_.clear_faults();
  ASSERT_FALSE(reg);
  EXPECT_EQ(error_text(reg.error()), "timed out contacting the homeserver during registration");
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().text, "The server took too long to respond. Check the address and try again.");
}

TEST_F(SessionFlows, ProbeRefusesAServerWithoutPasswordSignIn) {
  hs_.set_config({{"login_flows", json::array({{{"type", "m.login.sso"}}})}});
  auto probe = test::run(discover_server(hs_.base_url(), true));
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().text,
            "This server does not offer password sign-in. Its sign-in method is not supported in Tovren yet. Choose "
            "another server or client.");
}

}  // namespace
}  // namespace tovren::matrix
