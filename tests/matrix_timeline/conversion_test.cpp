// Event-to-message conversion as tables of event JSON: which events become rows, edits (newest by
// time then event id), deletions, stray reactions, undecryptable rows, replies, threads, media, and
// the mark of a row sent in the clear into an encrypted room, and what a row says of its sender's
// device and identity.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "matrix/test_seams.h"
#include "matrix/timeline/conversion.h"
#include "matrix/timeline/converted_events.h"
#include "mx/events/redaction.h"

using namespace tovren;
using namespace tovren::matrix;
using json = nlohmann::json;

namespace {

// Members and relations held in memory, as the stores would answer them.
class MemorySources : public ConversionSources {
 public:
  std::map<std::string, MemberProfile> members;
  std::map<std::pair<std::string, std::string>, std::vector<json>> relations;
  bool encrypted = false;
  int member_reads = 0;

  std::optional<MemberProfile> member(const std::string& user_id) override {
    ++member_reads;
    auto it = members.find(user_id);
    return it == members.end() ? std::nullopt : std::optional(it->second);
  }
  std::vector<json> related(const std::string& event_id, const std::string& rel_type) override {
    auto it = relations.find({event_id, rel_type});
    return it == relations.end() ? std::vector<json>{} : it->second;
  }
  bool room_encrypted() override { return encrypted; }
  std::string room;  // the room the events are of (none: not known)
  std::string room_id() const override { return room; }
  // What the session's encryption says of each sender, and the facts each question came with.
  std::map<std::string, SenderStanding> standings;
  std::vector<std::optional<mx::DecryptionFacts>> asked_facts;
  SenderStanding sender_standing(const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) override {
    asked_facts.push_back(facts);
    auto it = standings.find(sender);
    return it == standings.end() ? SenderStanding{} : it->second;
  }
};

json message(const std::string& id, const std::string& body, std::int64_t ts = 1000, const std::string& sender = "@alice:hs") {
  return {{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", ts},
          {"room_id", "!r:hs"}, {"content", {{"msgtype", "m.text"}, {"body", body}}}};
}

json edit(const std::string& id, const std::string& target, const std::string& body, std::int64_t ts,
          const std::string& sender = "@alice:hs") {
  return {{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", ts}, {"room_id", "!r:hs"},
          {"content", {{"msgtype", "m.text"}, {"body", "* " + body},
                       {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                       {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}}}};
}

json reaction(const std::string& id, const std::string& target, const std::string& key, const std::string& sender = "@bob:hs") {
  return {{"type", "m.reaction"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 5},
          {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}}}};
}

mx::TimelineEvent plain(json j) { return mx::TimelineEvent{std::move(j), std::nullopt, {}}; }

mx::TimelineEvent undecryptable(const std::string& id, const std::string& sender) {
  json raw = {{"type", "m.room.encrypted"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 7},
              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_id", "S"}, {"ciphertext", "x"}}}};
  return mx::TimelineEvent{raw, std::nullopt, "missing room key"};
}

// Newest first, as the loaders hand the batch over.
std::vector<mx::TimelineEvent> batch(std::initializer_list<json> oldest_first) {
  std::vector<mx::TimelineEvent> out;
  for (const auto& j : oldest_first) out.push_back(plain(j));
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<std::string> bodies(const TimelinePage& page) {
  std::vector<std::string> out;
  for (const auto& m : page.messages) out.push_back(m.body);
  return out;
}

}  // namespace

TEST(Conversion, WhichEventsBecomeRows) {
  json redacted_msg = message("$del", "secret");
  redacted_msg["unsigned"]["redacted_because"] = {{"content", {{"reason", "  spam \t"}}}};
  json redacted_plain = message("$del2", "x");
  redacted_plain["unsigned"]["redacted_because"] = {{"content", {{"reason", " \n "}}}};
  json redacted_reaction = reaction("$rr", "$m1", "x");
  redacted_reaction["unsigned"]["redacted_because"] = json::object();
  json redacted_state = {{"type", "m.room.topic"}, {"event_id", "$st"}, {"sender", "@a:hs"}, {"state_key", ""},
                         {"unsigned", {{"redacted_because", json::object()}}}};
  json redaction = {{"type", "m.room.redaction"}, {"event_id", "$red"}, {"sender", "@a:hs"}, {"redacts", "$del"}};
  json sticker = {{"type", "m.sticker"}, {"event_id", "$stk"}, {"origin_server_ts", 9}, {"content", {{"url", "https://not-mxc/x"}}}};
  json notice = message("$n", "note");
  notice["content"] = {{"msgtype", "m.notice"}, {"body", "note"}, {"format", "org.matrix.custom.html"}, {"formatted_body", "<b>n</b>"}};

  MemorySources sources;
  sources.encrypted = true;
  sources.members["@alice:hs"] = {"Alice", "mxc://hs/alice"};
  sources.relations[{"$m1", "m.replace"}] = {edit("$e1", "$m1", "hi!", 2000)};
  auto events = batch({message("$m1", "hi"), redacted_msg, redacted_plain, redacted_reaction, redacted_state, redaction,
                       sticker, notice, edit("$e1", "$m1", "hi!", 2000)});
  events.insert(events.begin() + 2, undecryptable("$u1", "@carol:hs"));

  TimelinePage page = chat_message_from_event(events, sources, false);
  EXPECT_EQ(bodies(page), (std::vector<std::string>{"hi!", "Message deleted: spam", "Message deleted", "Sticker",
                                                    undecryptable_body, "note"}));
  EXPECT_EQ(page.undecryptable_count, 1u);
  EXPECT_EQ(page.older_history, std::optional<std::string>("event-cache"));
  // The same events in a room that is not encrypted: the row stays, but nothing counts as a
  // message whose keys are missing.
  sources.encrypted = false;
  EXPECT_EQ(chat_message_from_event(events, sources, false).undecryptable_count, 0u);

  const ChatMessage& first = page.messages[0];
  EXPECT_TRUE(first.edited);
  EXPECT_EQ(first.event_id, "$m1");
  EXPECT_EQ(first.sender_display_name, std::optional<std::string>("Alice"));

  const ChatMessage& deleted = page.messages[1];
  EXPECT_TRUE(deleted.redacted);
  EXPECT_EQ(deleted.sender_avatar_url, std::optional<std::string>("mxc://hs/alice"));
  EXPECT_FALSE(deleted.sender_display_name);

  const ChatMessage& stk = page.messages[3];
  EXPECT_EQ(stk.sender, "unknown");
  EXPECT_EQ(stk.media_kind, std::optional<std::string>("sticker"));
  EXPECT_FALSE(stk.media_source);  // not an mxc URI: no media source
  EXPECT_EQ(stk.timestamp, "9");

  const ChatMessage& u = page.messages[4];
  EXPECT_EQ(u.event_type, "m.room.encrypted");
  EXPECT_EQ(u.sender, "@carol:hs");
  EXPECT_FALSE(u.sender_display_name);

  EXPECT_FALSE(page.messages[5].formatted_body);  // notices carry no formatted body

  EXPECT_TRUE(chat_message_from_event({}, sources, true).messages.empty());
  EXPECT_FALSE(chat_message_from_event({}, sources, true).older_history);
}

// A deleted encrypted message, whoever sent it and however the deletion reached the device (the
// server sending it redacted, or the cache applying the redaction to the stored ciphertext, with or
// without its plaintext), reads as deleted and is never one of the messages waiting for a key.
TEST(Conversion, ADeletedEncryptedMessageIsDeletedNotUnreadable) {
  const json redaction = {{"type", "m.room.redaction"}, {"event_id", "$red"}, {"sender", "@bob:hs"}, {"redacts", "$u"},
                          {"content", {{"reason", "wrong room"}}}};
  mx::TimelineEvent sealed = undecryptable("$u", "@bob:hs");
  mx::TimelineEvent from_server = sealed;
  from_server.raw = mx::redact_event(sealed.raw, json{{"event_id", "$red"}, {"content", json::object()}});
  from_server.decryption_failure.clear();
  mx::TimelineEvent redacted_in_cache{mx::redact_event(sealed.raw, redaction), std::nullopt, {}};
  // A failure text written before the redaction came does not make it unreadable again.
  mx::TimelineEvent stale_failure = redacted_in_cache;
  stale_failure.decryption_failure = "missing room key";
  struct Case {
    const char* what;
    mx::TimelineEvent event;
    const char* body;
  };
  const Case cases[] = {
      {"sent redacted by the server", from_server, "Message deleted"},
      {"redacted in the cache, with a reason", redacted_in_cache, "Message deleted: wrong room"},
      {"redacted after a failed decryption", stale_failure, "Message deleted: wrong room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySources sources;
    sources.encrypted = true;
    sources.members["@bob:hs"] = {"Bob", "mxc://hs/bob"};
    TimelinePage page = chat_message_from_event({c.event}, sources, true);
    ASSERT_EQ(page.messages.size(), 1u);
    const ChatMessage& row = page.messages.front();
    EXPECT_EQ(row.body, c.body);
    EXPECT_TRUE(row.redacted);
    EXPECT_FALSE(row.unencrypted);
    EXPECT_EQ(row.sender_avatar_url, std::optional<std::string>("mxc://hs/bob"));
    EXPECT_EQ(page.undecryptable_count, 0u);
  }
  // The same event before its deletion is one waiting for its key.
  MemorySources sources;
  sources.encrypted = true;
  EXPECT_EQ(chat_message_from_event({sealed}, sources, true).undecryptable_count, 1u);
}

TEST(Conversion, NewestValidEditWins) {
  struct Case {
    const char* name;
    std::vector<json> candidates;
    std::string body;
    bool edited;
  };
  json other_sender = edit("$x", "$m", "by bob", 9000, "@bob:hs");
  json bad_content = edit("$y", "$m", "bad", 9000);
  bad_content["content"]["m.new_content"] = {{"body", "no msgtype"}};
  json redacted_edit = edit("$z", "$m", "redacted", 9000);
  redacted_edit["unsigned"]["redacted_because"] = json::object();
  const Case cases[] = {
      {"no edits", {}, "orig", false},
      {"newest by time", {edit("$b", "$m", "late", 3000), edit("$a", "$m", "early", 2000)}, "late", true},
      {"same time, greater id", {edit("$b", "$m", "b", 2000), edit("$c", "$m", "c", 2000), edit("$a", "$m", "a", 2000)}, "c", true},
      {"other sender ignored", {other_sender}, "orig", false},
      {"invalid new content ignored", {bad_content, edit("$ok", "$m", "ok", 100)}, "ok", true},
      {"redacted edit ignored", {redacted_edit}, "orig", false},
  };
  for (const auto& c : cases) {
    MemorySources sources;
    sources.relations[{"$m", "m.replace"}] = c.candidates;
    auto page = chat_message_from_event(batch({message("$m", "orig")}), sources, true);
    ASSERT_EQ(page.messages.size(), 1u) << c.name;
    EXPECT_EQ(page.messages[0].body, c.body) << c.name;
    EXPECT_EQ(page.messages[0].edited, c.edited) << c.name;
  }
}

TEST(Conversion, EditOfAReplyKeepsTheReply) {
  json reply = message("$r", "orig");
  reply["content"]["m.relates_to"] = {{"m.in_reply_to", {{"event_id", "$parent"}}}};
  json e = edit("$e", "$r", "new", 5);
  e["content"]["m.new_content"]["m.relates_to"] = {{"m.in_reply_to", {{"event_id", "$other"}}}};
  MemorySources sources;
  sources.relations[{"$r", "m.replace"}] = {e};
  auto page = chat_message_from_event(batch({reply, e}), sources, true);
  ASSERT_EQ(page.messages.size(), 1u);
  EXPECT_EQ(page.messages[0].body, "new");
  EXPECT_EQ(page.messages[0].reply_to, std::optional<std::string>("$parent"));
}

TEST(Conversion, ReactionsAttachOldestFirstAndStraysAreKept) {
  MemorySources sources;
  auto page = chat_message_from_event(
      batch({reaction("$r0", "$m", "👍", "@carol:hs"), message("$m", "hi"), reaction("$r1", "$m", "👍"),
             reaction("$r2", "$m", "🎉"), reaction("$r1", "$m", "👍"), reaction("$r3", "$elsewhere", "x")}),
      sources, false);
  ASSERT_EQ(page.messages.size(), 1u);
  const auto& r = page.messages[0].reactions;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].key, "👍");
  EXPECT_EQ(r[0].event_ids, (std::vector<std::string>{"$r0", "$r1"}));
  EXPECT_EQ(r[0].senders, (std::vector<std::string>{"@carol:hs", "@bob:hs"}));
  EXPECT_EQ(r[1].key, "🎉");
  ASSERT_EQ(page.unmatched_reactions.size(), 1u);
  EXPECT_EQ(page.unmatched_reactions[0], (ReactionRecord{"$r3", "$elsewhere", "@bob:hs", "x"}));
}

TEST(Conversion, RepliesAndThreads) {
  json root = message("$root", "root");
  root["unsigned"]["m.relations"]["m.thread"] = {
      {"count", 5}, {"current_user_participated", true},
      {"latest_event", {{"event_id", "$t5"}, {"sender", "@e:hs"}, {"origin_server_ts", 50}}}};
  json falling_back = message("$t1", "in thread");
  falling_back["content"]["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", "$root"}, {"is_falling_back", true},
                                             {"m.in_reply_to", {{"event_id", "$root"}}}};
  json thread_reply = falling_back;
  thread_reply["event_id"] = "$t2";
  thread_reply["content"]["m.relates_to"]["is_falling_back"] = false;
  thread_reply["content"]["m.relates_to"]["m.in_reply_to"]["event_id"] = "$t1";

  MemorySources sources;
  std::vector<json> replies;
  for (const char* s : {"@a:hs", "@b:hs", "@c:hs", "@d:hs", "@e:hs"}) {
    json r = falling_back;
    r["sender"] = s;
    replies.push_back(r);
  }
  sources.relations[{"$root", "m.thread"}] = replies;
  auto page = chat_message_from_event(batch({root, falling_back, thread_reply}), sources, true);
  ASSERT_EQ(page.messages.size(), 3u);
  EXPECT_EQ(page.messages[0].thread.reply_count, 5u);
  EXPECT_EQ(page.messages[0].thread.participants, (std::vector<std::string>{"@e:hs", "@a:hs", "@b:hs"}));
  EXPECT_EQ(page.messages[0].thread.latest_timestamp, std::optional<std::int64_t>(50));
  EXPECT_FALSE(page.messages[1].reply_to);
  EXPECT_EQ(page.messages[1].thread.root, std::optional<std::string>("$root"));
  EXPECT_EQ(page.messages[2].reply_to, std::optional<std::string>("$t1"));
}

TEST(Conversion, MediaKindsCaptionsAndDimensions) {
  struct Case {
    const char* name;
    json content;
    std::string body;
    std::optional<std::string> kind;
    std::optional<std::string> filename;
    std::optional<MediaDimensions> dims;
  };
  const Case cases[] = {
      {"image named by body", {{"msgtype", "m.image"}, {"body", "cat.png"}, {"url", "mxc://hs/a"}, {"info", {{"w", 4}, {"h", 3}}}},
       "", "image", "cat.png", MediaDimensions{4, 3}},
      {"image with caption", {{"msgtype", "m.image"}, {"body", "look"}, {"filename", "cat.png"}, {"url", "mxc://hs/a"}, {"info", {{"w", 0}, {"h", 3}}}},
       "look", "image", "cat.png", std::nullopt},
      {"gif sent as file", {{"msgtype", "m.file"}, {"body", "a.GIF"}, {"url", "mxc://hs/a"}}, "", "image", "a.GIF", std::nullopt},
      {"video by mime", {{"msgtype", "m.file"}, {"body", "clip"}, {"url", "mxc://hs/a"}, {"info", {{"mimetype", "video/mp4"}, {"w", 4294967296LL}, {"h", 2}}}},
       "", "video", "clip", std::nullopt},
      {"audio", {{"msgtype", "m.audio"}, {"body", "x.ogg"}, {"url", "mxc://hs/a"}}, "", "audio", "x.ogg", std::nullopt},
  };
  for (const auto& c : cases) {
    json e = message("$m", "");
    e["content"] = c.content;
    auto row = message_media_and_relations(e, false);
    ASSERT_TRUE(row) << c.name;
    EXPECT_EQ(row->body, c.body) << c.name;
    EXPECT_EQ(row->media_kind, c.kind) << c.name;
    EXPECT_EQ(row->media_filename, c.filename) << c.name;
    EXPECT_EQ(row->media_dimensions, c.dims) << c.name;
    EXPECT_EQ(row->media_url, std::optional<std::string>("mxc://hs/a")) << c.name;
  }
  json no_source = message("$m", "");
  no_source["content"] = {{"msgtype", "m.image"}, {"body", "x"}};
  EXPECT_FALSE(message_media_and_relations(no_source, false));
}

TEST(Conversion, EncryptedMediaAndLinkPreviewsAndSanitisedHtml) {
  json file = {{"url", "mxc://hs/enc"}, {"key", {{"kty", "oct"}, {"key_ops", {"encrypt", "decrypt"}}, {"alg", "A256CTR"}, {"k", "K"}, {"ext", true}}},
               {"iv", "IV"}, {"hashes", {{"sha256", "H"}}}, {"v", "v2"}};
  json e = message("$m", "");
  e["content"] = {{"msgtype", "m.video"}, {"body", "v.mkv"}, {"file", file}};
  auto row = message_media_and_relations(e, false);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->media_encrypted);
  EXPECT_EQ(row->media_url, std::optional<std::string>("mxc://hs/enc"));

