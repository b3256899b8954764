// Timeline pages, sends, reactions and the read state against the test homeserver, two users in
// one room.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "mx/crypto/attachments.h"
#include "matrix/media/media_tasks.h"
#include "matrix/message_ops/reactions.h"
#include "matrix/timeline/member_tasks.h"
#include "matrix/timeline/read_receipts.h"
#include "records/record_json.h"
#include "matrix/send/sends.h"
#include "matrix/test_seams.h"
#include "matrix/timeline/timeline_tasks.h"
#include "base/short_texts.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

class Operations : public TwoUsersInARoom {
 protected:
  // The base class sets up first, since the user, the directory and the room used here come from
  // it. A fatal failure in this method keeps the test body from running. The sync matters because
  // page loads for a room the client does not hold are refused.
  void SetUp() override {
    TwoUsersInARoom::SetUp();
    b = client_for(hs, bob, dir.path() / "b");
    ASSERT_TRUE(run(b->sync_once(quick_sync)));
  }

  // The event as the homeserver stores it.
  json server_event(const std::string& event_id) {
    // Read straight from the homeserver and with Alice's token, whichever client sent the event,
    // so the checks do not depend on a client's own store.
    auto r = hs.request("GET", "/_matrix/client/v3/rooms/" + hs.encode(room_id) + "/event/" + hs.encode(event_id), nullptr,
                        alice.access_token);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns one. The same holds in first_page.
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body;
  }

  // No position is passed, which asks for the newest page. A failed load is recorded and gives an
  // empty page, so the caller goes on to its own checks.
  TimelinePage first_page(const ClientPtr& c) {
    auto page = run(load_timeline_page(c, locks, room_id, std::nullopt, false));
    EXPECT_TRUE(page) << (page ? "" : page.error().full_text());
    return page ? *page : TimelinePage{};
  }

  ClientPtr b;
  std::shared_ptr<TimelineLocks> locks = std::make_shared<TimelineLocks>();
};

// Rows of other event types, such as those for room state, are left out, so the result can be
// compared with the list of sent texts. The order of the rows is kept.
std::vector<std::string> row_bodies(const std::vector<ChatMessage>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    if (r.event_type == "m.room.message") out.push_back(r.body);
  }
  return out;
}

}  // namespace

TEST_F(Operations, BackPaginationReachesTheRoomStart) {
  std::vector<std::string> sent;
  for (int i = 0; i < 120; ++i) {
    sent.push_back("message " + std::to_string(i));
    hs.send_message(alice, room_id, sent.back());
  }
  auto fresh = client_for(hs, bob, dir.path() / "fresh");  // its first sync brings a limited timeline
  ASSERT_TRUE(run(fresh->sync_once(quick_sync)));

  TimelinePage page = first_page(fresh);
  std::vector<std::string> seen = row_bodies(page.messages);
  ASSERT_FALSE(seen.empty());
  int steps = 0;
  // The limit of 20 steps ends the loop should the history never run out; the check after the loop
  // then fails instead of the test hanging.
  while (page.older_history && steps++ < 20) {
    auto older = run(load_timeline_page(fresh, locks, room_id, page.older_history, false));
    ASSERT_TRUE(older) << older.error().full_text();
    auto more = row_bodies(older->messages);
    // Each page runs from old to new and lies before the ones read so far, so it goes in front.
    seen.insert(seen.begin(), more.begin(), more.end());
    // Moves on to the older page's own position; without this the next step would load the same
    // page again.
    page = *older;
  }
  EXPECT_FALSE(page.older_history);
  EXPECT_EQ(seen, sent);

  auto unknown = run(load_timeline_page(fresh, locks, "!nowhere:localhost", std::nullopt, false));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "room is not joined");
  auto malformed = run(load_timeline_page(fresh, locks, "not-a-room", std::nullopt, false));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().text, "invalid room ID: not-a-room");
}

