/*
 * Drives a live window against its test homeserver for tests, through input a user could give and
 * through direct homeserver requests. Window helpers look items up by objectName, act on them,
 * then wait on a property that proves the step took effect, so the next step starts from a known
 * screen. Sign-in comes first: the room, message and menu helpers need the workspace it opens.
 * Homeserver helpers prepare rooms, users and events or read them back without touching the
 * window. A GoogleTest ASSERT returns from its own void function only, so helpers that return a
 * value throw on failure.
 */
#include "signed_in_window.h"

#include <QBuffer>
#include <QPointer>
#include <QImage>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <functional>
#include <stdexcept>

#include "ui/root/tovren.h"

namespace tovren::testing {

namespace signed_in_window {
namespace {

// isVisible() already takes hidden ancestors into account; the size check also drops items laid
// out with no area. Opacity and clipping are not considered.
bool is_shown(const QQuickItem* item) { return item->isVisible() && item->width() > 0 && item->height() > 0; }

// Depth-first, the item before its children, so an outer match wins over a nested one. A hidden or
// zero-sized item ends the search of its whole branch, even where a child has a size of its own.
QQuickItem* find_shown(QQuickItem* item, const QString& object_name) {
  if (!is_shown(item)) return nullptr;
  if (item->objectName() == object_name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = find_shown(child, object_name)) return found;
  return nullptr;
}

}  // namespace
}  // namespace signed_in_window

// A missing item and an empty text give the same result, so a check that the text differs from
// something also passes when there is no item.
QString text_of(WindowSession& session, const QString& object_name) {
  QQuickItem* item = session.item(object_name);
  return item ? item->property("text").toString() : QString();
}

namespace signed_in_window {
namespace {

// Moves `view` by `by` until the item `find` gives lies wholly inside it through five frames in a
// row (a part just shown is laid out a frame later and may land elsewhere) with the view at rest.
void scroll_until_inside(WindowSession& session, const QString& view, const std::function<QQuickItem*()>& find,
                         const QString& name, ScrollBy by) {
  // `view` must name the flickable itself: contentY, contentHeight and moving are read from this
  // very item.
  QQuickItem* content = session.item(view);
  ASSERT_TRUE(content) << "no " << view.toStdString() << " to scroll " << name.toStdString() << " into";
  int inside = 0;
  // qWaitFor calls the lambda again until it returns true or the time is up. The 16 ms wait inside
  // makes each call about one frame, so layout and flicks advance between two checks.
  const bool shown = QTest::qWaitFor([&] {
    QTest::qWait(16);
    QQuickItem* target = find();
    if (!target) return false;
    // A wheel notch flicks the content on for a while: it is judged, and turned again, at rest.
    if (by == ScrollBy::Wheel && content->property("moving").toBool()) {
      inside = 0;
      return false;
    }
    // Item and view have different parents, so both rectangles are mapped to the scene before they
    // are compared. They are measured anew on each call because layout and scrolling move them.
    const QRectF area = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    const QRectF place = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
    // An item taller or wider than the view can never be contained, and the wait then runs to its
    // timeout.
    if (area.contains(place)) return ++inside >= 5;
    inside = 0;
    if (by == ScrollBy::Wheel) {
      wheel_notch(session, content, place.top() < area.top());
      return false;
    }
    // The shift is the smallest that brings the near edge in. With the view at 0 to 400 and the
    // item at 450 to 490, delta is 490 - 400 = 90 and the item lands at 360 to 400; an item whose
    // top is at -30 gives -30.
    const double delta = place.top() < area.top() ? place.top() - area.top() : place.bottom() - area.bottom();
    // The furthest contentY: content 1000 high in a view 400 high stops at 600. Content shorter
    // than the view would make this negative, and std::clamp needs its upper bound not below the
    // lower one, hence the 0.
    const double most = std::max(0.0, content->property("contentHeight").toDouble() - content->height());
    content->setProperty("contentY", std::clamp(content->property("contentY").toDouble() + delta, 0.0, most));
    return false;
  }, 15000);
  ASSERT_TRUE(shown) << name.toStdString() << " stays outside " << view.toStdString();
}

}  // namespace
}  // namespace signed_in_window

void scroll_into_view(WindowSession& session, const QString& view, QQuickItem* target, const QString& name, ScrollBy by) {
  // QPointer becomes null when the item is destroyed, for example when a list drops its row. The
  // scroll loop then sees no target and times out instead of reading a dead pointer.
  QPointer<QQuickItem> held(target);
  ASSERT_TRUE(held) << name.toStdString() << " in " << view.toStdString();
  signed_in_window::scroll_until_inside(session, view, [&]() -> QQuickItem* { return held; }, name, by);
}

void scroll_into_view(WindowSession& session, const QString& view, const QString& name, ScrollBy by) {
  signed_in_window::scroll_until_inside(session, view, [&] { return session.item(name); }, name, by);
}

void click_in_view(WindowSession& session, const QString& view, const QString& name, const QString& within, ScrollBy by) {
  // The lookup matches the scope of the click below, so the item scrolled into view is the one
  // that gets clicked. An empty `within` searches by name alone.
  signed_in_window::scroll_until_inside(session, view, [&] { return within.isEmpty() ? session.item(name) : session.item_within(within, name); },
                      name, by);
  session.click(name, within);
}

void enter(WindowSession& session, const QString& input, const QString& text) {
  QQuickItem* item = session.item(input);
  if (!item || !item->hasActiveFocus()) session.click(input);
  // Keys go to whatever holds the focus, so typing before this wait could put the text elsewhere.
  session.wait_for(input, "activeFocus", true);
  session.key(Qt::Key_A, Qt::ControlModifier);
  session.type(text);
  // The input must end up with exactly the typed text; one that reformats what it is given would
  // not meet this wait.
  session.wait_for(input, "text", text);
}

// The server step and the sign-in form both submit through "auth-submit". The visibility waits
// keep a click meant for one from landing on the other.
void choose_server(WindowSession& session) {
  session.click(QStringLiteral("auth-change-server"));
  session.wait_for(QStringLiteral("auth-server-step"), "visible", true);
  enter(session, QStringLiteral("auth-server"), QString::fromStdString(session.homeserver().base_url()));
  session.click(QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
}

// "alice" on a server named "example" gives "@alice:example".
std::string user_id(WindowSession& session, const std::string& localpart) {
  return "@" + localpart + ":" + session.homeserver().server_name();
}

void wait_for_workspace(WindowSession& session, const std::string& user) {
  session.wait_for(QStringLiteral("find-conversation"), "visible", true);
  // A wrong user is recorded as a failure but does not end the test, unlike the throw in
  // sign_in_through_the_form.
  EXPECT_EQ(session.root()->user_widget()->property("userId").toString().toStdString(), user);
}

// `username` has to be the bare localpart, because the expected full id is built from it. The
// account must exist already and the homeserver must be chosen; neither is done here.
void sign_in(WindowSession& session, const QString& username, const QString& password) {
  enter(session, QStringLiteral("auth-username"), username);
  enter(session, QStringLiteral("auth-password"), password);
  session.click(QStringLiteral("auth-submit"));
  wait_for_workspace(session, user_id(session, username.toStdString()));
}

// Saved account rows are named by the account's own id, not by the user id, so the id is looked up
// in the program's state first. The button's name is not tied to an account; the row it is
// searched in picks the right one. If several accounts have this user id, the last one is used.
void reconnect_saved_account(WindowSession& session, const std::string& user) {
  std::string account_id;
  for (const auto& account : session.root()->state().saved_accounts.accounts)
    if (account.user_id == user) account_id = account.id;
  ASSERT_FALSE(account_id.empty()) << user << " is not a saved account";
  session.click(QStringLiteral("reconnect-account"), QStringLiteral("saved-account-%1").arg(QString::fromStdString(account_id)));
}

void restart_into_saved_session(WindowSession& session, const std::string& user_id) {
  session.restart();
  // The item is looked up on each try since the restart builds the window anew. After five seconds
  // without a workspace the saved account is clicked; nothing here waits for the workspace after
  // that click, so the caller does, for instance with wait_for_workspace.
  if (!QTest::qWaitFor([&] {
        QQuickItem* find = session.item(QStringLiteral("find-conversation"));
        return find && find->isVisible();
      }, 5000))
    reconnect_saved_account(session, user_id);
}

TestUser sign_in_through_the_form(WindowSession& session, const std::string& localpart, const std::string& password) {
  TestHomeserver& homeserver = session.homeserver();
  // Registration comes first: the form signs in to an account that must already exist.
  TestUser user = homeserver.register_user(localpart, password);
  session.wait_for(QStringLiteral("auth-sign-in-form"), "visible", true);
  choose_server(session);
  enter(session, QStringLiteral("auth-username"), QString::fromStdString(localpart));
  enter(session, QStringLiteral("auth-password"), QString::fromStdString(password));
  session.click(QStringLiteral("auth-submit"));
  session.wait_for(QStringLiteral("find-conversation"), "visible", true);
  // The workspace's first room list is in before the test makes rooms: they reach the window as
  // news then. Rooms already in the first list would open the first conversation and its space,
  // as a start does, and not the home scope the test goes on from.
  if (!QTest::qWaitFor([&] { return text_of(session, QStringLiteral("channel-sidebar-empty")) != QStringLiteral("Loading rooms…"); },
                       15000))
    throw WindowTestFailure("the sidebar still says \"Loading rooms…\"");
  // The sync's first answer reads the room list again (as the sync turning healthy always does), and
  // a read that finds the window still without rooms opens the first conversation and its space as
  // a start does. Rooms the test makes before that read would be taken in by it, not as news: the
  // test goes on once it is in (the activation's load is the first, that read the second).
  if (!QTest::qWaitFor([&] {
        // Both conditions count: the generation shows that a second load has begun, the flag that
        // its room list has arrived.
        const auto& load = session.root()->state().loops.startup;
        return load.generation >= 2 && load.room_list_loaded;
      }, 30000))
    throw WindowTestFailure("the room list was not read again after the first sync");
  QObject* account = session.root()->user_widget();
  QString shown = account->property("userId").toString();
  if (shown.toStdString() != user.user_id)
    throw WindowTestFailure("the workspace shows " + shown.toStdString() + ", not " + user.user_id);
  // The account panel names the user by the profile the homeserver keeps (the registration's
  // display name is the localpart), not "Guest".
  const QString name = QString::fromStdString(localpart);
  if (!QTest::qWaitFor([&] { return account->property("displayName").toString() == name; }, 15000))
    throw WindowTestFailure("the account panel shows " + account->property("displayName").toString().toStdString() +
                            ", not " + localpart);
  return user;
}

// Binary mode keeps the bytes as they are, with no newline translation, so the result can be
// compared with what was uploaded or written.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the next reader finds the
  // whole content. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string solid_png(QColor colour, int width, int height) {
  // The format has an alpha channel, so a translucent colour keeps its transparency in the PNG.
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Probes the text on a grid of points 3 pixels apart, starting 2 pixels in. A text 20 by 10 is
// asked at x 2, 5, 8, 11, 14, 17 and y 2, 5, 8, so 18 points at most. The link must equal `url`
// exactly, and the first hit is mapped from the item to the scene, where clicks are aimed.
QPoint link_point(QQuickItem* text, const QString& url) {
  for (int y = 2; y < text->height(); y += 3)
    for (int x = 2; x < text->width(); x += 3) {
      QString link;
      QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
      if (link == url) return text->mapToScene(QPointF(x, y)).toPoint();
    }
  throw WindowTestFailure(("no point of the text links to " + url).toStdString());
}

std::string upload_png(TestHomeserver& hs, const TestUser& user, const std::string& bytes) {
  httplib::Client cli("127.0.0.1", hs.port());
  auto answer = cli.Post("/_matrix/media/v3/upload?filename=picture.png", {{"Authorization", "Bearer " + user.access_token}},
                         bytes, "image/png");
  // The result is empty when no response came at all, so it is tested before its status is read.
  if (!answer || answer->status != 200) throw std::runtime_error("upload failed");
  return nlohmann::json::parse(answer->body)["content_uri"];
}

void hold_syncs(WindowSession& session, const std::function<void()>& flush) {
  TestHomeserver& hs = session.homeserver();
  // The fault is set before `flush`: the change ends a sync already waiting, and the one that
  // follows is then held. The other way round, the next sync could start before the fault and slip
  // through.
  hs.set_fault({{"hang_sync", true}});
  flush();
  const bool held = QTest::qWaitFor([&] {
    HttpResult faults = hs.request("GET", "/_tovren_test/faults");
    return faults.status == 200 && faults.body.value("held_syncs", 0) > 0;
  }, 45000);
  ASSERT_TRUE(held) << "the window's next sync did not reach the homeserver";
}

// The wait compares only the title, so when the room open before has the same name it is met at
// once, before the switch.
void open_room(WindowSession& session, const std::string& room_id, const QString& room_name) {
  session.click(QStringLiteral("room-") + QString::fromStdString(room_id));
  session.wait_for(QStringLiteral("room-header-title"), "text", room_name);
}

QQuickItem* wait_for_message(WindowSession& session, const std::string& event_id) {
  const QString name = QStringLiteral("message-") + QString::fromStdString(event_id);
  session.wait_for(name, "visible", true);
  return session.item(name);
}

void wait_for_device_keys(WindowSession& session, const TestUser& user) {
  TestHomeserver& hs = session.homeserver();
  const bool uploaded = QTest::qWaitFor([&] {
    // An empty device list in a key query asks for all devices of that user.
    auto query = hs.request("POST", "/_matrix/client/v3/keys/query", {{"device_keys", {{user.user_id, nlohmann::json::array()}}}},
                            user.access_token);
    // operator[] on this non-const body adds a null for a missing key, so a user without keys
    // yields null, not an error; is_object() then sorts that out. The pointer stays valid because
    // `query` lives until the lambda returns.
    const nlohmann::json* devices = query.status == 200 ? &query.body["device_keys"][user.user_id] : nullptr;
    return devices && devices->is_object() && !devices->empty();
  }, 30000);
  if (!uploaded) throw WindowTestFailure("the window's device never uploaded its keys");
}

// `more` is a copy, so the caller's object stays unchanged. A "name" or "initial_state" in it is
// overwritten, not merged.
nlohmann::json encrypted_room(const std::string& name, nlohmann::json more) {
  more["name"] = name;
  // json::array states outright that the single event is a list element, as a braced list with one
  // element can be read in more than one way.
  more["initial_state"] = nlohmann::json::array(
      {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
  return more;
}

std::string create_space(TestHomeserver& hs, const TestUser& owner, const std::string& name,
                         const std::vector<std::string>& children) {
  const std::string space = hs.create_room(
      owner, {{"name", name}, {"preset", "public_chat"}, {"creation_content", {{"type", "m.space"}}}});
  // The child's room id is the state key, so each child gets its own event in the space. Only the
  // space's side of the link is written; the rooms themselves get no parent event.
  for (const auto& child : children) hs.set_state(owner, space, "m.space.child", child, {{"via", {hs.server_name()}}});
  return space;
}

void open_message_menu(WindowSession& session, QQuickItem* row) {
  hover_message(session, row);
  // The button is named by the row's place in the list, index 3 giving "message-more-3". The index
  // is read after hover_message has waited for the room's start, since older rows coming in could
  // still change it.
  const QString more = QStringLiteral("message-more-") + QString::number(row->property("index").toInt());
  session.wait_for(more, "visible", true);
  session.click(more);
  session.wait_for(QStringLiteral("message-menu"), "visible", true);
}

void focus_sidebar_row(WindowSession& session, const QString& row) {
  const QString list = QStringLiteral("channel-list"), header = QStringLiteral("sidebar-scope-header");
  // Focus is in the sidebar when either the list or the scope header holds it. It is checked
  // before each press, so a sidebar that already has the focus costs no F6.
  auto in_sidebar = [&] { return session.item(list)->hasActiveFocus() || focused_name(session) == header; };
  for (int press = 0; press < 4 && !in_sidebar(); ++press) session.key(Qt::Key_F6);
  ASSERT_TRUE(in_sidebar()) << "F6 reached " << focused_name(session).toStdString();
  // The limits on presses turn a row that is never reached into a failure that names the focused
  // item, not an endless loop.
  for (int press = 0; press < 12 && focused_name(session) != row; ++press) session.key(Qt::Key_Tab);
  ASSERT_EQ(focused_name(session), row);
}

void wheel_through_timeline(WindowSession& session, QQuickItem* list, const QString& first,
                            const std::function<bool()>& rows_match, const QString& at_start) {
  ASSERT_TRUE(rows_match());
  // Being at the top is not enough, as an older page may still be on its way; the first message
  // must exist as well. 400 notches bound the climb.
  for (int notch = 0; notch < 400 && !(session.item(first) && list->property("atYBeginning").toBool()); ++notch) {
    wheel_notch(session, list, true);
    // `rows_match` has already reported the mismatch, so there is nothing to add here.
    if (!rows_match()) return;
  }
  ASSERT_TRUE(session.item(first)) << "the first message never came into view";
  if (!at_start.isEmpty()) session.screenshot(at_start);
  for (int notch = 0; notch < 400 && !list->property("atYEnd").toBool(); ++notch) {
    wheel_notch(session, list, false);
    if (!rows_match()) return;
  }
  EXPECT_TRUE(list->property("atYEnd").toBool());
}

TestUser join_left_out_of_the_timeline(TestHomeserver& hs, const std::string& room, const TestUser& sender,
                                       const std::string& localpart, const std::string& display_name) {
  // The limit has to be in place before the join. A sync that takes in the join and the four
  // messages keeps just the last two, "After the join 2" and "After the join 3". The limit stays
  // set after the return.
  hs.set_config({{"sync_timeline_limit", 2}});
  TestUser user = hs.register_user(localpart, "pw-" + localpart);
  // The name is set before joining so that the join event carries it.
  hs.request("PUT", "/_matrix/client/v3/profile/" + TestHomeserver::encode(user.user_id) + "/displayname",
             {{"displayname", display_name}}, user.access_token);
  hs.join_room(user, room);
  for (int i = 0; i < 4; ++i) hs.send_message(sender, room, "After the join " + std::to_string(i));
  return user;
}

TwoUserRoom alice_joins_bobs_room(WindowSession& session, const std::string& name) {
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  std::string room = hs.create_room(bob, {{"name", name}});
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  // Alice is invited only once her window has settled, so the room arrives there as news. Bob can
  // create it earlier because she is not yet in it.
  hs.invite(bob, room, alice.user_id);
  hs.join_room(alice, room);
  return {std::move(bob), std::move(alice), std::move(room)};
}

void hover_message(WindowSession& session, QQuickItem* row) {
  session.wait_for(QStringLiteral("room-intro"), "visible", true);
  session.hover(row);
}

// `within` itself is never returned, only items below it.
QQuickItem* shown_child(QQuickItem* within, const QString& object_name) {
  if (!within) return nullptr;
  for (QQuickItem* child : within->childItems())
    if (QQuickItem* found = signed_in_window::find_shown(child, object_name)) return found;
  return nullptr;
}

std::vector<nlohmann::json> room_events(TestHomeserver& hs, const TestUser& user, const std::string& room) {
  nlohmann::json sync = hs.sync(user);
  std::vector<nlohmann::json> events;
  const auto& joined = sync["rooms"]["join"];
  // A sync without joined rooms leaves `joined` null, for which contains() is false. The check
  // must precede the lookup below: operator[] on a const object requires the key to exist.
  if (!joined.contains(room)) return events;
  for (const auto& event : joined[room]["timeline"]["events"]) events.push_back(event);
  return events;
}

// Reads the event content as the server holds it, so it suits unencrypted rooms; in an encrypted
// one the new text sits inside the ciphertext. Only corrections within the timeline part of the
// sync are found.
std::vector<std::string> corrections_of(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& event_id) {
  std::vector<std::string> texts;
  for (const auto& e : room_events(hs, user, room)) {
    const auto& content = e["content"];
    if (content.contains("m.relates_to") && content["m.relates_to"].value("rel_type", "") == "m.replace" &&
        content["m.relates_to"].value("event_id", "") == event_id)
      texts.push_back(content["m.new_content"].value("body", ""));
  }
  return texts;
}

std::string thread_reply(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root,
                         const std::string& body) {
  return hs.send_event(user, room, "m.room.message",
                       {{"msgtype", "m.text"},
                        {"body", body},
                        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}, {"is_falling_back", true},
                                          {"m.in_reply_to", {{"event_id", root}}}}}});
}

void expect_button_look(WindowSession& session, const QString& name, const QString& within, ui::Theme::ButtonLook look) {
  using Look = ui::Theme::ButtonLook;
  QQuickItem* button = within.isEmpty() ? session.item(name) : session.item_within(within, name);
  ASSERT_NE(button, nullptr) << name.toStdString();
  const ui::Theme& theme = *ui::Theme::instance();
  EXPECT_EQ(button->property("look").toInt(), static_cast<int>(look)) << name.toStdString();
  // Several fills are accepted because the pointer may rest on the button after an earlier click;
  // the label has one colour per look.
  std::vector<QColor> fills;
  QColor label;
  switch (look) {
    case Look::Primary: fills = {theme.accent(), theme.accent_hover(), theme.accent_pressed()}; label = theme.accent_text(); break;
    case Look::Danger:
      fills = {theme.danger_button(), theme.danger_button_hover(), theme.danger_button_pressed()};
      label = theme.danger_button_text();
      break;
    case Look::Neutral: fills = {theme.button_background(), theme.button_hover(), theme.button_pressed()}; label = theme.text(); break;
    // Comparison is by exact colour: Qt::transparent is black with zero alpha, so white with zero
    // alpha would not match.
    case Look::Link: fills = {QColor(Qt::transparent)}; label = theme.accent(); break;
  }
  const QColor fill = button->property("fill").value<QColor>();
  EXPECT_NE(std::find(fills.begin(), fills.end(), fill), fills.end()) << name.toStdString() << " is filled with " << fill.name().toStdString();
  EXPECT_EQ(button->property("labelColor").value<QColor>(), label) << name.toStdString();
}

void set_events_default(TestHomeserver& hs, const TestUser& creator, const std::string& room, int level) {
  // A state event replaces the earlier content as a whole, so the current levels are read, one
  // value is changed and all are sent back. Sending events_default alone would drop the users' own
  // levels, the creator's among them.
  HttpResult current = hs.request("GET", "/_matrix/client/v3/rooms/" + TestHomeserver::encode(room) + "/state/m.room.power_levels",
                                  nullptr, creator.access_token);
  // Stops here on an error, so that an error body is not written back as power levels.
  ASSERT_EQ(current.status, 200) << current.raw;
  nlohmann::json levels = current.body;
  levels["events_default"] = level;
  hs.set_state(creator, room, "m.room.power_levels", "", levels);
}

}  // namespace tovren::testing