  json t = message("$t", "see https://example.org");
  t["content"]["format"] = "org.matrix.custom.html";
  t["content"]["formatted_body"] = "<mx-reply>old</mx-reply><b onclick=\"x\">see</b>";
  t["content"]["com.beeper.linkpreviews"] = json::array({{{"matched_url", "https://example.org"}, {"og:title", "T"}, {"og:image", "mxc://hs/i"}},
                                                         {{"og:title", "no url"}}});
  t["unsigned"]["transaction_id"] = "tovren-abc";
  auto text = message_media_and_relations(t, true);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->formatted_body, std::optional<std::string>("<b>see</b>"));
  ASSERT_TRUE(text->link_previews);
  ASSERT_EQ(text->link_previews->size(), 1u);
  EXPECT_EQ(text->link_previews->front().title, std::optional<std::string>("T"));
  EXPECT_EQ(text->link_previews->front().image_source, std::optional<MediaSource>(MediaSource::plain("mxc://hs/i")));
  EXPECT_EQ(text->transaction_id, std::optional<std::string>("tovren-abc"));
  EXPECT_TRUE(text->edited);
}

namespace {

// A decrypted message as the library caches it: the encrypted event as received, and its decrypted
// form with who sent it under "unsigned".
mx::TimelineEvent decrypted(const std::string& id, const std::string& body) {
  json raw = {{"type", "m.room.encrypted"}, {"event_id", id}, {"sender", "@alice:hs"}, {"origin_server_ts", 1000},
              {"room_id", "!r:hs"},
              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_id", "S"}, {"ciphertext", "x"}}}};
  json inner = message(id, body);
  inner["unsigned"]["io.tovren.decryption"] = {{"sender_key", "K"}, {"verified", false}, {"forwarded", false}};
  return mx::TimelineEvent{raw, inner, {}};
}

}  // namespace

TEST(Conversion, PlaintextInAnEncryptedRoomIsMarked) {
  json sticker_state = {{"type", "m.sticker"}, {"event_id", "$s"}, {"sender", "@alice:hs"}, {"state_key", ""},
                        {"origin_server_ts", 9}, {"content", {{"body", "wave"}, {"url", "mxc://hs/s"}}}};
  json sticker = sticker_state;
  sticker.erase("state_key");
  json deleted = message("$d", "gone");
  deleted["unsigned"]["redacted_because"] = {{"content", json::object()}};
  struct Case {
    const char* name;
    bool room_encrypted;
    mx::TimelineEvent event;
    bool unencrypted;
  };
  const Case cases[] = {
      {"plaintext message, encrypted room", true, plain(message("$m", "hi")), true},
      {"plaintext sticker, encrypted room", true, plain(sticker), true},
      {"decrypted message, encrypted room", true, decrypted("$m", "hi"), false},
      {"plaintext message, unencrypted room", false, plain(message("$m", "hi")), false},
      {"state event, encrypted room", true, plain(sticker_state), false},
      {"message deleted by the server, encrypted room", true, plain(deleted), false},
  };
  for (const auto& c : cases) {
    MemorySources sources;
    sources.encrypted = c.room_encrypted;
    auto page = chat_message_from_event({c.event}, sources, true);
    ASSERT_EQ(page.messages.size(), 1u) << c.name;
    EXPECT_EQ(page.messages[0].unencrypted, c.unencrypted) << c.name;
  }
}

// An event whose "type" or "sender" is there but not text (from the homeserver or a damaged cache)
// is left out; the rows around it are kept. An absent one keeps its fallback.
TEST(Conversion, EventsWithTypeOrSenderOfAnotherKindAreLeftOut) {
  json numeric_type = message("$t", "x");
  numeric_type["type"] = 5;
  json object_sender = message("$s", "x");
  object_sender["sender"] = {{"user", "@alice:hs"}};
  json list_sender_sticker = {{"type", "m.sticker"}, {"event_id", "$k"}, {"sender", json::array({"@a:hs"})}};
  json null_type = message("$n", "x");
  null_type["type"] = nullptr;
  mx::TimelineEvent bad_inner = decrypted("$i", "x");
  (*bad_inner.decrypted)["type"] = json::array();
  mx::TimelineEvent undecryptable_bad_sender = undecryptable("$u", "@carol:hs");
  undecryptable_bad_sender.raw["sender"] = 7;

  MemorySources sources;
  sources.encrypted = true;
  std::vector<mx::TimelineEvent> events = batch({message("$a", "first"), numeric_type, object_sender, list_sender_sticker,
                                                 null_type, message("$b", "last")});
  events.insert(events.begin() + 1, bad_inner);
  events.insert(events.begin() + 2, undecryptable_bad_sender);
  TimelinePage page = chat_message_from_event(events, sources, true);
  EXPECT_EQ(bodies(page), (std::vector<std::string>{"first", "last"}));
  EXPECT_EQ(page.undecryptable_count, 0u);
}

// A page read again converts only what changed: the same events with the same local answers are
// taken from what was kept, and each change that shows in a row (an edit, the sender's name, a
// deletion, a key that decrypts, the room's encryption) converts that event again.
TEST(Conversion, AnEventIsConvertedAgainOnlyWhenWhatItShowsChanged) {
  forget_converted_events();
  struct Change {
    const char* name;
    std::function<void(MemorySources&, std::vector<mx::TimelineEvent>&)> apply;
    std::function<void(const ChatMessage&)> shows;
    std::uint64_t converted;  // events converted again
  };
  const std::vector<Change> changes = {
      {"nothing", [](MemorySources&, std::vector<mx::TimelineEvent>&) {}, [](const ChatMessage& m) { EXPECT_EQ(m.body, "first"); }, 0},
      {"an edit",
       [](MemorySources& s, std::vector<mx::TimelineEvent>&) { s.relations[{"$m", "m.replace"}] = {edit("$e", "$m", "second", 2000)}; },
       [](const ChatMessage& m) { EXPECT_EQ(m.body, "second"); }, 1},
      {"the sender's name", [](MemorySources& s, std::vector<mx::TimelineEvent>&) { s.members["@alice:hs"].display_name = "Alicia"; },
       [](const ChatMessage& m) { EXPECT_EQ(m.sender_display_name, "Alicia"); }, 1},
      {"the room's encryption", [](MemorySources& s, std::vector<mx::TimelineEvent>&) { s.encrypted = true; },
       [](const ChatMessage& m) { EXPECT_TRUE(m.unencrypted); }, 2},  // every event of the room
      {"the sender's identity",
       [](MemorySources& s, std::vector<mx::TimelineEvent>&) { s.standings["@alice:hs"].identity_changed = true; },
       [](const ChatMessage& m) { EXPECT_TRUE(m.sender_identity_changed); }, 1},
      {"a deletion",
       [](MemorySources&, std::vector<mx::TimelineEvent>& events) {
         for (mx::TimelineEvent& e : events)
           if (e.event_id() == "$m") e.raw["unsigned"]["redacted_because"] = {{"type", "m.room.redaction"}, {"sender", "@alice:hs"}};
       },
       [](const ChatMessage& m) { EXPECT_TRUE(m.redacted); }, 1},
  };
  MemorySources sources;
  sources.members["@alice:hs"] = MemberProfile{"Alice", std::nullopt};
  std::vector<mx::TimelineEvent> events = batch({message("$m", "first"), {{"type", "org.example.unknown"}, {"event_id", "$u"}}});
  chat_message_from_event(events, sources, true);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply(sources, events);
    const std::uint64_t before = events_converted();
    TimelinePage page = chat_message_from_event(events, sources, true);
    ASSERT_EQ(page.messages.size(), 1u);
    change.shows(page.messages.front());
    EXPECT_EQ(events_converted() - before, change.converted);
  }

