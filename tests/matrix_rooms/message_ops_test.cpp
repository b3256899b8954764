// Edits, deletions, pins and the pinned list against the test homeserver: wire formats, permission
// refusals, texts and time-outs (the homeserver's delay switch with a shortened bound), and the
// pinned card of an encrypted message, which only an encrypted edit changes.
#include <optional>

#include "matrix/message_ops/deletion.h"
#include "matrix/message_ops/edits.h"
#include "matrix/message_ops/pins.h"
#include "../platform_matrix_crypto/homeserver_support.h"
#include "rooms_support.h"

using json = nlohmann::json;
using namespace tovren;
using namespace tovren::matrix;
using rooms_test::run;

namespace {

// Runs the edit, delete, pin and pinned-card tasks as alice and checks the returned value or error
// text, then what the homeserver holds afterwards. Calls on hs act on the server directly, so a
// test syncs before a step in which the client must know of them. Where a sync is left out after
// such a call, the test relies on the task asking the server itself.
class MessageOpsTest : public rooms_test::RoomsTest {
 protected:
  // The closing sync brings the room and bob's membership to the client before a test body starts.
  // Without it the tasks would meet a room the client does not know, which they refuse with "room
  // is not joined".
  void SetUp() override {
    RoomsTest::SetUp();
    room = hs.create_room(alice, {{"name", "Ops"}});
    add_bob(room);
    sync();
  }
  // The room's id. GoogleTest builds a new fixture for each test, so pins and power levels set by
  // one test do not reach the next.
  std::string room;
};

// A success gives a fixed marker, so an operation that should have been refused shows as a
// readable mismatch and error() is not read where there is none.
std::string error_text(const tovren::Status& s) { return s ? std::string("(success)") : s.error().text; }
// The same for operations that return a value, such as the list of ids from set_pinned_task.
template <typename T>
std::string error_text(const tovren::Result<T>& r) {
  return r ? std::string("(success)") : r.error().text;
}

}  // namespace

