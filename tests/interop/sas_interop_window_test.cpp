// Emoji verification between the window and matrix-js-sdk with its Rust crypto (sas_peer.mjs), a
// client nobody here wrote. Signed in as another device of the same user: once with the window
// asking from its device list, once with the js-sdk device asking. Signed in as another person, who
// asks in the room the two share or to-device, with either side confirming the emoji first: the
// window's user then has that person's identity verified, signed with her user-signing key. Both
// sides show the same emoji and both end verified. With a second device of the window's user (our
// library's client on her registration device) answering the person's in-room request, the window
// steps out without a word, and a window that starts again minutes after such a flow ended never
// offers it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "matrix/session/session_crypto.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "matrix/session/session_handle.h"
#include "mx/crypto/olm_machine.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace sas_interop_window_test {

// The js-sdk device, spoken to over its standard streams.
class JsPeer {
 public:
  // As alice's other device, or (with `window_user` and `room`) as bob.
  JsPeer(WindowSession& session, const QString& mode, const std::string& window_device, const std::string& window_user = {},
         const std::string& room = {}) {
    peer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer_.setWorkingDirectory(QStringLiteral(TOVREN_INTEROP_DIR));
    QStringList args = {QStringLiteral("sas_peer.mjs"), q(session.homeserver().base_url())};
    if (window_user.empty())
      args << QStringLiteral("alice") << QStringLiteral("pw-alice") << mode << q(window_device);
    else
      args << QStringLiteral("bob") << QStringLiteral("pw-bob") << mode << q(window_device) << q(window_user) << q(room);
    peer_.start(QStringLiteral(TOVREN_NODE_PROGRAM), args);
    if (!peer_.waitForStarted(10000)) throw WindowTestFailure("node did not start");
  }
  ~JsPeer() {
    peer_.closeWriteChannel();
    if (!peer_.waitForFinished(5000)) peer_.kill();
    peer_.waitForFinished(2000);
  }

  // The next line that carries `key`; the window keeps running while it waits.
  QJsonObject next(const char* key) {
    for (int tries = 0; tries < 1200; ++tries) {
      while (peer_.canReadLine()) {
        QJsonObject line = QJsonDocument::fromJson(peer_.readLine()).object();
        if (line.contains(QStringLiteral("error"))) throw WindowTestFailure(line.value(QStringLiteral("error")).toString().toStdString());
        if (line.contains(QLatin1String(key))) return line;
      }
      if (peer_.state() == QProcess::NotRunning) throw WindowTestFailure("the js-sdk peer ended early");
      QTest::qWait(50);
    }
    throw WindowTestFailure(std::string("the js-sdk peer never said ") + key);
  }
  void confirm() { peer_.write("confirm\n"); }

 private:
  QProcess peer_;
};

// An emoji's presentation selector is not part of what the user compares.
QString bare(QString symbol) { return symbol.remove(QChar(0xFE0F)); }

// The window shows the seven emoji the js-sdk device shows, in its order.
void expect_their_emoji(WindowSession& session, JsPeer& peer) {
  const QJsonArray theirs = peer.next("emoji").value(QStringLiteral("emoji")).toArray();
  session.wait_for(QStringLiteral("sas-emoji-symbol-6"), "visible", true);
  ASSERT_EQ(theirs.size(), 7);
  for (int i = 0; i < 7; ++i) {
    const QString n = QString::number(i);
    EXPECT_EQ(bare(session.item(QStringLiteral("sas-emoji-symbol-") + n)->property("text").toString()),
              bare(theirs[i].toArray()[0].toString()));
    EXPECT_EQ(session.item(QStringLiteral("sas-emoji-description-") + n)->property("text").toString().toLower(),
              theirs[i].toArray()[1].toString().toLower());
  }
}

void compare_and_confirm(WindowSession& session, JsPeer& peer) {
  expect_their_emoji(session, peer);
  session.click(QStringLiteral("button-They match"), QStringLiteral("verification-dialog"));
  peer.confirm();
  EXPECT_TRUE(peer.next("done").value(QStringLiteral("verified")).toBool());
  session.wait_for(QStringLiteral("verification-stage"), "text", QStringLiteral("This device is verified."));
}

void wait_for_window_keys(WindowSession& session, const TestUser& user, const std::string& device_id) {
  for (int tries = 0; tries < 1500; ++tries) {
    auto query = session.homeserver().request("POST", "/_matrix/client/v3/keys/query",
                                              {{"device_keys", {{user.user_id, nlohmann::json::array()}}}}, user.access_token);
    if (query.status == 200 && query.body["device_keys"][user.user_id].contains(device_id)) return;
    QTest::qWait(20);
  }
  throw WindowTestFailure("the window's device never uploaded its keys");
}