TEST_F(Operations, TextSendsHaveTheirExactContentShapes) {
  struct Case {
    std::string body;
    json content;
  };
  const Case cases[] = {
      {"hello", {{"msgtype", "m.text"}, {"body", "hello"}, {"m.mentions", json::object()}}},
      {"**bold**", {{"msgtype", "m.text"}, {"body", "**bold**"}, {"format", "org.matrix.custom.html"},
                    {"formatted_body", "<strong>bold</strong>"}, {"m.mentions", json::object()}}},
      {"hi [Bob](https://matrix.to/#/" + bob.user_id + ")",
       {{"msgtype", "m.text"}, {"body", "hi [Bob](https://matrix.to/#/" + bob.user_id + ")"}, {"format", "org.matrix.custom.html"},
        {"formatted_body", "hi <a href=\"https://matrix.to/#/" + bob.user_id + "\">Bob</a>"},
        {"m.mentions", {{"user_ids", {bob.user_id}}}}}},
  };
  for (const auto& c : cases) {
    auto id = run(send_text_task(room_id, c.body, a, new_transaction_id()));
    ASSERT_TRUE(id) << id.error().full_text();
    // Compares the entire content, so an extra key fails too. m.mentions is expected even with
    // nobody mentioned, as an empty object.
    EXPECT_EQ(server_event(*id)["content"], c.content) << c.body;
  }
  auto unknown = run(send_text_task("!nowhere:localhost", "x", a, new_transaction_id()));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text, "room is not joined");
}

TEST_F(Operations, RepliesMentionTheRepliedSenderButNeverTheUser) {
  std::string bobs = hs.send_message(bob, room_id, "question");
  std::string own = hs.send_message(alice, room_id, "mine");
  // Brings the two messages to the client before it replies, as the mention depends on who sent
  // the replied event.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));

  const std::string txn = new_transaction_id();
  auto to_bob = run(send_reply_task(room_id, bobs, "answer", a, txn));
  ASSERT_TRUE(to_bob) << to_bob.error().full_text();
  EXPECT_EQ(server_event(*to_bob)["content"],
            (json{{"msgtype", "m.text"}, {"body", "answer"}, {"m.mentions", {{"user_ids", {bob.user_id}}}},
                  {"m.relates_to", {{"m.in_reply_to", {{"event_id", bobs}}}}}}));
  auto to_self = run(send_reply_task(room_id, own, "again", a, new_transaction_id()));
  ASSERT_TRUE(to_self);
  EXPECT_EQ(server_event(*to_self)["content"]["m.mentions"], json::object());

  auto bad = run(send_reply_task(room_id, "not-an-event", "x", a, new_transaction_id()));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text, "invalid event ID: not-an-event");

  // The sync echo carries the transaction id back and the row shows the reply.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  auto page = first_page(a);
  auto row = std::find_if(page.messages.begin(), page.messages.end(), [&](const ChatMessage& m) { return m.event_id == *to_bob; });
  ASSERT_NE(row, page.messages.end());
  EXPECT_EQ(row->reply_to, std::optional<std::string>(bobs));
  EXPECT_EQ(row->transaction_id, std::optional<std::string>(txn));
}