  // An event still encrypted, then decrypted by a key that came: its row is read anew.
  std::vector<mx::TimelineEvent> sealed = {undecryptable("$x", "@bob:hs")};
  EXPECT_EQ(chat_message_from_event(sealed, sources, true).undecryptable_count, 1u);
  sealed[0].decrypted = message("$x", "opened", 7, "@bob:hs");
  TimelinePage opened = chat_message_from_event(sealed, sources, true);
  EXPECT_EQ(opened.undecryptable_count, 0u);
  EXPECT_EQ(bodies(opened), std::vector<std::string>{"opened"});
}

// The conversions kept of a room the user left go with it: its events read again are converted
// anew, while another room's and those of no known room stay kept.
TEST(Conversion, KeptConversionsOfLeftRoomsGo) {
  forget_converted_events();
  MemorySources left, stayed, unknown;
  left.room = "!left:hs";
  stayed.room = "!stayed:hs";
  const auto left_page = batch({message("$l1", "one"), message("$l2", "two")});
  const auto stayed_page = batch({message("$s1", "three")});
  const auto unknown_page = batch({message("$u1", "four")});
  chat_message_from_event(left_page, left, true);
  chat_message_from_event(stayed_page, stayed, true);
  chat_message_from_event(unknown_page, unknown, true);
  const std::size_t all_kept = converted_events_bytes();

  forget_converted_events_of({"!left:hs", "!never-seen:hs"});
  EXPECT_LT(converted_events_bytes(), all_kept);
  struct Case {
    const char* what;
    std::vector<mx::TimelineEvent> page;
    MemorySources* sources;
    std::uint64_t converted;
  };
  for (const Case& c : {Case{"the left room", left_page, &left, 2}, Case{"the room still joined", stayed_page, &stayed, 0},
                        Case{"no known room", unknown_page, &unknown, 0}}) {
    const std::uint64_t before = events_converted();
    EXPECT_EQ(chat_message_from_event(c.page, *c.sources, true).messages.size(), c.page.size()) << c.what;
    EXPECT_EQ(events_converted() - before, c.converted) << c.what;
  }
  forget_converted_events_of({});  // nothing named: nothing goes
  const std::uint64_t before = events_converted();
  chat_message_from_event(left_page, left, true);
  EXPECT_EQ(events_converted(), before);
}

