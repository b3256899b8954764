// The message row the timeline's list hands from message to message: its name and open states
// follow its key, its pool state and the view's open rows; the body, colours and attachment are
// read out into their parts; a value that did not change tells nobody. Its reactions are read
// into chips that stay made and named after the row's place.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/controls/message_picture_item.h"
#include "ui/controls/message_row_item.h"

namespace tovren::ui::message_row_item_test {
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
  const MessageBodyText first{.shown = true, .plain = true, .html = "Hello", .collapsed = false};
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
  row.set_body_text({.shown = true, .plain = false, .html = "<b>Hi</b>", .collapsed = true});
  EXPECT_EQ(html.count(), 2);
  EXPECT_EQ(shown.count(), 1);
  EXPECT_FALSE(row.body_plain());
  EXPECT_TRUE(row.body_collapsed());

  row.set_body_colours({QStringLiteral("#DBDEE1"), QStringLiteral("#FFFFFF")});
  EXPECT_EQ(row.body_colour(), QStringLiteral("#DBDEE1"));
  EXPECT_EQ(row.body_contrast_colour(), QStringLiteral("#FFFFFF"));

  row.set_attachment({.kind = "image", .tile_width = 320, .tile_height = 240, .placeholder = "Loading", .name = "a.png", .status = ""});
  EXPECT_EQ(row.attachment_kind(), QStringLiteral("image"));
  EXPECT_EQ(row.attachment_tile_width(), 320);
  EXPECT_EQ(row.attachment_tile_height(), 240);
  EXPECT_EQ(row.attachment_placeholder(), QStringLiteral("Loading"));
  EXPECT_EQ(row.attachment_name(), QStringLiteral("a.png"));
  // A video's tile has no placeholder: the last picture's does not stay.
  row.set_attachment({.kind = "video", .tile_width = 400.0, .tile_height = 225.0, .name = "clip.mp4"});
  EXPECT_EQ(row.attachment_kind(), QStringLiteral("video"));
  EXPECT_EQ(row.attachment_tile_width(), 400);
  EXPECT_EQ(row.attachment_placeholder(), QString());
  EXPECT_EQ(row.attachment().name, QStringLiteral("clip.mp4"));
}


QVariant reaction(const char* key, int count, bool mine = false) {
  return QVariant::fromValue(MessageReaction{.key = key,
                                             .count = count,
                                             .mine = mine,
                                             .tooltip = QString("Reacted with ") + key,
                                             .tooltip_names = 0,
                                             .tooltip_markup = "",
                                             .picture = false,
                                             .image = QVariant()});
}

TEST(MessageRowItem, ReactionsAreReadIntoChipsThatStayMadeAndKeepTheirLastReactionWhileUnused) {
  MessageRowItem row;
  QSignalSpy made(&row, &MessageRowItem::reactionChipsMadeChanged);
  QSignalSpy count(&row, &MessageRowItem::reactionCountChanged);
  row.set_reactions({reaction("👍", 2, true), reaction("🎉", 1)});
  ASSERT_EQ(row.reaction_chips_made(), 2);
  EXPECT_EQ(row.reaction_count(), 2);
  ReactionChipValue* first = row.reactionChip(0);
  ReactionChipValue* second = row.reactionChip(1);
  EXPECT_EQ(first->key(), QStringLiteral("👍"));
  EXPECT_EQ(first->count(), 2);
  EXPECT_TRUE(first->mine());
  EXPECT_EQ(second->tooltip(), QStringLiteral("Reacted with 🎉"));
  // A message with fewer reactions: the chips stay, the unused one keeps what it drew last.
  QSignalSpy second_changed(second, &ReactionChipValue::changed);
  row.set_reactions({reaction("❤️", 5)});
  EXPECT_EQ(row.reaction_chips_made(), 2);
  EXPECT_EQ(row.reaction_count(), 1);
  EXPECT_EQ(row.reactionChip(0), first);
  EXPECT_EQ(first->key(), QStringLiteral("❤️"));
  EXPECT_FALSE(first->mine());
  EXPECT_EQ(second->key(), QStringLiteral("🎉"));
  EXPECT_EQ(second_changed.count(), 0);
  // None: still two chips, none used; then three, one more made.
  row.set_reactions({});
  EXPECT_EQ(row.reaction_count(), 0);
  row.set_reactions({reaction("a", 1), reaction("b", 1), reaction("mxc://x/y", 1)});
  EXPECT_EQ(row.reaction_chips_made(), 3);
  EXPECT_TRUE(row.reactionChip(2)->custom());
  EXPECT_FALSE(row.reactionChip(0)->custom());
  EXPECT_EQ(made.count(), 2);
  EXPECT_EQ(count.count(), 4);
  // The same reactions again tell nobody; past the chips made there is none.
  QSignalSpy reactions(&row, &MessageRowItem::reactionsChanged);
  row.set_reactions({reaction("a", 1), reaction("b", 1), reaction("mxc://x/y", 1)});
  EXPECT_EQ(reactions.count(), 0);
  EXPECT_EQ(row.reactionChip(3), nullptr);
  EXPECT_EQ(row.reactionChip(-1), nullptr);
}