TEST_F(Operations, ReactionsGroupUnderTheirKeyAndOnlyOwnOnesCanBeRemoved) {
  std::string target = hs.send_message(bob, room_id, "react to me");
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  // The spaces around the emoji are part of the key and must survive untrimmed. Sending the same
  // reaction twice makes two events, which the row then lists under one key.
  auto first = run(send_reaction_task(room_id, target, " 👍 ", a));
  auto second = run(send_reaction_task(room_id, target, " 👍 ", a));
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  auto bobs = run(send_reaction_task(room_id, target, "🎉", b));
  ASSERT_TRUE(bobs);

  ASSERT_TRUE(run(b->sync_once(quick_sync)));
  auto page = first_page(b);
  auto row = std::find_if(page.messages.begin(), page.messages.end(), [&](const ChatMessage& m) { return m.event_id == target; });
  ASSERT_NE(row, page.messages.end());
  ASSERT_EQ(row->reactions.size(), 2u);
  EXPECT_EQ(row->reactions[0].key, " 👍 ");
  EXPECT_EQ(row->reactions[0].event_ids, (std::vector<std::string>{*first, *second}));
  EXPECT_EQ(row->reactions[0].senders, (std::vector<std::string>{alice.user_id, alice.user_id}));

  // Alice may not take back Bob's reaction, nor redact a message through this operation.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  // Two kinds of refusal with one text: Bob's reaction is not Alice's, and target is no reaction
  // at all.
  for (const std::string& foreign : {*bobs, target}) {
    auto refused = run(remove_reaction_task(room_id, foreign, a));
    ASSERT_FALSE(refused) << foreign;
    EXPECT_EQ(refused.error().text, "only your own reaction can be removed");
  }
  // Confirms that the refusals left no redaction on the homeserver. For an event without an
  // unsigned part the lookup gives null, on which contains is false.
  EXPECT_FALSE(server_event(target)["unsigned"].contains("redacted_because"));
  ASSERT_TRUE(run(remove_reaction_task(room_id, *first, a)));
  EXPECT_TRUE(server_event(*first)["unsigned"].contains("redacted_because"));
  auto malformed = run(remove_reaction_task(room_id, "nope", a));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().text, "invalid event ID: nope");
  auto unknown = run(send_reaction_task("!nowhere:localhost", target, "x", a));
  EXPECT_EQ(unknown.error().text, "room is not joined");
}

TEST_F(Operations, ReadReceiptsAndTheUnreadMark) {
  std::string latest = hs.send_message(bob, room_id, "unread news");
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  auto marked = [&]() {
    auto r = hs.request("GET", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/rooms/" + hs.encode(room_id) +
                                   "/account_data/m.marked_unread", nullptr, alice.access_token);
    return r.body;
  };
  // The flag true sets the unread mark. With false, the later call clears it and also puts a
  // receipt on the newest event, though no event id is passed.
  ASSERT_TRUE(run(mark_read_task(room_id, std::nullopt, true, a)));
  EXPECT_EQ(marked(), (json{{"unread", true}}));

  ASSERT_TRUE(run(mark_read_task(room_id, std::nullopt, false, a)));
  EXPECT_EQ(marked(), (json{{"unread", false}}));
  // Bob's sync shows Alice's public receipt on the newest event.
  auto synced = hs.sync(bob);
  bool receipt_seen = false;
  // A missing key reads as null here and a loop over null runs zero times, so a sync without a
  // receipt leaves receipt_seen false and fails the check below.
  for (const auto& e : synced["rooms"]["join"][room_id]["ephemeral"]["events"]) {
    if (e.value("type", "") == "m.receipt" && e["content"].contains(latest)) {
      receipt_seen = e["content"][latest]["m.read"].contains(alice.user_id);
    }
  }
  EXPECT_TRUE(receipt_seen);

  auto unknown = run(mark_read_task("!nowhere:localhost", std::nullopt, false, a));
  EXPECT_EQ(unknown.error().text, "room is not joined");
}