// What is kept stays within its bound in bytes, the rows least recently read going first.
TEST(Conversion, KeptConversionsStayWithinTheirBound) {
  forget_converted_events();
  MemorySources sources;
  const std::string body(64 * 1024, 'w');
  for (int i = 0; i < 400; ++i) chat_message_from_event(batch({message("$big" + std::to_string(i), body)}), sources, true);
  EXPECT_LE(converted_events_bytes(), max_converted_event_bytes);
  EXPECT_GT(converted_events_bytes(), max_converted_event_bytes / 2);
  // The newest is kept: read again, it is not converted again.
  const std::uint64_t before = events_converted();
  chat_message_from_event(batch({message("$big399", body)}), sources, true);
  EXPECT_EQ(events_converted(), before);
  forget_converted_events();
}

namespace {

// An edit as the event cache gives it once it arrived encrypted and was decrypted here.
json sealed_edit(const std::string& id, const std::string& target, const std::string& body, std::int64_t ts) {
  json e = edit(id, target, body, ts);
  e["unsigned"][arrived_encrypted_key] = true;
  return e;
}

}  // namespace

// An encrypted message is replaced only by an encrypted edit: one that came in the clear (listed by
// the cache, or bundled by the server with the message) leaves it as it was; a message sent in the
// clear takes plaintext edits as before.
TEST(Conversion, AnEditSentInTheClearDoesNotReplaceAnEncryptedMessage) {
  forget_converted_events();
  mx::TimelineEvent bundled = decrypted("$m", "orig");
  (*bundled.decrypted)["unsigned"]["m.relations"]["m.replace"] = edit("$b", "$m", "bundled in the clear", 9000);
  struct Case {
    const char* name;
    mx::TimelineEvent event;
    std::vector<json> candidates;
    std::string body;
    bool edited;
  };
  const Case cases[] = {
      {"encrypted message, plaintext edit", decrypted("$m", "orig"), {edit("$p", "$m", "wire the money", 5000)}, "orig", false},
      {"encrypted message, newer plaintext and older encrypted edit",
       decrypted("$m", "orig"),
       {sealed_edit("$s", "$m", "sealed", 2000), edit("$p", "$m", "wire the money", 5000)},
       "sealed",
       true},
      {"encrypted message, plaintext edit bundled by the server", bundled, {}, "orig", false},
      {"plaintext message, plaintext edit", plain(message("$m", "orig")), {edit("$p", "$m", "fixed", 5000)}, "fixed", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_converted_events();
    MemorySources sources;
    sources.relations[{"$m", "m.replace"}] = c.candidates;
    TimelinePage page = chat_message_from_event({c.event}, sources, true);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0].body, c.body);
    EXPECT_EQ(page.messages[0].edited, c.edited);
  }
}

