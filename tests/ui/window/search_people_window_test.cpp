// The message search panel and the people it shows, in a signed-in window against the test
// homeserver: "+ Filter" offers "From" and "Date", each a card of its own with its labelled fields;
// Ctrl+F stays shut while a dialog of the window is open and Ctrl+K closes the panel; in a narrow
// window Up and Down go to the conversation opened beside the panel. A person has one colour in the
// timeline, the direct chat's welcome and header, the search results and the member list; a result shows a
// plain message as its row does, Markdown signs and all; the own member row shows the presence the
// user widget shows.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "search_panel_steps.h"
#include "signed_in_window.h"
#include "ui/avatar/generated_avatar.h"
#include "ui/root/tovren.h"

namespace tovren::testing {
namespace search_people_window_test {

std::string utc_day(int days_from_today) {
  const std::time_t now = std::time(nullptr) + days_from_today * 86400;
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
  return text;
}

QRgb avatar_colour_of(const std::string& key) { return ui::avatar::build_generated_avatar_colours(key).background; }

// The colour drawn a fifth of the way into the avatar's disc, left of its letter.
QColor tile_colour(WindowSession& session, QQuickItem* avatar) {
  const QPoint at = avatar->mapToScene(QPointF(avatar->width() * 0.2, avatar->height() * 0.5)).toPoint();
  return session.window()->grabWindow().pixelColor(at);
}

bool near_colour(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

// Waits until the avatar shows the colour.
void expect_tile(WindowSession& session, QQuickItem* avatar, const QColor& colour, const char* where) {
  ASSERT_NE(avatar, nullptr) << where;
  QColor seen;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    seen = tile_colour(session, avatar);
    return near_colour(seen, colour);
  }, 15000)) << where << ": " << seen.name().toStdString() << " instead of " << colour.name().toStdString();
}

