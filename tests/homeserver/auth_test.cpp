/*
 * Drives the test homeserver's account endpoints over HTTP: discovery, registration in stages,
 * login, logout, token refresh and device management. Each test starts its own TestHomeserver, so
 * accounts and configuration do not carry over. Most checks follow a token through its life: it is
 * issued, used against whoami, made invalid by some request, and then used again to see which
 * error comes back. The order of requests is therefore part of what is tested, since using a token
 * can itself revoke another.
 */
#include "client_api.h"

namespace tovren::testing {
namespace {

TEST(HomeserverAuth, DiscoveryVersionsAndLoginFlows) {
  TestHomeserver hs;
  auto wk = hs.request("GET", "/.well-known/matrix/client");
  ASSERT_EQ(wk.status, 200);
  // Discovery must lead back to this same server, or a client following it would leave the test.
  EXPECT_EQ(wk.body["m.homeserver"]["base_url"], hs.base_url());
  auto versions = hs.request("GET", "/_matrix/client/versions");
  ASSERT_EQ(versions.status, 200);
  EXPECT_NE(std::find(versions.body["versions"].begin(), versions.body["versions"].end(), "v1.11"),
            versions.body["versions"].end());
  EXPECT_EQ(hs.request("GET", kV3 + "/login").body["flows"][0]["type"], "m.login.password");
  // Configuration can change while the server runs, and the next request already sees it.
  hs.set_config({{"login_flows", json::array({{{"type", "m.login.password"}}, {{"type", "m.login.token"}}})}});
  EXPECT_EQ(hs.request("GET", kV3 + "/login").body["flows"].size(), 2u);
  auto alice = hs.register_user("alice", "pw");
  auto caps = hs.request("GET", kV3 + "/capabilities", nullptr, alice.access_token);
  // The default room version is 10 even though versions up to 12 are offered as stable.
  EXPECT_EQ(caps.body["capabilities"]["m.room_versions"]["default"], "10");
  EXPECT_EQ(caps.body["capabilities"]["m.room_versions"]["available"].size(), 12u);
  EXPECT_EQ(caps.body["capabilities"]["m.room_versions"]["available"]["12"], "stable");

  // The discovery document can point elsewhere, or be missing.
  json elsewhere = {{"m.homeserver", {{"base_url", "http://127.0.0.1:9"}}}};
  hs.set_config({{"well_known", elsewhere}});
  EXPECT_EQ(hs.request("GET", "/.well-known/matrix/client").body, elsewhere);
  // A value of false removes the document, unlike a JSON object, which is served as it stands.
  hs.set_config({{"well_known", false}});
  EXPECT_MATRIX_ERROR(hs.request("GET", "/.well-known/matrix/client"), 404, "M_NOT_FOUND");
}

TEST(HomeserverAuth, RegistrationWalksEveryStageOfTheConfiguredFlow) {
  TestHomeserver hs;
  json policies = {{"privacy_policy", {{"version", "1.0"}, {"en", {{"name", "Privacy"}, {"url", "https://example.org/p"}}}}}};
  hs.set_config({{"registration_flows", json::array({{{"stages", {"m.login.registration_token", "m.login.terms"}}}})},
                 {"registration_tokens", {"letmein"}},
                 {"terms_policies", policies}});
  json body = {{"username", "bob"}, {"password", "pw"}};
  auto first = hs.request("POST", kV3 + "/register", body);
  // The first request has no auth entry, so it is answered with 401. That is not a failure but the
  // start of the exchange: the body lists the flows, their parameters and a session.
  ASSERT_EQ(first.status, 401);
  EXPECT_EQ(first.body["flows"][0]["stages"][1], "m.login.terms");
  EXPECT_EQ(first.body["params"]["m.login.terms"]["policies"], policies);
  // The session ties the later requests together and has to be repeated in each auth entry,
  // because progress through the stages is kept on the server.
  std::string session = first.body["session"];

  // A wrong token is refused and the session keeps going.
  body["auth"] = {{"type", "m.login.registration_token"}, {"token", "nope"}, {"session", session}};
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/register", body), 401, "M_FORBIDDEN");
  // Stages out of order are refused.
  body["auth"] = {{"type", "m.login.terms"}, {"session", session}};
  // Terms are the second stage, so offering them before the token gives 401 again.
  EXPECT_EQ(hs.request("POST", kV3 + "/register", body).status, 401);

  body["auth"] = {{"type", "m.login.registration_token"}, {"token", "letmein"}, {"session", session}};
  auto second = hs.request("POST", kV3 + "/register", body);
  ASSERT_EQ(second.status, 401);
  // Only the token stage is listed, which shows that the terms offered too early were not recorded
  // and have to be sent again.
  EXPECT_EQ(second.body["completed"], json::array({"m.login.registration_token"}));
  body["auth"] = {{"type", "m.login.terms"}, {"session", session}};
  auto done = hs.request("POST", kV3 + "/register", body);
  // The last stage completes the original request, so the account exists from here on.
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["user_id"], "@bob:localhost");