// A conversation's receipt: in a thread it names the thread and leaves the room's unread mark set;
// in the main timeline it names "main" and clears the mark on the homeserver; a receipt the store
// already holds from the homeserver is not sent again; a room the client does not hold is said so.
TEST_F(Operations, AConversationReceiptNamesItsThreadAndOnlyTheMainOneClearsTheUnreadMark) {
  const std::string root = hs.send_message(bob, room_id, "a thread starts here");
  const std::string reply = hs.send_event(bob, room_id, "m.room.message",
                                          {{"msgtype", "m.text"}, {"body", "in the thread"},
                                           {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}}}});
  const std::string path = "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/rooms/" + hs.encode(room_id) +
                           "/account_data/m.marked_unread";
  // Sets the mark on the homeserver itself, and the sync then brings the client up to date, so the
  // thread's receipt is tested against a mark that is really set.
  ASSERT_EQ(hs.request("PUT", path, {{"unread", true}}, alice.access_token).status, 200);
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  auto marked = [&] { return hs.request("GET", path, nullptr, alice.access_token).body; };
  // The recorded receipts of Alice as pairs of event and thread. The record grows over the test,
  // so the later expectation repeats the earlier pair.
  auto alices = [&] {
    json out = json::array();
    for (const json& r : hs.receipt_requests())
      if (r.value("user_id", "") == alice.user_id) out.push_back(json::array({r.value("event_id", ""), r.value("thread_id", "")}));
    return out;
  };

  // The third argument names the conversation, here the thread by its root, and the last one the
  // event read up to. For the main timeline the third is empty, as below, where root itself is the
  // event read.
  ASSERT_TRUE(run(save_conversation_read_state_task(a, room_id, root, reply)));
  EXPECT_EQ(marked(), (json{{"unread", true}})) << "a thread's receipt leaves the mark";
  EXPECT_EQ(alices(), json::array({json::array({reply, root})}));

  ASSERT_TRUE(run(save_conversation_read_state_task(a, room_id, std::nullopt, root)));
  EXPECT_EQ(marked(), (json{{"unread", false}}));
  EXPECT_EQ(alices(), json::array({json::array({reply, root}), json::array({root, "main"})}));

  // Synced back, the receipt is the store's: the same one again sends nothing.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  ASSERT_TRUE(run(save_conversation_read_state_task(a, room_id, std::nullopt, root)));
  EXPECT_EQ(alices().size(), 2u) << alices().dump();

  auto gone = run(save_conversation_read_state_task(a, "!nowhere:localhost", std::nullopt, root));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().full_text(), "Conversation is no longer joined");
  auto malformed = run(save_conversation_read_state_task(a, room_id, std::nullopt, "not-an-event"));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(alices().size(), 2u) << "nothing sent for a malformed id";
}

TEST_F(Operations, AttachmentSendsReportProgressAndCarryImageSize) {
  // Width and height differ, so a swap of the two would show in the info check.
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");

  // Overwritten by each progress report, so after the send they hold the last one, which must say
  // that all bytes went out.
  std::uint64_t last_sent = 0, last_total = 0;
  AttachmentUpload upload{room_id, "red.png", "image/png", png, new_transaction_id(), "a *red* square", std::nullopt, std::nullopt,
                          [&](std::uint64_t s, std::uint64_t t) {
                            last_sent = s;
                            last_total = t;
                          }};
  auto id = run(send_attachment_task(upload, a));
  ASSERT_TRUE(id) << id.error().full_text();
  EXPECT_EQ(last_sent, static_cast<std::uint64_t>(png.size()));
  EXPECT_EQ(last_total, static_cast<std::uint64_t>(png.size()));
  json content = server_event(*id)["content"];
  EXPECT_EQ(content["msgtype"], "m.image");
  // With a caption, the caption is the body and the file name goes to filename; the caption's
  // Markdown is rendered as in a text message.
  EXPECT_EQ(content["body"], "a *red* square");
  EXPECT_EQ(content["filename"], "red.png");
  EXPECT_EQ(content["formatted_body"], "a <em>red</em> square");
  EXPECT_EQ(content["info"], (json{{"mimetype", "image/png"}, {"size", png.size()}, {"w", 7}, {"h", 5}}));
  EXPECT_TRUE(content["url"].get<std::string>().starts_with("mxc://"));

  // Not an image: sent without dimensions; a reply target that is no event id fails before the upload.
  AttachmentUpload not_image{room_id, "fake.png", "image/png", QByteArray("not a picture"), new_transaction_id(), std::nullopt,
                             std::nullopt, std::nullopt, {}};
  // The declared type is still image/png, but the bytes decode to no picture, so the dimensions
  // must come from the data and are left out without failing the send.
  auto plain = run(send_attachment_task(not_image, a));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(server_event(*plain)["content"]["info"].contains("w"));
  not_image.reply_to = "bad";
  EXPECT_EQ(run(send_attachment_task(not_image, a)).error().text, "invalid event ID: bad");

  // A thread root alone: a plain message in the thread.
  std::string root = hs.send_message(bob, room_id, "root");
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  AttachmentUpload in_thread{room_id, "t.txt", "text/plain", QByteArray("x"), new_transaction_id(), std::nullopt, std::nullopt, root, {}};
  auto threaded = run(send_attachment_task(in_thread, a));
  ASSERT_TRUE(threaded);
  // No reply was asked for, so the thread root also serves as the m.in_reply_to target, and
  // is_falling_back tells clients that this is not a real reply.
  EXPECT_EQ(server_event(*threaded)["content"]["m.relates_to"],
            (json{{"rel_type", "m.thread"}, {"event_id", root}, {"is_falling_back", true}, {"m.in_reply_to", {{"event_id", root}}}}));
}