TEST(SearchPeopleWindow, FiltersHaveTheirOwnCardsAndTheShortcutsKnowTheirPlace) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));  // a loaded machine signs in slowly
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, lounge] = alice_joins_bobs_room(session, "Lounge");
  const std::string first = hs.send_message(bob, lounge, "harbour one");
  const std::string second = hs.send_message(bob, lounge, "harbour two");
  session.window()->resize(1400, 820);
  open_room(session, lounge, QStringLiteral("Lounge"));
  wait_for_message(session, second);

  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("harbour"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // "+ Filter": the two filters, no field yet; "From" opens its own card with its labelled field.
  session.click(QStringLiteral("add-search-filter"));
  session.wait_for(QStringLiteral("search-author-filter"), "visible", true);
  session.wait_for(QStringLiteral("search-date-filter"), "visible", true);
  EXPECT_FALSE(session.item(QStringLiteral("search-author"))->isVisible());
  session.click(QStringLiteral("search-author-filter"));
  session.wait_for(QStringLiteral("search-author"), "activeFocus", true);
  session.wait_for_text(QStringLiteral("Name or Matrix user ID"));
  EXPECT_FALSE(session.item(QStringLiteral("search-on-or-after"))->isVisible()) << "the date fields have their own card";
  session.type(QStringLiteral("bob"));
  session.wait_for(QStringLiteral("edit-search-author"), "text", QStringLiteral("From: bob"));
  session.screenshot(QStringLiteral("search-people-from-card"));

  // "Date": its two fields, labelled in UTC; a day from tomorrow on finds nothing.
  session.click(QStringLiteral("close-search-filters"));
  session.click(QStringLiteral("add-search-filter"));
  session.click(QStringLiteral("search-date-filter"));
  session.wait_for(QStringLiteral("search-on-or-after"), "activeFocus", true);
  session.wait_for_text(QStringLiteral("On or after (UTC)"));
  session.wait_for_text(QStringLiteral("Before (UTC, exclusive)"));
  EXPECT_FALSE(session.item(QStringLiteral("search-author"))->isVisible());
  session.type(QString::fromStdString(utc_day(1)));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("0 results"));
  session.screenshot(QStringLiteral("search-people-date-card"));
  session.click(QStringLiteral("close-search-filters"));
  // A chip opens its own filter's card.
  session.click(QStringLiteral("edit-search-author"));
  session.wait_for(QStringLiteral("search-author"), "visible", true);
  session.click(QStringLiteral("close-search-filters"));
  session.click(QStringLiteral("edit-search-after"));
  session.wait_for(QStringLiteral("search-on-or-after"), "visible", true);
  session.wait_for(QStringLiteral("search-author"), "visible", false);
  session.click(QStringLiteral("close-search-filters"));
  session.click(QStringLiteral("remove-search-after"));
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // Ctrl+K: the panel gives way to the quick switcher.
  session.key(Qt::Key_K, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", false);
  session.wait_for(QStringLiteral("quick-switch-dialog"), "visible", true);
  session.key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* card = session.item(QStringLiteral("quick-switch-dialog"));
    return !card || !card->isVisible();
  }, 15000)) << "the quick switcher stayed open";

  // A dialog of the window keeps Ctrl+F from opening the panel; once it is gone, Ctrl+F opens it.
  QQmlComponent component(qmlEngine(session.window()->contentItem()));
  component.setData(R"(import QtQuick
import QtQuick.Controls.Basic
Dialog { modal: true; width: 200; height: 100; title: "Confirm" })",
                    QUrl());
  std::unique_ptr<QObject> dialog(component.create());
  ASSERT_NE(dialog, nullptr) << component.errorString().toStdString();
  dialog->setProperty("parent", QVariant::fromValue(session.window()->contentItem()));
  QMetaObject::invokeMethod(dialog.get(), "open");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, 5000));
  session.key(Qt::Key_F, Qt::ControlModifier);
  QTest::qWait(300);
  EXPECT_FALSE(session.root()->state().search_panel.open) << "the panel opened over a dialog";
  QMetaObject::invokeMethod(dialog.get(), "close");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }, 5000));
  dialog.reset();
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.wait_for(QStringLiteral("search-result-count"), "text", QStringLiteral("2 results"));

  // A hit opened beside the panel: in a wide window the arrows still move over the results; in a
  // narrow one they are the conversation's.
  session.click(hit_id(lounge, first));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().search_panel.result_opened; }, 30000));
  session.click(QStringLiteral("search-query"));
  const std::size_t at = session.root()->state().search_panel.selected;
  session.key(Qt::Key_Down);
  ASSERT_TRUE(QTest::qWaitFor([&] { return session.root()->state().search_panel.selected != at; }, 5000))
      << "Down did not move over the results in a wide window";
  const std::size_t moved = session.root()->state().search_panel.selected;
  session.window()->resize(1000, 820);
  session.wait_for(QStringLiteral("expand-message-search"), "visible", false);
  session.click(QStringLiteral("search-query"));
  session.key(Qt::Key_Down);
  QTest::qWait(300);
  EXPECT_EQ(session.root()->state().search_panel.selected, moved) << "Down moved the results beside a narrow conversation";
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(SearchPeopleWindow, APersonHasOneColourAndAResultShowsItsMessageAsItsRowDoes) {
  WindowSession session({.homeserver = true});
  session.set_wait_deadline(std::chrono::seconds(60));
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  // A display name whose colour is not the user id's: the two rules draw bob differently.
  const QColor bobs(avatar_colour_of(bob.user_id));
  std::string bob_name;
  for (const char* name : {"Bob", "Bobby", "Robert", "Bob B.", "Roberto", "Bobbie", "Rob", "B."})
    if (bob_name.empty() && !near_colour(bobs, QColor(avatar_colour_of(name)))) bob_name = name;
  ASSERT_FALSE(bob_name.empty());
  HttpResult named = hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(bob.user_id) + "/displayname",
                                {{"displayname", bob_name}}, bob.access_token);
  ASSERT_EQ(named.status, 200) << named.body.dump();
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"}, {"is_direct", true}});
  hs.invite(bob, chat, alice.user_id);
  hs.join_room(alice, chat);
  hs.request("PUT", "/_matrix/client/v3/user/" + TestHomeserver::encode(alice.user_id) + "/account_data/m.direct",
             {{bob.user_id, {chat}}}, alice.access_token);
  // Plain text: no formatted body, so the Markdown signs are the message.
  const std::string said = hs.send_message(bob, chat, "bob **two** bold");
  session.window()->resize(1400, 820);
  session.click(QStringLiteral("direct-activity"));
  session.wait_for(QString::fromStdString("room-" + chat), "visible", true);
  session.click(QString::fromStdString("room-" + chat));
  QQuickItem* row = wait_for_message(session, said);
  session.wait_for_text(QStringLiteral("bob **two** bold"));

  // Bob's colour is his user id's everywhere.
  expect_tile(session, shown_child(row, QStringLiteral("message-sender-avatar")), bobs, "the timeline row");
  session.wait_for(QStringLiteral("room-intro"), "visible", true);
  expect_tile(session, session.item(QStringLiteral("room-intro-avatar")), bobs, "the direct chat's welcome");
  expect_tile(session, session.item(QStringLiteral("room-header-avatar")), bobs, "the direct chat's header");

  // The result: the same colour, the text as the row shows it, and spoken so.
  session.key(Qt::Key_F, Qt::ControlModifier);
  session.wait_for(QStringLiteral("message-search-panel"), "visible", true);
  session.type(QStringLiteral("bold"));
  const QString hit = hit_id(chat, said);
  session.wait_for(hit, "visible", true);
  expect_tile(session, session.item(hit + QStringLiteral("-avatar")), bobs, "the search result");
  const QString html = session.item(hit + QStringLiteral("-snippet"))->property("text").toString();
  EXPECT_TRUE(html.contains(QStringLiteral("**two**"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("<b>")) || html.contains(QStringLiteral("font-weight"))) << html.toStdString();
  EXPECT_TRUE(accessible_name(session.item(hit)).endsWith(QStringLiteral(": bob **two** bold")))
      << accessible_name(session.item(hit)).toStdString();
  session.screenshot(QStringLiteral("search-people-plain-result"));

  // The member list: bob in his colour, and the own row's presence dot as the user widget says.
  session.click(QStringLiteral("toggle-members"));
  const QString member = QString::fromStdString("member-" + bob.user_id);
  session.wait_for(member, "visible", true);
  QQuickItem* member_avatar = nullptr;
  for (QQuickItem* child : session.item(member)->findChildren<QQuickItem*>())
    if (child->inherits("tovren::ui::avatar::GeneratedAvatarItem") && child->isVisible()) member_avatar = child;
  expect_tile(session, member_avatar, bobs, "the member list");
  session.wait_for(QStringLiteral("user-status"), "text", QStringLiteral("Online"));
  const QString own_dot = QString::fromStdString("member-presence-" + alice.user_id);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* dot = session.item(own_dot);
    return dot && dot->isVisible() && dot->property("presence").toInt() == 0;
  }, 15000)) << "the own member row shows no Online dot";
  session.screenshot(QStringLiteral("search-people-member-colours"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

}  // namespace search_people_window_test
}  // namespace tovren::testing