  // Registration also signs a device in: its token works at once and belongs to the device id in
  // the answer.
  auto who = hs.request("GET", kV3 + "/account/whoami", nullptr, done.body["access_token"]);
  EXPECT_EQ(who.body["user_id"], "@bob:localhost");
  EXPECT_EQ(who.body["device_id"], done.body["device_id"]);
}

TEST(HomeserverAuth, UsernameErrors) {
  TestHomeserver hs;
  hs.register_user("carol", "pw");
  struct Case {
    std::string name;
    std::string errcode;
  };
  // "CAROL" counts as taken because names are compared without regard to case. A space or a
  // non-ASCII letter makes a name invalid.
  for (const auto& c : {Case{"carol", "M_USER_IN_USE"}, Case{"CAROL", "M_USER_IN_USE"}, Case{"bad name", "M_INVALID_USERNAME"},
                        Case{"é", "M_INVALID_USERNAME"}}) {
    EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/register", {{"username", c.name}, {"password", "x"}}), 400, c.errcode)
        << c.name;
  }
  // Availability is asked without a token. A taken name is answered with an error, not with
  // available set to false.
  EXPECT_EQ(hs.request("GET", kV3 + "/register/available?username=dave").body["available"], true);
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/register/available?username=carol"), 400, "M_USER_IN_USE");
}

TEST(HomeserverAuth, LoginLogoutAndTokens) {
  TestHomeserver hs;
  hs.register_user("alice", "secret");
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/login",
                                 {{"type", "m.login.password"},
                                  {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                                  {"password", "wrong"}}),
                      403, "M_FORBIDDEN");
  // The caller may choose the device id, and the user may be given as a bare name or, as below, a
  // full user id.
  auto a = hs.login("alice", "secret", "LAPTOP");
  EXPECT_EQ(a.device_id, "LAPTOP");
  auto b = hs.login("@alice:localhost", "secret");
  // No token and an unrecognised token are told apart by their error codes, though both give 401.
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/account/whoami"), 401, "M_MISSING_TOKEN");
  auto unknown = hs.request("GET", kV3 + "/account/whoami", nullptr, "nonsense");
  EXPECT_MATRIX_ERROR(unknown, 401, "M_UNKNOWN_TOKEN");
  // False tells the client that the session is really gone. An expired token, tested further down,
  // gives true instead.
  EXPECT_EQ(unknown.body["soft_logout"], false);

  ASSERT_EQ(hs.request("POST", kV3 + "/logout", json::object(), a.access_token).status, 200);
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/account/whoami", nullptr, a.access_token), 401, "M_UNKNOWN_TOKEN");
  // Logging out ends one device only, so the second login still works.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, b.access_token).status, 200);
  auto devices = hs.request("GET", kV3 + "/devices", nullptr, b.access_token).body["devices"];
  EXPECT_EQ(devices.size(), 2u);  // the registration's device and b's; LAPTOP is gone
  ASSERT_EQ(hs.request("POST", kV3 + "/logout/all", json::object(), b.access_token).status, 200);
  // Logging out everywhere includes the device that asked for it.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, b.access_token).status, 401);
}