TEST_F(Operations, BannedMembersTypingAndMediaDownloads) {
  auto none = run(load_banned_members_task(room_id, a));
  ASSERT_TRUE(none) << none.error().full_text();
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(run(a->ban(room_id, bob.user_id, "spam")));
  // No sync runs between the ban and this load, so the task must find the new ban without one.
  auto banned = run(load_banned_members_task(room_id, a));
  ASSERT_TRUE(banned) << banned.error().full_text();
  ASSERT_EQ(banned->size(), 1u);
  EXPECT_EQ((*banned)[0].user_id, bob.user_id);
  EXPECT_EQ((*banned)[0].membership, MemberMembership::Banned);
  EXPECT_EQ((*banned)[0].power_level, 0);
  EXPECT_EQ(run(load_banned_members_task("!nowhere:localhost", a)).error().text, "room is not joined");

  EXPECT_TRUE(run(set_typing_task(room_id, true, a)));
  EXPECT_EQ(run(set_typing_task("!nowhere:localhost", true, a)).error().text, "room is not joined");

  auto uri = run(a->upload(QByteArray("plain bytes"), "text/plain", "p.txt"));
  ASSERT_TRUE(uri);
  auto plain = run(download_media_task(MediaSource::plain(*uri), a));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->bytes, QByteArray("plain bytes"));
  // An encrypted attachment comes back decrypted.
  mx::crypto::Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
  auto sealed = mx::crypto::encrypt_attachment(secret);
  // The homeserver gets only the ciphertext, so the upload is typed as generic octets and has no
  // file name.
  auto enc_uri = run(a->upload(QByteArray(reinterpret_cast<const char*>(sealed.ciphertext.data()), static_cast<qsizetype>(sealed.ciphertext.size())),
                               "application/octet-stream", ""));
  ASSERT_TRUE(enc_uri);
  // The URL is known only after the upload, so it is added to the file description before that is
  // turned into a record.
  sealed.file["url"] = *enc_uri;
  auto file = record_from_json<EncryptedFile>(sealed.file);
  ASSERT_TRUE(file) << file.error().text;
  auto decrypted = run(download_media_task(MediaSource::encrypted(*file), a));
  ASSERT_TRUE(decrypted) << decrypted.error().full_text();
  EXPECT_EQ(decrypted->bytes, QByteArray("secret"));
}


