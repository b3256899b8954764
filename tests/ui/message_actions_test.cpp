// A message's actions: which menu entries it offers, its permalink, and the message editor's way
// from opening through submission to the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QTemporaryDir>

#include "root_fixtures.h"
#include "drafts/draft_store.h"
#include "ui/app/root_update.h"
#include "ui/draft_ui/message_editing.h"
#include "ui/keyboard/escape_order.h"
#include "ui/timeline/message_actions.h"

namespace tovren::ui::message_actions_test {
namespace {

// The fixture and the hand-built outcomes share these two ids: an outcome names its room, so a
// different id here would make it an outcome for another conversation.
const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

// Joins the labels in menu order and marks disabled entries with "(off)", so one string comparison
// covers which entries exist, their order and whether they are enabled. A disabled Copy Text
// followed by an enabled link reads "Copy Text(off)|Copy Message Link"; no entries give an empty
// string.
std::string labels(const std::vector<MessageMenuEntry>& entries) {
  std::string out;
  for (const auto& e : entries) out += (out.empty() ? "" : "|") + e.label + (e.enabled ? "" : "(off)");
  return out;
}

TEST(MessageMenu, EntriesFollowTheMessageThePermissionsAndTheTimeline) {
  // The flags are positional. Going by the cases, the first allows editing, the second deleting
  // one's own messages, the third deleting other people's and the fourth pinning.
  const MessagePermissions all{true, true, true, true};
  ChatMessage redacted = text_message("$gone", me, "");
  redacted.redacted = true;
  // A message on its way has no event id yet, only a transaction id. Entries that need an event on
  // the server are therefore disabled or left out, while Edit Message and Copy Text still work.
  ChatMessage sending = text_message("", me);
  sending.pending = true;
  sending.transaction_id = "tovren-1";
  ChatMessage notice = text_message("$n", me);
  // Sent by the user with every right, so the event type alone is what removes Edit Message;
  // deleting and pinning stay available.
  notice.event_type = "m.room.encrypted";
  ChatMessage picture = text_message("$p", "@bob:example.org");
  picture.media_source = MediaSource{};
  // Copied before the body is cleared, so that the two attachment cases differ only in their text,
  // and with it in whether Copy Text is enabled.
  ChatMessage bare_picture = picture;
  bare_picture.body.clear();
  struct Case {
    const char* what;
    ChatMessage message;
    MessagePermissions permissions;
    std::vector<std::string> pins;
    // Empty for the room's conversation, set for the thread pane. In the pane "Reply in thread"
    // disappears, and only the message whose id equals this root gains "Open in channel".
    std::optional<std::string> thread_root;
    std::string expected;
  };
  // A deleted message that is pinned can still be unpinned, but one that is not pinned gets no Pin
  // entry. Cases passing {} as permissions get no Edit, Delete or Pin entry, even for the user's
  // own message.
  const std::vector<Case> cases = {
      {"own message, every right", text_message("$a", me), all, {}, {},
       "Add Reaction|Reply|Reply in thread|Edit Message|Delete Message…|Pin Message|Copy Text|Copy Message Link"},
      {"another's message, pinned, redact_own only", text_message("$a", "@bob:example.org"), {true, true, false, true}, {"$a"}, {},
       "Add Reaction|Reply|Reply in thread|Unpin Message|Copy Text|Copy Message Link"},
      {"own message, redact_own only", text_message("$a", me), {false, true, false, false}, {}, {},
       "Add Reaction|Reply|Reply in thread|Delete Message…|Copy Text|Copy Message Link"},
      {"deleted, not pinned", redacted, all, {}, {}, "Reply in thread|Copy Text(off)|Copy Message Link"},
      {"deleted, pinned", redacted, all, {"$gone"}, {}, "Reply in thread|Unpin Message|Copy Text(off)|Copy Message Link"},
      {"still sending: only the correction stays enabled", sending, all, {}, {},
       "Add Reaction(off)|Reply(off)|Reply in thread(off)|Edit Message|Copy Text|Copy Message Link(off)"},
      {"not a text message", notice, all, {}, {},
       "Add Reaction|Reply|Reply in thread|Delete Message…|Pin Message|Copy Text|Copy Message Link"},
      {"thread pane, its root", text_message("$root", me), {}, {}, std::string("$root"),
       "Add Reaction|Reply|Open in channel|Copy Text|Copy Message Link"},
      {"thread pane, a reply", text_message("$r", me), {}, {}, std::string("$root"), "Add Reaction|Reply|Copy Text|Copy Message Link"},
      {"attachment", picture, {}, {}, {}, "Add Reaction|Reply|Reply in thread|Copy Text|Copy Message Link|Save Attachment…"},
      {"attachment without text", bare_picture, {}, {}, {},
       "Add Reaction|Reply|Reply in thread|Copy Text(off)|Copy Message Link|Save Attachment…"},
  };
  for (const Case& c : cases) {
    MessageMenuContext context{room_id, me, c.thread_root, c.permissions, c.pins};
    EXPECT_EQ(labels(message_menu_entries(c.message, context)), c.expected) << c.what;
  }
}

TEST(MessageMenu, ThePermalinkEncodesBothIdsAndNeedsValidOnes) {
  // In the event id "$", "/", "?" and "=" become %24, %2F, %3F and %3D; a raw slash or question
  // mark could be read as a separator of the link. The "!" and ":" of the room id stay as they
  // are.
  EXPECT_EQ(message_link(text_message("$ev/1?x=y", me), "!r:example.org"), "https://matrix.to/#/!r:example.org/%24ev%2F1%3Fx%3Dy");
  EXPECT_EQ(message_link(text_message("not-an-event", me), room_id), std::nullopt);
  // An alias begins with "#" and is no room id, so there is no link even though the event id is
  // valid.
  EXPECT_EQ(message_link(text_message("$ev", me), "#alias:example.org"), std::nullopt);
  // Both ids are well formed here, which shows that the pending flag alone is enough to withhold
  // the link.
  ChatMessage sending = text_message("$ev", me);
  sending.pending = true;
  EXPECT_EQ(message_link(sending, room_id), std::nullopt);
}

// A signed-in root with one selected room holding the given messages.
struct RoomFixture : SelectedRoomRoot {
  // Every right is granted by default, so a test names permissions only when the outcome depends
  // on them.
  explicit RoomFixture(std::vector<ChatMessage> messages, MessagePermissions permissions = {true, true, true, true})
      : SelectedRoomRoot(room_id, me, std::move(messages), permissions) {}
};

TEST(MessageEditor, OpensOnlyWhereTheUserMayChangeTheMessage) {
  ChatMessage redacted = text_message("$gone", me);
  redacted.redacted = true;
  struct Case {
    const char* what;
    std::string key;
    // Picks the dialog as well as the right that is checked: the same message may be open to
    // deletion and closed to editing, as "$bob" is for a user who holds only the third right.
    bool delete_mode;
    MessagePermissions permissions;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"edit own", "$mine", false, {true, true, true, true}, true},
      {"edit another's", "$bob", false, {true, true, true, true}, false},
      {"edit without the right", "$mine", false, {false, true, true, true}, false},
      {"delete another's with redact_other", "$bob", true, {false, false, true, false}, true},
      {"delete another's with redact_own only", "$bob", true, {false, true, false, false}, false},
      {"delete a deleted message", "$gone", true, {true, true, true, true}, false},
      {"a message no longer loaded", "$elsewhere", true, {true, true, true, true}, false},
  };
  for (const Case& c : cases) {
    // Each case gets its own root; an editor left open by an earlier case would otherwise make the
    // has_value check below pass or fail for the wrong reason.
    RoomFixture root({text_message("$mine", me), text_message("$bob", "@bob:example.org"), redacted}, c.permissions);
    RootUpdate u(root.state);
    draft_ui::open_message_editor(u, c.key, c.delete_mode);
    EXPECT_EQ(root.state.message_editor.editor.has_value(), c.opens) << c.what;
    // Only the deletion dialog raises this overlay flag. Opening a correction sets the editor and
    // leaves the flag false, so code that asks whether an editor is open must not rely on the
    // overlay.
    EXPECT_EQ(root.state.layers.message_editor_overlay, c.opens && c.delete_mode) << c.what;
  }
}

// All steps work on one root state, while each block makes a new RootUpdate so that its tasks and
// focus target start empty. The order matters: every block continues from the editor the previous
// one left behind.
TEST(MessageEditor, DeletionRetriesWithItsTransactionAndOnlyItsOwnOutcomeCounts) {
  RoomFixture root({text_message("$mine", me), text_message("$other", me)});
  {
    RootUpdate u(root.state);
    draft_ui::open_message_editor(u, "$mine", true);
    // A deletion takes no text, so the empty string is accepted here, whereas a correction with
    // blank text is refused.
    draft_ui::submit_message_editor(u, "");
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "delete_message");
    // A second submission while the first runs sends nothing.
    draft_ui::submit_message_editor(u, "");
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  // An outcome is matched to its editor by this number. It survives a retry: the outcome passed
  // with it after the second submission below still ends that saving.
  const std::uint64_t first = root.state.message_editor.generation;
  // Kept as a copy, because the editor it comes from is replaced further down when another
  // deletion opens.
  const std::string txn = root.state.message_editor.editor->transaction_id;
  {
    RootUpdate u(root.state);
    // A failed deletion keeps the dialog open with the error in it, which is what makes a retry
    // from the same editor possible.
    draft_ui::apply_message_change(u, {room_id, "$mine", true, {}, fail("M_LIMIT_EXCEEDED")}, first);
  }
  ASSERT_TRUE(root.state.message_editor.editor);
  EXPECT_EQ(root.state.message_editor.editor->error, "M_LIMIT_EXCEEDED");
  {
    // Saving again: neither Cancel nor Escape takes the dialog away while the deletion runs.
    RootUpdate u(root.state);
    draft_ui::submit_message_editor(u, "");
    // Guards the checks that follow: without a running submission, Cancel would be free to close
    // the dialog and they would test a different situation.
    ASSERT_TRUE(root.state.message_editor.editor->saving);
    draft_ui::cancel_message_editor(u);
    // Returns true although nothing closes: Escape counts as handled by the busy dialog.
    EXPECT_TRUE(dismiss_topmost_overlay(u, {}));
    EXPECT_TRUE(root.state.message_editor.editor);
    EXPECT_TRUE(root.state.layers.message_editor_overlay);
    EXPECT_TRUE(root.state.overlays.closing.empty());
    draft_ui::apply_message_change(u, {room_id, "$mine", true, {}, fail("M_LIMIT_EXCEEDED")}, first);
  }
  EXPECT_FALSE(root.state.message_editor.editor->saving);
  {
    RootUpdate u(root.state);
    draft_ui::submit_message_editor(u, "");
    // A Matrix homeserver recognises a repeated request by its transaction id, so if the first
    // attempt did arrive despite the reported error, the retry does not create a second redaction.
    EXPECT_EQ(root.state.message_editor.editor->transaction_id, txn) << "a retry reuses the transaction";
  }
  // The user opens another deletion: the first one's late outcome leaves it alone.
  {
    RootUpdate u(root.state);
    // The retry for "$mine" submitted just above has no outcome yet. Opening "$other" replaces its
    // editor anyway, so the success applied next carries both an older generation and a different
    // event id.
    draft_ui::open_message_editor(u, "$other", true);
    draft_ui::apply_message_change(u, {room_id, "$mine", true, {}, Status{}}, first);
  }
  ASSERT_TRUE(root.state.message_editor.editor);
  EXPECT_EQ(root.state.message_editor.editor->message.event_id, "$other");
  {
    RootUpdate u(root.state);
    draft_ui::submit_message_editor(u, "");
    // The generation is read again here, since opening "$other" started a new one and the value in
    // first no longer matches.
    draft_ui::apply_message_change(u, {room_id, "$other", true, {}, Status{}}, root.state.message_editor.generation);
    EXPECT_EQ(u.focus_target, "composer-input");
  }
  EXPECT_FALSE(root.state.message_editor.editor);
  EXPECT_FALSE(root.state.layers.message_editor_overlay);
  EXPECT_EQ(root.state.status_text, "Message deleted");
  const auto& shown = *root.state.timeline.messages;
  // Index 1 is "$other", as the fixture lists "$mine" first. The row stays in the list and is only
  // marked and given a replacement body, so positions do not shift.
  EXPECT_TRUE(shown[1].redacted);
  EXPECT_EQ(shown[1].body, "Message deleted");
}

TEST(MessageEditor, AFinishedCorrectionShowsItsMarkdownAtOnce) {
  struct Case {
    const char* text;
    bool formatted;
  };
  for (const Case& c : {Case{"**at eight**", true}, Case{"at eight", false}}) {
    RoomFixture root({text_message("$mine", me)});
    // The fixture's message is swapped for one that already carries formatted text. In the plain
    // case "at eight" this proves that the old "<b>old</b>" is dropped; left in place, it would go
    // on being shown beside the new body.
    root.state.timeline.replace_messages({[] {
      ChatMessage m = text_message("$mine", me);
      m.formatted_body = "<b>old</b>";
      return m;
    }()});
    RootUpdate u(root.state);
    draft_ui::open_message_editor(u, "$mine", false);
    draft_ui::submit_message_editor(u, c.text);
    // The outcome brings the submitted text along, and the shown message is rebuilt from it
    // without waiting for the server's copy of the event.
    draft_ui::apply_message_change(u, {room_id, "$mine", false, c.text, Status{}}, root.state.message_editor.generation);
    const ChatMessage& shown = root.state.timeline.messages->front();
    // The body keeps the Markdown source, asterisks included; only the formatted body holds the
    // rendered HTML.
    EXPECT_EQ(shown.body, c.text);
    EXPECT_TRUE(shown.edited);
    EXPECT_EQ(shown.formatted_body.has_value(), c.formatted) << c.text;
    // Looks for a fragment instead of comparing the whole string, so markup wrapped around the
    // rendered text does not matter.
    if (c.formatted) EXPECT_NE(shown.formatted_body->find("<strong>at eight</strong>"), std::string::npos) << *shown.formatted_body;
  }
}

TEST(MessageEditor, AFinishedDeletionReachesTheThreadAndTheCachedConversationsOfItsRoomOnly) {
  const std::string other_room = "!other:example.org";
  RoomFixture root({text_message("$mine", me)});
  root.state.timeline.thread_pane.thread_root = "$root";
  root.state.timeline.thread_pane.messages = {text_message("$mine", me)};
  root.state.timeline.timeline_cache[room_id].messages = {text_message("$mine", me)};
  // Holds the same event id as the three copies in the selected room. A change that matched on the
  // event id alone, without the outcome's room id, would redact this one too.
  root.state.timeline.timeline_cache[other_room].messages = {text_message("$mine", me)};
  RootUpdate u(root.state);
  draft_ui::open_message_editor(u, "$mine", true);
  draft_ui::submit_message_editor(u, "");
  draft_ui::apply_message_change(u, {room_id, "$mine", true, "", Status{}}, root.state.message_editor.generation);
  // The pointers are taken only after the outcome is applied, because an update that replaces a
  // list would leave earlier pointers dangling.
  const std::vector<std::pair<const char*, const ChatMessage*>> shown = {
      {"conversation", &root.state.timeline.messages->front()},
      {"thread", &root.state.timeline.thread_pane.messages.front()},
      {"cached conversation", &root.state.timeline.timeline_cache[room_id].messages.front()},
  };
  for (const auto& [where, m] : shown) {
    EXPECT_TRUE(m->redacted) << where;
    EXPECT_EQ(m->body, "Message deleted") << where;
  }
  // The same event id in another room's conversation is another message.
  EXPECT_FALSE(root.state.timeline.timeline_cache[other_room].messages.front().redacted);
}

TEST(MessageEditor, CancelClosesTheEditorEvenWithThePinnedPanelOpen) {
  RoomFixture root({text_message("$mine", me)});
  root.state.layers.pins = true;
  RootUpdate u(root.state);
  draft_ui::open_message_editor(u, "$mine", true);
  // Nothing has been submitted, so Cancel works at once, unlike during a running deletion. It
  // closes the editor it belongs to and leaves the other open layer alone.
  draft_ui::cancel_message_editor(u);
  EXPECT_FALSE(root.state.message_editor.editor);
  EXPECT_FALSE(root.state.layers.message_editor_overlay);
  EXPECT_TRUE(root.state.layers.pins);
}

TEST(MessageEditor, AFailureAfterTheEditorClosedGoesToTheStatusText) {
  RoomFixture root({text_message("$mine", me)});
  RootUpdate u(root.state);
  draft_ui::open_message_editor(u, "$mine", false);
  draft_ui::submit_message_editor(u, "hello again");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "edit_message");
  draft_ui::cancel_message_editor(u);
  // With no editor left to hold the error, the failure has to surface in the status text, prefixed
  // with what was attempted. While a dialog is open the same kind of failure goes into the
  // editor's error instead.
  draft_ui::apply_message_change(u, {room_id, "$mine", false, "hello again", fail("Editing timed out")},
                                 root.state.message_editor.generation);
  EXPECT_EQ(root.state.status_text, "Could not edit the message: Editing timed out");
}

