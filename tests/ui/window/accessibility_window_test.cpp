// The window as a screen reader reads and works it, through Qt's accessibility interface (what the
// desktop's AT-SPI bridge reads): a user goes to account creation and back and signs in by the tree
// alone (buttons pressed by their Press action, inputs filled through their editable text), the
// password fields are named and give out no password, and every kind of control acts on Press as on
// a click.
#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "ui/root/tovren.h"
#include "signed_in_window.h"
#include "window_session.h"

namespace tovren::testing {
namespace accessibility_window_test {

QAccessibleInterface* node_of(WindowSession& session, const QString& name) {
  QQuickItem* item = session.item(name);
  return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// Presses the control by the tree, as a screen reader's activate does.
void press(WindowSession& session, const QString& name) {
  session.wait_for(name, "visible", true);
  session.wait_for(name, "enabled", true);
  ASSERT_TRUE(accessible_press(session.item(name))) << name.toStdString() << " offers no Press action";
}

// Replaces an input's text through the tree's editable text, as a screen reader's "set text" does.
void replace_text(WindowSession& session, const QString& name, const QString& text) {
  QAccessibleInterface* node = node_of(session, name);
  ASSERT_NE(node, nullptr) << name.toStdString();
  ASSERT_NE(node->editableTextInterface(), nullptr) << name.toStdString() << " gives out no editable text";
  node->editableTextInterface()->replaceText(0, node->textInterface()->characterCount(), text);
}

// A masked input as the tree gives it out: a password text node with its name, whose value and
// text are one mask character per typed character, never the password.
void expect_masked(WindowSession& session, const QString& name, const QString& label, const QString& password) {
  SCOPED_TRACE(name.toStdString());
  QQuickItem* item = session.item(name);
  ASSERT_NE(item, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(item->property("text").toString(), password) << "the input holds what was typed";
  EXPECT_EQ(node->role(), QAccessible::EditableText);
  EXPECT_TRUE(node->state().passwordEdit);
  EXPECT_TRUE(node->state().editable);
  EXPECT_EQ(node->text(QAccessible::Name), label);
  const QString value = node->text(QAccessible::Value);
  const QString text = accessible_text(item);
  for (const QString& given : {value, text}) {
    EXPECT_EQ(given.size(), password.size()) << given.toStdString();
    EXPECT_FALSE(given.contains(password.left(2))) << given.toStdString();
    for (QChar c : given) EXPECT_EQ(c, given.front()) << given.toStdString();
  }
  ASSERT_NE(node->textInterface(), nullptr);
  EXPECT_EQ(node->textInterface()->characterCount(), int(password.size()));
  EXPECT_NE(node->textInterface()->text(0, 2), password.left(2));
}

TEST(AccessibilityWindow, AScreenReaderUserSignsInByTheTreeAndNoPasswordIsGivenOut) {
  WindowSession session({.homeserver = true});
  session.homeserver().register_user("alice", "pw-alice");
  const QString server = QString::fromStdString(session.homeserver().base_url());
  QObject* sign_in = session.root()->sign_in_view();
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  // The screen reader starts once the window is up, as it usually does: the desktop's bridge turns
  // Qt's accessibility on then.
  QAccessible::setActive(true);

  // "Create account" opens account creation; the server is set through the tree.
  press(session, QStringLiteral("auth-create-account"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  replace_text(session, QStringLiteral("auth-server"), server);
  EXPECT_EQ(accessible_value(session.item(QStringLiteral("auth-server"))), server);
  EXPECT_EQ(sign_in->property("server").toString(), server) << "the edit reached the form's state";
  press(session, QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("auth-create-form"), "visible", true);

  // Both password fields of the form, typed as a user types.
  struct Secret {
    QString name, label, password;
  };
  const Secret secrets[] = {{QStringLiteral("auth-password"), QStringLiteral("Password"), QStringLiteral("pw-dora")},
                            {QStringLiteral("auth-confirm-password"), QStringLiteral("Confirm password"), QStringLiteral("pw-dora-2")}};
  for (const Secret& s : secrets) {
    enter(session, s.name, s.password);
    expect_masked(session, s.name, s.label, s.password);
  }
  // Show reveals the password to every reader, the tree included; Hide masks it again.
  const QString toggle = QStringLiteral("auth-toggle-password2");
  EXPECT_EQ(accessible_name(session.item(toggle)), QStringLiteral("Show"));
  EXPECT_EQ(accessible_description(session.item(toggle)), QStringLiteral("Show password"));
  press(session, toggle);
  session.wait_for(toggle, "text", QStringLiteral("Hide"));
  QAccessibleInterface* shown = node_of(session, QStringLiteral("auth-password"));
  EXPECT_EQ(shown->text(QAccessible::Value), QStringLiteral("pw-dora"));
  EXPECT_FALSE(shown->state().passwordEdit);
  EXPECT_EQ(shown->text(QAccessible::Name), QStringLiteral("Password"));
  press(session, toggle);
  session.wait_for(toggle, "text", QStringLiteral("Show"));
  expect_masked(session, QStringLiteral("auth-password"), QStringLiteral("Password"), QStringLiteral("pw-dora"));

  // Back on the sign-in form: the server, the username and the password through the tree, then
  // Sign in by its Press action.
  press(session, QStringLiteral("auth-back"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  press(session, QStringLiteral("auth-change-server"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  replace_text(session, QStringLiteral("auth-server"), server);
  press(session, QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  replace_text(session, QStringLiteral("auth-username"), QStringLiteral("alice"));
  EXPECT_EQ(accessible_value(session.item(QStringLiteral("auth-username"))), QStringLiteral("alice"));
  replace_text(session, QStringLiteral("auth-password"), QStringLiteral("pw-alice"));
  expect_masked(session, QStringLiteral("auth-password"), QStringLiteral("Password"), QStringLiteral("pw-alice"));
  press(session, QStringLiteral("auth-submit"));
  wait_for_workspace(session, user_id(session, "alice"));
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The settings' other masked inputs, the account password that set-up asks for and the recovery
// key or passphrase, are password text nodes the same way.
TEST(AccessibilityWindow, TheSettingsPasswordAndRecoveryKeyFieldsGiveOutNoText) {
  WindowSession session({.homeserver = true});
  // Like homeservers that ask for the password before any cross-signing upload.
  ASSERT_EQ(session.homeserver().request("POST", "/_tovren_test/config", {{"cross_signing_upload_requires_password", true}}).status,
            200);
  sign_in_through_the_form(session, "alice", "pw-alice");
  QAccessible::setActive(true);
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(session, QStringLiteral("backup-status")) != QStringLiteral("Checking…"); }, 20000));
  auto reveal = [&](const QString& name) { scroll_into_view(session, QStringLiteral("settings-content"), name); };
  reveal(QStringLiteral("setup-device-verification"));
  session.click(QStringLiteral("setup-device-verification"));
  session.wait_for(QStringLiteral("verification-setup-password"), "visible", true);
  struct Secret {
    QString name, label, text;
  };
  const Secret secrets[] = {
      {QStringLiteral("verification-setup-password"), QStringLiteral("Account password"), QStringLiteral("pw-alice")},
      {QStringLiteral("recovery-key"), QStringLiteral("Enter recovery key or passphrase"), QStringLiteral("correct horse battery")},
  };
  for (const Secret& s : secrets) {
    reveal(s.name);
    enter(session, s.name, s.text);
    expect_masked(session, s.name, s.label, s.text);
  }
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The items under `item` that take the focus on Tab, each with whether it is shown and enabled.
QString tab_stops(QQuickItem* item) {
  QStringList stops;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
    for (QQuickItem* child : at->childItems()) {
      if (child->activeFocusOnTab())
        stops << QStringLiteral("%1 (visible %2, enabled %3)").arg(child->objectName()).arg(child->isVisible()).arg(child->isEnabled());
      walk(child);
    }
  };
  if (item) walk(item);
  return stops.isEmpty() ? QStringLiteral("none") : stops.join(QStringLiteral(", "));
}

// The room menu of the first room row, opened from the keyboard (F6 to the sidebar, Tab to a row,
// the context-menu key); returns the row's element id.
QString open_first_row_menu(WindowSession& session) {
  const QString sidebar = QStringLiteral("channel-list");
  // Each F6 waits for its move too: presses queued on a loaded machine would cycle past the sidebar.
  for (int press = 0; press < 3 && !session.item(sidebar)->hasActiveFocus(); ++press) {
    session.key(Qt::Key_F6);
    QTest::qWaitFor([&] { return session.item(sidebar)->hasActiveFocus(); }, 3000);
  }
  session.wait_for(sidebar, "activeFocus", true);
  // Each Tab waits for the focus to move before the next, so a loaded machine does not overshoot.
  QStringList path{focused_name(session)};
  for (int press = 0; press < 4 && !focused_name(session).startsWith(QStringLiteral("room-!")); ++press) {
    const QString before = focused_name(session);
    session.key(Qt::Key_Tab);
    QTest::qWaitFor([&] { return focused_name(session) != before; }, 5000);
    path << focused_name(session);
  }
  const QString row = focused_name(session);
  EXPECT_TRUE(row.startsWith(QStringLiteral("room-!"))) << "Tab went " << path.join(QStringLiteral(" > ")).toStdString()
                                                        << "; the list's tab stops: " << tab_stops(session.item(sidebar)).toStdString();
  session.key(Qt::Key_Menu);
  session.wait_for(row + QStringLiteral("-menu"), "visible", true);
  return row;
}

TEST(AccessibilityWindow, EveryKindOfControlActsOnThePressActionAsOnAClick) {
  WindowSession session({.demo = true});
  session.click(QStringLiteral("room-!games:demo.tovren.invalid"));
  session.wait_for_text(QStringLiteral("5 members"));  // the demo opens with the member panel
  QAccessible::setActive(true);
  // The composer gives out its editable text.
  session.click(QStringLiteral("composer-input"));
  session.wait_for(QStringLiteral("composer-input"), "activeFocus", true);
  session.type(QStringLiteral("See you at eight"));
  QAccessibleInterface* composer = node_of(session, QStringLiteral("composer-input"));
  ASSERT_NE(composer, nullptr);
  EXPECT_EQ(composer->role(), QAccessible::EditableText);
  EXPECT_TRUE(composer->state().editable);
  EXPECT_FALSE(composer->state().passwordEdit);
  EXPECT_EQ(composer->text(QAccessible::Name), QStringLiteral("Message"));
  EXPECT_EQ(composer->text(QAccessible::Value), QStringLiteral("See you at eight"));
  EXPECT_EQ(accessible_text(session.item(QStringLiteral("composer-input"))), QStringLiteral("See you at eight"));
  EXPECT_NE(composer->editableTextInterface(), nullptr);

  auto is = [&](const QString& name, const char* property, const QVariant& value) {
    return [&session, name, property, value] {
      QQuickItem* item = session.item(name);
      return item && item->property(property) == value;
    };
  };
  QString row;
  struct Case {
    const char* kind;
    std::function<QString()> control;  // found once the cases before it have run
    std::function<bool()> done;        // what a click on it brings about
  };
  const Case cases[] = {
      {"picker button", [] { return QStringLiteral("members-sort"); }, is(QStringLiteral("members-sort-option-0"), "visible", true)},
      {"menu item of the picker", [] { return QStringLiteral("members-sort-option-1"); },
       is(QStringLiteral("members-sort"), "label", QStringLiteral("A to Z"))},
      {"header title button", [] { return QStringLiteral("room-details-header"); },
       is(QStringLiteral("room-details-overlay"), "visible", true)},
      {"dialog close button", [] { return QStringLiteral("close-room-details"); },
       [&] { return !shown(session, QStringLiteral("room-details-overlay")); }},
      {"icon button", [] { return QStringLiteral("toggle-members"); }, is(QStringLiteral("toggle-members"), "active", false)},
      {"room menu entry",
       [&] {
         row = open_first_row_menu(session);
         return row + QStringLiteral("-copy-id");
       },
       is(QStringLiteral("status-line"), "text", QStringLiteral("Room ID copied"))},
      {"rail button", [] { return QStringLiteral("space-!workshop:demo.tovren.invalid"); },
       is(QStringLiteral("space-!workshop:demo.tovren.invalid"), "isCurrent", true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    press(session, c.control());
    EXPECT_TRUE(QTest::qWaitFor(c.done, 15000));
  }

  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// One node of the accessibility tree as a screen reader meets it.
struct TreeNode {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QStringList actions;
  QObject* object = nullptr;
};

void walk_tree(QAccessibleInterface* node, std::vector<TreeNode>& out, int depth = 0) {
  if (!node || !node->isValid() || depth > 400) return;
  QAccessibleActionInterface* actions = node->actionInterface();
  out.push_back({node->role(), node->text(QAccessible::Name), actions ? actions->actionNames() : QStringList(), node->object()});
  for (int i = 0; i < node->childCount(); ++i) walk_tree(node->child(i), out, depth + 1);
}

// The nodes the tree holds under the window, or under one item.
std::vector<TreeNode> tree_under(QObject* top) {
  std::vector<TreeNode> out;
  walk_tree(QAccessible::queryAccessibleInterface(top), out);
  return out;
}

bool tree_names(const std::vector<TreeNode>& nodes, const QString& text) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const TreeNode& n) { return n.name.contains(text); });
}

QString names_of(const std::vector<TreeNode>& nodes) {
  QStringList names;
  for (const TreeNode& n : nodes)
    if (!n.name.isEmpty()) names << n.name.left(80);
  return names.join(QStringLiteral(" | "));
}

// The first shown item under `within` whose objectName begins with `prefix`.
QQuickItem* shown_named_like(QQuickItem* within, const QString& prefix) {
  for (QQuickItem* child : within->childItems()) {
    if (child->isVisible() && child->objectName().startsWith(prefix)) return child;
    if (QQuickItem* found = shown_named_like(child, prefix)) return found;
  }
  return nullptr;
}

// A screen reader reads the conversation and the Devices page whole: a deleted message by its card
// ("Message deleted" and the reason) and not by its lost text, a thread of one reply as one reply,
// "Jump to present" as a button, each action offered once, and the Devices page's texts (the
// device's id, its verification, the backup) as nodes of their own.
TEST(AccessibilityWindow, TheConversationAndTheDevicesPageReadWholeInTheTree) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  for (int i = 0; i < 40; ++i) hs.send_message(bob, room, "Filler " + std::to_string(i));
  const std::string root = hs.send_message(bob, room, "Who brings the tent?");
  thread_reply(hs, bob, room, root, "I do");
  const std::string gone = hs.send_message(bob, room, "Sent too soon");
  const std::string last = hs.send_message(bob, room, "See you there");
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, last);
  QAccessible::setActive(true);

  // Deleted while the reader is on it: the row's node says name, time, its card's text and
  // ". Deleted"; nothing under it says any more what it was.
  QQuickItem* deleted = wait_for_message(session, gone);
  EXPECT_TRUE(accessible_name(deleted).contains(QStringLiteral("Sent too soon")));
  ASSERT_EQ(hs.request("PUT", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/redact/" +
                                  TestHomeserver::encode(gone) + "/t1",
                       nlohmann::json{{"reason", "spam"}}, bob.access_token)
                .status,
            200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleted->property("deleted").toBool(); }, 15000));
  deleted = wait_for_message(session, gone);
  const QString label = accessible_name(deleted);
  EXPECT_TRUE(label.startsWith(QStringLiteral("bob, "))) << label.toStdString();
  EXPECT_TRUE(label.endsWith(QStringLiteral(". Message deleted: spam. Deleted"))) << label.toStdString();
  const std::vector<TreeNode> deleted_nodes = tree_under(deleted);
  EXPECT_FALSE(tree_names(deleted_nodes, QStringLiteral("Sent too soon"))) << names_of(deleted_nodes).toStdString();

  // The thread's summary, one reply.
  QQuickItem* root_row = wait_for_message(session, root);
  QQuickItem* summary = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (summary = shown_named_like(root_row, QStringLiteral("open-message-thread-"))); }, 15000));
  EXPECT_EQ(accessible_name(summary), QStringLiteral("Open thread, 1 reply"));

  // A slider offers Increase and Decrease once each: the speaker's volume in the user widget's
  // quick menu, made when it first opens.
  session.click(QStringLiteral("output-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", true);
  const std::vector<TreeNode> window_nodes = tree_under(session.window());
  // Every node offers each of its actions once, the window's ordinary buttons their Press too.
  std::size_t buttons = 0;
  for (const TreeNode& n : window_nodes) {
    const std::string listed = n.name.toStdString() + ": " + n.actions.join(QLatin1Char(',')).toStdString();
    for (const QString& action : n.actions) EXPECT_EQ(n.actions.count(action), 1) << listed;
    if (n.object && n.object->inherits("QQuickAbstractButton")) {
      ++buttons;
      EXPECT_EQ(n.actions.count(QStringLiteral("Press")), 1) << listed;
    }
  }
  EXPECT_GE(buttons, 5u) << "the tree holds the window's buttons: " << names_of(window_nodes).toStdString();
  const auto slider = std::find_if(window_nodes.begin(), window_nodes.end(), [](const TreeNode& n) { return n.role == QAccessible::Slider; });
  ASSERT_NE(slider, window_nodes.end()) << names_of(window_nodes).toStdString();
  EXPECT_EQ(slider->actions.count(QStringLiteral("Increase")), 1) << slider->name.toStdString() << ": " << slider->actions.join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(slider->actions.count(QStringLiteral("Decrease")), 1);
  // And the action moves it.
  QObject* slider_item = slider->object;
  const double before = slider_item->property("value").toDouble();
  const bool at_top = before >= slider_item->property("maximum").toDouble();
  QAccessible::queryAccessibleInterface(slider_item)->actionInterface()->doAction(at_top ? QStringLiteral("Decrease") : QStringLiteral("Increase"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return slider_item->property("value").toDouble() != before; }, 5000)) << slider->name.toStdString();
  session.click(QStringLiteral("output-audio-menu"));
  session.wait_for(QStringLiteral("user-audio-menu"), "visible", false);
  // The sidebar's room row offers its Press once.
  const std::vector<TreeNode> row_nodes = tree_under(session.item(q("room-" + room)));
  ASSERT_FALSE(row_nodes.empty());
  EXPECT_EQ(row_nodes.front().actions.count(QStringLiteral("Press")), 1) << row_nodes.front().actions.join(QLatin1Char(',')).toStdString();

  // Scrolled up, "Jump to present" is a button of the tree, and its Press brings the newest back.
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (shown(session, QStringLiteral("jump-to-latest"))) return true;
    wheel_notch(session, list, true);
    return false;
  }, 20000));
  const std::vector<TreeNode> scrolled = tree_under(session.window());
  const auto jump = std::find_if(scrolled.begin(), scrolled.end(),
                                 [](const TreeNode& n) { return n.name == QStringLiteral("Return to latest messages"); });
  ASSERT_NE(jump, scrolled.end()) << names_of(scrolled).toStdString();
  EXPECT_EQ(jump->role, QAccessible::Button);
  press(session, QStringLiteral("jump-to-latest"));
  session.wait_for(QStringLiteral("jump-to-latest"), "visible", false);

  // The Devices page: this device's id and verification and the backup's state are read out.
  session.key(Qt::Key_Comma, Qt::ControlModifier);
  session.wait_for(QStringLiteral("settings-window"), "visible", true);
  session.click(QStringLiteral("settings-tab-Devices"));
  session.wait_for(QStringLiteral("settings-title"), "text", QStringLiteral("Devices"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return text_of(session, QStringLiteral("backup-status")) != QStringLiteral("Checking…"); }, 20000));
  // This device's card: the one whose name goes with a verification line.
  QQuickItem* card = nullptr;
  std::function<QQuickItem*(QQuickItem*)> device_card = [&](QQuickItem* at) -> QQuickItem* {
    for (QQuickItem* child : at->childItems()) {
      const QString name = child->objectName();
      if (child->isVisible() && name.startsWith(QStringLiteral("device-")) && shown_named_like(child, name + QStringLiteral("-verification")))
        return child;
      if (QQuickItem* found = device_card(child)) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return (card = device_card(session.item(QStringLiteral("settings-window")))) != nullptr; }, 20000));
  const QString device = card->objectName().mid(QStringLiteral("device-").size());
  const QString verification = text_of(session, card->objectName() + QStringLiteral("-verification"));
  const QString backup = text_of(session, QStringLiteral("backup-status"));
  ASSERT_FALSE(verification.isEmpty());
  ASSERT_FALSE(backup.isEmpty());
  const std::vector<TreeNode> page = tree_under(session.window());
  for (const QString& text : {device, verification, backup})
    EXPECT_TRUE(tree_names(page, text)) << text.toStdString() << " is not in the tree: " << names_of(page).toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// The texts around a conversation read out even when the screen reader starts after they were
