// List filters and row builders, keyboard region cycling, and the accessible switch's keys.
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/layers/region_cycling.h"
#include "ui/lists/list_filters.h"

namespace tovren::ui::lists_test {
namespace {

// Checks list filters and focus cycling by calling their functions directly, and the loaders, row
// part and switch by building small windows from inline QML. The scene tests find objects by
// `objectName` and drive them through window properties, invoked methods or simulated input, then
// read the result back through `item` and other properties. The names in the C++ lookups must
// therefore match those in the QML text. Each test builds its own engine and window, so no scene
// state passes between tests.
MemberSummary member(const char* id, const char* name) {
  // Filled by position, so moving or inserting a field in MemberSummary changes what these values
  // mean.
  return {MemberMembership::Joined, id, name, std::nullopt, MemberPresence::Online, 0};
}

// A window made from `qml` with the program's QML module importable; null, with the test failed
// on QML's errors, when it cannot be made.
std::unique_ptr<QQuickWindow> make_scene(QQmlEngine& engine, const char* qml, const char* url) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  // The url is the base for relative names in the QML text, which is how "Part.qml" is found in
  // the test that loads from a file.
  component.setData(qml, QUrl(QString::fromLatin1(url)));
  // A failed creation gives null, and so does the cast when the root object is not a window.
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  // ADD_FAILURE records the failure but does not stop the test, so callers assert the returned
  // window before using it.
  if (!window) ADD_FAILURE() << component.errorString().toStdString();
  return window;
}

TEST(ListFilters, ContactSuggestionsPassEachUserOnceAndNeverTheOwnUser) {
  // Shared by the calls below on purpose: the first one records @alice:x, which is why the
  // identical second call is refused.
  std::set<std::string> seen;
  EXPECT_TRUE(keep_contact_suggestion(member("@alice:x", "Alice"), "@me:x", "ali", seen));
  EXPECT_FALSE(keep_contact_suggestion(member("@alice:x", "Alice"), "@me:x", "ali", seen));  // second room
  // The name "Alice me" does match "ali", so only the own user id can be the reason for refusal.
  EXPECT_FALSE(keep_contact_suggestion(member("@me:x", "Alice me"), "@me:x", "ali", seen));
  EXPECT_FALSE(keep_contact_suggestion(member("@bob:x", "Bob"), "@me:x", "ali", seen));
  // "Alice" passes for "ali" above, yet "Alina" fails for "Ali": the name is compared in lower
  // case and the query is not lowered, so callers must pass it in lower case.
  EXPECT_FALSE(keep_contact_suggestion(member("@carol:x", "Alina"), "@me:x", "Ali", seen));  // query used as given
  std::set<std::string> fresh;
  // An empty query lets everyone through; the fresh set keeps the earlier calls from influencing
  // the result.
  EXPECT_TRUE(keep_contact_suggestion(member("@bob:x", "Bob"), "@me:x", "", fresh));
}

TEST(ListFilters, ScopeQuery) {
  RoomSummary room;
  // The capital E matters: the query "example.org" still matches below, so the id is lowered
  // before comparing, while the query "Gen" fails against "General" because the query is not.
  room.id = "!abc:Example.org";
  EXPECT_TRUE(room_matches_scope_query(room, "General", ""));
  EXPECT_TRUE(room_matches_scope_query(room, "General", "gen"));
  EXPECT_TRUE(room_matches_scope_query(room, "General", "example.org"));
  EXPECT_FALSE(room_matches_scope_query(room, "General", "Gen"));
}

TEST(RegionCycling, F6WalksTheRingOfTheCurrentView) {
  using R = FocusRegion;
  RegionContext text_room{1, true, false, false, false, 1320};
  RegionContext voice_room{1, false, false, false, false, 1320};
  // 1099 and 1100 sit on either side of the width limit. With otherwise equal contexts, F6 from
  // the search goes to the sidebar at 1099 but to the composer at 1100.
  RegionContext search_narrow{1, true, true, false, false, 1099};
  RegionContext search_wide{1, true, true, false, false, 1100};
  // Differs from the narrow search context in its fourth flag, which takes the search out of the
  // ring at this width: F6 from the sidebar lands on the composer.
  RegionContext wide_only_narrow{1, true, true, true, false, 1000};
  RegionContext settings{3, false, false, false, false, 1320};
  // Also below the limit, but the fifth and seventh fields are set, so the composer stays in the
  // ring next to the search. The other contexts leave the seventh field to its default.
  RegionContext hit_beside_narrow{1, true, true, false, true, 1000, true};
  // An empty `from` stands for focus outside the ring's regions, such as in the message list.
  struct Case {
    const char* what;
    RegionContext context;
    std::optional<R> from;
    bool backwards;
    R to;
  };
  // Without a search the text room's ring is sidebar, composer, window start, then sidebar again.
  // From outside the ring, forwards enters at the sidebar and backwards at the last stop: the
  // composer in a text room, the window start in a voice room. With the search in a wide window
  // the window start drops out, so the composer leads straight to the sidebar.
  const Case cases[] = {
      {"message list to sidebar", text_room, std::nullopt, false, R::Sidebar},
      {"sidebar to composer", text_room, R::Sidebar, false, R::Composer},
      {"composer to window start", text_room, R::Composer, false, R::WindowStart},
      {"window start to sidebar", text_room, R::WindowStart, false, R::Sidebar},
      {"back from composer", text_room, R::Composer, true, R::Sidebar},
      {"back from sidebar", text_room, R::Sidebar, true, R::WindowStart},
      {"back from elsewhere", text_room, std::nullopt, true, R::Composer},
      {"voice channel has no composer", voice_room, R::Sidebar, false, R::WindowStart},
      {"voice channel backwards", voice_room, std::nullopt, true, R::WindowStart},
      {"search covers a narrow window", search_narrow, R::Search, false, R::Sidebar},
      {"search in a wide window", search_wide, R::Search, false, R::Composer},
      {"composer back to sidebar with search", search_wide, R::Composer, false, R::Sidebar},
      {"wide-only search skipped when narrow", wide_only_narrow, R::Sidebar, false, R::Composer},
      {"other views go to the window start", settings, R::Sidebar, false, R::WindowStart},
      {"a hit's conversation beside the panel", hit_beside_narrow, R::Search, false, R::Composer},
      {"back from the sidebar to the composer beside a hit", hit_beside_narrow, R::Sidebar, true, R::Composer},
  };
  for (const Case& c : cases) EXPECT_EQ(next_focus_region(c.context, c.from, c.backwards), c.to) << c.what;
  // Differs from the next call only in the last argument, so that flag alone makes the composer
  // unreachable.
  EXPECT_FALSE(composer_reachable(true, false, true, false, true, true));  // call chat hidden in the call's room
  EXPECT_TRUE(composer_reachable(true, false, true, false, true, false));
  EXPECT_FALSE(composer_reachable(true, false, true, true, false, false));
}

// The loaders for bound components: the component reaches the ids around it; the item is sized as a
// Loader sizes it (its own size while the loader's is not set, else the loader's); a new component
// replaces the item and an inactive loader has none; a popup is dropped once it has closed.
TEST(BoundLoader, MakesBoundComponentsAndSizesTheirItemsAsALoaderDoes) {
  // Declared before the window so that it is destroyed after it; QML objects must not outlive
  // their engine.
  QQmlEngine engine;
  // Each loader covers one sizing case: "filled" is sized by its anchors, "own" by its item, and
  // "laidOut" in width by the layout and in height by its item. The window properties `word`,
  // `second` and `on` are what the test changes to drive the bindings.
  std::unique_ptr<QQuickWindow> window = make_scene(engine, R"(
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren
Window {
  id: window
  width: 300; height: 200; visible: true
  property string word: "one"
  property bool second: false
  property bool on: true
  BoundLoader {
    objectName: "filled"; anchors.fill: parent; active: window.on
    sourceComponent: window.second ? secondText : firstText
  }
  Component { id: firstText; Text { objectName: "first"; text: window.word } }
  Component { id: secondText; Text { objectName: "second"; text: window.word + "!" } }
  BoundLoader { objectName: "own"; sourceComponent: Rectangle { width: 40; implicitHeight: 7 } }
  ColumnLayout {
    width: 120
    BoundLoader { objectName: "laidOut"; Layout.fillWidth: true; sourceComponent: Rectangle { implicitWidth: 30; implicitHeight: 10 } }
  }
  BoundPopupLoader {
    objectName: "menu"
    sourceComponent: Menu { MenuItem { text: window.word } }
  }
}
)",
                                                    "qrc:/scene/BoundLoader.qml");
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Reads `item` afresh on each call, because switching the component or turning the loader off
  // replaces or removes it.
  auto item_of = [&](const char* name) { return window->findChild<QObject*>(QLatin1String(name))->property("item").value<QQuickItem*>(); };

