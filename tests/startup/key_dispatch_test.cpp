// Key presses in a real Qt Quick window reach the program's bindings by the focused item's context.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "ui/root/keyboard_actions.h"
#include "ui/root/layer_focus_stack.h"
#include "ui/root/key_dispatcher.h"
#include "ui/root/tovren.h"

namespace {

// Simulated key clicks go to an offscreen Qt Quick window, and the tests judge the result by the
// signals the root emits and by which item then has focus. SetUp loads the window from inline QML,
// puts the root on it and lets the dispatcher connect the two. A test focuses an item by its
// objectName, attaches a spy to the root, clicks keys and reads the recorded emissions in order.
// TearDown undoes the objects in reverse, because the later ones were given raw pointers to the
// earlier ones.
class KeyDispatchTest : public ::testing::Test {
 protected:
  // QGuiApplication keeps references to argc and argv for its whole life, so they are static. The
  // platform is chosen during construction, which is why the variable is set first. An application
  // that already exists is reused.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "key_dispatch_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      new QGuiApplication(argc, argv);
    }
  }

  void SetUp() override {
    component_ = std::make_unique<QQmlComponent>(&engine_);
    component_->setData(R"(
      import QtQuick
      import QtQuick.Controls
      Window {
        width: 400; height: 300; visible: true
        Item {
          objectName: "root"; property string keyContext: "Tovren"; anchors.fill: parent
          Column {
            Button { objectName: "first"; text: "one"; focusPolicy: Qt.StrongFocus }
            Button { objectName: "second"; text: "two"; focusPolicy: Qt.StrongFocus }
            TextField { objectName: "input"; width: 200 }
          }
          Dialog {
            objectName: "kit-dialog"; modal: true; width: 200; height: 100
            Button { objectName: "in-dialog"; text: "ok" }
          }
        }
      })",
                        QUrl());
    // The cast gives null when creation failed or the QML root is not a window; the assertion
    // below then prints the component's own error.
    window_.reset(qobject_cast<QQuickWindow*>(component_->create()));
    ASSERT_TRUE(window_) << component_->errorString().toStdString();
    root_ = std::make_unique<tovren::ui::Tovren>(window_.get(), &engine_, false);
    dispatcher_ = std::make_unique<tovren::ui::KeyDispatcher>(window_.get(), root_.get());
    window_->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  void TearDown() override {
    // The root view starts background work (account list, lock checks) on the global pool; let it
    // finish before the process tears down its statics.
    dispatcher_.reset();
    // The root goes after the dispatcher, which holds a pointer to it, and before the window it
    // was itself built on.
    root_.reset();
    window_.reset();
    QThreadPool::globalInstance()->waitForDone(5000);
    QCoreApplication::processEvents();
  }

  // A name that is absent from the QML gives null, and the tests dereference the result directly,
  // so names here and in SetUp must match.
  QQuickItem* item(const char* name) { return window_->findChild<QQuickItem*>(QString::fromLatin1(name)); }

  // Declared first and therefore destroyed last: the component and the objects made from it depend
  // on the engine.
  QQmlEngine engine_;
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<tovren::ui::Tovren> root_;
  std::unique_ptr<tovren::ui::KeyDispatcher> dispatcher_;
};

TEST_F(KeyDispatchTest, ShiftEnterInATextInputArrivesWithBothFlags) {
  item("input")->forceActiveFocus();
  QSignalSpy enter(root_.get(), &tovren::ui::Tovren::inputEnter);
  QTest::keyClick(window_.get(), Qt::Key_Return, Qt::ShiftModifier);
  ASSERT_EQ(enter.count(), 1);
  // The first index picks the emission and the second its argument, so these two lines read both
  // booleans of the one recorded signal.
  EXPECT_TRUE(enter.at(0).at(0).toBool());
  EXPECT_TRUE(enter.at(0).at(1).toBool());
  // Plain enter keeps the kit's meaning: the program sees nothing.
  QTest::keyClick(window_.get(), Qt::Key_Return);
  EXPECT_EQ(enter.count(), 1);
}

