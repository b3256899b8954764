// The drafts file's format: what the reader accepts, the defaults it draws, what it refuses and where
// it says the fault is, and the exact text the writer produces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drafts/draft_records.h"
#include "records/record_json.h"
#include "../records/record_text.h"

namespace tovren {
namespace {

using namespace std::string_literals;

// Checks the JSON form of a draft archive in memory: text goes into parse_draft_archive, archives
// go into write_draft_archive, and the tests compare error text, defaults and exact output. Small
// helpers wrap a fragment in the least file it needs, so a case shows just the member it is about.
// Several tests read back what was written, since a writer and a reader that disagree would lose
// drafts between two runs. The tests share only the constant kEntry and can run in any order.
bool is_transaction_id(const std::string& id) {
  // 39 is the 7 characters of "tovren-" plus 32 hex digits. The length is tested first, so
  // substr(7) below cannot start past the end.
  if (id.size() != 39 || !id.starts_with("tovren-")) return false;
  for (char c : id.substr(7))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// One outbox entry of room "!r:x" holding `fields` (the members after "id").
std::string outbox_file(const std::string& fields) {
  // The comma after the id is already here, so `fields` must begin with a member and must not be
  // empty. Members added behind kEntry bring a comma of their own.
  return R"({"outbox":{"!r:x":[{"id":"tovren-1",)" + fields + "}]}}";
}
// Holds the members an entry needs besides its id and leaves out created_at, so a test can append
// one or see the default. Appending a member that is already here, such as `sending`, makes a
// duplicate.
const std::string kEntry = R"("draft":{"body":"hi","attachments":[]},"error":"","sending":false,"attachment_batch":false)";

std::string attachment_file(const std::string& attachment) {
  return R"({"drafts":{"!r:x":{"body":"","attachments":[)" + attachment + "]}}}";
}

ChatMessage replied_message() {
  ChatMessage m;
  m.event_id = "$answered";
  m.sender = "@bob:x";
  m.sender_display_name = "Bob";
  m.body = "the question";
  m.timestamp = "1700000000000";
  m.event_type = "m.room.message";
  m.thread.root = "$root";
  m.reactions.push_back(ChatReaction{});
  m.reactions.back().key = "👍";
  return m;
}

TEST(DraftRecords, WhatTheReaderRefusesAndWhy) {
  struct Case {
    const char* what;
    std::string file;
    std::string message_start;  // the reader's message begins with this
  };
  // Two numbers sit just past a limit: 9223372036854775808 is one more than the largest signed
  // 64-bit value, and 4294967296 is one more than 32 bits can hold. The cases with the unknown key
  // `later` show that a skipped value must still be valid JSON: 01 is refused although its key
  // means nothing to the reader.
  const std::vector<Case> cases = {
      {"no value at all", "", "EOF while parsing a value"},
      {"only blanks", " \n\t", "EOF while parsing a value"},
      {"not JSON", "drafts", "expected value"},
      {"a second value", "{} {}", "trailing characters"},
      {"text after the root", "{}x", "trailing characters"},
      {"root is a list", "[]", "invalid type: sequence, expected struct DraftArchive"},
      {"drafts is a list", R"({"drafts":[]})", "invalid type: sequence, expected a map"},
      {"outbox list is an object", R"({"outbox":{"!r:x":{}}})", "invalid type: map, expected a sequence"},
      {"draft without body", R"({"drafts":{"!r:x":{"attachments":[]}}})", "missing field `body`"},
      {"draft without attachments", R"({"drafts":{"!r:x":{"body":"hi"}}})", "missing field `attachments`"},
      {"null body", R"({"drafts":{"!r:x":{"body":null,"attachments":[]}}})", "invalid type: null, expected a string"},
      {"numeric body", R"({"drafts":{"!r:x":{"body":1,"attachments":[]}}})", "invalid type: number, expected a string"},
      {"numeric thread root", R"({"drafts":{"!r:x":{"body":"","attachments":[],"thread_root":5}}})",
       "invalid type: number, expected a string or null"},
      {"entry without error", outbox_file(R"("draft":{"body":"","attachments":[]},"sending":false,"attachment_batch":false)"),
       "missing field `error`"},
      {"entry without attachment_batch", outbox_file(R"("draft":{"body":"","attachments":[]},"error":"","sending":false)"),
       "missing field `attachment_batch`"},
      {"sending twice", outbox_file(kEntry + R"(,"sending":true)"), "duplicate field `sending`"},
      {"sending as text", outbox_file(R"("draft":{"body":"","attachments":[]},"error":"","sending":"no","attachment_batch":false)"),
       "invalid type: string, expected a boolean"},
      {"created_at with a fraction", outbox_file(kEntry + R"(,"created_at":1.5)"), "invalid type: floating point `1.5`"},
      {"created_at with an exponent", outbox_file(kEntry + R"(,"created_at":1e3)"), "invalid type: floating point `1e3`"},
      {"created_at as text", outbox_file(kEntry + R"(,"created_at":"17")"), "invalid type: string"},
      {"created_at too large", outbox_file(kEntry + R"(,"created_at":9223372036854775808)"), "invalid value: integer"},
      {"edit without error", R"({"edits":{"!r:x":[{"original_transaction_id":"tovren-1","body":"b"}]}})",
       "missing field `error`"},
      {"attempt without transaction id",
       R"({"edits":{"!r:x":[{"original_transaction_id":"t","body":"b","error":"","attempt":{"body":"b"}}]}})",
       "missing field `transaction_id`"},
      {"one side", attachment_file(R"({"path":"/a","name":"a","image":true,"dimensions":[1]})"), "invalid length 1"},
      {"three sides", attachment_file(R"({"path":"/a","name":"a","image":true,"dimensions":[1,2,3]})"), "invalid length 3"},
      {"a negative side", attachment_file(R"({"path":"/a","name":"a","image":true,"dimensions":[-1,2]})"), "invalid value: integer `-1`"},
      {"a fractional side", attachment_file(R"({"path":"/a","name":"a","image":true,"dimensions":[1.5,2]})"), "invalid type: floating point"},
      {"a side beyond 32 bits", attachment_file(R"({"path":"/a","name":"a","image":true,"dimensions":[4294967296,2]})"),
       "invalid value: integer"},
      {"attachment without image", attachment_file(R"({"path":"/a","name":"a"})"), "missing field `image`"},
      {"accepted send not text", R"({"accepted_sends":{"!r:x":{"tovren-1":7}}})", "invalid type: number, expected a string"},
      {"a raw control character", "{\"drafts\":{\"!r:x\":{\"body\":\"a\x01\",\"attachments\":[]}}}", "control character"},
      {"bytes that are not UTF-8", "{\"drafts\":{\"!r:x\":{\"body\":\"\xff\",\"attachments\":[]}}}", "invalid unicode code point"},
      {"a lone surrogate", R"({"drafts":{"!r:x":{"body":"\ud800","attachments":[]}}})", "lone leading surrogate"},
      {"a bad number in an unknown key", R"({"later":01})", "invalid number"},
      {"an unclosed unknown value", R"({"later":[1,)", "EOF while parsing a value"},
      {"a reply missing its sender",
       R"({"drafts":{"!r:x":{"body":"","attachments":[],"reply":{"event_id":"$e","body":"b","timestamp":"1","event_type":"m.room.message","media_encrypted":false,"edited":false,"reactions":[],"pending":false}}}})",
       "missing field"},
      {"a reply that is text", R"({"drafts":{"!r:x":{"body":"","attachments":[],"reply":"$e"}}})",
       "invalid type: string, expected struct ChatMessage"},
  };
  for (const Case& c : cases) {
    auto read = parse_draft_archive(c.file);
    ASSERT_FALSE(read) << c.what;
    const std::string& message = read.error().text;
    EXPECT_TRUE(message.starts_with(c.message_start)) << c.what << ": " << message;
    // The table leaves out the position, so it is looked for here on its own: a reason without
    // line and column fails even when its start is right.
    EXPECT_NE(message.find(" at line "), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(" column "), std::string::npos) << c.what << ": " << message;
    // The load's form: its own text with the reader's message as the cause.
    auto loaded = read_draft_archive(c.file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text, "saved drafts could not be read; the original file has been preserved");
    EXPECT_EQ(loaded.error().causes, std::vector<std::string>{message});
  }
}

TEST(DraftRecords, AFailureNamesItsLineAndColumn) {
  // Both counts start at 1. The fourth line has six spaces before the second "body", so column 7
  // is the opening quote of the repeated key, not the end of the key or its value.
  const std::string file = "{\n  \"drafts\": {\n    \"!r:x\": {\"body\": \"a\",\n      \"body\": \"b\", \"attachments\": []}}}";
  auto read = parse_draft_archive(file);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text, "duplicate field `body` at line 4 column 7");
}

TEST(DraftRecords, DefaultsAndSkippedKeys) {
  // An empty object is an empty archive, and its text the smallest file.
  auto empty = parse_draft_archive("{}");
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_EQ(*empty, DraftArchive{});
  // The four sections are written even when empty, in this fixed order and without blanks.
  EXPECT_EQ(write_draft_archive(*empty).value(), R"({"drafts":{},"outbox":{},"edits":{},"accepted_sends":{}})");
  EXPECT_TRUE(parse_draft_archive(" {} \r\n\t"));  // blanks around the root are fine

  // Unknown keys anywhere are skipped, whatever they hold, and gone from the next write.
  const std::string file =
      R"({"future":{"a":[1,-2.5e3,true,null,"\u00e9"]},"drafts":{"!r:x":{"body":"hi","colour":"red","attachments":[)"
      R"({"path":"/a.png","name":"a.png","image":true,"dimensions":null,"x":[]},)"
      R"({"path":"/b.png","name":"b.png","image":true,"dimensions":[640,4294967295]}]}},)"
      R"("edits":{"!r:x":[{"original_transaction_id":"tovren-1","event_id":null,"body":"fixed","error":"","in_flight":true}]},)"
      R"("outbox":{"!r:x":[{"id":"tovren-2",)" + kEntry + R"(,"later":{}}]}})";
  auto read = parse_draft_archive(file);
  ASSERT_TRUE(read) << read.error().text;
  const ComposerDraft& draft = read->drafts.at("!r:x");
  EXPECT_FALSE(draft.reply);        // missing reply: none
  EXPECT_FALSE(draft.thread_root);  // missing thread root: none
  ASSERT_EQ(draft.attachments.size(), 2u);
  EXPECT_FALSE(draft.attachments[0].dimensions);
  EXPECT_EQ(draft.attachments[1].dimensions, (MediaDimensions{640, 4294967295u}));
  // Each attachment without a transaction id draws its own.
  EXPECT_TRUE(is_transaction_id(draft.attachments[0].transaction_id)) << draft.attachments[0].transaction_id;
  EXPECT_TRUE(is_transaction_id(draft.attachments[1].transaction_id));
  EXPECT_NE(draft.attachments[0].transaction_id, draft.attachments[1].transaction_id);
  // An edit's in_flight is never read: a correction in flight at the end of a run is ready again.
  const QueuedEdit& edit = read->edits.at("!r:x").at(0);
  // The file above says in_flight true for this edit, so false here proves that the value was
  // skipped and not just missing.
  EXPECT_FALSE(edit.in_flight);
  EXPECT_FALSE(edit.event_id);
  EXPECT_FALSE(edit.attempt);

  const std::string written = write_draft_archive(*read).value();
  // The key x is searched with its quotes, because the bare letter also occurs in the room id
  // "!r:x" and would be found in good output too.
  for (const char* gone : {"future", "colour", "\"x\"", "in_flight", "later"})
    EXPECT_EQ(written.find(gone), std::string::npos) << gone << " in " << written;
  // The expected text stops at the opening quote of the transaction id, since that id is drawn
  // when the file is read and is not known here.
  EXPECT_NE(written.find(R"({"body":"hi","attachments":[{"path":"/a.png","name":"a.png","image":true,"dimensions":null,"transaction_id":")"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(R"("dimensions":[640,4294967295])"), std::string::npos);
  EXPECT_NE(written.find(R"(],"reply":null,"thread_root":null})"), std::string::npos);
  EXPECT_NE(written.find(R"("edits":{"!r:x":[{"original_transaction_id":"tovren-1","event_id":null,"thread_root":null,"body":"fixed","attempt":null,"error":""}]})"),
            std::string::npos)
      << written;
  // The outbox entry had no created_at either, so this equality also needs its stamped time to be
  // written: read again without it, the entry would be stamped afresh.
  EXPECT_EQ(parse_draft_archive(written).value(), *read);  // the drawn ids are written and kept
}

TEST(DraftRecords, AnEntryWithoutATimeIsStampedWhenRead) {
  auto read = parse_draft_archive(outbox_file(kEntry));
  ASSERT_TRUE(read) << read.error().text;
  const std::int64_t stamped = read->outbox.at("!r:x").at(0).created_at;
  // The time is in milliseconds: a stamp in seconds, near 1700000000, would be a thousand times
  // too small and fail here.
  EXPECT_GT(stamped, 1700000000000);  // a time of this century, not zero
  // The lowest signed 64-bit value has no positive twin, so a reader that parsed the digits as a
  // signed number and negated them afterwards would overflow on it.
  auto negative = parse_draft_archive(outbox_file(kEntry + R"(,"created_at":-9223372036854775808)"));
  ASSERT_TRUE(negative) << negative.error().text;
  EXPECT_EQ(negative->outbox.at("!r:x").at(0).created_at, INT64_MIN);
  // The closing brace in the expected text also fixes created_at as the last member of an entry.
  EXPECT_NE(write_draft_archive(*negative).value().find(R"("created_at":-9223372036854775808})"), std::string::npos);
}

// Room ids and transaction ids are map keys, where a repeat replaces the earlier value. The named
// fields of a record differ: a second `body` or `sending` refuses the file. Both an outer and an
// inner map are tried.
TEST(DraftRecords, RepeatedMapKeysKeepTheLaterEntry) {
  auto read = parse_draft_archive(
      R"({"drafts":{"!r:x":{"body":"first","attachments":[]},"!r:x":{"body":"second","attachments":[]},"":{"body":"e","attachments":[]}},)"
      R"("accepted_sends":{"!r:x":{"tovren-1":"$a","tovren-1":"$b"}}})");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(read->drafts.at("!r:x").body, "second");
  EXPECT_EQ(read->drafts.at("").body, "e");  // an empty key is a key like any other
  EXPECT_EQ(read->accepted_sends.at("!r:x").at("tovren-1"), "$b");
}

TEST(DraftRecords, TheWriterEscapesExactlyAsTheFormatSays) {
  DraftArchive archive;
  // A thread's draft is kept under the room id, a NUL and the root, the room's own draft under the
  // id alone, so the two are separate entries.
  const std::string thread_key = composer_draft_key("!r:x", "$root");
  // The s suffix matters: a plain literal would be compared only up to the NUL, as "!r:x" alone.
  EXPECT_EQ(thread_key, "!r:x\0$root"s);
  EXPECT_EQ(composer_draft_key("!r:x", std::nullopt), "!r:x");
  ComposerDraft draft;
  draft.body = "q\" b\\ \b\t\n\f\r\x01\x1f\x7f / é 🙂";
  draft.thread_root = "$root";
  archive.drafts[thread_key] = draft;
  const std::string written = write_draft_archive(archive).value();
  // The quote, the backslash and the characters below 0x20 are escaped, with the short form where
  // JSON has one and four lower-case hex digits otherwise. 0x7f, the slash, the accented letter
  // and the emoji go out as they are.
  EXPECT_EQ(written, "{\"drafts\":{\"!r:x\\u0000$root\":{\"body\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r\\u0001\\u001f\x7f / é 🙂\","
                     "\"attachments\":[],\"reply\":null,\"thread_root\":\"$root\"}},\"outbox\":{},\"edits\":{},\"accepted_sends\":{}}");
  auto back = parse_draft_archive(written);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(*back, archive);  // the NUL of the key is back in place
  ASSERT_EQ(back->drafts.count(thread_key), 1u);
}

TEST(DraftRecords, TheReplyIsTheWholeMessageInItsOwnForm) {
  DraftArchive archive;
  ComposerDraft draft;
  draft.body = "my answer";
  draft.reply = replied_message();
  archive.drafts["!r:x"] = draft;
  const std::string written = write_draft_archive(archive).value();
  // record_text gives the message on its own, and the archive must hold that same text between its
  // neighbours, so the two forms cannot drift apart unnoticed.
  EXPECT_NE(written.find("\"reply\":" + record_text(*draft.reply) + ",\"thread_root\":null"), std::string::npos) << written;
  auto back = parse_draft_archive(written);
  ASSERT_TRUE(back) << back.error().text;
  EXPECT_EQ(back->drafts.at("!r:x").reply, draft.reply);
  // A reply of null reads as none, as a missing one does.
  auto none = parse_draft_archive(R"({"drafts":{"!r:x":{"body":"a","attachments":[],"reply":null,"thread_root":null}}})");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->drafts.at("!r:x").reply);
}

TEST(DraftRecords, OnlyAPathThatIsNotUtf8StopsTheWriter) {
  DraftArchive archive;
  ComposerDraft draft;
  // The byte 0xff occurs in no valid UTF-8 text. It is put in the path alone, while name and id
  // stay readable: a path with replaced bytes would name a different file, so it cannot be mended
  // like other text.
  draft.attachments.push_back(PendingAttachment{"/tmp/\xff.png", "x.png", true, std::nullopt, "tovren-1"});
  archive.drafts["!r:x"] = draft;
  auto written = write_draft_archive(archive);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "path contains invalid UTF-8 characters");
  // In an outbox entry's draft as well.
  DraftArchive queued;
  queued.outbox["!r:x"].push_back(OutboxEntry{"tovren-2", draft, "", false, true, 1});
  EXPECT_FALSE(write_draft_archive(queued));