// The window's device has read the keys of that device, as it does a moment after they appear.
void wait_until_window_knows(WindowSession& session, const std::string& user_id, const std::string& device_id) {
  auto crypto = session.root()->state().session->client.get()->crypto();
  if (!crypto) throw WindowTestFailure("the window's session has no encryption");
  const bool known = QTest::qWaitFor([&] {
    return crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.device(user_id, device_id).has_value(); });
  }, 30000);
  if (!known) throw WindowTestFailure("the window never read the js-sdk device's keys");
}

TEST(SasInteropWindow, TheWindowVerifiesAJsSdkDeviceItAsked) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string window_device = ui::port::session_device_id(session.root()->state().session);
  wait_for_window_keys(session, alice, window_device);
  JsPeer peer(session, QStringLiteral("answer"), window_device);
  const QString peer_device = peer.next("device").value(QStringLiteral("device")).toString();

  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  session.click(QStringLiteral("refresh-devices"));
  wait_until_window_knows(session, alice.user_id, peer_device.toStdString());
  const QString card = QStringLiteral("device-") + peer_device;
  session.wait_for(card + QStringLiteral("-name"), "text", QStringLiteral("js-sdk peer"));
  click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("button-Verify"), card);
  compare_and_confirm(session, peer);
  session.click(QStringLiteral("button-Okay"), QStringLiteral("verification-dialog"));
  session.wait_for(card + QStringLiteral("-verification"), "text", QStringLiteral("Verified"));
}

TEST(SasInteropWindow, AJsSdkDevicesRequestIsAcceptedAndVerified) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string window_device = ui::port::session_device_id(session.root()->state().session);
  wait_for_window_keys(session, alice, window_device);
  JsPeer peer(session, QStringLiteral("request"), window_device);
  peer.next("device");
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Accept this request to begin verification with your other device."));
  session.click(QStringLiteral("button-Accept"), QStringLiteral("verification-dialog"));
  compare_and_confirm(session, peer);
}

enum class Transport { InRoom, ToDevice };
enum class FirstToMatch { Us, Them };

// Alice's cross-signing, set up from the Devices page, so that she can vouch for other people.
void set_up_cross_signing(WindowSession& session) {
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  scroll_into_view(session, QStringLiteral("settings-content"), QStringLiteral("setup-device-verification"));
  session.click(QStringLiteral("setup-device-verification"));
  session.wait_for(QStringLiteral("verification-notice"), "text",
                   QStringLiteral("Verification is set up. You can now verify your other devices below."));
  session.click(QStringLiteral("close-settings"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("settings-window")); }, 15000));
}

// Bob, with a js-sdk device of his own, asks alice to verify him; she accepts in the window and
// both compare the emoji and confirm them, in the order given.
void bob_asks_alice_to_verify_him(Transport transport, FirstToMatch first) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string window_device = ui::port::session_device_id(session.root()->state().session);
  wait_for_window_keys(session, alice, window_device);
  set_up_cross_signing(session);
  // Their encrypted direct chat, which alice opens.
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = hs.create_room(
      bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}, {"invite", {alice.user_id}},
            {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
  hs.join_room(alice, room);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {room}}}, alice.access_token);
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(QStringLiteral("room-") + q(room), "visible", true);
  session.click(QStringLiteral("room-") + q(room));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().selected_room_id == room; }, 15000));

  JsPeer peer(session, transport == Transport::InRoom ? QStringLiteral("person-in-room") : QStringLiteral("person-to-device"),
              window_device, alice.user_id, room);
  peer.next("device");
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Accept this request to begin verification with ") + q(bob.user_id) + QStringLiteral("."));
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Device verification requested."));
  session.screenshot(transport == Transport::InRoom ? QStringLiteral("verification-person-in-room-request")
                                                    : QStringLiteral("verification-person-to-device-request"));
  session.click(QStringLiteral("button-Accept"), QStringLiteral("verification-dialog"));
  expect_their_emoji(session, peer);
  if (first == FirstToMatch::Them) {
    // Bob's confirmation has reached the window once his word after it shows in the room.
    peer.confirm();
    peer.next("confirmed");
    session.wait_for_text(QStringLiteral("Emoji confirmed."));
    session.click(QStringLiteral("button-They match"), QStringLiteral("verification-dialog"));
  } else {
    session.click(QStringLiteral("button-They match"), QStringLiteral("verification-dialog"));
    session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Verification confirm sent"));
    peer.confirm();
  }
  EXPECT_TRUE(peer.next("done").value(QStringLiteral("verified")).toBool()) << "bob's device does not count alice as verified";
  session.wait_for(QStringLiteral("verification-stage"), "text", q(bob.user_id) + QStringLiteral(" is verified."));

  // Alice's user-signing key vouches for bob's master key on the homeserver, for her other devices.
  const nlohmann::json keys = hs.request("POST", "/_matrix/client/v3/keys/query",
                                         {{"device_keys", {{alice.user_id, nlohmann::json::array()}, {bob.user_id, nlohmann::json::array()}}}},
                                         alice.access_token)
                                  .body;
  const nlohmann::json& user_signing = keys["user_signing_keys"][alice.user_id]["keys"];
  ASSERT_EQ(user_signing.size(), 1u) << keys.dump();
  EXPECT_TRUE(keys["master_keys"][bob.user_id]["signatures"][alice.user_id].contains(user_signing.begin().key())) << keys.dump();
  session.click(QStringLiteral("button-Okay"), QStringLiteral("verification-dialog"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("verification-dialog-card")); }, 15000));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