TEST(HomeserverAuth, RefreshTokensAndSoftLogout) {
  TestHomeserver hs;
  hs.register_user("alice", "pw");
  // A refresh token is issued because the login asks for one, and the access token then carries a
  // lifetime.
  auto login = hs.request("POST", kV3 + "/login",
                          {{"type", "m.login.password"},
                           {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                           {"password", "pw"},
                           {"refresh_token", true}});
  ASSERT_EQ(login.status, 200);
  ASSERT_TRUE(login.body.contains("refresh_token"));
  EXPECT_GT(login.body["expires_in_ms"].get<int64_t>(), 0);
  // Expires the access token without removing the device, which is why soft_logout is true next:
  // the client can get new tokens and keep its device.
  hs.expire_tokens("@alice:localhost");
  auto expired = hs.request("GET", kV3 + "/account/whoami", nullptr, login.body["access_token"]);
  EXPECT_MATRIX_ERROR(expired, 401, "M_UNKNOWN_TOKEN");
  EXPECT_EQ(expired.body["soft_logout"], true);

  // No access token is sent, as the refresh token alone identifies the session.
  auto refreshed = hs.request("POST", kV3 + "/refresh", {{"refresh_token", login.body["refresh_token"]}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
  // Besides checking that the device is unchanged, this is the first use of the new access token.
  // That use revokes the old refresh token, so the refusal below depends on this call coming
  // first.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, refreshed.body["access_token"]).body["device_id"],
            login.body["device_id"]);
  // A refresh token works once.
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/refresh", {{"refresh_token", login.body["refresh_token"]}}), 401,
                      "M_UNKNOWN_TOKEN");
}

// A refresh whose answer the client never kept: its refresh token stays valid until the new tokens
// are used, and refreshing with it again replaces the tokens the lost answer carried. The first use
// of new tokens, an access token or a refresh token, revokes the refresh token they replaced.
TEST(HomeserverAuth, ARefreshTokenStaysValidUntilTheTokensItGaveAreUsed) {
  TestHomeserver hs;
  hs.register_user("alice", "pw");
  auto login = hs.request("POST", kV3 + "/login",
                          {{"type", "m.login.password"},
                           {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                           {"password", "pw"},
                           {"refresh_token", true}});
  ASSERT_EQ(login.status, 200);
  // Kept aside because it is presented three times: twice while valid, and once after being
  // revoked.
  const json first = login.body["refresh_token"];
  auto lost = hs.request("POST", kV3 + "/refresh", {{"refresh_token", first}});
  ASSERT_EQ(lost.status, 200) << lost.raw;
  // Nothing from the first answer has been used yet, so the same refresh token is accepted a
  // second time.
  auto again = hs.request("POST", kV3 + "/refresh", {{"refresh_token", first}});
  ASSERT_EQ(again.status, 200) << again.raw;
  // The lost answer's tokens are replaced.
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/account/whoami", nullptr, lost.body["access_token"]), 401, "M_UNKNOWN_TOKEN");
  // Both tokens of the lost answer are dead, not just its access token, so only one set of new
  // tokens is live at a time.
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/refresh", {{"refresh_token", lost.body["refresh_token"]}}), 401,
                      "M_UNKNOWN_TOKEN");
  // Used once, the new access token revokes the refresh token it replaced.
  ASSERT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, again.body["access_token"]).status, 200);
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/refresh", {{"refresh_token", first}}), 401, "M_UNKNOWN_TOKEN");

  // A refresh with the new refresh token revokes the one it replaced as well.
  auto second = hs.request("POST", kV3 + "/refresh", {{"refresh_token", again.body["refresh_token"]}});
  ASSERT_EQ(second.status, 200) << second.raw;
  // This is the first use of anything in second, and it revokes the refresh token in again.
  // Without this step that token would still be accepted below.
  auto third = hs.request("POST", kV3 + "/refresh", {{"refresh_token", second.body["refresh_token"]}});
  ASSERT_EQ(third.status, 200) << third.raw;
  EXPECT_MATRIX_ERROR(hs.request("POST", kV3 + "/refresh", {{"refresh_token", again.body["refresh_token"]}}), 401,
                      "M_UNKNOWN_TOKEN");
  // The refused attempt does no harm to the newest tokens.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, third.body["access_token"]).status, 200);
}