// A room that grows by batches behind limited syncs (each leaves a gap the pages of history fill
// until it closes on the older events), each batch also editing, reacting to and deleting what the
// previous one sent: every page read of the newest stretch takes from the store only the events
// written since the last read, however large the room has grown, and shows what a read of the
// whole stretch converts.
TEST_F(Operations, ANewestPageReadsOnlyTheEventsWrittenSinceTheLastRead) {
  // Each batch writes 304 events: an edit, a redaction, 300 of an unknown type, a message and a
  // reaction. The bound of 320 reads per batch leaves 16 to spare, whereas rereading the whole
  // room would take over 600 in the second batch.
  constexpr int batch = 300, batches = 4;
  // The reference result: converts every cached event afresh, so equality with a page shows that
  // the page built from few reads lost nothing.
  auto whole_stretch = [&] {
    auto cached = run(a->cached_events(room_id));
    EXPECT_TRUE(cached);
    // The cache lists the oldest first while the conversion takes the newest first.
    std::vector<mx::TimelineEvent> newest_first(cached->rbegin(), cached->rend());
    StoreConversionSources sources(a->stores(), room_id);
    return chat_message_from_event(newest_first, sources, false);
  };
  // Bob redacts his own event. The txn differs for each batch, as a repeated transaction id would
  // be taken as the same request.
  auto redact = [&](const std::string& event_id, const std::string& txn) {
    auto r = hs.request("PUT", "/_matrix/client/v3/rooms/" + hs.encode(room_id) + "/redact/" + hs.encode(event_id) + "/" + txn,
                        json{{"reason", "gone"}}, bob.access_token);
    ASSERT_EQ(r.status, 200) << r.raw;
  };
  std::string previous = hs.send_message(bob, room_id, "before the batches");
  // Gives batch 0 a message to edit and a reaction to delete, like those each later batch gets
  // from the one before.
  std::string previous_reaction = hs.send_event(bob, room_id, "m.reaction",
                                                {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", previous}, {"key", "👍"}}}});
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  // Read once before the counting starts, so that batch 0 too is measured as a page already read
  // plus new events.
  first_page(a);
  // Far below the 304 events of a batch, so each sync comes back limited, and the edit and
  // redaction at the batch's start arrive only when the gap is filled.
  hs.set_config({{"sync_timeline_limit", 5}});
  for (int b = 0; b < batches; ++b) {
    SCOPED_TRACE("batch " + std::to_string(b));
    // The counter is not reset between batches, so each is measured by the difference.
    // whole_stretch runs in between as well, and the bound holds only while its reads are not
    // counted.
    const std::uint64_t before = stretch_events_read();
    hs.send_event(bob, room_id, "m.room.message",
                  {{"msgtype", "m.text"}, {"body", "* edited " + std::to_string(b)},
                   {"m.new_content", {{"msgtype", "m.text"}, {"body", "edited " + std::to_string(b)}}},
                   {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", previous}}}});
    redact(previous_reaction, "r" + std::to_string(b));
    for (int i = 0; i < batch; ++i) hs.send_event(bob, room_id, "org.example.unknown", {{"n", b * batch + i}});
    const std::string message = hs.send_message(bob, room_id, "batch " + std::to_string(b));
    const std::string reaction = hs.send_event(
        bob, room_id, "m.reaction", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", message}, {"key", "🎉"}}}});
    ASSERT_TRUE(run(a->sync_once(quick_sync)));  // limited: a gap before its events
    TimelinePage after_sync = first_page(a);
    EXPECT_TRUE(after_sync.gap_before);
    EXPECT_EQ(after_sync.messages, whole_stretch().messages);
    ASSERT_TRUE(run(a->fill_timeline_gap(room_id)));
    TimelinePage filled = first_page(a);
    EXPECT_FALSE(filled.gap_before);
    TimelinePage whole = whole_stretch();
    EXPECT_EQ(filled.messages, whole.messages);
    EXPECT_EQ(filled.unmatched_reactions, whole.unmatched_reactions);
    // The rows the batch changed show changed.
    auto row = [&](const std::string& id) {
      // A null pointer means that the row was not found; the others point into filled and are
      // valid as long as it is.
      auto found = std::find_if(filled.messages.begin(), filled.messages.end(), [&](const ChatMessage& m) { return m.event_id == id; });
      return found == filled.messages.end() ? nullptr : &*found;
    };
    ASSERT_TRUE(row(previous) && row(message));
    // The edit and the redaction came through the gap and concern a message that an earlier read
    // had already converted, so its row has to be brought up to date.
    EXPECT_EQ(row(previous)->body, "edited " + std::to_string(b));
    EXPECT_TRUE(row(previous)->reactions.empty());
    ASSERT_EQ(row(message)->reactions.size(), 1u);
    // The batch's own events and a few more (the gap's page boundaries), never the room before it.
    EXPECT_LE(stretch_events_read() - before, static_cast<std::uint64_t>(batch + 20));
    // The next batch edits this message and deletes this reaction, so the changes reach back over
    // a batch boundary.
    previous = message;
    previous_reaction = reaction;
  }
  // The first message and one per batch make five, so the comparisons above were not between empty
  // lists.
  EXPECT_GT(whole_stretch().messages.size(), 4u);
}
