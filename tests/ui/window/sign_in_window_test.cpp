// The sign-in screen as a user meets it, in the program's own window next to a test homeserver:
// a new account through the server step, a token and the server's policies; a refused sign-in
// with its message where it belongs; and a second start that restores the saved session from the
// keyring with nothing typed.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/root/tovren.h"
#include "ui/test_seams.h"
#include "ui/theme/theme.h"
#include "ui/session_port/accounts.h"
#include "ui/sign_in/sign_in_view.h"
#include "signed_in_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace sign_in_window_test {

using nlohmann::json;

// WCAG 2 contrast of two colours.
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](int channel) {
      const double v = channel / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast of any pixel drawn inside the item against `background`: what its text
// (or outline) reaches where the glyphs are solid.
double drawn_contrast(WindowSession& session, QQuickItem* item, const QColor& background) {
  const QImage frame = session.window()->grabWindow();
  const qreal ratio = frame.devicePixelRatio();
  const QRect area = QRectF(item->mapToScene(QPointF(0, 0)) * ratio, item->size() * ratio).toAlignedRect() & frame.rect();
  double most = 1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) most = std::max(most, contrast(frame.pixelColor(x, y), background));
  return most;
}

// The card's distances from the page's left, right, top and bottom edges.
struct Gaps {
  qreal left, right, top, bottom;
};
Gaps card_gaps(WindowSession& session) {
  QQuickItem* page = session.item(QStringLiteral("login-scroll"));
  QQuickItem* card = session.item(QStringLiteral("auth-card"));
  const QRectF r = card->mapRectToItem(page, QRectF(0, 0, card->width(), card->height()));
  return {r.left(), page->width() - r.right(), r.top(), page->height() - r.bottom()};
}

void sign_in_as_alice(WindowSession& session) {
  choose_server(session);
  enter(session, QStringLiteral("auth-username"), QStringLiteral("alice"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("secret"));
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, "@alice:" + session.homeserver().server_name());
}

