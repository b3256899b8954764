// The port's account requests against the test homeserver over real HTTP, with the saved sessions
// in the Secret Service of the test's private bus: the server check, sign-in and its refusal as
// the screen shows it, registration through a token and terms flow, and a saved session restored
// with nothing typed, then forgotten.
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "accounts/test_support.h"
#include "test_homeserver.h"
#include "ui/sign_in/sign_in_handlers.h"
#include "ui/sign_in/sign_in_snapshot.h"
#include "ui/test_seams.h"

namespace tovren::ui::port::session_port_accounts_test {
namespace {

using nlohmann::json;

class PortAccounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::have_session_bus()) GTEST_SKIP() << "needs the Secret Service of a session bus";
    ::setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
  }

  // A restore of the account just let go of: its locks are released on the session's own thread,
  // so an "in use" answer is asked again until that happened.
  std::optional<std::expected<RestoreAnswer, AuthFailure>> restore(const std::string& id) {
    for (int attempt = 0;; ++attempt) {
      auto answer = test::run(restore_saved_account(id, 7, std::make_shared<std::atomic<bool>>(false)));
      EXPECT_EQ(answer.generation, 7u);
      EXPECT_FALSE(answer.session);
      if (attempt < 200 && answer.value && !*answer.value && answer.value->error().account_in_use) {
        QThread::msleep(10);
        continue;
      }
      return std::move(answer.value);
    }
  }

  test::TempDir home_;
  testing::TestHomeserver hs_;
};

TEST_F(PortAccounts, ServerCheckAnswersForItsGenerationWithWhatTheServerAllows) {
  const json policies = {{"terms", {{"version", "2"}, {"en", {{"name", "Terms of use"}, {"url", "https://example.org/terms"}}}}}};
  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.registration_token", "m.login.terms"})}}})},
                  {"terms_policies", policies},
                  // A typed address is the homeserver itself; the discovery document is not asked.
                  {"well_known", {{"m.homeserver", {{"base_url", "http://127.0.0.1:9"}}}}}});
  auto found = test::run(discover_server(hs_.base_url(), true, 41));
  EXPECT_EQ(found.generation, 41u);
  EXPECT_FALSE(found.session);
  ASSERT_TRUE(found.value) << found.value.error().text;
  EXPECT_EQ(found.value->homeserver, hs_.base_url() + "/");
  ASSERT_TRUE(found.value->registration);
  EXPECT_TRUE(found.value->registration->token_required);
  EXPECT_EQ(found.value->registration->policies, (std::vector<sign_in::ServerPolicy>{{"Terms of use", "https://example.org/terms"}}));

  // What the screen says for servers that cannot be used.
  struct Case {
    std::string query;
    bool registering;
    json config;
    std::string text;
  };
  const std::vector<Case> cases = {
      {hs_.base_url(), true, {{"registration_enabled", false}},
       "Registration is closed on this server. Choose another server, or sign in to an existing account."},
      {hs_.base_url(), false, {{"login_flows", json::array({{{"type", "m.login.token"}}})}},
       "This server does not offer password sign-in. Its sign-in method is not supported in Tovren yet. Choose another "
       "server or client."},
      {"http://127.0.0.1:9", false, json::object(),
       "Could not reach this Matrix server. Check the address and your connection, then try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    hs_.set_config(c.config);
    auto refused = test::run(discover_server(c.query, c.registering, 3));
    ASSERT_FALSE(refused.value);
    EXPECT_EQ(sign_in::auth_error_text(refused.value.error(), c.registering, true), c.text);
  }
}

TEST_F(PortAccounts, SignInAndAWrongPasswordAsTheFormShowsIt) {
  hs_.register_user("alice", "secret");
  auto wrong = test::run(sign_in(hs_.base_url(), "alice", "not-it"));
  ASSERT_FALSE(wrong.value);
  EXPECT_EQ(wrong.value.error().errcode, "M_FORBIDDEN");
  RootState state;
  state.auth.busy = true;
  RootUpdate step(state);
  sign_in::apply_sign_in_result(step, std::move(wrong.value), false);
  const sign_in::SignInSnapshot snap = sign_in::build_sign_in_snapshot(state);
  EXPECT_EQ(snap.general_error, "Sign-in was rejected. Check your username and password, and try again.");
  EXPECT_EQ(snap.field_errors, (std::array<std::string, 5>{}));
  EXPECT_TRUE(step.tasks.empty());
  EXPECT_FALSE(state.auth.busy);

  auto signed_in = test::run(sign_in(hs_.base_url(), "alice", "secret"));
  ASSERT_TRUE(signed_in.value) << signed_in.value.error().text;
  EXPECT_EQ(session_user_id(signed_in.value->session), "@alice:" + hs_.server_name());
  EXPECT_EQ(session_homeserver(signed_in.value->session), hs_.base_url() + "/");
}

