// The timeline row of a message sent in the clear into an encrypted room: the row snapshot carries
// the label and tooltip texts, the list model hands them to QML, and the drawn row shows the
// "message-unencrypted" label only on that message.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "program/app_assets.h"
#include "qt_environment.h"
#include "ui/timeline/timeline_view.h"

namespace tovren::ui::message_row_test {
namespace {

ChatMessage message(const std::string& id, bool unencrypted) {
  ChatMessage m;
  m.event_id = id;
  m.sender = "@alice:x";
  m.body = "hello from " + id;
  m.timestamp = "1700000000000";
  m.event_type = "m.room.message";
  m.unencrypted = unencrypted;
  return m;
}

// A timeline snapshot carrying these messages, as the root pushes it.
TimelineSnapshot with_messages(std::vector<ChatMessage> messages) {
  TimelineSnapshot snapshot;
  snapshot.messages = std::make_shared<const std::vector<ChatMessage>>(std::move(messages));
  return snapshot;
}

QVariant role_value(const QAbstractItemModel& model, int row, const QByteArray& name) {
  const auto names = model.roleNames();
  return model.data(model.index(row, 0), names.key(name, -1));
}

TEST(MessageRow, UnencryptedMessageGetsItsLabelAndTooltip) {
  struct Case {
    const char* name;
    bool unencrypted;
    std::string label, tooltip;
  } cases[] = {
      {"sent in the clear into an encrypted room", true, "Not encrypted", "This message was sent without end-to-end encryption"},
      {"any other message", false, "", ""},
  };
  for (const auto& c : cases) {
    auto rows = build_message_rows({message("$m", c.unencrypted)}, TimelineSnapshot{});
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].unencrypted_label, c.label) << c.name;
    EXPECT_EQ(rows[0].unencrypted_tooltip, c.tooltip) << c.name;

    Timeline view;
    view.set_snapshot(with_messages({message("$m", c.unencrypted)}));
    EXPECT_EQ(role_value(*view.messages(), 0, "unencryptedLabel").toString().toStdString(), c.label) << c.name;
    EXPECT_EQ(role_value(*view.messages(), 0, "unencryptedTooltip").toString().toStdString(), c.tooltip) << c.name;
  }
  // Marking a loaded message changes that one row in place.
  Timeline view;
  view.set_snapshot(with_messages({message("$a", false), message("$b", false)}));
  view.set_snapshot(with_messages({message("$a", false), message("$b", true)}));
  EXPECT_EQ(view.row_model().last_changes().changed, 1);
  EXPECT_EQ(view.row_model().last_changes().inserted, 0);
}

// What a row says of its sender: the device an encrypted message came from, and a changed identity.
TEST(MessageRow, SenderMarksGetTheirLabelsAndTooltips) {
  struct Case {
    const char* name;
    SenderDeviceWarning warning;
    bool identity_changed;
    std::string device_label, identity_label;
  } cases[] = {
      {"a device its owner vouches for", SenderDeviceWarning::None, false, "", ""},
      {"a device its owner has not verified", SenderDeviceWarning::NotVerifiedByOwner, false,
       "Encrypted by a device not verified by its owner", ""},
      {"a device published nowhere", SenderDeviceWarning::UnknownDevice, false, "Encrypted by an unknown device", ""},
      {"keys that are not the sender's", SenderDeviceWarning::Mismatched, false,
       "Encrypted by a device that does not match its sender", ""},
      {"a changed identity", SenderDeviceWarning::None, true, "", "Identity changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChatMessage m = message("$m", false);
    m.sender_device_warning = c.warning;
    m.sender_identity_changed = c.identity_changed;
    Timeline view;
    view.set_snapshot(with_messages({m}));
    EXPECT_EQ(role_value(*view.messages(), 0, "senderDeviceLabel").toString().toStdString(), c.device_label);
    EXPECT_EQ(role_value(*view.messages(), 0, "senderDeviceTooltip").toString().isEmpty(), c.device_label.empty());
    EXPECT_EQ(role_value(*view.messages(), 0, "identityChangedLabel").toString().toStdString(), c.identity_label);
    EXPECT_EQ(role_value(*view.messages(), 0, "identityChangedTooltip").toString().isEmpty(), c.identity_label.empty());
  }
}

// The bubble of an item or of an item drawn inside it: a tooltip is a popup, an object of the
// item it is declared in rather than an item of the scene.
QObject* find_tooltip(QQuickItem* root) {
  for (QObject* child : root->children())
    if (child->inherits("QQuickToolTip")) return child;
  for (QQuickItem* child : root->childItems())
    if (QObject* found = find_tooltip(child)) return found;
  return nullptr;
}

QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (auto* found = find_item(child, name)) return found;
  return nullptr;
}

TEST(MessageRow, TheDrawnRowShowsTheLabelOnlyOnTheUnencryptedMessage) {
  Timeline view;
  view.set_snapshot(with_messages({message("$plain", true), message("$sealed", false)}));

  qtenv::start_capturing_warnings();
  QQmlEngine engine;
  install_app_assets(engine);
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(800, 600);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tovren/timeline/Timeline.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  QObject* object = component.beginCreate(engine.rootContext());
  ASSERT_NE(object, nullptr);
  component.setInitialProperties(object, {{"view", QVariant::fromValue(static_cast<QObject*>(&view))}});
  auto* list = qobject_cast<QQuickItem*>(object);
  ASSERT_NE(list, nullptr);
  list->setParentItem(window.contentItem());
  list->setSize(QSizeF(800, 600));
  object->setParent(&window);
  component.completeCreate();
  window.show();

  QQuickItem* plain = nullptr;
  QQuickItem* sealed = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    plain = find_item(list, QStringLiteral("message-$plain"));
    sealed = find_item(list, QStringLiteral("message-$sealed"));
    return plain && sealed;
  }));
  QQuickItem* mark = find_item(plain, QStringLiteral("message-unencrypted"));
  QQuickItem* no_mark = find_item(sealed, QStringLiteral("message-unencrypted"));
  ASSERT_TRUE(mark && no_mark);
  EXPECT_TRUE(mark->isVisible());
  EXPECT_EQ(mark->property("text").toString(), QStringLiteral("Not encrypted"));
  // The bubble is made the first time the mark is hovered, as a user would; the pointer follows the
  // mark while the list still lays its rows out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QObject* tooltip = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QTest::mouseMove(&window, mark->mapToScene(QPointF(mark->width() / 2, mark->height() / 2)).toPoint());
    tooltip = find_tooltip(mark);
    return tooltip != nullptr;
  }));
  EXPECT_EQ(tooltip->property("text").toString(), QStringLiteral("This message was sent without end-to-end encryption"));
  EXPECT_FALSE(no_mark->isVisible());
  QStringList warnings = qtenv::stop_capturing_warnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QStringLiteral("\n")).toStdString();
}

}  // namespace
}  // namespace tovren::ui::message_row_test