TEST(SignInWindow, ANewUserRegistersThroughATokenAndTheServerPoliciesAndLandsInTheWorkspace) {
  WindowSession session({.homeserver = true});
  TestUser bob = session.homeserver().register_user("bob", "pw-bob");  // before the server asks for a token
  const json policies = {{"terms", {{"version", "1"}, {"en", {{"name", "Terms of use"}, {"url", "https://example.org/terms"}}}}}};
  session.homeserver().set_config(
      {{"registration_flows", json::array({{{"stages", json::array({"m.login.registration_token", "m.login.terms"})}}})},
       {"registration_tokens", json::array({"let-me-in"})},
       {"terms_policies", policies}});
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.screenshot(QStringLiteral("sign-in-form"));

  session.click(QStringLiteral("auth-create-account"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  enter(session, QStringLiteral("auth-server"), QString::fromStdString(session.homeserver().base_url()));
  session.screenshot(QStringLiteral("sign-in-server-step"));
  session.click(QStringLiteral("auth-submit"));

  session.wait_for(QStringLiteral("auth-create-form"), "visible", true);
  session.wait_for(QStringLiteral("auth-policy0"), "text", QStringLiteral("Terms of use"));
  enter(session, QStringLiteral("auth-username"), QStringLiteral("dora"));
  enter(session, QStringLiteral("auth-password"), QStringLiteral("pw-dora"));
  enter(session, QStringLiteral("auth-confirm-password"), QStringLiteral("pw-dora"));
  enter(session, QStringLiteral("auth-registration-token"), QStringLiteral("let-me-in"));
  session.click(QStringLiteral("auth-accept-terms"));
  session.wait_for(QStringLiteral("auth-accept-terms"), "checked", true);
  session.screenshot(QStringLiteral("create-account-policies"));
  session.click(QStringLiteral("auth-submit"));

  const std::string dora_id = "@dora:" + session.homeserver().server_name();
  wait_for_workspace(session, dora_id);

  // Another user makes a room, writes in it and invites the new user. The window tells of the
  // invitation only by the unread mark on Home (the sidebar lists no invitations and nothing on
  // the screen accepts one), so the new user joins through the homeserver, as another of their
  // devices would; then the room and its messages reach the window.
  const std::string room = session.homeserver().create_room(bob, {{"name", "Reef crew"}, {"preset", "private_chat"}});
  session.homeserver().send_message(bob, room, "Welcome aboard, Dora.");
  session.homeserver().invite(bob, room, dora_id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return session.root()->server_rail()->property("homeUnread").toBool(); }, 15000))
      << "the invitation never marked Home";
  session.homeserver().join_room(session.homeserver().login("dora", "pw-dora"), room);
  const QString room_row = QStringLiteral("room-") + QString::fromStdString(room);
  session.wait_for(room_row, "visible", true);
  session.click(room_row);
  session.wait_for_text(QStringLiteral("Welcome aboard, Dora."));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A server that takes a registration token without asking for one: the form offers it behind a
// link, and the link opens the field.
TEST(SignInWindow, AnOptionalRegistrationTokenOpensFromItsLink) {
  WindowSession session({.homeserver = true});
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  session.click(QStringLiteral("auth-create-account"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  enter(session, QStringLiteral("auth-server"), QString::fromStdString(session.homeserver().base_url()));
  session.click(QStringLiteral("auth-submit"));

  session.wait_for(QStringLiteral("auth-create-form"), "visible", true);
  session.wait_for(QStringLiteral("auth-show-token"), "visible", true);
  session.wait_for(QStringLiteral("auth-registration-token"), "visible", false);
  session.click(QStringLiteral("auth-show-token"));
  session.wait_for(QStringLiteral("auth-registration-token"), "visible", true);
  session.wait_for(QStringLiteral("auth-show-token"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SignInWindow, ARefusedSignInShowsItsMessageWhereItBelongs) {
  WindowSession session({.homeserver = true});
  session.homeserver().register_user("alice", "secret");
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  struct Case {
    QString password;
    bool by_enter;  // Enter in the password input instead of the Sign in button
    QString shown_in, text;
  };
  const QString rejected = QStringLiteral("Sign-in was rejected. Check your username and password, and try again.");
  const QString no_password = QStringLiteral("Enter your password.");
  // Each case shows a different message from the one before, so each waits for its own submit.
  const Case cases[] = {
      {QString(), false, QStringLiteral("auth-field-error2"), no_password},
      {QStringLiteral("not-it"), false, QStringLiteral("auth-error"), rejected},
      {QString(), true, QStringLiteral("auth-field-error2"), no_password},
      {QStringLiteral("not-it-either"), true, QStringLiteral("auth-error"), rejected},
  };
  enter(session, QStringLiteral("auth-username"), QStringLiteral("alice"));
  for (const Case& c : cases) {
    SCOPED_TRACE((c.text + (c.by_enter ? QStringLiteral(" (Enter)") : QString())).toStdString());
    if (!c.password.isEmpty()) enter(session, QStringLiteral("auth-password"), c.password);
    if (c.by_enter) {
      if (c.password.isEmpty()) session.click(QStringLiteral("auth-password"));
      session.wait_for(QStringLiteral("auth-password"), "activeFocus", true);
      session.key(Qt::Key_Return);
    } else {
      session.click(QStringLiteral("auth-submit"));
    }
    session.wait_for(c.shown_in, "text", c.text);
    session.wait_for(c.shown_in, "visible", true);
    // The password left the field with the request, and the other places stay empty.
    EXPECT_EQ(text_of(session, QStringLiteral("auth-password")), QString());
    for (const QString& other : {QStringLiteral("auth-field-error1"), QStringLiteral("auth-field-error2"), QStringLiteral("auth-error")}) {
      if (other != c.shown_in) {
        EXPECT_EQ(text_of(session, other), QString()) << other.toStdString();
      }
    }
  }
  // The password's error stays while the username is edited and goes with the password's first edit.
  session.click(QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("auth-field-error2"), "text", no_password);
  session.click(QStringLiteral("auth-username"));
  session.type(QStringLiteral("x"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(session, QStringLiteral("auth-username")).size() == 6; }, 5000));
  EXPECT_EQ(text_of(session, QStringLiteral("auth-field-error2")), no_password);
  session.click(QStringLiteral("auth-password"));
  session.type(QStringLiteral("s"));
  session.wait_for(QStringLiteral("auth-field-error2"), "visible", false);
  EXPECT_EQ(text_of(session, QStringLiteral("auth-field-error2")), QString());
}

TEST(SignInWindow, ASecondStartRestoresTheSavedSessionWithNothingTyped) {
  WindowSession session({.homeserver = true});
  session.homeserver().register_user("alice", "secret");
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  sign_in_as_alice(session);

  // A slow homeserver that holds every sync. The restore asks it nothing: the saved session comes
  // from the keyring and the account's own store, so the restoring screen gives way to the
  // workspace, which says that it is still connecting until the first sync answers. The credential
  // store is held over the start, as a save still running would hold it: the restore takes that
  // long, and the restoring screen shows meanwhile.
  session.homeserver().set_fault({{"delay_ms", 1500}, {"hang_sync", true}});
  std::shared_ptr<void> store_held;
  session.restart([&] { store_held = ui::port::hold_credential_store(); });
  session.wait_for(QStringLiteral("restoring-screen"), "visible", true);
  session.screenshot(QStringLiteral("restoring-session"));
  // The saved-account list has loaded long since; the dots go on moving while the restore runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !session.root()->state().loading_saved_accounts; }, 5000));
  QQuickItem* screen = session.item(QStringLiteral("restoring-screen"));
  ASSERT_NE(screen, nullptr);
  for (int step = 0; step < 3; ++step) {
    const int phase = screen->property("phase").toInt();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->property("phase").toInt() != phase; }, 2000)) << "the dots stand still";
  }
  // Each status the restore goes through, as the window is told it.
  QStringList statuses;
  QObject::connect(session.root()->sign_in_view(), &ui::RegionView::rendered, session.root(), [&] {
    const QString status = QString::fromStdString(session.root()->state().status_text);
    if (statuses.isEmpty() || statuses.back() != status) statuses.append(status);
  });
  store_held.reset();
  wait_for_workspace(session, "@alice:" + session.homeserver().server_name());
  EXPECT_TRUE(statuses.contains(QStringLiteral("Opening the cached Matrix session…"))) << statuses.join(QStringLiteral(" | ")).toStdString();
  session.wait_for(QStringLiteral("connection-banner"), "visible", true);
  session.wait_for_text(QStringLiteral("Connecting — syncing rooms in the background"));
  session.homeserver().clear_faults();
  session.wait_for(QStringLiteral("connection-banner"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The window closes while the homeserver is still answering what the open room asked of it: the
// earlier window's Matrix client lives on until that answer, holding the account's lock and stores.
// The next start finds the account free, as a new program would, and restores it.
TEST(SignInWindow, AStartRightAfterAWindowClosedMidRequestRestoresTheSavedSession) {
  WindowSession session({.homeserver = true});
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Harbour");
  session.wait_for(QStringLiteral("room-") + q(room), "visible", true);
  session.homeserver().set_fault({{"delay_ms", 3000}});
  open_room(session, room, QStringLiteral("Harbour"));
  session.restart();
  session.homeserver().clear_faults();
  wait_for_workspace(session, alice.user_id);
  EXPECT_FALSE(shown(session, QStringLiteral("auth-sign-in-form")));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The card stands in the middle of the page: across always, and down while the window has little
// height to spare; on a tall window the space above it stops at 2 rem and 96 px. What it draws
// reads in both palettes: the "Create account" link and the password's placeholder at 4.5:1 or
// more, the inputs' outlines at 3:1.
TEST(SignInWindow, TheCardStandsInTheMiddleAndItsTextsReadInBothPalettes) {
  WindowSession session;
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  QQuickWindow* window = session.window();
  QQuickItem* card = session.item(QStringLiteral("auth-card"));
  ASSERT_NE(card, nullptr);
  const qreal edge = ui::Theme::instance()->rem() * 2;
  struct Case {
    int spare;  // window height left over around the card and the page's edges
    qreal top;  // the card's distance from the top
  };
  for (const Case c : {Case{60, edge + 30}, Case{180, edge + 90}, Case{500, edge + 96}}) {
    SCOPED_TRACE(c.spare);
    const int height = static_cast<int>(std::ceil(card->height() + 2 * edge)) + c.spare;
    window->resize(1000, height);
    const bool placed = QTest::qWaitFor([&] {
      const Gaps g = card_gaps(session);
      return window->height() == height && std::abs(g.left - g.right) <= 1 && std::abs(g.top - c.top) <= 1;
    }, 5000);
    const Gaps g = card_gaps(session);
    EXPECT_TRUE(placed) << "left " << g.left << " right " << g.right << " top " << g.top << " bottom " << g.bottom;
    if (c.spare < 192) {
      EXPECT_NEAR(g.top, g.bottom, 1) << "the card is in the vertical middle";
    }
  }
  session.screenshot(QStringLiteral("sign-in-card-centred"));

  ui::Theme& theme = *ui::Theme::instance();
  QQuickItem* create = session.item(QStringLiteral("auth-create-account"));
  QQuickItem* password = session.item(QStringLiteral("auth-password"));
  ASSERT_TRUE(create && password);
  for (const bool high_contrast : {false, true}) {
    SCOPED_TRACE(high_contrast ? "high contrast" : "normal");
    theme.apply(100, Density::Comfortable, high_contrast, false);
    // Once a frame shows the card in the palette's colour (inside its padding).
    const bool redrawn = QTest::qWaitFor([&] {
      const QImage frame = window->grabWindow();
      const QPointF inside = card->mapToScene(QPointF(12, 12)) * frame.devicePixelRatio();
      return frame.pixelColor(inside.toPoint()) == theme.panel_background();
    }, 5000);
    ASSERT_TRUE(redrawn);
    expect_button_look(session, QStringLiteral("auth-create-account"), {}, ui::Theme::ButtonLook::Link);
    expect_button_look(session, QStringLiteral("auth-submit"), {}, ui::Theme::ButtonLook::Primary);
    EXPECT_EQ(password->property("placeholderTextColor").value<QColor>(), theme.placeholder_text());
    EXPECT_GE(drawn_contrast(session, create, theme.panel_background()), 4.5) << "\"Create account\"";
    EXPECT_GE(drawn_contrast(session, password, theme.input_background()), 4.5) << "the password's placeholder";
    EXPECT_GE(drawn_contrast(session, session.item(QStringLiteral("auth-username")), theme.panel_background()), 3.0)
        << "the username input's outline";
    session.screenshot(high_contrast ? QStringLiteral("sign-in-form-high-contrast") : QStringLiteral("sign-in-form-colours"));
  }
  theme.apply(100, Density::Comfortable, false, false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A saved account that needs its password again: its row has one leading action, "Sign in" in the
// accent colour, and the remove control is an icon button that says what it does; removing asks
// first, with "Remove" in danger red beside an ordinary "Cancel".
TEST(SignInWindow, ASavedAccountRowHasOneLeadingActionAndALabelledRemoveButton) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser alice = hs.register_user("alice", "secret");
  const std::string lobby = hs.create_room(alice, {{"name", "Lobby"}});
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  sign_in_as_alice(session);
  // Signed out everywhere from another device; "Sign in again" lists the account without its session.
  TestUser phone = hs.login("alice", "secret");
  ASSERT_EQ(hs.request("POST", "/_matrix/client/v3/logout/all", nlohmann::json::object(), phone.access_token).status, 200);
  hs.send_message(hs.login("alice", "secret"), lobby, "From the tablet");
  session.click(QStringLiteral("button-Sign in again"));
  session.wait_for(QStringLiteral("saved-accounts"), "visible", true);
  session.wait_for_text(QStringLiteral("Password required"));

  std::string account_id;
  for (const auto& account : session.root()->state().saved_accounts.accounts)
    if (account.user_id == alice.user_id) account_id = account.id;
  ASSERT_FALSE(account_id.empty());
  const QString row = QStringLiteral("saved-account-") + q(account_id);
  session.wait_for(row, "visible", true);
  EXPECT_EQ(session.item_within(row, QStringLiteral("reconnect-account"))->property("text").toString(), QStringLiteral("Sign in"));
  expect_button_look(session, QStringLiteral("reconnect-account"), row, ui::Theme::ButtonLook::Primary);
  // The list's own "Sign in" (another account) leads its row under the divider.
  expect_button_look(session, QStringLiteral("auth-sign-in"), {}, ui::Theme::ButtonLook::Primary);
  QQuickItem* remove = session.item_within(row, QStringLiteral("remove-account"));
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(accessible_name(remove), QStringLiteral("Remove account from this device"));
  EXPECT_EQ(remove->property("tooltip").toString(), QStringLiteral("Remove account from this device"));
  EXPECT_EQ(remove->property("iconName").toString(), QStringLiteral("trash"));
  EXPECT_GE(remove->width(), 32);
  EXPECT_GE(remove->height(), 32);
  session.screenshot(QStringLiteral("saved-account-row"));

  session.click(QStringLiteral("remove-account"), row);
  session.wait_for(QStringLiteral("confirm-remove-account"), "visible", true);
  expect_button_look(session, QStringLiteral("confirm-remove-account"), row, ui::Theme::ButtonLook::Danger);
  expect_button_look(session, QStringLiteral("cancel-remove-account"), row, ui::Theme::ButtonLook::Neutral);
  session.screenshot(QStringLiteral("saved-account-remove-confirm"));
  session.click(QStringLiteral("cancel-remove-account"), row);
  session.wait_for(QStringLiteral("confirm-remove-account"), "visible", false);
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace sign_in_window_test
}  // namespace tovren::testing
