// The start of the live workspace's window tests: a user the test registered on the session's
// homeserver signs in through the sign-in form, and the workspace shows that account.
//
//   tovren::testing::WindowSession session({.homeserver = true});
//   auto alice = sign_in_through_the_form(session, "alice", "pw-alice");
//   open_room(session, room_id, "Lobby");
//   QQuickItem* row = wait_for_message(session, event_id);
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/theme/theme.h"
#include "window_session.h"

class QQuickItem;

namespace tovren::testing {

// Registers the user on the homeserver, then signs in as the user does: the server step with the
// homeserver's address, the username and password, Sign in; returns once the workspace shows the
// account, its first room list is in and the account panel shows its display name. The returned user is the registration's own device, for the test's requests as that user.
TestUser sign_in_through_the_form(WindowSession& session, const std::string& localpart, const std::string& password);

// The whole content of a file (empty when it cannot be read), and writing one with its folders.
std::string file_bytes(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A PNG of one colour (64 by 64 unless told), for pictures a test puts on the homeserver.
std::string solid_png(QColor colour, int width = 64, int height = 64);
// Uploads PNG bytes to the homeserver's media repository as the user; returns their mxc:// address.
std::string upload_png(TestHomeserver& hs, const TestUser& user, const std::string& bytes);
// The window point over the link to `url` in a message text item (throws when no point links there).
QPoint link_point(QQuickItem* text, const QString& url);

// Stands in for the desktop's opener of web links (QDesktopServices::setUrlHandler with "open"):
// records what it is asked to open.
class RecordingOpener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// Replaces the text of an input as a user does: click (unless it has the focus), select all, type.
void enter(WindowSession& session, const QString& input, const QString& text);

// The text an item shows now; empty when there is no such item.
QString text_of(WindowSession& session, const QString& object_name);

// How a test moves a scrolled view: as its scroll bar would (the view's contentY), or by turning
// the mouse wheel over it a notch a frame (a ScrollView, whose content only its own flickable moves).
enum class ScrollBy { Bar, Wheel };
// Moves the scrolled view `view` until `target` lies wholly inside it over several frames (a part
// just shown is laid out a frame later and may land elsewhere).
void scroll_into_view(WindowSession& session, const QString& view, QQuickItem* target, const QString& name,
                      ScrollBy by = ScrollBy::Bar);
// The same for the item named `name`, looked up on every frame (it may be made only later, or anew).
void scroll_into_view(WindowSession& session, const QString& view, const QString& name, ScrollBy by = ScrollBy::Bar);
// The control `name` (inside `within` when given) scrolled into `view`, then clicked.
void click_in_view(WindowSession& session, const QString& view, const QString& name, const QString& within = {},
                   ScrollBy by = ScrollBy::Bar);
// From the sign-in form: the server step with the test homeserver's address, back to the form.
void choose_server(WindowSession& session);
// From the sign-in form: the user name and password, submitted; waits for the workspace of that user.
void sign_in(WindowSession& session, const QString& username, const QString& password);
// Waits for the workspace and checks whose it is.
void wait_for_workspace(WindowSession& session, const std::string& user_id);
// Clicks the button of the saved account of that user on the saved-accounts list.
void reconnect_saved_account(WindowSession& session, const std::string& user_id);
// Restarts the program: the saved session opens by itself, or from its row of the saved accounts
// when that shows first.
void restart_into_saved_session(WindowSession& session, const std::string& user_id);
// The user's full id on the session's homeserver.
std::string user_id(WindowSession& session, const std::string& localpart);

// Holds the homeserver's syncs from here on, as a busy homeserver is slow to bring news: `flush`
// makes a change for the signed-in user, which ends the sync the window may be waiting in, and the
// call returns once the homeserver holds the window's next sync. Clearing the faults lets it go.
void hold_syncs(WindowSession& session, const std::function<void()>& flush);

// Clicks the room's row in the sidebar and waits until the composer writes to the room.
void open_room(WindowSession& session, const std::string& room_id, const QString& room_name);

// Waits until the open room's timeline shows the event's row, and returns it.
QQuickItem* wait_for_message(WindowSession& session, const std::string& event_id);

// Bob's room of that name, which Alice (signed in through the form) joined on his invitation.
struct TwoUserRoom {
  TestUser bob;
  TestUser alice;
  std::string room;
};
TwoUserRoom alice_joins_bobs_room(WindowSession& session, const std::string& name);

// A new user `localpart` named `display_name` joins the room with the homeserver's syncs limited to
// two timeline events, then `sender` sends "After the join 0" to "After the join 3": the window's
// syncs leave the join out of the timeline. The new user.
TestUser join_left_out_of_the_timeline(TestHomeserver& hs, const std::string& room, const TestUser& sender,
                                       const std::string& localpart, const std::string& display_name);

// Waits until the user has a device whose keys are on the homeserver: a window's session uploads
// them after its first sync, and only then can another client encrypt for it.
void wait_for_device_keys(WindowSession& session, const TestUser& user);

// The room creation request of an encrypted room of that name (megolm from its first event);
// `more` adds members such as "invite" or "preset".
nlohmann::json encrypted_room(const std::string& name, nlohmann::json more = nlohmann::json::object());

// A public space of `owner` holding `children` (m.space.child with the homeserver as via).
std::string create_space(TestHomeserver& hs, const TestUser& owner, const std::string& name,
                         const std::vector<std::string>& children);

// Rests the pointer on a message row of a short room once the room's start is shown (its intro):
// until then older rows coming in above move the row from under the pointer, and its hover bar goes.
void hover_message(WindowSession& session, QQuickItem* row);

// Moves the keyboard to a sidebar row as a user does: F6 to the sidebar (its header, without an
// open room), then Tab.
void focus_sidebar_row(WindowSession& session, const QString& row);

// Scrolls the timeline `list` a wheel notch at a time up to the message `first` at its start (older
// pages come in on the way), then back down to its end, with `rows_match` checked at every stop
// (it reports what is wrong itself). A screenshot named `at_start` is taken at the top when given.
void wheel_through_timeline(WindowSession& session, QQuickItem* list, const QString& first,
                            const std::function<bool()>& rows_match, const QString& at_start = {});

// Moves the pointer over the row and opens its menu from the bar's "•••".
void open_message_menu(WindowSession& session, QQuickItem* row);

// Checks that the text button `name` (inside `within` when given) wears `look`: its fill is the
// theme's fill of that look (at rest, under the pointer or pressed) and its label the look's colour.
void expect_button_look(WindowSession& session, const QString& name, const QString& within, ui::Theme::ButtonLook look);

// The first shown item of that objectName inside `within`; null when none is shown.
QQuickItem* shown_child(QQuickItem* within, const QString& object_name);

// The room's events as the user's sync reads them, oldest first (none when the user is not in it).
std::vector<nlohmann::json> room_events(TestHomeserver& hs, const TestUser& user, const std::string& room);

// The texts the corrections ("m.replace") of the event give it, in the order the user's sync reads them.
std::vector<std::string> corrections_of(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& event_id);

// The room's creator lets only moderators speak (events_default 50) or everyone again (0).
void set_events_default(TestHomeserver& hs, const TestUser& creator, const std::string& room, int level);

// Sends a reply into the thread of `root` as the user, with the fallback reply another client
// shows; returns its event id.
std::string thread_reply(TestHomeserver& hs, const TestUser& user, const std::string& room, const std::string& root,
                         const std::string& body);

}  // namespace tovren::testing
