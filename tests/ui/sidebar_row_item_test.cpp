// The item a sidebar row is drawn on names its line icon's image itself: the icon of the row's
// kind in the theme's colour for its emphasis, asked for by the same address the program's Icon
// asks for (one cached image for both), and drawn again when the theme's contrast changes.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "program/app_assets.h"
#include "ui/sidebar/sidebar_items.h"
#include "ui/sidebar/sidebar_row_item.h"
#include "ui/theme/theme.h"

namespace tovren::ui::sidebar_row_item_test {
namespace {

// The theme as the tests found it, put back when a test has changed it.
struct ContrastSwitch {
  explicit ContrastSwitch(bool on) {
    Theme* theme = Theme::instance();
    was_ = theme->high_contrast();
    theme->apply(qRound(theme->rem() * 100 / 16), theme->compact() ? Density::Compact : Density::Comfortable, on, theme->reduce_motion());
  }
  ~ContrastSwitch() {
    Theme* theme = Theme::instance();
    theme->apply(qRound(theme->rem() * 100 / 16), theme->compact() ? Density::Compact : Density::Comfortable, was_, theme->reduce_motion());
  }
  bool was_ = false;
};

struct RowCase {
  const char* what;
  QString kind;
  bool selected, unread, high_contrast;
  QString source;
};

TEST(SidebarRowItem, TheIconIsTheKindsInTheColourOfTheRowsEmphasis) {
  const RowCase cases[] = {
      {"a text room at rest", "text", false, false, false, "image://tovren/icons/hash.svg?color=%23949ba4"},
      {"an unread text room", "text", false, true, false, "image://tovren/icons/hash.svg?color=%23dbdee1"},
      {"the selected voice channel", "voice", true, false, false, "image://tovren/icons/speaker.svg?color=%23dbdee1"},
      {"a direct chat", "direct", false, false, false, "image://tovren/icons/user.svg?color=%23949ba4"},
      // Any other kind draws as a text room.
      {"an invitation", "invite", false, false, false, "image://tovren/icons/hash.svg?color=%23949ba4"},
      {"high contrast at rest", "text", false, false, true, "image://tovren/icons/hash.svg?color=%23d5d5d5"},
      {"high contrast, unread", "direct", false, true, true, "image://tovren/icons/user.svg?color=%23ffffff"},
  };
  for (const RowCase& c : cases) {
    ContrastSwitch contrast(c.high_contrast);
    SidebarRowItem row;
    row.set_kind(c.kind);
    row.set_selected(c.selected);
    row.set_unread(c.unread);
    EXPECT_EQ(row.icon_source().toStdString(), c.source.toStdString()) << c.what;
  }
}

TEST(SidebarRowItem, TheIconsAddressIsTheOneTheProgramsIconAsksFor) {
  QQmlEngine engine;
  install_app_assets(engine);
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  for (const bool high_contrast : {false, true}) {
    ContrastSwitch contrast(high_contrast);
    for (const bool unread : {false, true}) {
      SidebarRowItem row;
      row.set_kind(QStringLiteral("voice"));
      row.set_unread(unread);
      QQmlComponent component(&engine);
      component.setData(QStringLiteral("import Tovren\nIcon { name: \"speaker\"; color: %1 }")
                            .arg(unread ? QStringLiteral("Theme.text") : QStringLiteral("Theme.mutedText"))
                            .toUtf8(),
                        QUrl(QStringLiteral("qrc:/icon_address_test.qml")));
      std::unique_ptr<QObject> icon(component.create());
      ASSERT_TRUE(icon) << component.errorString().toStdString();
      EXPECT_EQ(row.icon_source().toStdString(), icon->property("source").toUrl().toString().toStdString())
          << "high contrast " << high_contrast << ", unread " << unread;
    }
  }
}

TEST(SidebarRowItem, TheIconFollowsTheEmphasisAndTheContrastAndTellsOnlyOfChanges) {
  SidebarRowItem row;
  row.set_kind(QStringLiteral("text"));
  QSignalSpy changed(&row, &SidebarRowItem::iconSourceChanged);
  const QString at_rest = row.icon_source();
  // A value that leaves the icon as it is tells nobody.
  row.set_badge(3);
  row.set_name(QStringLiteral("games"));
  EXPECT_EQ(changed.count(), 0);
  row.set_unread(true);
  EXPECT_EQ(changed.count(), 1);
  // Selected as well: still emphasised, the same image.
  row.set_selected(true);
  EXPECT_EQ(changed.count(), 1);
  row.set_unread(false);
  row.set_selected(false);
  EXPECT_EQ(row.icon_source(), at_rest);
  EXPECT_EQ(changed.count(), 2);
  {
    ContrastSwitch contrast(!Theme::instance()->high_contrast());
    EXPECT_EQ(changed.count(), 3);
    EXPECT_NE(row.icon_source(), at_rest);
  }
  EXPECT_EQ(row.icon_source(), at_rest) << "back with the theme";
}

// A refresh hands every row a new menu and participant list: one equal to the shown one, entry by
// entry, tells nobody (the open menu keeps its items); a changed entry does.
TEST(SidebarRowItem, AnEqualMenuOrParticipantListTellsNobody) {
  auto menu = [](bool leave_enabled) {
    return QVariantList{
        QVariant::fromValue(SidebarMenuEntryItem{QStringLiteral("room-copy-link"), QStringLiteral("Copy Link"), false, true, {}}),
        QVariant::fromValue(SidebarMenuEntryItem{QStringLiteral("room-leave"), QStringLiteral("Leave room"), true, leave_enabled,
                                                 leave_enabled ? QString() : QStringLiteral("Not signed in")})};
  };
  SidebarRowItem row;
  QSignalSpy menu_changed(&row, &SidebarRowItem::menuChanged);
  QSignalSpy participants_changed(&row, &SidebarRowItem::participantsChanged);
  row.set_menu(menu(true));
  row.set_participants({QStringLiteral("alice"), QStringLiteral("bob")});
  EXPECT_EQ(menu_changed.count(), 1);
  EXPECT_EQ(participants_changed.count(), 1);
  row.set_menu(menu(true));
  row.set_participants({QStringLiteral("alice"), QStringLiteral("bob")});
  EXPECT_EQ(menu_changed.count(), 1);
  EXPECT_EQ(participants_changed.count(), 1);
  row.set_menu(menu(false));
  row.set_participants({QStringLiteral("alice")});
  EXPECT_EQ(menu_changed.count(), 2);
  EXPECT_EQ(participants_changed.count(), 2);
  EXPECT_EQ(row.menu()[1].value<SidebarMenuEntryItem>().tooltip, QStringLiteral("Not signed in"));
}

}  // namespace
}  // namespace tovren::ui::sidebar_row_item_test