// The test switch that makes a refresh fail while the device stays: the refresh is refused, and a
// login naming the device signs that same device in again.
TEST(HomeserverAuth, ForgottenRefreshTokensAreRefusedAndTheDeviceSignsInAgain) {
  TestHomeserver hs;
  hs.register_user("alice", "pw");
  // Kept as a value because the second login sends the same fields plus a device id.
  json password_login = {{"type", "m.login.password"},
                         {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                         {"password", "pw"},
                         {"refresh_token", true}};
  auto login = hs.request("POST", kV3 + "/login", password_login);
  ASSERT_EQ(login.status, 200);
  // The second argument makes the server forget the refresh tokens as well as expire the access
  // tokens.
  hs.expire_tokens("@alice:localhost", true);
  auto expired = hs.request("GET", kV3 + "/account/whoami", nullptr, login.body["access_token"]);
  EXPECT_MATRIX_ERROR(expired, 401, "M_UNKNOWN_TOKEN");
  // Still a soft logout, since the device itself remains. The refused refresh below reports false,
  // so the two answers must not be mixed up.
  EXPECT_EQ(expired.body["soft_logout"], true);
  auto refused = hs.request("POST", kV3 + "/refresh", {{"refresh_token", login.body["refresh_token"]}});
  EXPECT_MATRIX_ERROR(refused, 401, "M_UNKNOWN_TOKEN");
  EXPECT_EQ(refused.body["soft_logout"], false);

  json again = password_login;
  // Naming the device is what reuses it. Without the id the login would be for another device, and
  // the count below would be 3.
  again["device_id"] = login.body["device_id"];
  auto relogin = hs.request("POST", kV3 + "/login", again);
  ASSERT_EQ(relogin.status, 200) << relogin.raw;
  EXPECT_EQ(relogin.body["device_id"], login.body["device_id"]);
  auto devices = hs.request("GET", kV3 + "/devices", nullptr, relogin.body["access_token"]).body["devices"];
  EXPECT_EQ(devices.size(), 2u);  // the registration's device and this one, signed in again
}

TEST(HomeserverAuth, PasswordChangeAndDeviceDeletionNeedThePassword) {
  TestHomeserver hs;
  auto alice = hs.register_user("alice", "old");
  auto other = hs.login("alice", "old", "OTHER");
  auto del = hs.request("DELETE", kV3 + "/devices/OTHER", json::object(), alice.access_token);
  // Deleting a device without an auth entry gives 401 with the flows and a session, as in
  // registration, and deletes nothing yet.
  ASSERT_EQ(del.status, 401);
  EXPECT_EQ(del.body["flows"][0]["stages"][0], "m.login.password");
  json wrong = {{"auth", {{"type", "m.login.password"}, {"session", del.body["session"]},
                          {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}}, {"password", "bad"}}}};
  EXPECT_MATRIX_ERROR(hs.request("DELETE", kV3 + "/devices/OTHER", wrong, alice.access_token), 401, "M_FORBIDDEN");
  // Copied with its session, so this also shows that a wrong password does not end the session.
  json right = wrong;
  right["auth"]["password"] = "old";
  ASSERT_EQ(hs.request("DELETE", kV3 + "/devices/OTHER", right, alice.access_token).status, 200);
  // Deleting a device also ends its access token.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, other.access_token).status, 401);
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/devices/OTHER", nullptr, alice.access_token), 404, "M_NOT_FOUND");

  // Renaming a device needs no password, unlike deleting it.
  ASSERT_EQ(hs.request("PUT", kV3 + "/devices/" + alice.device_id, {{"display_name", "Desk"}}, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", kV3 + "/devices/" + alice.device_id, nullptr, alice.access_token).body["display_name"], "Desk");

  auto third = hs.login("alice", "old", "THIRD");
  // No session is given here: the password can be sent with the first request, without asking for
  // the flows beforehand.
  json change = {{"new_password", "new"},
                 {"auth", {{"type", "m.login.password"}, {"identifier", {{"type", "m.id.user"}, {"user", "alice"}}},
                           {"password", "old"}}}};
  ASSERT_EQ(hs.request("POST", kV3 + "/account/password", change, alice.access_token).status, 200);
  // A password change signs out the other devices but keeps the one that made it.
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, third.access_token).status, 401);
  EXPECT_EQ(hs.request("GET", kV3 + "/account/whoami", nullptr, alice.access_token).status, 200);
  // A failed login would throw, so this proves that the new password is in force.
  EXPECT_NO_THROW(hs.login("alice", "new"));
}

}  // namespace
}  // namespace tovren::testing
