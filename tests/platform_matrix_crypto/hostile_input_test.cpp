// Hostile to-device and room events fed to a machine through the in-memory relay: each is refused or
// ignored, the ordinary traffic of the same batch is still handled, and the store stays intact.
// Verification requests of a stranger advance only through the user's own calls.
#include <gtest/gtest.h>

#include <cstdlib>

#include "mx/crypto/verification/sas.h"
#include "relay_support.h"

using namespace mx::crypto;
using namespace crypto_test;

namespace {

constexpr const char* kRoom = "!room:example.org";
const std::string kAlice = "@alice:example.org";
const std::string kBob = "@bob:example.org";
const std::string kMallory = "@mallory:example.org";  // no verified relation with bob
constexpr const char* kOlm = "m.olm.v1.curve25519-aes-sha2";
constexpr const char* kMegolm = "m.megolm.v1.aes-sha2";

// GoogleTest builds a new fixture object for each test, so no client, inbox or room carries over
// from one test to the next. The three client pointers are borrowed from relay and dangle once
// relay.clients is cleared.
class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer; tmpl.data() gives one and tmpl then holds the real path. A fatal
    // assertion here also keeps the test body from running, so no test goes on without its
    // directory.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    relay.dir = tmpl;
    alice = &relay.add(kAlice, "ALICE1");
    bob = &relay.add(kBob, "BOB1");
    mallory = &relay.add(kMallory, "MAL1");
    // Alice and bob track each other, and mallory tracks bob, but bob does not track mallory; the
    // last test adds that itself. The order matters: tracking makes the flush fetch the device
    // keys, and get_missing_sessions has nothing to claim for a user whose devices are still
    // unknown.
    alice->machine->update_tracked_users({kAlice, kBob});
    bob->machine->update_tracked_users({kAlice, kBob});
    mallory->machine->update_tracked_users({kBob});
    for (Client* c : {alice, bob, mallory}) c->flush();
    // Mallory holds an Olm session to bob, so her hostile payloads can arrive properly encrypted.
    if (auto claim = mallory->machine->get_missing_sessions({kBob})) mallory->flush({*claim});
  }
  void TearDown() override {
    // The machines go first because they hold their stores open inside relay.dir; the directory is
    // removed once they have closed.
    relay.clients.clear();
    std::filesystem::remove_all(relay.dir);
  }

  // Alice sends one message under a new room key, which waits in bob's inbox; gives its event id.
  std::string send(const std::string& text) {
    // Dropping the current group session forces share_room_key to make a new key. Without this, a
    // second send would reuse a key bob already has, and the check for exactly one new room key in
    // each batch would fail. Olm sessions are claimed before sharing, since the room key travels
    // through them, and the message is encrypted last, under the key just shared.
    alice->machine->invalidate_group_session(kRoom);
    if (auto claim = alice->machine->get_missing_sessions({kAlice, kBob})) alice->flush({*claim});
    auto shares = alice->machine->share_room_key(kRoom, {kAlice, kBob});
    EXPECT_TRUE(shares) << shares.error().text();
    alice->flush(*shares);
    auto content = alice->machine->encrypt_room_event(kRoom, "m.room.message", {{"msgtype", "m.text"}, {"body", text}});
    EXPECT_TRUE(content) << content.error().text();
    return relay.send_room_event(kRoom, kAlice, *content);
  }

  json event(const std::string& id) {
    for (const auto& e : relay.rooms[kRoom])
      if (e["event_id"] == id) return e;
    // An unknown id gives a null JSON value, not an error.
    return {};
  }

  std::string body(Client& c, const std::string& id) {
    // A failed decryption comes back as its error text in angle brackets, so a failing comparison
    // prints the reason instead of an empty string. A decrypted event without a body gives "".
    auto d = c.machine->decrypt_room_event(kRoom, event(id));
    return d ? d->event["content"].value("body", "") : "<" + d.error().text + ">";
  }

  // Gives the relay's own list, not a copy: what a test inserts here is what the next sync of that
  // device receives.
  std::vector<json>& inbox(const Client& c) { return relay.inbox[{c.user, c.device}]; }

  Relay relay;
  Client* alice = nullptr;
  Client* bob = nullptr;
  Client* mallory = nullptr;
};

// A to-device event as the homeserver hands it over.
json to_device(const std::string& type, const std::string& sender, const json& content) {
  // content is taken as any JSON value, so a case can pass the bare string "x" where an object
  // belongs.
  return {{"type", type}, {"sender", sender}, {"content", content}};
}

}  // namespace

