#include "room_settings_steps.h"

#include <algorithm>

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace tovren::testing {


// The room's state event as a member reads it on the server.
nlohmann::json server_state(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& type) {
  HttpResult r = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/" + type, nullptr,
                            as.access_token);
  return r.status == 200 ? r.body : nlohmann::json();
}

std::string membership_on_server(TestHomeserver& hs, const TestUser& as, const std::string& room, const std::string& user) {
  nlohmann::json m = server_state(hs, as, room, "m.room.member/" + TestHomeserver::encode(user));
  return m.is_object() ? m.value("membership", "") : "";
}

// Scrolls the settings' page until the control is inside it, as a user drags the page's scroll bar
// to a control below (or above) the fold.
void scroll_to(WindowSession& session, const QString& name) {
  QQuickItem* page = session.item(QStringLiteral("room-settings-content"));
  ASSERT_NE(page, nullptr);
  QQuickItem* target = session.item(name);
  ASSERT_NE(target, nullptr) << name.toStdString();
  const QRectF box = target->mapRectToItem(page, QRectF(0, 0, target->width(), target->height()));
  if (box.top() >= 0 && box.bottom() <= page->height()) return;
  const qreal most = std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
  const qreal y = page->property("contentY").toReal() + box.top() - page->height() / 3;
  page->setProperty("contentY", std::clamp<qreal>(y, 0, most));
  QTest::qWait(50);
  // The page's rows may have been made anew meanwhile (a refresh of the room): the control is looked
  // up again rather than read through a pointer to the one it replaced.
  target = session.item(name);
  ASSERT_NE(target, nullptr) << name.toStdString() << " went from the page";
  const QRectF now = target->mapRectToItem(page, QRectF(0, 0, target->width(), target->height()));
  ASSERT_TRUE(now.top() >= 0 && now.bottom() <= page->height()) << name.toStdString() << " stays outside the page";
}

// Scrolls to a control of the settings' page and clicks it.
void press(WindowSession& session, const QString& name) {
  session.wait_for(name, "visible", true);
  scroll_to(session, name);
  session.click(name);
}

// Opens the room's sidebar menu with the keyboard (F6 to the sidebar, Tab to the row, the Menu
// key) and chooses "Room Settings".
void open_settings(WindowSession& session, const std::string& room) {
  const QString row = QStringLiteral("room-") + QString::fromStdString(room);
  session.wait_for(row, "visible", true);
  focus_sidebar_row(session, row);
  if (::testing::Test::HasFatalFailure()) return;
  session.key(Qt::Key_Menu);
  session.wait_for(row + "-menu", "visible", true);
  session.click(row + "-settings");
  session.wait_for(QStringLiteral("room-settings-sidebar"), "visible", true);
}

// Opens a dropdown and chooses its entry at `index` (-1: the last one).
void choose(WindowSession& session, const QString& picker, int index) {
  press(session, picker);
  const QString option = picker + QStringLiteral("-option-");
  session.wait_for(option + "0", "visible", true);
  if (index < 0) {
    index = 0;
    while (session.item(option + QString::number(index + 1))) ++index;
  }
  session.click(option + QString::number(index));
}

}  // namespace tovren::testing