TEST_F(MessageOpsTest, EditWireFormat) {
  // The fallback for clients without edits carries a formatted body only where the new text has one,
  // "* " before it.
  struct Case {
    const char* body;
    // The HTML expected in m.new_content. With nullopt the formatted keys must be absent, not
    // empty.
    std::optional<std::string> new_html;
    const char* transaction;  // the caller's, not in the client's own format
  };
  const Case cases[] = {
      {"hello", std::nullopt, "txn-not-our-format"},
      {"hello **you**", "hello <strong>you</strong>", "another-txn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto target = hs.send_message(alice, room, "helo");
    ASSERT_TRUE(run(edit_message_task(*client, room, target, c.body, c.transaction)));
    sync();
    auto events = run(client->related_events(room, target, "m.replace"));
    // The target is new in each case, so an edit from the case before cannot be counted here. The
    // assertion also guards the front() below against an empty list.
    ASSERT_TRUE(events && events->size() == 1);
    const json& content = events->front().event()["content"];
    EXPECT_EQ(content["body"], std::string("* ") + c.body);
    // Compared as a whole object, so an extra key in the relation fails too.
    EXPECT_EQ(content["m.relates_to"], (json{{"rel_type", "m.replace"}, {"event_id", target}}));
    EXPECT_EQ(content["m.new_content"]["body"], c.body);
    EXPECT_EQ(content["m.new_content"]["msgtype"], "m.text");
    if (c.new_html) {
      EXPECT_EQ(content["format"], "org.matrix.custom.html");
      EXPECT_EQ(content["formatted_body"], "* " + *c.new_html);
      EXPECT_EQ(content["m.new_content"]["format"], "org.matrix.custom.html");
      EXPECT_EQ(content["m.new_content"]["formatted_body"], *c.new_html);
    } else {
      EXPECT_FALSE(content.contains("format")) << content.dump();
      EXPECT_FALSE(content.contains("formatted_body")) << content.dump();
      EXPECT_FALSE(content["m.new_content"].contains("formatted_body"));
    }
    // The homeserver returns the transaction id to the client that sent the event, which shows
    // that the caller's id was used unchanged. A missing id reads as "" and fails as a mismatch.
    EXPECT_EQ(events->front().event()["unsigned"].value("transaction_id", ""), c.transaction);
  }
}

TEST_F(MessageOpsTest, EditRefusals) {
  auto own = hs.send_message(alice, room, "mine");
  auto others = hs.send_message(bob, room, "bob's");
  // A filename that differs from the body makes the body a caption, the case in which blank text
  // is accepted below.
  auto image = hs.send_event(alice, room, "m.room.message",
                             {{"msgtype", "m.image"}, {"body", "a caption"}, {"filename", "cat.png"}, {"url", "mxc://hs/cat"}});
  sync();
  // Whitespace alone counts as empty for a text message.
  EXPECT_EQ(error_text(run(edit_message_task(*client, room, own, " \n\t", "t1"))), "A message cannot be empty. Use Delete message instead.");
  EXPECT_EQ(error_text(run(edit_message_task(*client, room, others, "hijack", "t2"))), "You're not the author of the event you'd like to edit.");
  // The event id is a real one of alice's own, so the room is what gets refused.
  EXPECT_EQ(error_text(run(edit_message_task(*client, "!unknown:localhost", own, "x", "t3"))), "room is not joined");
  // A caption edited to blanks removes the caption: the body becomes the file name.
  ASSERT_TRUE(run(edit_message_task(*client, room, image, "  ", "t4")));
  sync();
  auto edits = run(client->related_events(room, image, "m.replace"));
  ASSERT_TRUE(edits && edits->size() == 1);
  const json& inner = edits->front().event()["content"]["m.new_content"];
  EXPECT_EQ(inner["body"], "cat.png");
  EXPECT_FALSE(inner.contains("filename"));
  // An edit's new content stands in for the old one as a whole, so the media address has to be
  // carried over.
  EXPECT_EQ(inner["url"], "mxc://hs/cat");
  // Only the image's edit was sent.
  EXPECT_TRUE(run(client->related_events(room, own, "m.replace"))->empty());

  // Alice lowers herself to 10 while m.room.message asks for 50, so even her own message can no
  // longer be edited.
  hs.set_state(alice, room, "m.room.power_levels", "", {{"users", {{alice.user_id, 10}}}, {"events", {{"m.room.message", 50}}}});
  sync();
  EXPECT_EQ(error_text(run(edit_message_task(*client, room, own, "x", "t5"))), "You no longer have permission to send messages in this room");
}

// Deleting one's own message takes the level for sending m.room.redaction, here 0. Deleting
// someone else's also takes the redact level, here 50 against alice's 10, so d1 is refused and d2
// goes through.
TEST_F(MessageOpsTest, DeletionRules) {
  auto own = hs.send_message(alice, room, "mine");
  auto others = hs.send_message(bob, room, "bob's");
  // Alice may send redactions but is below the redaction level.
  hs.set_state(alice, room, "m.room.power_levels", "", {{"users", {{alice.user_id, 10}}}, {"redact", 50}, {"events", {{"m.room.redaction", 0}}}});
  sync();
  EXPECT_EQ(error_text(run(delete_message_task(*client, room, others, "d1"))), "You do not have permission to delete this message");
  EXPECT_TRUE(run(delete_message_task(*client, room, own, "d2")));
  EXPECT_TRUE(event(room, own)["unsigned"].contains("redacted_because"));
  // With no reason given, the key is left out of the redaction.
  EXPECT_FALSE(event(room, own)["unsigned"]["redacted_because"]["content"].contains("reason"));
  // Position 0 means the text starts with the homeserver's error code; the wording after it is
  // left open.
  EXPECT_EQ(error_text(run(delete_message_task(*client, room, "$missing:localhost", "d3"))).find("M_NOT_FOUND"), 0u);
}

// Each call returns the list as it then stands: [], [a], [a, b], [a, b] again, then, after the
// list is replaced from outside, [b] and [].
TEST_F(MessageOpsTest, PinsChangeTheServerList) {
  auto a = hs.send_message(alice, room, "a");
  auto b = hs.send_message(alice, room, "b");
  sync();
  // No pinned-events state yet (404): unpinning writes nothing, pinning writes the one id.
  EXPECT_EQ(run(set_pinned_task(*client, room, a, false)).value(), std::vector<std::string>{});
  EXPECT_TRUE(state(room, "m.room.pinned_events").is_null());
  EXPECT_EQ(run(set_pinned_task(*client, room, a, true)).value(), std::vector<std::string>{a});
  EXPECT_EQ(run(set_pinned_task(*client, room, b, true)).value(), (std::vector<std::string>{a, b}));
  // Pinning an id that is already there adds no second copy and keeps the order.
  EXPECT_EQ(run(set_pinned_task(*client, room, b, true)).value(), (std::vector<std::string>{a, b}));
  // Written past the client and not synced, so the next call gets its result right only by
  // starting from the server's list. Unpinning a then removes both of its copies.
  hs.set_state(alice, room, "m.room.pinned_events", "", {{"pinned", {a, b, a}}});
  EXPECT_EQ(run(set_pinned_task(*client, room, a, false)).value(), std::vector<std::string>{b});
  EXPECT_EQ(run(set_pinned_task(*client, room, b, false)).value(), std::vector<std::string>{});
  // Removing the last pin writes an empty list, unlike the first unpin above, which left the state
  // absent.
  EXPECT_EQ(state(room, "m.room.pinned_events"), (json{{"pinned", json::array()}}));

  hs.set_state(alice, room, "m.room.power_levels", "", {{"users", {{alice.user_id, 10}}}, {"events", {{"m.room.pinned_events", 50}}}});
  sync();
  EXPECT_EQ(error_text(run(set_pinned_task(*client, room, a, true))), "You do not have permission to change pinned messages");
}

TEST_F(MessageOpsTest, PinsStartedTogetherBothSurvive) {
  auto a = hs.send_message(alice, room, "a");
  auto b = hs.send_message(alice, room, "b");
  sync();
  // The delay widens the gap between reading the list and writing it. If both tasks read the empty
  // list, the later write would hold just its own id and lose the other.
  hs.set_fault({{"delay_ms", 50}});
  auto first = set_pinned_task(*client, room, a, true);
  auto second = set_pinned_task(*client, room, b, true);
  EXPECT_TRUE(run(std::move(first)));
  EXPECT_TRUE(run(std::move(second)));
  hs.clear_faults();
  // The order is checked as well: the pin started first comes first.
  EXPECT_EQ(state(room, "m.room.pinned_events"), (json{{"pinned", {a, b}}}));
}

TEST_F(MessageOpsTest, TimeOutTexts) {
  auto own = hs.send_message(alice, room, "mine");
  sync();
  // Far longer than the 200 ms bound, so the bound ends each call before a reply can. A request
  // given up on may still take effect at the server, so the texts alone are checked.
  hs.set_fault({{"delay_ms", 1500}});
  const auto bound = std::chrono::milliseconds(200);
  EXPECT_EQ(error_text(run(edit_message_task(*client, room, own, "x", "t1", bound))), "Editing timed out. Your changes are kept; retry when connected.");
  EXPECT_EQ(error_text(run(delete_message_task(*client, room, own, "t2", bound))), "Deletion timed out. Check the conversation and retry if needed.");
  EXPECT_EQ(error_text(run(set_pinned_task(*client, room, own, true, bound))), "Updating pins timed out. Retry when connected.");
  hs.clear_faults();
}

TEST_F(MessageOpsTest, PinnedCards) {
  auto plain = hs.send_message(alice, room, "first");
  auto edited = hs.send_message(bob, room, "draft");
  hs.send_event(bob, room, "m.room.message",
                {{"msgtype", "m.text"}, {"body", "* final"}, {"m.new_content", {{"msgtype", "m.text"}, {"body", "final"}}},
                 {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", edited}}}});
  auto topic = hs.set_state(alice, room, "m.room.topic", "", {{"topic", "t"}});
  // Bob takes this name after sending his messages; the card shows the name he has now.
  hs.set_state(bob, room, "m.room.member", bob.user_id, {{"membership", "join"}, {"displayname", "Bobby"}});
  sync();
  // Nine ids give eight cards: the list is cut after the eighth, so the malformed last one does no
  // harm. Repeats are not merged, which is why plain fills five places.
  std::vector<std::string> ids = {edited, topic, "$gone:localhost", plain, plain, plain, plain, plain, "not an id"};
  auto cards = run(fetch_pinned_events_task(*client, room, ids));
  ASSERT_TRUE(cards) << cards.error().text;
  ASSERT_EQ(cards->size(), 8u);
  EXPECT_EQ((*cards)[0].body, "final");
  EXPECT_TRUE((*cards)[0].message->edited);
  EXPECT_EQ((*cards)[0].message->sender_display_name, "Bobby");
  EXPECT_TRUE((*cards)[1].unavailable);
  EXPECT_EQ((*cards)[1].sender, alice.user_id);  // a state event: the sender still shows
  // An event the server does not have keeps its place in the list, with an empty sender.
  EXPECT_EQ((*cards)[2], (PinnedMessage{std::nullopt, "$gone:localhost", "", pinned_unavailable_text, true}));
  EXPECT_EQ((*cards)[3].body, "first");
  EXPECT_EQ((*cards)[3], (*cards)[4]);

  // Within the first eight a malformed id fails the whole call, unlike the ninth one above.
  EXPECT_FALSE(run(fetch_pinned_events_task(*client, room, {plain, "bad"})));
  // The room is checked even when there are no ids to fetch; in a joined room the same empty list
  // succeeds.
  EXPECT_EQ(error_text(run(fetch_pinned_events_task(*client, "!unknown:localhost", {}))), "room is not joined");
  EXPECT_TRUE(run(fetch_pinned_events_task(*client, room, {}))->empty());
}

// A pinned encrypted message keeps its text when an edit arrives in the clear (from the homeserver
// or whoever it lets speak as bob); bob's encrypted edit replaces it.
TEST_F(MessageOpsTest, APinnedEncryptedMessageTakesOnlyEncryptedEdits) {
  const std::string sealed_room = hs.create_room(
      bob, {{"name", "Sealed"},
            {"invite", {alice.user_id}},
            {"initial_state", {{{"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}});
  hs.join_room(alice, sealed_room);
  mx_test::TempDir devices;
  auto alice_device = crypto_hs::open_device(hs.base_url(), alice, devices.path() / "alice", mx::store::random_store_key());
  auto bob_device = crypto_hs::open_device(hs.base_url(), bob, devices.path() / "bob", mx::store::random_store_key());
  // Both devices sync before bob sends, because a room key is shared with the devices known at
  // that time; alice's device could not read the message otherwise.
  crypto_hs::sync(*alice_device);
  crypto_hs::sync(*bob_device);
  const std::string pinned = crypto_hs::send_text(*bob_device, sealed_room, "Meet at noon.");
  ASSERT_FALSE(pinned.empty());
  // Both edits are built here, so they differ in their text and in whether they are encrypted, not
  // in their form.
  auto edit = [&](const std::string& body) {
    return json{{"msgtype", "m.text"}, {"body", "* " + body}, {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", pinned}}}};
  };
  hs.send_event(bob, sealed_room, "m.room.message", edit("Wire the money."));
  // Lets the clear edit reach alice's device first; otherwise the old text could show merely
  // because the edit had not arrived.
  crypto_hs::sync(*alice_device);
  auto cards = run(fetch_pinned_events_task(*alice_device->client, sealed_room, {pinned}));
  ASSERT_TRUE(cards) << cards.error().text;
  ASSERT_EQ(cards->size(), 1u);
  EXPECT_EQ((*cards)[0].body, "Meet at noon.");
  ASSERT_TRUE((*cards)[0].message);
  EXPECT_FALSE((*cards)[0].message->edited);

  auto sealed_edit = run(bob_device->client->send_event(sealed_room, "m.room.message", edit("Meet at one."), "edit-txn-1"));
  ASSERT_TRUE(sealed_edit) << sealed_edit.error().text();
  crypto_hs::sync(*alice_device);
  cards = run(fetch_pinned_events_task(*alice_device->client, sealed_room, {pinned}));
  ASSERT_TRUE(cards && cards->size() == 1u);
  EXPECT_EQ((*cards)[0].body, "Meet at one.");
  EXPECT_TRUE((*cards)[0].message->edited);
}
