// The rows of an open conversation and the rooms their pills name: a room that comes into the list,
// or is renamed, while the conversation is open has the rows shown read their texts again, so a
// pill that named an unknown alias names the room.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/timeline/timeline_view.h"

namespace tovren::ui::timeline_room_pills_test {
namespace {

QVariant role_value(const QAbstractItemModel& model, int row, const QByteArray& name) {
  return model.data(model.index(row, 0), model.roleNames().key(name, -1));
}

QString body_html(Timeline& view) {
  return role_value(*view.messages(), 0, "bodyText").value<MessageBodyText>().html;
}

RoomLink link(std::string id, std::string name, std::vector<std::string> addresses = {}) {
  RoomLink l;
  l.id = std::move(id);
  l.display_name = std::move(name);
  l.addresses = std::move(addresses);
  return l;
}

TimelineSnapshot lobby(std::shared_ptr<const std::vector<ChatMessage>> messages, std::vector<RoomLink> links) {
  TimelineSnapshot s;
  s.room_id = "!lobby:x";
  s.messages = std::move(messages);
  s.room_links.list = std::make_shared<const std::vector<RoomLink>>(std::move(links));
  return s;
}

TEST(TimelineRoomPills, TheRowsShownReadTheirTextsAgainWhenTheRoomsTheyNameChange) {
  ChatMessage m;
  m.event_id = "$pointer";
  m.sender = "@bob:x";
  m.event_type = "m.room.message";
  m.timestamp = "1700000000000";
  m.body = "come to https://matrix.to/#/%23garden:x";
  m.formatted_body = "come to <a href=\"https://matrix.to/#/%23garden:x\">this place</a>";
  auto messages = std::make_shared<const std::vector<ChatMessage>>(std::vector<ChatMessage>{m});

  Timeline view;
  view.set_snapshot(lobby(messages, {link("!lobby:x", "Lobby")}));
  ASSERT_EQ(view.messages()->rowCount(), 1);
  EXPECT_FALSE(body_html(view).contains(QStringLiteral("Garden"))) << body_html(view).toStdString();

  struct Case {
    const char* what;
    std::vector<RoomLink> links;
    QString named;
  };
  const Case cases[] = {
      {"the room comes into the list", {link("!lobby:x", "Lobby"), link("!garden:x", "Garden", {"#garden:x"})}, "Garden"},
      {"the room is renamed", {link("!lobby:x", "Lobby"), link("!garden:x", "Orchard", {"#garden:x"})}, "Orchard"},
  };
  for (const Case& c : cases) {
    QSignalSpy changed(view.messages(), &QAbstractItemModel::dataChanged);
    view.set_snapshot(lobby(messages, c.links));
    ASSERT_EQ(changed.count(), 1) << c.what;
    const QList<int> roles = changed.front().at(2).value<QList<int>>();
    EXPECT_TRUE(roles.contains(view.messages()->roleNames().key("bodyText"))) << c.what;
    EXPECT_TRUE(body_html(view).contains(c.named)) << c.what << ": " << body_html(view).toStdString();
  }

  // The same rooms in a list made again: nothing to read again.
  QSignalSpy changed(view.messages(), &QAbstractItemModel::dataChanged);
  view.set_snapshot(lobby(messages, cases[1].links));
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
}  // namespace tovren::ui::timeline_room_pills_test