TEST(MessageRowItem, ChipsAndTheAddButtonAreNamedAfterTheRowsPlaceWhicheverComesFirst) {
  struct Case {
    const char* what;
    bool index_first;
  };
  for (const Case& c : {Case{"place, then reactions", true}, Case{"reactions, then place", false}}) {
    MessageRowItem row;
    if (c.index_first) row.set_index(7);
    row.set_reactions({reaction("a", 1), reaction("b", 1)});
    if (!c.index_first) row.set_index(7);
    EXPECT_EQ(row.reactionChip(1)->name(), QStringLiteral("message-reaction-7-1")) << c.what;
    EXPECT_EQ(row.reactionChip(0)->key_name(), QStringLiteral("message-reaction-7-0-key")) << c.what;
    EXPECT_EQ(row.reactionChip(0)->count_name(), QStringLiteral("message-reaction-7-0-count")) << c.what;
    EXPECT_EQ(row.reactionChip(0)->picture_name(), QStringLiteral("message-reaction-7-0-picture")) << c.what;
    EXPECT_EQ(row.add_reaction_name(), QStringLiteral("add-inline-reaction-7")) << c.what;
  }
  // Handed on to another place, with a chip the new message does not use.
  MessageRowItem row;
  row.set_index(3);
  row.set_reactions({reaction("a", 1), reaction("b", 1)});
  row.set_reactions({reaction("c", 1)});
  row.set_index(12);
  EXPECT_EQ(row.reactionChip(1)->name(), QStringLiteral("message-reaction-12-1"));
  EXPECT_EQ(row.add_reaction_name(), QStringLiteral("add-inline-reaction-12"));
}

// The items of a chip and the Add Reaction button carry the names only while the row's message
// has that reaction (reactions at all, for the button): a row handed a message with fewer
// reactions, or none, leaves its unused chips and its button nameless; the names follow the place.
TEST(MessageRowItem, TheChipsItemsAndTheAddButtonAreNamedOnlyWhileTheMessageHasTheirReaction) {
  MessageRowItem row;
  row.set_index(4);
  row.set_reactions({reaction("a", 1), reaction("b", 2)});
  QObject add, chip, key, picture, count, second;
  row.nameAddReaction(&add);
  row.reactionChip(0)->nameItems(&chip, &key, &picture, &count);
  row.reactionChip(1)->nameItems(&second, nullptr, nullptr, nullptr);
  EXPECT_EQ(add.objectName(), QStringLiteral("add-inline-reaction-4"));
  EXPECT_EQ(chip.objectName(), QStringLiteral("message-reaction-4-0"));
  EXPECT_EQ(key.objectName(), QStringLiteral("message-reaction-4-0-key"));
  EXPECT_EQ(picture.objectName(), QStringLiteral("message-reaction-4-0-picture"));
  EXPECT_EQ(count.objectName(), QStringLiteral("message-reaction-4-0-count"));
  EXPECT_EQ(second.objectName(), QStringLiteral("message-reaction-4-1"));

  row.set_reactions({reaction("c", 1)});
  row.set_index(9);
  EXPECT_EQ(chip.objectName(), QStringLiteral("message-reaction-9-0"));
  EXPECT_EQ(count.objectName(), QStringLiteral("message-reaction-9-0-count"));
  EXPECT_EQ(second.objectName(), QString());  // kept for a later message, nameless meanwhile
  EXPECT_EQ(add.objectName(), QStringLiteral("add-inline-reaction-9"));

  row.set_reactions({});
  EXPECT_EQ(chip.objectName(), QString());
  EXPECT_EQ(key.objectName(), QString());
  EXPECT_EQ(add.objectName(), QString());

  row.set_reactions({reaction("a", 1), reaction("b", 1)});
  EXPECT_EQ(second.objectName(), QStringLiteral("message-reaction-9-1"));
  EXPECT_EQ(add.objectName(), QStringLiteral("add-inline-reaction-9"));
}

TEST(MessageRowItem, PicturesAndThreadSummariesTellOnlyWhenTheyChange) {
  MessageRowItem row;
  QSignalSpy picture(&row, &MessageRowItem::mediaPictureChanged);
  const MessagePicture one = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
  const MessagePicture other = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32);
  row.set_media_picture(message_picture_variant(nullptr));
  EXPECT_EQ(picture.count(), 0);  // none, as before
  row.set_media_picture(message_picture_variant(one));
  row.set_media_picture(message_picture_variant(one));
  EXPECT_EQ(picture.count(), 1);
  row.set_media_picture(message_picture_variant(other));
  EXPECT_EQ(picture.count(), 2);
  row.set_media_picture(QVariant());
  EXPECT_EQ(picture.count(), 3);

  QSignalSpy shown(&row, &MessageRowItem::hasThreadSummaryChanged);
  QSignalSpy summary(&row, &MessageRowItem::threadSummaryChanged);
  row.set_thread_summary({});
  EXPECT_FALSE(row.has_thread_summary());
  EXPECT_EQ(summary.count(), 0);
  row.set_thread_summary({.count = "2 replies", .accessible = "2 replies", .last_reply = "today"});
  EXPECT_TRUE(row.has_thread_summary());
  row.set_thread_summary({.count = "3 replies", .accessible = "3 replies", .last_reply = "today"});
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(summary.count(), 2);
  row.set_thread_summary({});
  EXPECT_FALSE(row.has_thread_summary());
  EXPECT_EQ(shown.count(), 2);
}

}  // namespace
}  // namespace tovren::ui::message_row_item_test