  QQuickItem* first = item_of("filled");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->property("text").toString(), QStringLiteral("one"));
  EXPECT_EQ(first->width(), 300);
  window->setProperty("word", QStringLiteral("two"));
  EXPECT_EQ(first->property("text").toString(), QStringLiteral("two"));
  // Switching the component replaces the item, so `first` must not be used from here on.
  window->setProperty("second", true);
  QQuickItem* second = item_of("filled");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->objectName(), QStringLiteral("second"));
  EXPECT_EQ(second->property("text").toString(), QStringLiteral("two!"));
  EXPECT_EQ(second->height(), 200);
  window->setProperty("on", false);
  EXPECT_EQ(item_of("filled"), nullptr);

  auto* own = window->findChild<QQuickItem*>(QStringLiteral("own"));
  // Nothing sets this loader's size, so it takes the rectangle's width of 40 and, as no height is
  // given, its implicit height of 7.
  EXPECT_EQ(own->width(), 40);
  EXPECT_EQ(own->height(), 7);
  EXPECT_EQ(item_of("own")->width(), 40);
  auto* laid_out = window->findChild<QQuickItem*>(QStringLiteral("laidOut"));
  // Layouts arrange their children in a later pass, not at once, so the width has to be waited
  // for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return laid_out->width() == 120; }));
  // Once the layout sets the loader's width, the item follows it and its own implicit width of 30
  // no longer counts.
  EXPECT_EQ(item_of("laidOut")->width(), 120);
  EXPECT_EQ(laid_out->height(), 10);

  QObject* menus = window->findChild<QObject*>(QStringLiteral("menu"));
  menus->setProperty("active", true);
  // A popup is not a QQuickItem, so `item_of` would give null here; the value is read as a plain
  // QObject.
  auto* menu = menus->property("item").value<QObject*>();
  ASSERT_TRUE(menu);
  // A popup needs a parent item inside a window before it can open.
  menu->setProperty("parent", QVariant::fromValue(window->contentItem()));
  QMetaObject::invokeMethod(menu, "open");
  // `opened` turns true only after any enter transition has ended, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
  QMetaObject::invokeMethod(menu, "close");
  // The loader turns its own `active` off after the close, which removes the menu; `menu` must not
  // be used afterwards.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !menus->property("active").toBool(); }));
  EXPECT_EQ(menus->property("item").value<QObject*>(), nullptr);
}