TEST(MessageEditor, AnEmptyCorrectionIsRefusedAndSendsNothing) {
  RoomFixture root({text_message("$mine", me)});
  RootUpdate u(root.state);
  draft_ui::open_message_editor(u, "$mine", false);
  // Spaces and a line break count as empty. The check comes before any task is made, and the
  // editor stays open to show the error.
  draft_ui::submit_message_editor(u, "  \n ");
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_EQ(root.state.message_editor.editor->error, "Enter a message, or use Delete message to remove it.");
}

// The room's drafts, kept in a folder of the test's own.
struct DraftsFixture : RoomFixture {
  // The base class creates the state first, and the folder member exists before this constructor's
  // body runs, so its path can be used here. Setting the store is what makes replies possible in
  // the tests below.
  explicit DraftsFixture(std::vector<ChatMessage> messages) : RoomFixture(std::move(messages)) {
    state.timeline.drafts.store = std::make_shared<DraftStore>(std::filesystem::path(dir.path().toStdString()), DraftArchive{});
  }
  QTemporaryDir dir;
};

TEST(MessageReply, AMessageStillSendingIsRefusedAndASentOneBecomesTheTarget) {
  ChatMessage sending = text_message("", me);
  sending.pending = true;
  sending.transaction_id = "tovren-9";
  DraftsFixture root({text_message("$bob", "@bob:example.org", "Games at eight")});
  // Messages being sent live in a separate list for each room and are addressed as "local:" plus
  // their transaction id, here "local:tovren-9", since they have no event id to look up.
  root.state.timeline.pending_rows[room_id] = {sending};
  RootUpdate u(root.state);
  timeline::reply_to_message(u, "local:tovren-9");
  EXPECT_EQ(root.state.status_text, "Wait for this message to finish sending before replying");
  EXPECT_FALSE(root.state.reply_target);
  timeline::reply_to_message(u, "$bob");
  ASSERT_TRUE(root.state.reply_target);
  EXPECT_EQ(root.state.reply_target->event_id, "$bob");
  EXPECT_EQ(root.state.reply_target->body, "Games at eight");
  EXPECT_EQ(root.state.status_text, "Replying to bob");
  EXPECT_EQ(u.focus_target, "composer-input");

  // Before the drafts are loaded a reply could not be kept: nothing happens.
  RoomFixture loading({text_message("$bob", "@bob:example.org")});
  RootUpdate v(loading.state);
  timeline::reply_to_message(v, "$bob");
  EXPECT_FALSE(loading.state.reply_target);
  EXPECT_FALSE(loading.state.timeline.thread_pane.reply_target);
}