// made: the status line, the user widget's name and presence, the direct chat's welcome; the
// presence its dot shows is said by the row that holds the dot.
TEST(AccessibilityWindow, TheTextsAroundAConversationAreNodesOfTheTree) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  const std::string chat = hs.create_room(bob, {{"preset", "trusted_private_chat"},
                                                {"invite", nlohmann::json::array({alice.user_id})},
                                                {"is_direct", true}});
  HttpResult online = hs.request("PUT", "/_matrix/client/v3/presence/" + TestHomeserver::encode(bob.user_id) + "/status",
                                 {{"presence", "online"}}, bob.access_token);
  ASSERT_EQ(online.status, 200) << online.raw;
  session.wait_for(QStringLiteral("scope-invites-badge"), "visible", true);
  session.click(QStringLiteral("scope-invites"));
  const QString card = q("invite-" + chat);
  session.wait_for(card, "visible", true);
  session.click(QStringLiteral("button-Accept"), card);
  session.wait_for(QStringLiteral("room-header-title"), "text", QStringLiteral("bob"));
  session.wait_for(QStringLiteral("room-intro-title"), "visible", true);
  const QString row = q("room-" + chat);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QQuickItem* dot = session.item(q("room-presence-" + chat));
    return dot && dot->isVisible() && dot->property("presence").toInt() == 0;
  }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !text_of(session, QStringLiteral("status-line")).isEmpty(); }, 15000));

  QAccessible::setActive(true);
  const std::vector<TreeNode> nodes = tree_under(session.window());
  for (const char* name : {"status-line", "user-display-name", "user-status", "room-intro-title", "room-intro-text"}) {
    const QString text = text_of(session, QString::fromLatin1(name));
    ASSERT_FALSE(text.isEmpty()) << name;
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const TreeNode& n) { return n.name == text; }))
        << name << " (" << text.toStdString() << ") is not in the tree: " << names_of(nodes).toStdString();
  }
  EXPECT_TRUE(accessible_description(session.item(row)).startsWith(QStringLiteral("Online. "))) << accessible_description(session.item(row)).toStdString();
  EXPECT_TRUE(session.warnings().isEmpty()) << session.warnings().join(QLatin1Char('\n')).toStdString();
}