// Rows say what the session's encryption says of their sender: the device of an encrypted message
// (asked with the facts of its decryption) and a changed identity, on every row of that sender; a
// message that came in the clear is asked about without facts.
TEST(Conversion, RowsCarryWhatTheEncryptionSaysOfTheirSender) {
  forget_converted_events();
  MemorySources sources;
  sources.standings["@alice:hs"] = {SenderDeviceWarning::UnknownDevice, false};
  sources.standings["@bob:hs"] = {SenderDeviceWarning::None, true};
  mx::TimelineEvent from_alice = decrypted("$a", "sealed");
  TimelinePage page =
      chat_message_from_event({plain(message("$b", "plain", 2000, "@bob:hs")), from_alice}, sources, true);
  ASSERT_EQ(page.messages.size(), 2u);
  EXPECT_EQ(page.messages[0].sender_device_warning, SenderDeviceWarning::UnknownDevice);
  EXPECT_FALSE(page.messages[0].sender_identity_changed);
  EXPECT_EQ(page.messages[1].sender_device_warning, SenderDeviceWarning::None);
  EXPECT_TRUE(page.messages[1].sender_identity_changed);
  ASSERT_EQ(sources.asked_facts.size(), 2u);
  ASSERT_TRUE(sources.asked_facts[1]);  // newest first: alice's encrypted message second
  EXPECT_EQ(sources.asked_facts[1]->sender_key, "K");
  EXPECT_FALSE(sources.asked_facts[0]);

  // Her device becomes known: the row is converted again and loses its mark.
  sources.standings["@alice:hs"] = {};
  const std::uint64_t before = events_converted();
  page = chat_message_from_event({from_alice}, sources, true);
  EXPECT_EQ(events_converted() - before, 1u);
  EXPECT_EQ(page.messages.at(0).sender_device_warning, SenderDeviceWarning::None);
  forget_converted_events();
}