TEST_F(HostileInputTest, HostileToDeviceEventsAreSkippedAndTheRestOfTheBatchIsHandled) {
  // The malformed ciphertext cases file their entry under bob's real key, so that the entry is
  // addressed to him and the wrong field inside it can be reached.
  const std::string bob_key = bob->machine->identity_keys().curve25519;
  // Current relay time, so that a request with a numeric timestamp cannot be ignored merely for
  // being stale; its wrongly typed field stays the reason.
  const std::int64_t now = relay.now_ms;
  // Well formed throughout, unlike most of the cases: what is wrong with it is that no request
  // ever opened the flow "mal-flow".
  json sas_start = {{"from_device", "MAL1"},
                    {"method", "m.sas.v1"},
                    {"transaction_id", "mal-flow"},
                    {"key_agreement_protocols", {"curve25519-hkdf-sha256"}},
                    {"hashes", {"sha256"}},
                    {"message_authentication_codes", {"hkdf-hmac-sha256.v2"}},
                    {"short_authentication_string", {"decimal"}}};
  struct Case {
    const char* name;
    json event;
    bool encrypted = false;  // mallory sends the event's type and content inside a real Olm message
  };
  // Most cases break the type of one or more fields and keep the rest plausible. The message type
  // past an int is a number, but out of range: 1LL << 32 is 4294967296, whose low 32 bits are all
  // zero, so cutting it to a 32-bit int would turn it into the valid type 0. The key and secret
  // requests carry bob's own user id, as if another device of his had sent them.
  const Case cases[] = {
      // Olm envelopes.
      {"numeric algorithm", to_device("m.room.encrypted", kMallory, {{"algorithm", 5}})},
      {"numeric sender key", to_device("m.room.encrypted", kMallory,
                                       {{"algorithm", kOlm}, {"sender_key", 5},
                                        {"ciphertext", {{bob_key, {{"type", 0}, {"body", "AwoG"}}}}}})},
      {"ciphertext is a string", to_device("m.room.encrypted", kMallory,
                                           {{"algorithm", kOlm}, {"sender_key", "abc"}, {"ciphertext", "x"}})},
      {"message type is a string", to_device("m.room.encrypted", kMallory,
                                             {{"algorithm", kOlm}, {"sender_key", "abc"},
                                              {"ciphertext", {{bob_key, {{"type", "0"}, {"body", 5}}}}}})},
      {"message type past an int", to_device("m.room.encrypted", kMallory,
                                             {{"algorithm", kOlm}, {"sender_key", "abc"},
                                              {"ciphertext", {{bob_key, {{"type", 1LL << 32}, {"body", "AwoG"}}}}}})},
      {"content is a string", to_device("m.room.encrypted", kMallory, "x")},
      {"content is missing", json{{"type", "m.key.verification.request"}, {"sender", kMallory}}},
      {"numeric type", json{{"type", 5}, {"sender", kMallory}, {"content", json::object()}}},
      {"event is a string", json("m.room.encrypted")},
      // Verification.
      {"numeric transaction id", to_device("m.key.verification.request", kMallory,
                                           {{"from_device", "MAL1"}, {"methods", {"m.sas.v1"}},
                                            {"timestamp", now}, {"transaction_id", 5}})},
      {"string timestamp", to_device("m.key.verification.request", kMallory,
                                     {{"from_device", "MAL1"}, {"methods", {"m.sas.v1"}},
                                      {"timestamp", std::to_string(now)}, {"transaction_id", "mal-1"}})},
      {"numeric from_device and methods", to_device("m.key.verification.request", kMallory,
                                                    {{"from_device", 5}, {"methods", "m.sas.v1"},
                                                     {"timestamp", now}, {"transaction_id", "mal-2"}})},
      {"start with lists of the wrong type", to_device("m.key.verification.start", kMallory,
                                                       {{"transaction_id", "mal-3"}, {"method", 5},
                                                        {"hashes", "sha256"}, {"from_device", 5}})},
      {"cancel with a numeric code", to_device("m.key.verification.cancel", kMallory,
                                               {{"transaction_id", 5}, {"code", 5}})},
      {"encrypted request with a string timestamp",
       to_device("m.key.verification.request", kMallory,
                 {{"from_device", "MAL1"}, {"methods", {"m.sas.v1"}}, {"timestamp", "now"}, {"transaction_id", "mal-4"}}),
       true},
      {"encrypted start without a request", to_device("m.key.verification.start", kMallory, sas_start), true},
      // Keys and secrets.
      {"own key request with a numeric action", to_device("m.room_key_request", kBob,
                                                          {{"action", 5}, {"requesting_device_id", "BOB2"},
                                                           {"request_id", "r1"}})},
      {"own key request with a string body", to_device("m.room_key_request", kBob,
                                                       {{"action", "request"}, {"requesting_device_id", 5},
                                                        {"request_id", 5}, {"body", "x"}})},
      {"own secret request with numeric fields", to_device("m.secret.request", kBob,
                                                           {{"action", 5}, {"name", 5}, {"requesting_device_id", 5}})},
      {"withheld notice with a numeric room", to_device("m.room_key.withheld", kMallory,
                                                        {{"room_id", 5}, {"session_id", "s"}, {"code", 5}})},
      {"encrypted room key with numeric fields",
       to_device("m.room_key", kMallory, {{"algorithm", kMegolm}, {"room_id", kRoom}, {"session_id", 5}, {"session_key", 5}}),
       true},
      {"encrypted room key with an object algorithm",
       to_device("m.room_key", kMallory, {{"algorithm", json::object()}, {"room_id", kRoom}}), true},
      {"encrypted forwarded key", to_device("m.forwarded_room_key", kMallory, {{"room_id", 5}, {"session_key", 5}}), true},
      {"encrypted secret with a numeric request id",
       to_device("m.secret.send", kMallory, {{"request_id", 5}, {"secret", 5}}), true},
  };

  // Collected over all cases, so that after the restart each message can be read again from what
  // the store kept.
  std::vector<std::pair<std::string, std::string>> sent;  // event id, body
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The ordinary traffic of the batch: a new room key from alice and her verification request.
    const std::string text = std::string("after ") + c.name;
    // The text contains the case name, so a message left from an earlier case cannot satisfy the
    // comparison below.
    const std::string id = send(text);
    auto request = alice->machine->request_verification(kBob, "BOB1");
    ASSERT_TRUE(request);
    const std::string flow = request->body["messages"][kBob]["BOB1"]["transaction_id"];
    alice->flush({*request});
    // The hostile event comes first.
    auto& box = inbox(*bob);
    // Mallory's flush appends her encrypted event behind alice's traffic, so it is moved to the
    // front: [key, request, hostile] becomes [hostile, key, request]. It is copied before pop_back
    // destroys it. Were it left last, the test could not show that handling goes on after a bad
    // event.
    if (c.encrypted) {
      auto wrapped = mallory->machine->encrypt_to_device(kBob, "BOB1", c.event["type"], c.event["content"]);
      ASSERT_TRUE(wrapped) << wrapped.error().text();
      mallory->flush({*wrapped});
      json last = box.back();
      box.pop_back();
      box.insert(box.begin(), last);
    } else {
      box.insert(box.begin(), c.event);
    }

    // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a block of its own
    // and the result is needed afterwards.
    SyncOutcome out;
    ASSERT_NO_THROW(out = bob->sync());
    EXPECT_TRUE(box.empty());
    // Exactly one: alice's key was taken in and the hostile event added none.
    EXPECT_EQ(out.room_keys.size(), 1u);
    EXPECT_EQ(body(*bob, id), text);
    EXPECT_NE(std::find(out.verification_requests.begin(), out.verification_requests.end(), flow),
              out.verification_requests.end());
    // The result has two layers: the outer one fails on an error, the inner one is empty when
    // there is nothing to send. Both are checked before the double dereference. Accepting shows
    // that alice's flow can be used, not just that it was reported.
    auto ready = bob->machine->accept_verification_request(kAlice, flow);
    ASSERT_TRUE(ready && *ready);
    bob->flush({**ready});
    sent.emplace_back(id, text);
  }

  // Nothing the hostile events carried reached the store: everything reads after a restart.
  const std::string curve = bob->machine->identity_keys().curve25519;
  // Reopening discards the state in memory, so the checks below depend on what was written to the
  // store.
  bob->reopen();
  EXPECT_EQ(bob->machine->identity_keys().curve25519, curve);
  for (const auto& [id, text] : sent) EXPECT_EQ(body(*bob, id), text);
  const std::string last = send("after the restart");
  bob->sync();
  EXPECT_EQ(body(*bob, last), "after the restart");
}