// A screen reader reads the conversation's messages in their order, also after the wheel has
// scrolled rows away and back (the list hands a row scrolled away to the next message that shows).
TEST(AccessibilityWindow, TheMessagesReadInTheirOrderAfterScrolling) {
  WindowSession session({.homeserver = true});
  TestHomeserver& hs = session.homeserver();
  auto [bob, alice, room] = alice_joins_bobs_room(session, "Lobby");
  std::string last;
  for (int i = 0; i < 60; ++i) last = hs.send_message(bob, room, "Ordered " + std::to_string(100 + i));
  open_room(session, room, QStringLiteral("Lobby"));
  wait_for_message(session, last);
  QAccessible::setActive(true);
  QQuickItem* list = session.item(QStringLiteral("timeline"));
  for (int turn = 0; turn < 12; ++turn) wheel_notch(session, list, true);
  for (int turn = 0; turn < 6; ++turn) wheel_notch(session, list, false);
  QTest::qWait(300);
  QStringList read;
  for (const QString& name : accessible_names_under(session.window(), QAccessible::ListItem)) {
    const qsizetype at = name.indexOf(QStringLiteral("Ordered "));
    if (at >= 0) read << name.mid(at + 8, 3);
  }
  ASSERT_GE(read.size(), 3) << read.join(QLatin1Char(',')).toStdString();
  QStringList sorted = read;
  sorted.sort();
  EXPECT_EQ(read, sorted) << read.join(QLatin1Char(',')).toStdString();
}

}  // namespace accessibility_window_test
}  // namespace tovren::testing