// Made from a file, the item takes `properties` as its initial values: a Qt.binding among them
// stays live, a function under a handler's name is connected to that signal; remade after being
// turned off, it takes the values of then. A file that cannot be loaded makes no item.
TEST(BoundLoader, MakesItsItemFromAFileWithLiveInitialPropertiesAndHandlers) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QFile part(folder.filePath(QStringLiteral("Part.qml")));
  ASSERT_TRUE(part.open(QIODevice::WriteOnly));
  // The default caret of -1 differs from the scene's 3, so reading 3 later proves that the initial
  // value arrived.
  part.write("import QtQuick\nItem { property int caret: -1; property string word; signal chosen(int index); "
             "implicitWidth: 20; implicitHeight: 5 }\n");
  // Closing flushes the text to disk before the QML engine reads the file.
  part.close();
  QQmlEngine engine;
  // Scene.qml is never written; its url only places the scene in the folder where Part.qml lies.
  const QUrl scene_url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Scene.qml")));
  std::unique_ptr<QQuickWindow> window = make_scene(engine, R"(
import QtQuick
import Tovren
Window {
  id: window
  width: 300; height: 200; visible: true
  property int caret: 3
  property int chosenIndex: -1
  property bool on: true
  BoundLoader {
    objectName: "fromFile"; active: window.on
    file: "Part.qml"
    properties: ({ caret: Qt.binding(() => window.caret), word: "fixed", onChosen: index => window.chosenIndex = index })
  }
  BoundLoader { objectName: "missing"; file: "Missing.qml" }
  property bool lazyOn: false
  property int asked: 0
  BoundLoader {
    objectName: "lazy"; active: window.lazyOn
    file: "Part.qml"
    properties: () => { window.asked++; return { caret: Qt.binding(() => window.caret) } }
  }
}
)",
                                                    scene_url.toString().toUtf8().constData());
  // The window is made although one loader names a file that does not exist: that failure stays
  // within the loader.
  ASSERT_TRUE(window);
  auto* holder = window->findChild<QQuickItem*>(QStringLiteral("fromFile"));
  auto item = [&] { return holder->property("item").value<QQuickItem*>(); };
  ASSERT_TRUE(item());
  EXPECT_EQ(item()->property("caret").toInt(), 3);
  EXPECT_EQ(item()->property("word").toString(), QStringLiteral("fixed"));
  EXPECT_EQ(holder->width(), 20);
  EXPECT_EQ(holder->height(), 5);
  window->setProperty("caret", 7);
  EXPECT_EQ(item()->property("caret").toInt(), 7);
  // Invoking the signal runs the `onChosen` function, which moves `chosenIndex` from -1 to 4.
  QMetaObject::invokeMethod(item(), "chosen", Q_ARG(int, 4));
  EXPECT_EQ(window->property("chosenIndex").toInt(), 4);

  window->setProperty("on", false);
  EXPECT_EQ(item(), nullptr);
  // Changed while no item exists, so finding 9 after the remake shows that the binding is
  // evaluated anew and not restored from the earlier 7.
  window->setProperty("caret", 9);
  window->setProperty("on", true);
  ASSERT_TRUE(item());
  EXPECT_EQ(item()->property("caret").toInt(), 9);
  window->setProperty("caret", 11);
  EXPECT_EQ(item()->property("caret").toInt(), 11);

  // Given as a function, the properties are evaluated only when the item is made.
  auto* lazy = window->findChild<QQuickItem*>(QStringLiteral("lazy"));
  ASSERT_TRUE(lazy);
  // The function counts its own calls in `asked`, so 0 shows that an inactive loader has not run
  // it.
  EXPECT_EQ(window->property("asked").toInt(), 0);
  EXPECT_EQ(lazy->property("item").value<QQuickItem*>(), nullptr);
  window->setProperty("lazyOn", true);
  auto* lazy_item = lazy->property("item").value<QQuickItem*>();
  ASSERT_TRUE(lazy_item);
  EXPECT_EQ(window->property("asked").toInt(), 1);
  // 11 is the window's caret at the time the item is made; the change to 12 below shows that a
  // binding returned by the function stays live too.
  EXPECT_EQ(lazy_item->property("caret").toInt(), 11);
  window->setProperty("caret", 12);
  EXPECT_EQ(lazy_item->property("caret").toInt(), 12);

  auto* missing = window->findChild<QQuickItem*>(QStringLiteral("missing"));
  EXPECT_EQ(missing->property("item").value<QQuickItem*>(), nullptr);
}