// A message of a thread answers in that thread: its pane opens and the reply goes to the pane's
// composer, the room's composer keeps none.
TEST(MessageReply, AMessageOfAThreadIsAnsweredInItsPane) {
  ChatMessage in_thread = text_message("$reply", "@carol:example.org", "Count me in");
  // This field alone sends the reply to the pane: the message sits in the room's own list and no
  // pane is open beforehand.
  in_thread.thread.root = "$root";
  DraftsFixture root({text_message("$root", "@bob:example.org", "Games at eight"), in_thread});
  RootUpdate u(root.state);
  timeline::reply_to_message(u, "$reply");
  EXPECT_FALSE(root.state.reply_target);
  EXPECT_EQ(root.state.timeline.thread_pane.thread_root, std::optional<std::string>("$root"));
  ASSERT_TRUE(root.state.timeline.thread_pane.reply_target);
  EXPECT_EQ(root.state.timeline.thread_pane.reply_target->event_id, "$reply");
  EXPECT_EQ(root.state.status_text, "Replying to carol");
  EXPECT_EQ(u.focus_target, "thread-composer-input");
}

TEST(MessageMenu, OpensForOneRowAtATimeAndClosesWhenAnEntryIsChosen) {
  DraftsFixture root({text_message("$mine", me), text_message("$bob", "@bob:example.org")});
  // Starts with the picker open on a row, so that the check after the loop can tell that opening a
  // menu closed it.
  root.state.timeline.emoji_picker_target = EmojiPickerTarget{EmojiPickerTarget::Kind::MessageReaction, "$bob"};
  RootUpdate u(root.state);
  // Each step: the row asked for and the open row after it.
  const std::vector<std::pair<std::string, std::optional<std::string>>> steps = {
      {"$mine", "$mine"},             // opens (and the emoji picker closes)
      {"$bob", "$bob"},               // moves to the other row
      {"$bob", std::nullopt},         // the same row again closes it
      {"$elsewhere", std::nullopt},   // a message no longer shown opens nothing
  };
  for (const auto& [row, open] : steps) {
    timeline::toggle_message_menu(u, row);
    EXPECT_EQ(root.state.timeline.message_menu_row, open) << row;
  }
  EXPECT_FALSE(root.state.timeline.emoji_picker_target);
  // False means there was no open menu to close, which lets a caller tell whether anything
  // happened.
  EXPECT_FALSE(timeline::close_message_menu(u));
  timeline::toggle_message_menu(u, "$bob");
  // Entries are chosen by their id, not by the visible label. The menu closes along with the
  // action, and the reply needs the draft store of this fixture.
  timeline::choose_message_menu_entry(u, "$bob", "message-menu-reply");
  EXPECT_FALSE(root.state.timeline.message_menu_row);
  ASSERT_TRUE(root.state.reply_target);
  EXPECT_EQ(root.state.reply_target->event_id, "$bob");
}

