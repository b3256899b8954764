// Device verification by emoji between the window and another device of the same account (our
// library client on the account's registration device): the window asks from its device list, or
// answers the other device's request; both show the same emoji, and after both confirm, each
// device counts the other as verified. A request that is stale or meant for someone else never
// opens the dialog; one the other side cancels leaves the keyboard to the button still shown.
#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "matrix/session/session_crypto.h"
#include "matrix/session/session_handle.h"
#include "platform_matrix_crypto/homeserver_support.h"
#include "signed_in_window.h"
#include "ui/root/tovren.h"
#include "ui/session_port/devices.h"

namespace tovren::testing {
namespace verification_window_test {

using mx::crypto::VerificationPhase;
using nlohmann::json;

// Spins until `done`, syncing the other device between tries; fails with `what`.
void sync_until(crypto_hs::Device& device, const std::function<bool()>& done, const char* what) {
  for (int tries = 0; tries < 600; ++tries) {
    crypto_hs::sync(device);
    if (done()) return;
    QTest::qWait(50);
  }
  throw WindowTestFailure(what);
}

// Sends what one step of the other device gave, if anything.
void send_step(crypto_hs::Device& device, mx::Result<std::optional<mx::crypto::OutgoingRequest>> step) {
  if (!step) throw WindowTestFailure(step.error().text());
  if (*step) crypto_hs::send(device, {**step});
}

// The account's other device with its keys on the homeserver, knowing the window's device.
struct OtherDevice {
  mx_test::TempDir dir;
  std::unique_ptr<crypto_hs::Device> device;
  std::string window_device;
};

void wait_for_window_keys(WindowSession& session, const TestUser& user, const std::string& device_id) {
  for (int tries = 0; tries < 1500; ++tries) {
    auto query = session.homeserver().request("POST", "/_matrix/client/v3/keys/query",
                                              {{"device_keys", {{user.user_id, json::array()}}}}, user.access_token);
    if (query.status == 200 && query.body["device_keys"][user.user_id].contains(device_id)) return;
    QTest::qWait(20);
  }
  throw WindowTestFailure("the window's device never uploaded its keys");
}

std::unique_ptr<OtherDevice> open_other_device(WindowSession& session, const TestUser& alice) {
  auto other = std::make_unique<OtherDevice>();
  other->window_device = ui::port::session_device_id(session.root()->state().session);
  EXPECT_FALSE(other->window_device.empty());
  wait_for_window_keys(session, alice, other->window_device);
  other->device = crypto_hs::open_device(session.homeserver().base_url(), alice, other->dir.path(), mx::store::random_store_key());
  auto& machine = other->device->machine();
  machine.update_tracked_users({alice.user_id});
  sync_until(*other->device, [&] { return machine.device(alice.user_id, other->window_device).has_value(); },
             "the other device never learnt the window's device");
  // And the window's device has read the other device's keys, as it does a moment after they appear.
  auto crypto = session.root()->state().session->client.get()->crypto();
  if (!crypto) throw WindowTestFailure("the window's session has no encryption");
  const bool known = QTest::qWaitFor([&] {
    return crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) { return m.device(alice.user_id, alice.device_id).has_value(); });
  }, 30000);
  if (!known) throw WindowTestFailure("the window never read the other device's keys");
  return other;
}

// The emoji the window shows, in order.
std::vector<std::pair<std::string, std::string>> shown_emoji(WindowSession& session) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < 7; ++i) {
    const QString n = QString::number(i);
    QQuickItem* symbol = session.item(QStringLiteral("sas-emoji-symbol-") + n);
    QQuickItem* description = session.item(QStringLiteral("sas-emoji-description-") + n);
    if (!symbol || !description || !symbol->isVisible()) break;
    out.emplace_back(symbol->property("text").toString().toStdString(), description->property("text").toString().toStdString());
  }
  return out;
}

// Both sides show the comparison: the window's seven emoji are the other device's, in its order.
void compare_emoji(WindowSession& session, crypto_hs::Device& other, const std::string& user, const std::string& flow) {
  std::optional<mx::crypto::VerificationState> theirs;
  sync_until(other, [&] {
    theirs = other.machine().verification(user, flow);
    return theirs && theirs->can_present;
  }, "the other device never showed the emoji");
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Confirm these emoji appear in the same order on both devices."));
  session.wait_for(QStringLiteral("sas-emoji-symbol-6"), "visible", true);
  ASSERT_EQ(theirs->emoji.size(), 7u);
  EXPECT_EQ(shown_emoji(session), theirs->emoji);
  // Each symbol is drawn from the colour emoji font: a glyph from a plain font would be a black
  // outline on the dark grid (the symbol's text has no colour of its own), no pixel of it brighter
  // than the grid (value 49); even the darkest colour emoji has lighter parts.
  int dark = -1;
  const bool coloured = QTest::qWaitFor([&] {
    const QImage frame = session.window()->grabWindow();
    const qreal ratio = session.window()->devicePixelRatio();
    for (int i = 0; i < 7; ++i) {
      QQuickItem* symbol = session.item(QStringLiteral("sas-emoji-symbol-") + QString::number(i));
      const QRect box = (symbol->mapRectToScene(QRectF(0, 0, symbol->width(), symbol->height())).toRect());
      int brightest = 0;
      for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y)
        for (int x = int(box.left() * ratio); x < int(box.right() * ratio); ++x)
          if (frame.valid(x, y)) brightest = std::max(brightest, frame.pixelColor(x, y).value());
      if (brightest < 80) {
        dark = i;
        return false;
      }
    }
    return true;
  }, 10000);
  EXPECT_TRUE(coloured) << "emoji " << dark << " (" << theirs->emoji[std::max(dark, 0)].second << ") is drawn dark";
}

