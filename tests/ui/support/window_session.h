// Drives the real program's main window as a user would: the window opened by the program's own
// set-up on the X server (xcb), with fresh XDG folders per session, the keyring on the test's
// private bus, and a test homeserver when asked.
//
//   tovren::testing::WindowSession session({.demo = true});
//   session.click("room-!games:demo.tovren.invalid");
//   session.wait_for_text("Tonight, 8pm.");
//   session.key(Qt::Key_F6);
//   session.wait_for("find-conversation", "activeFocus", true);
//   session.screenshot("demo-games");
//
// A step that cannot be done or a wait that runs out throws WindowTestFailure, saying what was
// seen instead, and saves a screenshot named after the test; the test stops there.
#pragma once

#include <QString>
#include <QAccessible>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_homeserver.h"
#include "ui/root/main_window.h"

class QQuickItem;
class QTemporaryDir;

namespace tovren::testing {

struct WindowTestFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct WindowOptions {
  bool demo = false;        // the demo workspace (`--demo`)
  bool homeserver = false;  // start a test homeserver for the session
  // The XDG folders under this existing folder, left in place at the end, instead of fresh ones:
  // several programs in turn on the same files (one killed, the next started after it).
  std::filesystem::path directory;
  // A homeserver the test keeps, used instead of starting one (it outlives the programs).
  TestHomeserver* shared_homeserver = nullptr;
};

class WindowSession {
 public:
  explicit WindowSession(WindowOptions options = {});
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  QQuickWindow* window() const { return main_.window; }
  ui::Tovren* root() const { return main_.root; }
  TestHomeserver& homeserver();  // throws when the session has none
  const std::filesystem::path& directory() const { return directory_; }  // holds the XDG folders

  // The shown item of that objectName (or any item of it when none is shown); null when none exists.
  QQuickItem* item(const QString& object_name) const;

  // The shown item of that objectName inside the item named `container` (a row of a list whose
  // rows hold controls of the same name).
  QQuickItem* item_within(const QString& container, const QString& object_name) const;

  // A mouse press and release at the item's centre, once it is shown and enabled and has kept its
  // place through the window's next frame; with `within`, the item of that name inside the item
  // named `within`.
  void click(const QString& object_name, const QString& within = {});
  // Rests the pointer over the item once it stays in place (what shows on hover then shows).
  void hover(QQuickItem* target);
  // Key events to the focused item: each character of `text`, or one key with modifiers.
  void type(const QString& text);
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Spin the event loop until the item's property equals `value`.
  void wait_for(const QString& object_name, const char* property, const QVariant& value);
  // Spin the event loop until a shown item's text contains `text`.
  void wait_for_text(const QString& text);

  // Saves the window's picture as <build dir>/screenshots/<name>.png and returns its path. Names
  // are letters, digits, '-', '_' and '.'.
  std::filesystem::path screenshot(const QString& name);

  // Closes the window as a user does (the window manager's close request), waits until the root has
  // finished its close sequence and let its work go, and opens the program again in the same
  // folders, keyring and homeserver; `between` runs while no window is open (another program
  // taking the account, say).
  void restart(const std::function<void()>& between = {});

  // The program killed as SIGKILL kills it cannot be done inside the test program, which would die
  // too: a test does the first part in a program of its own (this test binary run again for one
  // test, see run_killed_program) which kills itself with kill_program().
  [[noreturn]] static void kill_program();

  // Qt and QML warnings printed since the session opened (or the last restart).
  QStringList warnings() const;

  // How long a wait spins before it fails; generous, for a loaded machine.
  void set_wait_deadline(std::chrono::milliseconds deadline) { wait_deadline_ = deadline; }

 private:
  QPoint point_at_settled(const std::function<QQuickItem*()>& find, const QString& object_name);
  void open();
  bool close();  // whether the root's session was let go
  [[noreturn]] void fail(const QString& message);
  QString describe_focus() const;
  bool spin_until(const std::function<bool()>& done) const;
  bool next_frame() const;
  QQuickItem* reveal_in_sidebar(const QString& object_name);

  WindowOptions options_;
  std::unique_ptr<QTemporaryDir> scratch_;
  std::filesystem::path directory_;
  std::unique_ptr<TestHomeserver> homeserver_;
  ui::MainWindow main_;
  std::chrono::milliseconds wait_deadline_{15000};
};

// Runs this test binary again for the one test `test_name` (usually a DISABLED_ one, which only
// runs this way) with the extra environment, and waits until it ends; true when it was killed by
// SIGKILL. Its output goes to the test's own.
bool run_killed_program(const std::string& test_name, const std::vector<std::pair<std::string, std::string>>& environment);

// The tests keep ids and names as std::string; the window speaks QString.
inline QString q(const std::string& text) { return QString::fromStdString(text); }
// Whether an item of that objectName is made and visible.
bool shown(const WindowSession& session, const QString& object_name);
// One notch of the mouse wheel over the item's centre, then a frame's wait (each wheel event a
// tenth of a second after the last, so Qt Quick does not take the notches for one fast flick).
void wheel_notch(const WindowSession& session, QQuickItem* over, bool up);
// The same at a place in the window (the pointer left where it is).
void wheel_notch_at(const WindowSession& session, QPointF at, bool up);
// The objectName of the item that holds the keyboard focus (empty when none does).
QString focused_name(const WindowSession& session);
// The name the accessibility tree announces for the item.
QString accessible_name(QQuickItem* item);
// What a screen reader says after the name (the reason a control is disabled, say).
QString accessible_description(QQuickItem* item);
// Whether a screen reader walking down from the window meets the item's node: each node up to the
// window lists the one below it among its children.
bool in_accessible_tree(QQuickItem* item);
// The names of the nodes a screen reader meets under the item or window, in the tree's order, those
// marked invisible left out; with a role, only the nodes of that role.
QStringList accessible_names_under(QObject* top, std::optional<QAccessible::Role> role = std::nullopt);
// The item's value as the tree gives it out (a text input's text), and its text as the tree's text
// interface gives it out ("<no text interface>" without one).
QString accessible_value(QQuickItem* item);
QString accessible_text(QQuickItem* item);
// Runs the item's Press action, as a screen reader activates a control; false when its node offers
// no Press action.
bool accessible_press(QQuickItem* item);

}  // namespace tovren::testing
