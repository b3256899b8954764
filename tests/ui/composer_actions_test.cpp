// The composer's actions: Enter sends (as a reply while a reply target is set), a failed send gives
// its text back, the reply bar's cancel, and Up opening the editor on the newest own message.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/root/root_update.h"
#include "ui/composer/composer_actions.h"

namespace tovren::ui {
namespace {

const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

struct ComposerRoot : SelectedRoomRoot {
  explicit ComposerRoot(std::vector<ChatMessage> messages, MessagePermissions permissions = {true, true, true, true})
      : SelectedRoomRoot(room_id, me, std::move(messages), permissions) {}
};

TEST(ComposerActions, EnterSendsTheTextAsAReplyWhileATargetIsSet) {
  ComposerRoot root({text_message("$bob", "@bob:example.org")});
  root.state.reply_target = ReplyTarget{"$bob", "@bob:example.org", "hello"};
  RootUpdate u(root.state);
  composer::send_composer_message(u, "  \n\t ");
  EXPECT_TRUE(u.tasks.empty()) << "white space alone is not sent";
  EXPECT_TRUE(u.effects.empty()) << "and stays in the composer";
  EXPECT_TRUE(root.state.reply_target);
  composer::send_composer_message(u, "see you there");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "send_message");
  EXPECT_EQ(u.effects.size(), 1u) << "the composer is emptied";
  EXPECT_FALSE(root.state.reply_target) << "the reply target goes with the send";
}

TEST(ComposerActions, NothingIsSentWithoutASessionOrARoom) {
  ComposerRoot no_session({});
  no_session.state.session = {};
  ComposerRoot no_room({});
  no_room.state.selected_room_id.reset();
  for (ComposerRoot* root : {&no_session, &no_room}) {
    RootUpdate u(root->state);
    composer::send_composer_message(u, "hello");
    EXPECT_TRUE(u.tasks.empty());
  }
}

TEST(ComposerActions, AFailedSendGivesItsTextAndReplyTargetBack) {
  ComposerRoot root({text_message("$bob", "@bob:example.org", "Games at eight")});
  RootUpdate u(root.state);
  composer::apply_sent_message(u, {room_id, "see you there", std::string("$bob"), fail("M_FORBIDDEN: not in the room")});
  EXPECT_EQ(root.state.status_text, "Could not send the message: M_FORBIDDEN: not in the room");
  ASSERT_TRUE(root.state.reply_target);
  EXPECT_EQ(root.state.reply_target->event_id, "$bob");
  EXPECT_EQ(root.state.reply_target->sender, "@bob:example.org");
  EXPECT_EQ(u.effects.size(), 1u) << "the text goes back to an empty composer";

  // The user moved to another room meanwhile: nothing of the send lands in that room's composer.
  ComposerRoot moved({});
  moved.state.selected_room_id = "!elsewhere:example.org";
  RootUpdate v(moved.state);
  composer::apply_sent_message(v, {room_id, "see you there", std::string("$bob"), fail("M_FORBIDDEN")});
  EXPECT_FALSE(moved.state.reply_target);
  EXPECT_TRUE(v.effects.empty());
  EXPECT_EQ(moved.state.status_text, "Could not send the message: M_FORBIDDEN");
}

TEST(ComposerActions, CancelReplyDropsTheTarget) {
  ComposerRoot root({});
  root.state.reply_target = ReplyTarget{"$bob", "@bob:example.org", "hello"};
  RootUpdate u(root.state);
  composer::cancel_reply(u);
  EXPECT_FALSE(root.state.reply_target);
  EXPECT_EQ(root.state.status_text, "Reply cancelled");
  EXPECT_EQ(u.focus_target, "composer-input");
}

TEST(ComposerActions, UpOpensTheEditorOnTheNewestOwnTextMessage) {
  ChatMessage redacted = text_message("$gone", me);
  redacted.redacted = true;
  ChatMessage notice = text_message("$enc", me);
  notice.event_type = "m.room.encrypted";
  ChatMessage sending = text_message("", me);
  sending.pending = true;
  sending.transaction_id = "tovren-1";
  ChatMessage lost = text_message("", me);
  lost.pending = true;
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    std::string composer_text;
    MessagePermissions permissions;
    std::optional<std::string> opened;  // the event id of the edited message
  };
  const MessagePermissions all{true, true, true, true};
  const std::vector<Case> cases = {
      {"newest own after another's", {text_message("$old", me), text_message("$mine", me), text_message("$bob", "@bob:example.org")}, "", all,
       "$mine"},
      {"deleted and non-text messages are passed over", {text_message("$mine", me), redacted, notice}, "", all, "$mine"},
      {"a composer with white space is not empty", {text_message("$mine", me)}, " ", all, std::nullopt},
      {"a composer with text", {text_message("$mine", me)}, "draft", all, std::nullopt},
      {"no right to edit", {text_message("$mine", me)}, "", {false, true, true, true}, std::nullopt},
      {"only another's messages", {text_message("$bob", "@bob:example.org")}, "", all, std::nullopt},
      // The newest own message decides alone: one that cannot be corrected stops the search.
      {"newest own has neither an event id nor a transaction", {text_message("$mine", me), lost}, "", all, std::nullopt},
  };
  for (const Case& c : cases) {
    ComposerRoot root(c.messages, c.permissions);
    RootUpdate u(root.state);
    const bool used = composer::edit_last_own_message(u, c.composer_text);
    EXPECT_EQ(used, c.opened.has_value()) << c.what;
    ASSERT_EQ(root.state.message_editor.editor.has_value(), c.opened.has_value()) << c.what;
    if (!c.opened) continue;
    EXPECT_EQ(root.state.message_editor.editor->message.event_id, *c.opened) << c.what;
    EXPECT_FALSE(root.state.message_editor.editor->delete_mode) << c.what;
    EXPECT_EQ(u.focus_target, "inline-edit-input") << c.what;
  }
  // A message still sending is picked by its transaction id.
  ComposerRoot sending_root({text_message("$mine", me), sending});
  EXPECT_EQ(composer::find_last_editable_own_message(sending_root.state), &sending_root.state.timeline.messages->back());
  ComposerRoot root({text_message("$mine", me)});
  // An open editor keeps the key for the composer.
  RootUpdate u(root.state);
  ASSERT_TRUE(composer::edit_last_own_message(u, ""));
  EXPECT_FALSE(composer::edit_last_own_message(u, ""));
}

}  // namespace
}  // namespace tovren::ui