TEST_F(PortAccounts, RegisterThroughTokenAndTermsThenRestoreTheSavedSessionWithNothingTypedThenForget) {
  const json policies = {{"privacy", {{"version", "1"}, {"en", {{"name", "Privacy"}, {"url", "https://example.org/p"}}}}}};
  hs_.set_config({{"registration_flows", json::array({{{"stages", json::array({"m.login.registration_token", "m.login.terms"})}}})},
                  {"registration_tokens", json::array({"let-me-in"})},
                  {"terms_policies", policies}});
  auto found = test::run(discover_server(hs_.base_url(), true, 1));
  ASSERT_TRUE(found.value && found.value->registration);

  auto refused = test::run(register_account(found.value->homeserver, "dora", "pw-dora", "wrong", found.value->registration));
  ASSERT_FALSE(refused.value);
  // The session layer's own text for a refused step reaches the screen as it is.
  EXPECT_EQ(sign_in::auth_error_text(refused.value.error(), true, false),
            "The server rejected this registration step: Invalid registration token. Check your registration token or go "
            "back to server selection.");

  auto made = test::run(register_account(found.value->homeserver, "dora", "pw-dora", "let-me-in", found.value->registration));
  ASSERT_TRUE(made.value) << made.value.error().text;
  SessionHandle session = made.value->session;
  const std::string user_id = session_user_id(session);
  EXPECT_EQ(user_id, "@dora:" + hs_.server_name());
  EXPECT_EQ(hs_.login("dora", "pw-dora").user_id, user_id);

  auto saved = test::run(save_session(session));
  EXPECT_FALSE(saved.value.warning) << *saved.value.warning;
  ASSERT_TRUE(saved.value.accounts);
  ASSERT_EQ(saved.value.accounts->accounts.size(), 1u);
  const SavedAccount account = saved.value.accounts->accounts.front();
  EXPECT_EQ(account.user_id, user_id);
  EXPECT_TRUE(account.has_session);
  EXPECT_EQ(saved.value.accounts->active, std::optional<std::string>(account.id));

  // Let go of the session as the window does on close; the restore needs no password.
  saved.value.session.reset();
  made.value->session.reset();
  session.reset();
  auto restored = restore(account.id);
  ASSERT_TRUE(restored && *restored) << (restored ? (*restored).error().text : "no answer");
  ASSERT_TRUE((*restored)->session);
  EXPECT_EQ(session_user_id((*restored)->session), user_id);
  EXPECT_EQ((*restored)->account_id, account.id);

  // A cancelled restore answers nothing.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  EXPECT_FALSE(test::run(restore_saved_account(account.id, 8, cancel)).value);

  (*restored)->session.reset();
  restored.reset();
  auto forgotten = test::run(forget_account(account.id));
  EXPECT_EQ(forgotten.value.account_id, account.id);
  ASSERT_TRUE(forgotten.value.accounts) << forgotten.value.accounts.error();
  EXPECT_TRUE(forgotten.value.accounts->accounts.empty());
  auto gone = restore(account.id);
  EXPECT_FALSE(gone && *gone && (*gone)->session);
}

// A restore started at process start is the start's own restore of that account: taken once, with
// the request number of the restore that takes it; a cancelled taker lets its session go, and one
// of another account, or one dropped, leaves the account free for a restore of its own.
TEST_F(PortAccounts, AnEarlyRestoreIsTakenOnceByTheRestoreOfItsAccount) {
  hs_.register_user("erin", "pw-erin");
  auto signed_in = test::run(sign_in(hs_.base_url(), "erin", "pw-erin"));
  ASSERT_TRUE(signed_in.value) << signed_in.value.error().text;
  auto saved = test::run(save_session(signed_in.value->session));
  ASSERT_TRUE(saved.value.accounts) << saved.value.warning.value_or("");
  const std::string id = saved.value.accounts->accounts.front().id;
  saved.value.session.reset();
  signed_in.value->session.reset();
  {
    auto freed = restore(id);  // waits until the sign-in's session let go of the account
    ASSERT_TRUE(freed && *freed && (*freed)->session);
  }

  // Taken by its account's restore, with that restore's request number; the next restore is a new
  // one, refused while the taken session holds the account.
  start_early_restore(id);
  EXPECT_TRUE(early_restore_started());
  auto taken = test::run(restore_saved_account(id, 9, std::make_shared<std::atomic<bool>>(false)));
  EXPECT_FALSE(early_restore_started());
  EXPECT_EQ(taken.generation, 9u);
  ASSERT_TRUE(taken.value && *taken.value) << (taken.value ? taken.value->error().text : "no answer");
  EXPECT_EQ((*taken.value)->request, 9u);
  ASSERT_TRUE((*taken.value)->session);
  EXPECT_EQ(session_user_id((*taken.value)->session), "@erin:" + hs_.server_name());
  auto again = test::run(restore_saved_account(id, 10, std::make_shared<std::atomic<bool>>(false)));
  ASSERT_TRUE(again.value && !*again.value);
  EXPECT_TRUE(again.value->error().account_in_use) << again.value->error().text;
  taken.value.reset();

  struct Case {
    const char* what;
    std::function<void()> before;
    bool cancelled;
  };
  const std::vector<Case> cases = {
      {"taken by a cancelled restore", [&] { start_early_restore(id); }, true},
      {"of another account", [] { start_early_restore(std::string(64, 'f')); }, false},
      {"dropped", [&] {
         start_early_restore(id);
         drop_early_restore();
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    if (c.cancelled) {
      EXPECT_FALSE(test::run(restore_saved_account(id, 11, std::make_shared<std::atomic<bool>>(true))).value);
    }
    auto own = restore(id);
    EXPECT_FALSE(early_restore_started());
    ASSERT_TRUE(own && *own) << (own ? own->error().text : "no answer");
    EXPECT_TRUE((*own)->session);
  }
}

}  // namespace
}  // namespace tovren::ui::port::session_port_accounts_test