struct PersonCase {
  const char* name;
  Transport transport;
  FirstToMatch first;
};

class PersonVerificationInteropWindow : public ::testing::TestWithParam<PersonCase> {};

TEST_P(PersonVerificationInteropWindow, APersonsRequestIsAcceptedAndVerifiesThem) {
  bob_asks_alice_to_verify_him(GetParam().transport, GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Rows, PersonVerificationInteropWindow,
                         ::testing::Values(PersonCase{"InTheirRoomWeMatchFirst", Transport::InRoom, FirstToMatch::Us},
                                           PersonCase{"InTheirRoomTheyMatchFirst", Transport::InRoom, FirstToMatch::Them},
                                           PersonCase{"ToDeviceWeMatchFirst", Transport::ToDevice, FirstToMatch::Us},
                                           PersonCase{"ToDeviceTheyMatchFirst", Transport::ToDevice, FirstToMatch::Them}),
                         [](const ::testing::TestParamInfo<PersonCase>& row) { return std::string(row.param.name); });

// Alice's registration device, our library's client: her second device, answering bob's requests,
// with her cross-signing set up.
struct SecondDevice {
  mx_test::TempDir dir;
  std::unique_ptr<crypto_hs::Device> device;
};

std::unique_ptr<SecondDevice> open_second_device(TestHomeserver& hs, const TestUser& alice) {
  auto second = std::make_unique<SecondDevice>();
  second->device = crypto_hs::open_device(hs.base_url(), alice, second->dir.path(), mx::store::random_store_key());
  // Alice's cross-signing identity, set up here, is what a person asks to verify.
  auto keys = second->device->machine().bootstrap_cross_signing(std::nullopt);
  if (!keys) throw WindowTestFailure(keys.error().text());
  crypto_hs::send(*second->device, *keys);
  return second;
}

// Syncs the device until `done`; fails with `what`.
void sync_device_until(crypto_hs::Device& device, const std::function<bool()>& done, const char* what) {
  for (int tries = 0; tries < 600; ++tries) {
    crypto_hs::sync(device);
    if (done()) return;
    QTest::qWait(50);
  }
  throw WindowTestFailure(what);
}

void send_step(crypto_hs::Device& device, mx::Result<std::optional<mx::crypto::OutgoingRequest>> step) {
  if (!step) throw WindowTestFailure(step.error().text());
  if (*step) crypto_hs::send(device, {**step});
}

// Bob asks alice in their room; her second device answers, compares the emoji with bob's and both
// confirm. Returns the flow's id (the request's event id).
std::string second_device_verifies_bob(crypto_hs::Device& phone, JsPeer& peer, const std::string& bob) {
  std::string flow;
  sync_device_until(phone, [&] {
    auto requests = phone.seams->take_last_outcome().verification_requests;
    if (!requests.empty()) flow = requests.front();
    return !flow.empty();
  }, "bob's request never reached alice's second device");
  send_step(phone, phone.machine().accept_verification_request(bob, flow));
  sync_device_until(phone, [&] { return phone.machine().verification(bob, flow)->is_sas; }, "bob never started the comparison");
  send_step(phone, phone.machine().accept_sas(bob, flow));
  std::optional<mx::crypto::VerificationState> ours;
  sync_device_until(phone, [&] {
    ours = phone.machine().verification(bob, flow);
    return ours->can_present;
  }, "alice's second device never showed the emoji");
  const QJsonArray theirs = peer.next("emoji").value(QStringLiteral("emoji")).toArray();
  EXPECT_EQ(theirs.size(), 7);
  for (int i = 0; i < std::min<int>(theirs.size(), static_cast<int>(ours->emoji.size())); ++i)
    EXPECT_EQ(bare(theirs[i].toArray()[0].toString()), bare(q(ours->emoji[static_cast<std::size_t>(i)].first)));
  crypto_hs::send(phone, phone.machine().confirm_sas(bob, flow).value());
  peer.confirm();
  // Bob's confirmation reaches the second device, which then says it is done; bob's side ends on that.
  sync_device_until(phone, [&] { return phone.machine().verification(bob, flow)->phase == mx::crypto::VerificationPhase::Done; },
                    "alice's second device never finished the verification");
  peer.next("done");
  return flow;
}

// The verification cancellations alice's devices sent into the room.
std::vector<nlohmann::json> alices_cancellations(TestHomeserver& hs, const TestUser& alice, const std::string& room) {
  auto page = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/messages?dir=b&limit=200", {},
                         alice.access_token);
  std::vector<nlohmann::json> out;
  for (const auto& e : page.body.value("chunk", nlohmann::json::array()))
    if (e.value("type", "") == "m.key.verification.cancel" && e.value("sender", "") == alice.user_id) out.push_back(e);
  return out;
}