// A room that grows by batches of events no row shows, after one message with a thousand sender
// previews: each read of the newest stretch converts only the events new since the last read,
// however large the room has grown, and the message's row stays as it was.
TEST(Conversion, EachEventIsConvertedOnceAsTheRoomGrows) {
  forget_converted_events();
  MemorySources sources;
  sources.members["@alice:hs"] = MemberProfile{"Alice", std::nullopt};
  json heavy = message("$heavy", "see https://example.org/0");
  json previews = json::array();
  for (int i = 0; i < 1000; ++i)
    previews.push_back({{"matched_url", "https://example.org/" + std::to_string(i)}, {"og:title", "Page " + std::to_string(i)}});
  heavy["content"]["com.beeper.linkpreviews"] = previews;
  std::vector<mx::TimelineEvent> events = {plain(heavy)};  // newest first
  auto grow = [&](int count) {
    std::vector<mx::TimelineEvent> added;
    for (int i = 0; i < count; ++i)
      added.push_back(plain({{"type", "org.example.unknown"}, {"event_id", "$u" + std::to_string(events.size() + added.size())},
                             {"sender", "@bob:hs"}, {"origin_server_ts", 2000}, {"content", {{"n", i}}}}));
    std::reverse(added.begin(), added.end());
    events.insert(events.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  };
  grow(9000);
  std::uint64_t before = events_converted();
  TimelinePage first = chat_message_from_event(events, sources, true);
  EXPECT_EQ(events_converted() - before, events.size());
  ASSERT_EQ(first.messages.size(), 1u);
  for (int pass = 0; pass < 4; ++pass) {
    SCOPED_TRACE("batch " + std::to_string(pass));
    grow(3000);
    before = events_converted();
    TimelinePage page = chat_message_from_event(events, sources, true);
    EXPECT_EQ(events_converted() - before, 3000u);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0], first.messages[0]);
    ASSERT_TRUE(page.messages[0].link_previews);
    EXPECT_EQ(page.messages[0].link_previews->size(), 1000u);
  }
}