TEST_F(KeyDispatchTest, GlobalBindingsWorkWhateverHasFocus) {
  QSignalSpy actions(root_.get(), &tovren::ui::Tovren::actionDispatched);
  item("input")->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_F6);
  QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  item("first")->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(window_.get(), Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_EQ(actions.count(), 4);
  EXPECT_EQ(actions.at(0).at(0).toString(), "tovren::NextRegion");
  EXPECT_EQ(actions.at(1).at(0).toString(), "tovren::SearchAllMessages");
  EXPECT_EQ(actions.at(2).at(0).toString(), "tovren::QuickSwitch");
  EXPECT_EQ(actions.at(3).at(0).toString(), "tovren::OpenSettings");
}

TEST_F(KeyDispatchTest, TabOnAControlMovesFocusButInsideATextInputIsTheKits) {
  QSignalSpy actions(root_.get(), &tovren::ui::Tovren::actionDispatched);
  item("first")->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_Tab);
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).toString(), "tovren::NextControl");
  EXPECT_TRUE(item("second")->hasActiveFocus());
  // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the click imitates that form.
  QTest::keyClick(window_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(actions.at(1).at(0).toString(), "tovren::PreviousControl");
  EXPECT_TRUE(item("first")->hasActiveFocus());

  item("input")->forceActiveFocus();
  QTest::keyClick(window_.get(), Qt::Key_Tab);
  // Still the two actions from the button steps above: Tab inside the text field added none.
  EXPECT_EQ(actions.count(), 2);
}

TEST_F(KeyDispatchTest, SecondaryQQuitsEvenFromATextInput) {
  item("input")->forceActiveFocus();
  QSignalSpy quit(QCoreApplication::instance(), &QCoreApplication::aboutToQuit);
  bool quit_requested = false;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { quit_requested = true; });
  // QCoreApplication::quit() posts the request to the running loop; run one to receive it.
  QTimer::singleShot(0, [&] { QTest::keyClick(window_.get(), Qt::Key_Q, Qt::ControlModifier); });
  // Ends the loop if no quit arrives within two seconds. The code 7 then fails the check for 0, so
  // a missing quit shows as a failure instead of a hang.
  QTimer::singleShot(2000, [] { QCoreApplication::exit(7); });
  int code = QCoreApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(quit_requested);
}

// A kit dialog holds the keyboard: Tab and Escape are left to it, whatever layers of ours are open.
TEST_F(KeyDispatchTest, AKitDialogKeepsTabAndEscape) {
  auto* dialog = window_->findChild<QObject*>(QStringLiteral("kit-dialog"));
  ASSERT_NE(dialog, nullptr);
  // Gives the program a layer of its own that Escape could close, so leaving it open while the
  // dialog is up is a visible result.
  root_->update([](tovren::ui::RootUpdate& u) { u.state.members.profile_popup = tovren::ui::UserProfilePopup{}; });
  struct Case {
    bool dialog_open;
    bool tab_taken, escape_taken;
  };
  // The order matters because both cases share the popup: it must survive Escape in the first case
  // for the second to close it.
  for (const Case& c : {Case{true, false, false}, Case{false, true, true}}) {
    QMetaObject::invokeMethod(dialog, c.dialog_open ? "open" : "close");
    // Both properties are awaited because they change at different moments: when opening, visible
    // turns true before opened, and when closing, opened turns false before visible.
    QTRY_COMPARE(dialog->property("opened").toBool(), c.dialog_open);
    QTRY_COMPARE(dialog->property("visible").toBool(), c.dialog_open);
    EXPECT_EQ(tovren::ui::kit_modal_surface_open(window_.get()), c.dialog_open);
    EXPECT_EQ(root_->dispatch_action(QStringLiteral("tovren::NextControl")), c.tab_taken);
    EXPECT_EQ(tovren::ui::handle_escape(*root_), c.escape_taken);
    if (c.escape_taken) {
      QTRY_VERIFY(!root_->state().members.profile_popup.has_value());  // after the popup's exit
    } else {
      EXPECT_TRUE(root_->state().members.profile_popup.has_value());
    }
  }
}

}  // namespace