// "They match" here, the same on the other device; the window then says its device is verified.
void confirm_both(WindowSession& session, crypto_hs::Device& other, const std::string& user, const std::string& flow) {
  session.click(QStringLiteral("button-They match"), QStringLiteral("verification-dialog"));
  crypto_hs::send(other, other.machine().confirm_sas(user, flow).value());
  sync_until(other, [&] { return other.machine().verification(user, flow)->phase == VerificationPhase::Done; },
             "the other device never finished the verification");
  session.wait_for(QStringLiteral("verification-stage"), "text", QStringLiteral("This device is verified."));
  // A screen reader started now meets the stage's words too.
  QAccessible::setActive(true);
  EXPECT_TRUE(in_accessible_tree(session.item(QStringLiteral("verification-stage"))));
  EXPECT_EQ(accessible_name(session.item(QStringLiteral("verification-stage"))), QStringLiteral("This device is verified."));
}

void open_devices_page(WindowSession& session) {
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
}

TEST(VerificationWindow, VerifyingTheOtherDeviceFromTheDeviceListComparesTheSameEmoji) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  auto other = open_other_device(session, alice);
  crypto_hs::Device& phone = *other->device;

  open_devices_page(session);
  const QString card = QStringLiteral("device-") + q(alice.device_id);
  session.wait_for(card + QStringLiteral("-verification"), "text", QStringLiteral("Not verified"));
  click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("button-Verify"), card);
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Waiting for the other device to accept the verification request..."));
  EXPECT_FALSE(shown(session, QStringLiteral("button-Accept")));
  // "Cancel" declines the flow: an ordinary button.
  expect_button_look(session, QStringLiteral("button-Cancel"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Neutral);

  // The other device receives the request and accepts it; the window starts the comparison.
  std::string flow;
  sync_until(phone, [&] {
    auto requests = phone.seams->take_last_outcome().verification_requests;
    if (!requests.empty()) flow = requests.front();
    return !flow.empty();
  }, "the request never reached the other device");
  send_step(phone, phone.machine().accept_verification_request(alice.user_id, flow));
  sync_until(phone, [&] { return phone.machine().verification(alice.user_id, flow)->is_sas; },
             "the window never started the comparison");
  send_step(phone, phone.machine().accept_sas(alice.user_id, flow));

  compare_emoji(session, phone, alice.user_id, flow);
  // The two answers look apart: "They match" in the accent colour, "They don't match" in danger red.
  expect_button_look(session, QStringLiteral("button-They match"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Primary);
  expect_button_look(session, QStringLiteral("button-They don't match"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Danger);
  expect_button_look(session, QStringLiteral("button-Cancel"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Neutral);
  session.screenshot(QStringLiteral("verification-dialog-emoji"));
  confirm_both(session, phone, alice.user_id, flow);
  EXPECT_TRUE(phone.machine().device(alice.user_id, other->window_device)->verified);

  // "Okay" closes the dialog; the device list now counts the other device as verified.
  expect_button_look(session, QStringLiteral("button-Okay"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Primary);
  session.click(QStringLiteral("button-Okay"), QStringLiteral("verification-dialog"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("verification-dialog-card")); }, 15000));
  session.wait_for(card + QStringLiteral("-verification"), "text", QStringLiteral("Verified"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(VerificationWindow, RequestsNobodyCouldAnswerAreIgnoredAndTheOwnDevicesRequestIsAnswered) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  auto other = open_other_device(session, alice);
  crypto_hs::Device& phone = *other->device;
  TestHomeserver& hs = session.homeserver();

  // Bob asks the window's device to verify with a to-device request from long ago, and in a room
  // asks someone else, in a message whose text looks like the window's own notice.
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string carol = "@carol" + alice.user_id.substr(alice.user_id.find(':'));
  const json bob_request = {{"from_device", bob.device_id}, {"methods", {"m.sas.v1"}}, {"timestamp", 1}, {"transaction_id", "bobs-flow"}};
  auto sent = hs.request("PUT", "/_matrix/client/v3/sendToDevice/m.key.verification.request/bob-1",
                         {{"messages", {{alice.user_id, {{other->window_device, bob_request}}}}}}, bob.access_token);
  ASSERT_EQ(sent.status, 200) << sent.raw;
  const std::string room = hs.create_room(bob, {{"name", "Lobby"}});
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  const std::string marker = hs.send_message(bob, room, "Shown after the requests.");
  auto in_room = hs.request("PUT", "/_matrix/client/v3/rooms/" + room + "/send/m.room.message/bob-2",
                            {{"msgtype", "m.key.verification.request"}, {"body", "verification-request:x"},
                             {"to", carol}, {"from_device", bob.device_id}, {"methods", {"m.sas.v1"}}},
                            bob.access_token);
  ASSERT_EQ(in_room.status, 200) << in_room.raw;
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, marker);
  session.wait_for_text(QStringLiteral("Shown after the requests."));

  // Alice's other device asks; only its request opens the dialog.
  auto request = phone.machine().request_verification(alice.user_id, other->window_device);
  ASSERT_TRUE(request) << request.error().text();
  const std::string flow = request->body["messages"][alice.user_id][other->window_device]["transaction_id"];
  crypto_hs::send(phone, {*request});
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Accept this request to begin verification with your other device."));
  EXPECT_EQ(session.root()->state().verification.verification_user_id, alice.user_id);
  EXPECT_EQ(session.root()->state().verification.verification_flow_id, flow);
  // Accept leads; "Cancel" beside it declines and is an ordinary button.
  expect_button_look(session, QStringLiteral("button-Accept"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Primary);
  expect_button_look(session, QStringLiteral("button-Cancel"), QStringLiteral("verification-dialog"), ui::Theme::ButtonLook::Neutral);
  session.screenshot(QStringLiteral("verification-dialog-request"));

  // Accepted here, the other device starts the comparison and the window takes it up.
  session.click(QStringLiteral("button-Accept"), QStringLiteral("verification-dialog"));
  sync_until(phone, [&] { return phone.machine().verification(alice.user_id, flow)->phase == VerificationPhase::Ready; },
             "the window never accepted the request");
  send_step(phone, phone.machine().start_sas(alice.user_id, flow));
  compare_emoji(session, phone, alice.user_id, flow);
  confirm_both(session, phone, alice.user_id, flow);
  EXPECT_TRUE(phone.machine().device(alice.user_id, other->window_device)->verified);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(VerificationWindow, CancellingBeforeTheComparisonCancelsTheRequestOnTheOtherDevice) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  auto other = open_other_device(session, alice);
  crypto_hs::Device& phone = *other->device;

  open_devices_page(session);
  const QString card = QStringLiteral("device-") + q(alice.device_id);
  click_in_view(session, QStringLiteral("settings-content"), QStringLiteral("button-Verify"), card);
  std::string flow;
  sync_until(phone, [&] {
    auto requests = phone.seams->take_last_outcome().verification_requests;
    if (!requests.empty()) flow = requests.front();
    return !flow.empty();
  }, "the request never reached the other device");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Verification request sent; accept it on the selected device"));

  // Still a request: "Cancel" cancels the request itself, so the other device stops waiting.
  session.click(QStringLiteral("button-Cancel"), QStringLiteral("verification-dialog"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("verification-dialog-card")); }, 15000));
  sync_until(phone, [&] { return phone.machine().verification(alice.user_id, flow)->phase == VerificationPhase::Cancelled; },
             "the other device never saw the cancellation");
  session.wait_for(QStringLiteral("status-line"), "text", QStringLiteral("Verification cancelled"));
}

// The other device asks, then cancels while the window's Accept holds the keyboard focus: the
// dialog says so with only Close, and a key press reaches Close, never the hidden Accept.
TEST(VerificationWindow, ARequestCancelledByTheOtherSideLeavesTheKeysToTheButtonShown) {
  WindowSession session({.homeserver = true});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  auto other = open_other_device(session, alice);
  crypto_hs::Device& phone = *other->device;

  auto request = phone.machine().request_verification(alice.user_id, other->window_device);
  ASSERT_TRUE(request) << request.error().text();
  const std::string flow = request->body["messages"][alice.user_id][other->window_device]["transaction_id"];
  crypto_hs::send(phone, {*request});
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Accept this request to begin verification with your other device."));
  QQuickItem* accept = session.item(QStringLiteral("button-Accept"));
  ASSERT_NE(accept, nullptr);
  accept->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_EQ(focused_name(session), QStringLiteral("button-Accept"));

  send_step(phone, phone.machine().cancel_verification(alice.user_id, flow));
  session.wait_for(QStringLiteral("verification-stage"), "text",
                   QStringLiteral("Verification was cancelled. Start a new request if you still want to verify this device."));
  // The dialog says why: the other side's own reason.
  session.wait_for(QStringLiteral("verification-message"), "text",
                   QStringLiteral("The other side cancelled: The user cancelled the verification."));
  EXPECT_FALSE(shown(session, QStringLiteral("button-Accept")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return focused_name(session) == QStringLiteral("button-Close"); }, 5000)) << focused_name(session).toStdString();
  session.key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(session, QStringLiteral("verification-dialog-card")); }, 15000));
  EXPECT_NE(session.root()->state().status_text, "Verification accept sent");
  EXPECT_NE(session.root()->state().status_text, "Verification accept...");
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace verification_window_test
}  // namespace tovren::testing