// The thread pane's menu acts on the pane: its root's "Open in channel" closes the pane and goes to
// the message in the conversation; a reply there is the pane's own.
TEST(MessageMenu, TheThreadPanesEntriesActOnThePane) {
  ChatMessage root_message = text_message("$root", "@bob:example.org", "Who brings the snacks?");
  root_message.thread.reply_count = 1;
  ChatMessage answer = text_message("$answer", "@bob:example.org", "Me, crisps");
  answer.thread.root = "$root";
  DraftsFixture root({root_message});  // a reply is kept with the drafts
  // A reference into the root state, not a copy, so what the update changes in the pane is visible
  // through it in the checks below.
  ThreadPaneState& pane = root.state.timeline.thread_pane;
  pane.thread_root = "$root";
  pane.thread_room_id = room_id;
  pane.messages = {root_message, answer};
  RootUpdate u(root.state);
  // The last argument asks for the pane's version of the menu. The same root message is offered
  // "Open in channel" there and loses "Reply in thread", as the pane already is that thread.
  EXPECT_NE(labels(timeline::menu_for_message(root.state, "$root", true)).find("Open in channel"), std::string::npos);
  EXPECT_EQ(labels(timeline::menu_for_message(root.state, "$answer", true)).find("in channel"), std::string::npos);
  EXPECT_EQ(labels(timeline::menu_for_message(root.state, "$root", true)).find("Reply in thread"), std::string::npos);

  // With true the reply goes to the pane's composer; in the menu test above the same entry id
  // without it set the room's reply target.
  timeline::choose_message_menu_entry(u, "$answer", "message-menu-reply", true);
  ASSERT_TRUE(pane.reply_target);
  EXPECT_EQ(pane.reply_target->event_id, "$answer");
  EXPECT_FALSE(root.state.reply_target) << "the conversation's composer keeps its own reply";
  EXPECT_EQ(u.focus_target, "thread-composer-input");

  timeline::choose_message_menu_entry(u, "$root", "message-menu-open-in-channel", true);
  // An empty thread root is how a closed pane is represented.
  EXPECT_FALSE(root.state.timeline.thread_pane.thread_root);
  EXPECT_EQ(u.focus_target, "composer-input");
  // The root is loaded in the conversation: it is highlighted there, with no page to fetch.
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_TRUE(root.state.timeline.highlighted_event_id == std::optional<std::string>("$root"));
}

}  // namespace
}  // namespace tovren::ui::message_actions_test
