// The message row the timeline's list hands from message to message: its name and open states
// follow its key, its pool state and the view's open rows; the body, colours and attachment are
// read out into their parts; a value that did not change tells nobody.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/controls/message_row_item.h"

namespace tovren::ui {
namespace {

TEST(MessageRowItem, TheNameAndTheOpenStatesFollowTheKeyThePoolAndTheOpenRows) {
  struct Case {
    const char* what;
    QString key;
    bool pooled;
    QString menu, editor, picker;
    QString name;
    bool menu_open, editing, picking;
  };
  const Case cases[] = {
      {"a shown row", "$a", false, "", "", "", "message-$a", false, false, false},
      {"a row not yet sent", "local:t1", false, "local:t1", "", "", "message-local:t1", true, false, false},
      {"its menu, editor and picker", "$a", false, "$a", "$a", "$a", "message-$a", true, true, true},
      {"another row's", "$a", false, "$b", "$b", "$b", "message-$a", false, false, false},
      {"a pooled row with its old message's menu open", "$a", true, "$a", "$a", "$a", "", false, false, false},
      // No key and nothing open: "" is not a row whose menu is open.
      {"a row without a key", "", false, "", "", "", "message-", false, false, false},
  };
  for (const Case& c : cases) {
    MessageRowItem row;
    row.set_row_key(c.key);
    row.set_pooled(c.pooled);
    row.set_open_menu_row(c.menu);
    row.set_open_editor_row(c.editor);
    row.set_open_picker_row(c.picker);
    EXPECT_EQ(row.objectName(), c.name) << c.what;
    EXPECT_EQ(row.actions_menu_open(), c.menu_open) << c.what;
    EXPECT_EQ(row.editing_inline(), c.editing) << c.what;
    EXPECT_EQ(row.reaction_picker_open(), c.picking) << c.what;
  }
}

TEST(MessageRowItem, ARowLeavingAndComingBackFromThePoolDropsAndTakesBackItsNameAndMenu) {
  MessageRowItem row;
  row.set_row_key(QStringLiteral("$a"));
  row.set_open_menu_row(QStringLiteral("$a"));
  QSignalSpy menu(&row, &MessageRowItem::actionsMenuOpenChanged);
  row.set_pooled(true);
  EXPECT_EQ(row.objectName(), QString());
  EXPECT_FALSE(row.actions_menu_open());
  // Handed another message and shown again: the old message's open menu is not this row's.
  row.set_row_key(QStringLiteral("$b"));
  row.set_pooled(false);
  EXPECT_EQ(row.objectName(), QStringLiteral("message-$b"));
  EXPECT_FALSE(row.actions_menu_open());
  EXPECT_EQ(menu.count(), 1);
}

TEST(MessageRowItem, TheBodyColoursAndAttachmentAreReadIntoTheirPartsAndOnlyChangesAreTold) {
  MessageRowItem row;
  QSignalSpy html(&row, &MessageRowItem::bodyHtmlChanged);
  QSignalSpy shown(&row, &MessageRowItem::bodyShownChanged);
  QSignalSpy body(&row, &MessageRowItem::bodyTextChanged);
  const QVariantMap first{{"shown", true}, {"plain", true}, {"html", "Hello"}, {"collapsed", false}};
  row.set_body_text(first);
  EXPECT_TRUE(row.body_shown());
  EXPECT_TRUE(row.body_plain());
  EXPECT_EQ(row.body_html(), QStringLiteral("Hello"));
  EXPECT_FALSE(row.body_collapsed());
  // The same body again (a row handed back its message) tells nobody.
  row.set_body_text(first);
  EXPECT_EQ(body.count(), 1);
  EXPECT_EQ(html.count(), 1);
  // Another text, still shown: only the text's readers are told.
  row.set_body_text({{"shown", true}, {"plain", false}, {"html", "<b>Hi</b>"}, {"collapsed", true}});
  EXPECT_EQ(html.count(), 2);
  EXPECT_EQ(shown.count(), 1);
  EXPECT_FALSE(row.body_plain());
  EXPECT_TRUE(row.body_collapsed());

  row.set_body_colours({QStringLiteral("#DBDEE1"), QStringLiteral("#FFFFFF")});
  EXPECT_EQ(row.body_colour(), QStringLiteral("#DBDEE1"));
  EXPECT_EQ(row.body_contrast_colour(), QStringLiteral("#FFFFFF"));

  row.set_attachment({{"kind", "image"}, {"tileWidth", 320}, {"tileHeight", 240}, {"placeholder", "Loading"}, {"name", "a.png"}, {"status", ""}});
  EXPECT_EQ(row.attachment_kind(), QStringLiteral("image"));
  EXPECT_EQ(row.attachment_tile_width(), 320);
  EXPECT_EQ(row.attachment_tile_height(), 240);
  EXPECT_EQ(row.attachment_placeholder(), QStringLiteral("Loading"));
  EXPECT_EQ(row.attachment_name(), QStringLiteral("a.png"));
  // A video's tile has no placeholder: the last picture's does not stay.
  row.set_attachment({{"kind", "video"}, {"tileWidth", 400.0}, {"tileHeight", 225.0}, {"name", "clip.mp4"}});
  EXPECT_EQ(row.attachment_kind(), QStringLiteral("video"));
  EXPECT_EQ(row.attachment_tile_width(), 400);
  EXPECT_EQ(row.attachment_placeholder(), QString());
  EXPECT_EQ(row.attachment().value(QStringLiteral("name")).toString(), QStringLiteral("clip.mp4"));
}

}  // namespace
}  // namespace tovren::ui