// A thread root counts the server's replies (its bundled summary) and, on top of them, the
// replies held that came after the one the server counted last; never fewer than the replies held.
TEST(Conversion, ARootCountsTheServersRepliesAndThoseAfterThem) {
  auto root_with = [](std::optional<std::uint64_t> count) {
    json root = message("$root", "root", 1000);
    if (count)
      root["unsigned"]["m.relations"]["m.thread"] = {{"count", *count},
                                                     {"latest_event", {{"event_id", "$r5"}, {"sender", "@bob:hs"}, {"origin_server_ts", 5000}}}};
    return root;
  };
  auto reply = [](int n, std::int64_t ts) {
    json r = message("$r" + std::to_string(n), "reply " + std::to_string(n), ts, "@bob:hs");
    r["content"]["m.relates_to"] = {{"rel_type", "m.thread"}, {"event_id", "$root"}};
    return r;
  };
  struct Case {
    const char* name;
    std::optional<std::uint64_t> server_count;
    std::vector<json> held;
    std::uint64_t shown;
    std::string latest;
  };
  const std::vector<Case> cases = {
      {"the server's count, fewer replies held", 5000, {reply(4, 4000), reply(5, 5000)}, 5000, "$r5"},
      {"replies after the server's latest count on top", 5000, {reply(5, 5000), reply(6, 6000), reply(7, 7000)}, 5002, "$r7"},
      {"never fewer than held", 2, {reply(3, 3000), reply(4, 4000), reply(5, 5000)}, 3, "$r5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forget_converted_events();
    MemorySources sources;
    sources.relations[{"$root", "m.thread"}] = c.held;
    TimelinePage page = chat_message_from_event(batch({root_with(c.server_count)}), sources, true);
    ASSERT_EQ(page.messages.size(), 1u);
    EXPECT_EQ(page.messages[0].thread.reply_count, c.shown);
    EXPECT_EQ(page.messages[0].thread.latest_event, c.latest);
  }
}
