// The composer's actions: Enter sends (as a reply while a reply target is set) through the outbox, a
// failed send stays there as the one copy of its text, the reply bar's cancel, and Up opening the
// editor on the newest own message.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/composer/composer_actions.h"
#include "ui/composer/composer_builder.h"

#include <QTemporaryDir>

#include "drafts/outbox.h"
#include "ui/draft_ui/send_pipeline.h"

namespace tovren::ui::composer_actions_test {
namespace {

const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

struct ComposerRoot : SelectedRoomRoot {
  explicit ComposerRoot(std::vector<ChatMessage> messages, MessagePermissions permissions = {true, true, true, true})
      : SelectedRoomRoot(room_id, me, std::move(messages), permissions) {
    state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path(dir.path().toStdString()), DraftArchive{});
  }
  std::vector<OutboxEntry> outbox() const {
    DraftArchive drafts = snapshot_drafts(*state.timeline.drafts.store);
    return drafts.outbox.contains(room_id) ? drafts.outbox.at(room_id) : std::vector<OutboxEntry>{};
  }
  QTemporaryDir dir;
};

TEST(ComposerActions, EnterSendsTheTextAsAReplyWhileATargetIsSet) {
  ComposerRoot root({text_message("$bob", "@bob:example.org")});
  root.state.reply_target = ReplyTarget{"$bob", "@bob:example.org", "hello"};
  RootUpdate u(root.state);
  composer::send_composer_message(u, "  \n\t ");
  EXPECT_TRUE(u.tasks.empty()) << "white space alone is not sent";
  EXPECT_TRUE(u.effects.empty()) << "and stays in the composer";
  EXPECT_TRUE(root.state.reply_target);
  EXPECT_TRUE(root.outbox().empty());
  composer::send_composer_message(u, "see you there");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "send_message");
  ASSERT_EQ(u.effects.size(), 3u) << "the composer is emptied, the own typing notice ends and the list shows the newest";
  const auto* emptied = std::get_if<effect::ReplaceInputText>(&u.effects[0]);
  ASSERT_TRUE(emptied);
  EXPECT_EQ(emptied->input, InputName::Composer);
  EXPECT_TRUE(emptied->text.isEmpty());
  const auto* typing = std::get_if<effect::EndOwnTyping>(&u.effects[1]);
  ASSERT_TRUE(typing);
  EXPECT_EQ(typing->room_id, room_id);
  EXPECT_TRUE(std::holds_alternative<effect::ShowNewestMessages>(u.effects[2]));
  EXPECT_FALSE(root.state.reply_target) << "the reply target goes with the send";
  ASSERT_EQ(root.outbox().size(), 1u);
  const OutboxEntry entry = root.outbox().front();
  EXPECT_TRUE(entry.sending) << "claimed for its send";
  EXPECT_EQ(entry.draft.body, "see you there");
  ASSERT_TRUE(entry.draft.reply);
  EXPECT_EQ(entry.draft.reply->event_id, "$bob");
  EXPECT_TRUE(entry.id.starts_with("tovren-"));
}

TEST(ComposerActions, NothingIsSentWithoutASessionARoomOrTheSavedDrafts) {
  ComposerRoot no_session({});
  no_session.state.session = {};
  ComposerRoot no_room({});
  no_room.state.selected_room_id.reset();
  ComposerRoot no_store({});
  no_store.state.timeline.drafts.store.reset();
  // The demo, an account transition and a window close that was accepted send nothing either.
  ComposerRoot demo({});
  demo.state.demo_mode = true;
  ComposerRoot switching({});
  switching.state.auth.transition_busy = true;
  ComposerRoot closing({});
  closing.state.window_close.close_in_progress = true;
  ComposerRoot closed({});
  closed.state.window_close.finished = true;
  for (ComposerRoot* root : {&no_session, &no_room, &no_store, &demo, &switching, &closing, &closed}) {
    RootUpdate u(root->state);
    composer::send_composer_message(u, "hello");
    EXPECT_TRUE(u.tasks.empty());
    EXPECT_TRUE(u.effects.empty()) << "the text stays in the composer";
    EXPECT_TRUE(root == &no_store || root->outbox().empty());
  }
  EXPECT_EQ(no_store.state.status_text, "Wait for saved drafts to load before sending.");
  EXPECT_EQ(no_room.state.status_text, "Wait for saved drafts to load before sending.");
  // The field itself takes no typing then, except in the demo, which keeps no drafts at all.
  ComposerRoot open({});
  const std::vector<std::pair<ComposerRoot*, bool>> fields = {{&open, true},      {&no_store, false}, {&demo, true},
                                                               {&switching, false}, {&closing, false},  {&closed, false}};
  for (const auto& [root, takes] : fields) EXPECT_EQ(build_composer_snapshot(root->state).input_enabled, takes);
}

// A refused send used to give its text back to the composer while keeping its "Not sent" row, so
// sending the text again and pressing Retry sent it twice. The failed entry is now the one copy.
TEST(ComposerActions, AFailedSendStaysInTheOutboxAndLeavesTheComposerAlone) {
  ComposerRoot root({text_message("$bob", "@bob:example.org", "Games at eight")});
  root.state.reply_target = ReplyTarget{"$bob", "@bob:example.org", "Games at eight"};
  RootUpdate u(root.state);
  composer::send_composer_message(u, "see you there");
  const std::string id = root.outbox().front().id;
  finish_outbox_send(*root.state.timeline.drafts.store, room_id, id, std::unexpected(Error("M_FORBIDDEN: not in the room")));
  RootUpdate v(root.state);
  ui::draft_ui::SendOutcome failed{root.state.timeline.drafts.store, room_id, id};
  failed.error = Error("M_FORBIDDEN: not in the room");
  ui::draft_ui::apply_send_outcome(v, failed);
  EXPECT_EQ(root.state.status_text, "Could not send message: M_FORBIDDEN: not in the room");
  EXPECT_FALSE(root.state.reply_target) << "the reply stays with the failed entry";
  EXPECT_TRUE(v.effects.empty()) << "nothing goes back into the composer";
  ASSERT_EQ(root.outbox().size(), 1u);
  EXPECT_EQ(root.outbox().front().draft.body, "see you there");
  EXPECT_EQ(root.state.timeline.send_states.at(id).error, std::optional<std::string>("M_FORBIDDEN: not in the room"));

  // An outcome of a store the root no longer holds changes nothing.
  ComposerRoot other({});
  RootUpdate w(other.state);
  ui::draft_ui::apply_send_outcome(w, failed);
  EXPECT_EQ(other.state.status_text, SignedInRoot().state.status_text);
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
    // The timeline is asked to bring the corrected row into view and mark it.
    ASSERT_EQ(u.effects.size(), 1u) << c.what;
    const auto* highlight = std::get_if<effect::HighlightMessage>(&u.effects.front());
    ASSERT_NE(highlight, nullptr) << c.what;
    EXPECT_EQ(highlight->event_id, *c.opened) << c.what;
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
}  // namespace tovren::ui::composer_actions_test