// A row's optional part: made when first wanted and then kept, hidden, while not wanted; made
// ahead, hidden, and dropped again if it was never wanted before `ahead` went.
TEST(RowPart, IsMadeWhenFirstWantedAndKeptHiddenAfterwards) {
  QQmlEngine engine;
  // "part" is driven only by `wanted` and "early" only by `ahead`, so each path is tested without
  // the other.
  std::unique_ptr<QQuickWindow> window = make_scene(engine, R"(
pragma ComponentBehavior: Bound
import QtQuick
import Tovren
Window {
  id: window
  width: 200; height: 100; visible: true
  property bool wanted: false
  property bool ahead: false
  property string word: "one"
  Column {
    RowPart { objectName: "part"; wanted: window.wanted; sourceComponent: Text { text: window.word } }
    RowPart { objectName: "early"; ahead: window.ahead; sourceComponent: Rectangle { width: 10; height: 4 } }
  }
}
)",
                                                    "qrc:/scene/RowPart.qml");
  ASSERT_TRUE(window);
  auto* part = window->findChild<QQuickItem*>(QStringLiteral("part"));
  auto* early = window->findChild<QQuickItem*>(QStringLiteral("early"));
  auto item_of = [](QQuickItem* holder) { return holder->property("item").value<QQuickItem*>(); };
  EXPECT_EQ(item_of(part), nullptr);
  EXPECT_FALSE(part->isVisible());

  window->setProperty("wanted", true);
  // Kept to compare by address later: equal pointers show that the item was hidden and shown
  // again, not remade.
  QQuickItem* made = item_of(part);
  ASSERT_TRUE(made);
  EXPECT_TRUE(part->isVisible());
  EXPECT_EQ(made->property("text").toString(), QStringLiteral("one"));
  EXPECT_GT(part->implicitWidth(), 0);
  window->setProperty("wanted", false);
  EXPECT_EQ(item_of(part), made) << "kept for the next message that shows it";
  EXPECT_FALSE(part->isVisible());
  // The word changes while the part is hidden; its binding keeps working, so the part already
  // holds "two" when it is shown again.
  window->setProperty("word", QStringLiteral("two"));
  window->setProperty("wanted", true);
  EXPECT_EQ(item_of(part), made);
  EXPECT_EQ(made->property("text").toString(), QStringLiteral("two"));

  window->setProperty("ahead", true);
  ASSERT_TRUE(item_of(early));
  EXPECT_FALSE(early->isVisible());
  // The implicit height is known while the part is still hidden, taken from the rectangle's height
  // of 4.
  EXPECT_EQ(early->implicitHeight(), 4);
  // Unlike "part", which was wanted once and is kept, this item was never wanted and goes away
  // with `ahead`.
  window->setProperty("ahead", false);
  EXPECT_EQ(item_of(early), nullptr);
}