// Bob's encrypted room with alice in it (the js-sdk peer follows the devices of encrypted rooms'
// members only).
std::string bobs_room(TestHomeserver& hs, const TestUser& bob, const TestUser& alice) {
  const std::string room = hs.create_room(
      bob, {{"name", "Checks"}, {"invite", {alice.user_id}},
            {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
  hs.join_room(alice, room);
  return room;
}

// Both of alice's devices see bob's request; the second one accepts. The window's dialog closes on
// its own, the window sends nothing into the room, and bob's flow goes on to the end with the
// second device.
TEST(SasInteropWindow, AnotherOwnDeviceAnsweringAPersonsRequestClosesTheWindowsDialog) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string window_device = ui::port::session_device_id(session.root()->state().session);
  wait_for_window_keys(session, alice, window_device);
  auto second = open_second_device(hs, alice);
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = bobs_room(hs, bob, alice);

  JsPeer peer(session, QStringLiteral("person-in-room"), window_device, alice.user_id, room);
  peer.next("device");
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Accept this request to begin verification with ") + q(bob.user_id) + QStringLiteral("."));
  const std::string flow = second_device_verifies_bob(*second->device, peer, bob.user_id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("verification-dialog-card")); }, 15000))
      << "the window still offers a request its other device answered";
  EXPECT_TRUE(session.root()->state().verification.closed_verification_flows.contains(flow));
  EXPECT_TRUE(alices_cancellations(hs, alice, room).empty());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// Bob's verification with alice's second device runs while the window is closed; when it starts
// again, minutes later, its sync brings the whole ended flow back, which the window neither offers
// nor answers.
TEST(SasInteropWindow, AFlowThatEndedWhileTheWindowWasClosedIsNeitherOfferedNorAnswered) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string window_device = ui::port::session_device_id(session.root()->state().session);
  wait_for_window_keys(session, alice, window_device);
  auto second = open_second_device(hs, alice);
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string room = bobs_room(hs, bob, alice);
  open_room(session, room, QStringLiteral("Checks"));

  // The sync after the start brings the whole flow in one timeline, as a server with room for it does.
  hs.set_config({{"sync_timeline_default_limit", 100}});
  std::string flow;
  session.restart([&] {
    JsPeer peer(session, QStringLiteral("person-in-room"), window_device, alice.user_id, room);
    peer.next("device");
    flow = second_device_verifies_bob(*second->device, peer, bob.user_id);
  });
  // The window's device reads bob's request again and leaves it to the device that answered.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const auto& handle = session.root()->state().session;
    auto crypto = handle ? handle->client.get()->crypto() : nullptr;
    return crypto && crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) {
      auto seen = m.verification(bob.user_id, flow);
      return seen && seen->answered_elsewhere;
    });
  }, 30000)) << "the window's device never read bob's request again, or took it up: " << [&] {
    auto crypto = session.root()->state().session->client.get()->crypto();
    auto seen = crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.verification(bob.user_id, flow); });
    return seen ? "phase " + std::to_string(static_cast<int>(seen->phase)) + " code " + seen->cancel_code : std::string("no flow");
  }();
  // Passes of the refresh loop go by: the dialog never opens.
  EXPECT_FALSE(QTest::qWaitFor([&] { return session.root()->state().verification.verification_view.has_value(); }, 3000));
  EXPECT_FALSE(shown(session, QStringLiteral("verification-dialog-card")));
  EXPECT_TRUE(session.root()->state().verification.closed_verification_flows.empty());
  EXPECT_TRUE(alices_cancellations(hs, alice, room).empty());
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sas_interop_window_test
}  // namespace tovren::testing