TEST_F(HostileInputTest, HostileRoomEventsAreRefusedAndTheRoomStillDecrypts) {
  const std::string first = send("before");
  bob->sync();
  ASSERT_EQ(body(*bob, first), "before");
  const json genuine = event(first)["content"];
  // Works on a copy, so each case differs from the genuine content in one field and the genuine
  // one stays unchanged for the next.
  auto with = [&](const std::string& field, const json& value) {
    json c = genuine;
    c[field] = value;
    return c;
  };
  auto room_event = [](const std::string& type, const json& content) {
    return json{{"type", type}, {"sender", kMallory}, {"event_id", "$hostile"}, {"room_id", kRoom},
                {"origin_server_ts", 1700000000000}, {"content", content}};
  };
  // The content here is the genuine ciphertext and just the surrounding event is malformed. If bob
  // recorded its message index before refusing it, the real event would afterwards look like a
  // replay.
  json string_time = room_event("m.room.encrypted", genuine);
  string_time["origin_server_ts"] = "yesterday";
  string_time["event_id"] = 5;
  struct Case {
    const char* name;
    json event;
  };
  const Case cases[] = {
      {"numeric algorithm", room_event("m.room.encrypted", {{"algorithm", 1}})},
      {"numeric session id", room_event("m.room.encrypted", with("session_id", 5))},
      {"numeric ciphertext", room_event("m.room.encrypted", with("ciphertext", 5))},
      {"content is a string", room_event("m.room.encrypted", "x")},
      {"string time and numeric event id", string_time},
      {"relation is a string", room_event("m.key.verification.start", {{"m.relates_to", "x"}, {"method", "m.sas.v1"}})},
      {"relation names a number", room_event("m.key.verification.ready", {{"m.relates_to", {{"event_id", 5}}}})},
      {"request with numeric fields", room_event("m.room.message", {{"msgtype", "m.key.verification.request"},
                                                                     {"to", kBob}, {"from_device", 5}, {"methods", 5}})},
      {"request with a numeric msgtype", room_event("m.room.message", {{"msgtype", 5}, {"to", 5}})},
      {"verification content is a number", room_event("m.key.verification.mac", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A default-constructed std::expected holds a value, not an error, so the EXPECT_FALSE below
    // passes only if the call really returned a failure.
    std::expected<DecryptedRoomEvent, DecryptionError> decrypted;
    if (c.event.value("type", "") == "m.room.encrypted") {
      ASSERT_NO_THROW(decrypted = bob->machine->decrypt_room_event(kRoom, c.event));
      EXPECT_FALSE(decrypted);
    }
    // Encrypted cases go through the verification reader as well, since a timeline may hand it any
    // room event; none may open a flow.
    std::optional<std::string> flow;
    ASSERT_NO_THROW(flow = bob->machine->receive_room_verification_event(kRoom, c.event));
    EXPECT_FALSE(flow);
    // Read again after each case, so that damage is reported under the trace of the case that
    // caused it.
    EXPECT_EQ(body(*bob, first), "before");
  }
  // The refused copies took no message index: the genuine event still reads, and so does a new one.
  bob->reopen();
  EXPECT_EQ(body(*bob, first), "before");
  const std::string next = send("after");
  bob->sync();
  EXPECT_EQ(body(*bob, next), "after");
}

TEST_F(HostileInputTest, StrangersVerificationRequestAdvancesOnlyThroughTheUsersCalls) {
  const json start = {{"from_device", "MAL1"},
                      {"method", "m.sas.v1"},
                      {"key_agreement_protocols", {"curve25519-hkdf-sha256"}},
                      {"hashes", {"sha256"}},
                      {"message_authentication_codes", {"hkdf-hmac-sha256.v2"}},
                      {"short_authentication_string", {"decimal", "emoji"}}};
  // A key from a real SasKeys object, so that its early arrival, not its form, is what ends the
  // flow.
  const json key = {{"key", SasKeys().public_key()}};
  // Bob knows mallory's device, as he would once they share a room; he never verified it.
  bob->machine->update_tracked_users({kMallory});
  bob->flush();
  ASSERT_TRUE(bob->machine->device(kMallory, "MAL1"));
  struct Transport {
    const char* name;
    bool in_room;
  };
  // Both passes use the same clients. Each starts with an empty flow and with its cursor at the
  // current end of the room, so the second does not pick up the first one's flow.
  for (const Transport t : {Transport{"to-device", false}, Transport{"in the room", true}}) {
    SCOPED_TRACE(t.name);
    std::size_t room_read = relay.rooms[kRoom].size();
    std::optional<std::string> flow;
    // Hands mallory's next events to bob the way each transport brings them.
    auto deliver = [&] {
      if (t.in_room) {
        // The cursor also passes over bob's own events, as a timeline would. The flush afterwards
        // sends whatever the machine queued in reply; on the to-device path sync does that.
        for (; room_read < relay.rooms[kRoom].size(); ++room_read)
          if (auto f = bob->machine->receive_room_verification_event(kRoom, relay.rooms[kRoom][room_read])) flow = f;
        bob->flush();
      } else {
        for (const auto& f : bob->sync().verification_requests) flow = f;
      }
    };
    // content is taken by value because the flow id is added to it: a reference to the request
    // event in the room, a transaction id otherwise. flow must already be set, so push is usable
    // only after the first deliver.
    auto push = [&](const std::string& type, json content) {
      if (t.in_room) {
        content["m.relates_to"] = {{"rel_type", "m.reference"}, {"event_id", *flow}};
        relay.send_room_event(kRoom, kMallory, content, type);
      } else {
        content["transaction_id"] = *flow;
        inbox(*bob).push_back(to_device(type, kMallory, content));
      }
      deliver();
    };
    // The verification messages bob sent mallory since the last look.
    std::size_t sent_read = room_read;
    // Each call reports just what is new: the room has its own cursor, apart from the one deliver
    // moves, and the to-device inbox is cleared after reading. Mallory's machine therefore never
    // handles bob's answers; her later messages are built by hand.
    auto sent_by_bob = [&] {
      std::vector<std::string> types;
      if (t.in_room) {
        for (; sent_read < relay.rooms[kRoom].size(); ++sent_read) {
          const json& e = relay.rooms[kRoom][sent_read];
          if (e["sender"] == kBob && e["type"].get<std::string>().rfind("m.key.verification.", 0) == 0)
            types.push_back(e["type"]);
        }
      } else {
        for (const auto& e : inbox(*mallory))
          if (e["sender"] == kBob) types.push_back(e["type"]);
        inbox(*mallory).clear();
      }
      return types;
    };
    // Fetches the state anew at each call, so a check never sees an old snapshot; value() throws
    // if bob does not know the flow.
    auto phase = [&] { return bob->machine->verification(kMallory, *flow).value(); };

    auto request = t.in_room ? mallory->machine->request_verification_in_room(kRoom, kBob)
                             : mallory->machine->request_verification(kBob, "BOB1");
    ASSERT_TRUE(request) << request.error().text();
    mallory->flush({*request});
    deliver();
    ASSERT_TRUE(flow);
    EXPECT_EQ(phase().phase, VerificationPhase::Requested);

    // Mallory goes on as if bob had accepted: bob stays where he was and sends nothing.
    push("m.key.verification.start", start);
    // The early start changed nothing, so the same message is pushed again once bob has accepted
    // the request.
    EXPECT_EQ(phase().phase, VerificationPhase::Requested);
    EXPECT_FALSE(phase().is_sas);
    EXPECT_EQ(sent_by_bob(), std::vector<std::string>{});

    // Bob accepts: only now does a ready go out.
    auto ready = bob->machine->accept_verification_request(kMallory, *flow);
    ASSERT_TRUE(ready && *ready);
    bob->flush({**ready});
    EXPECT_EQ(sent_by_bob(), std::vector<std::string>{"m.key.verification.ready"});

    // Her start now waits for bob's accept of the comparison; her key before it ends the flow.
    push("m.key.verification.start", start);
    EXPECT_TRUE(phase().waiting_for_our_accept);
    EXPECT_EQ(sent_by_bob(), std::vector<std::string>{});
    // The key arrives while bob's accept_sas is still outstanding, which cancels the flow. The mac
    // that follows meets a cancelled flow; the single cancel expected below, counted over both
    // messages, shows that it drew no second answer.
    push("m.key.verification.key", key);
    push("m.key.verification.mac", {{"mac", {{"ed25519:MAL1", "x"}}}, {"keys", "x"}});
    EXPECT_EQ(phase().phase, VerificationPhase::Cancelled);
    EXPECT_EQ(sent_by_bob(), std::vector<std::string>{"m.key.verification.cancel"});
    EXPECT_FALSE(bob->machine->device(kMallory, "MAL1")->verified);
  }
}