  // Any other text with bad bytes is written with U+FFFD in their place, so the file stays readable
  // (written raw, the next start could not read the file and every draft in it would be kept away).
  DraftArchive text;
  // The space after \x82 ends the hex escape; a letter a directly behind it would be taken as one
  // more hex digit. The euro sign is e2 82 ac, so its last byte is absent here.
  text.drafts["!r:x"].body = "half \xe2\x82 a euro \xff\xed\xa0\x80";
  const std::string replaced = write_draft_archive(text).value();
  auto back = parse_draft_archive(replaced);
  ASSERT_TRUE(back) << back.error().text;
  // One U+FFFD for each broken sequence: the cut euro sign, the stray byte, and each byte of the
  // encoded surrogate (no valid sequence starts "\xed\xa0").
  EXPECT_EQ(back->drafts.at("!r:x").body, "half \uFFFD a euro \uFFFD\uFFFD\uFFFD\uFFFD");
}

TEST(DraftRecords, TheWriterStopsAtTheSinksFailure) {
  DraftArchive archive;
  archive.drafts["!r:x"].body = "hello";
  int calls = 0;
  // The callback fails on its first call. A count of 1 below then means that the writer offered
  // nothing more after the failure, and the error text shows that the callback's own reason came
  // back unchanged.
  Status written = write_draft_archive(archive, [&](std::string_view) -> Status {
    ++calls;
    return fail("No space left on device");
  });
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text, "No space left on device");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tovren