TEST(AccessibleSwitch, KeysAndClicksAskForTheOppositeValueUnlessDisabled) {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window = make_scene(engine, R"(
import QtQuick
import Tovren
Window {
  width: 300; height: 100; visible: true
  Row {
    AccessibleSwitch { objectName: "on"; accessibleLabel: "Sounds"; checked: true }
    AccessibleSwitch { objectName: "off"; accessibleLabel: "Muted"; disabled: true }
    AccessibleSwitch { objectName: "last"; accessibleLabel: "Last" }
  }
}
)",
                                                    "qrc:/scene/Switch.qml");
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* on = window->findChild<QQuickItem*>(QStringLiteral("on"));
  auto* off = window->findChild<QQuickItem*>(QStringLiteral("off"));
  auto* last = window->findChild<QQuickItem*>(QStringLiteral("last"));
  // `toggled` is looked up by its signature text at run time, as a signal declared in QML has no
  // C++ member to point to.
  QSignalSpy on_toggled(on, SIGNAL(toggled(bool)));
  QSignalSpy off_toggled(off, SIGNAL(toggled(bool)));

  // Key events sent to the window go to the item with active focus, so the switch must hold it
  // before Space is pressed.
  on->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(window.get(), Qt::Key_Space);
  // Fatal on failure, because taking the first entry of an empty list below is not allowed.
  ASSERT_EQ(on_toggled.count(), 1);
  EXPECT_EQ(on_toggled.takeFirst().at(0).toBool(), false);
  EXPECT_EQ(on->property("checked").toBool(), true);  // the caller decides the value

  // Tab skips the disabled switch; a click on it asks for nothing.
  EXPECT_EQ(on->nextItemInFocusChain(true), last);
  // The point lies 10 by 10 inside the switch and is mapped to the scene, since the click is sent
  // to the window in its coordinates.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, off->mapToScene(QPointF(10, 10)).toPoint());
  EXPECT_EQ(off_toggled.count(), 0);
  // A click on an enabled switch toggles without moving keyboard focus.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, last->mapToScene(QPointF(10, 10)).toPoint());
  // Focus is still on the first switch, although the last click landed on another one.
  EXPECT_TRUE(on->hasActiveFocus());
}

}  // namespace
}  // namespace tovren::ui::lists_test
