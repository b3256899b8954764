// Call membership published and cleared, the call's participants, the focus a call announces, and
// the focus authorisation against a loopback focus stub that also plays the homeserver's discovery.
#include <gtest/gtest.h>

#include <atomic>
#include <httplib.h>

#include <thread>

#include "matrix/calls/call_keys.h"
#include "matrix/calls/call_membership.h"
#include "matrix/calls/focus_authorization.h"
#include "matrix/session/content.h"
#include "support.h"

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

namespace {

// Builds a bare call state event for readers that take plain JSON, so no homeserver is involved.
// The state key has the same D device for each sender; the device that counts in these tests is
// the device_id inside the content.
json legacy(const std::string& sender, json content, std::int64_t ts = 1000) {
  return {{"type", legacy_call_member_type}, {"sender", sender}, {"state_key", "_" + sender + "_D_m.call"},
          {"origin_server_ts", ts}, {"content", std::move(content)}};
}
// One membership entry, used both as the whole content of an event and as an element of a
// "memberships" list. `expires` is a lifetime in milliseconds counted from the event's
// origin_server_ts: with the defaults, 1000 + 90000 = 91000, which is still live at the tests' now
// of 10000.
json membership(const std::string& device, const std::string& url, std::int64_t expires = 90000) {
  return {{"application", "m.call"}, {"call_id", ""}, {"scope", "m.room"}, {"device_id", device}, {"expires", expires},
          {"foci_preferred", {{{"type", "livekit"}, {"livekit_service_url", url}}}}};
}

}  // namespace

TEST(CallFocus, OldestActiveHttpsMembershipAnnouncesTheFocus) {
  const std::int64_t now = 10000;
  struct Case {
    const char* name;
    std::vector<json> events;
    std::optional<std::string> url;
  };
  // Age comes from origin_server_ts, not from list order: in "oldest wins" the event from 2000
  // stands second and still beats the one from 5000. In "expired skipped" the older event ended at
  // 2000 + 100 = 2100, before now = 10000, so the younger one announces the focus. Plain http
  // passes only for a loopback host.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"oldest wins", {legacy("@b:hs", membership("B", "https://new.example"), 5000), legacy("@a:hs", membership("A", "https://old.example"), 2000)},
       "https://old.example"},
      {"expired skipped", {legacy("@a:hs", membership("A", "https://gone.example", 100), 2000), legacy("@b:hs", membership("B", "https://live.example"), 5000)},
       "https://live.example"},
      {"plain http refused", {legacy("@a:hs", membership("A", "http://evil.example"))}, std::nullopt},
      {"loopback http allowed", {legacy("@a:hs", membership("A", "http://127.0.0.1:8080"))}, "http://127.0.0.1:8080"},
      {"empty url is none", {legacy("@a:hs", membership("A", ""))}, std::nullopt},
      {"other scope skipped", {legacy("@a:hs", [] { auto m = membership("A", "https://x.example"); m["scope"] = "m.user"; return m; }())}, std::nullopt},
      {"list form, first entry", {legacy("@a:hs", {{"memberships", {membership("A", "https://list.example")}}})}, "https://list.example"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_livekit_service_url(c.events, now), c.url) << c.name;
}

// The sources are tried in the order room, transports, discovery. An unusable entry counts as
// absent, so the search goes on to the next entry or source instead of failing.
TEST(CallFocus, TheRunningCallsFocusWinsThenTheHomeserversFoci) {
  const std::vector<std::string> transports = {"https://t.example"};
  const std::vector<std::string> discovery = {"https://d.example/"};
  struct Case {
    const char* name;
    std::optional<std::string> room;
    std::vector<std::string> transports, discovery;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"the call's focus, advertised or not", "https://other-hs.example", transports, discovery, "https://other-hs.example"},
      {"the call's focus kept as found", "https://d.example", transports, discovery, "https://d.example"},
      {"no call: transports first", std::nullopt, transports, discovery, "https://t.example"},
      {"no call, no transports: discovery", std::nullopt, {}, discovery, "https://d.example/"},
      {"an empty room focus counts as none", "", transports, discovery, "https://t.example"},
      {"a plain http room focus counts as none", "http://plain.example", transports, discovery, "https://t.example"},
      {"an unusable transport is skipped", std::nullopt, {"http://plain.example", ""}, discovery, "https://d.example/"},
      {"nothing usable anywhere", "ftp://x.example", {"http://plain.example"}, {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_focus_url(c.room, c.transports, c.discovery), c.chosen) << c.name;
  EXPECT_EQ(focus_authorization_url("https://f.example//"), "https://f.example/sfu/get");
  // The empty token type in the input comes out as "Bearer". The body is compared as text, so the
  // order of its keys is fixed here too.
  EXPECT_EQ(focus_request_body("!r:hs", {"tok", "", "hs", 3600}, "DEV"),
            R"({"room":"!r:hs","openid_token":{"access_token":"tok","token_type":"Bearer","matrix_server_name":"hs","expires_in":3600},"device_id":"DEV"})");
}

TEST(CallMembers, ReadersOfTheThreeForms) {
  const std::int64_t now = 10000;
  json rtc = {{"sender", "@a:hs"}, {"content", {{"device_id", "A1"}, {"application", {{"type", "m.call"}}}}}};
  EXPECT_EQ(read_rtc_member(rtc, now), (CallParticipant{"@a:hs", "A1"}));
  // Unlike `expires`, expires_ts is an absolute time: 5000 is already past at now = 10000, so the
  // member that was just readable gives nothing.
  rtc["content"]["expires_ts"] = 5000;
  EXPECT_FALSE(read_rtc_member(rtc, now));
  // The device id may also sit under "member". This event names no application and is still read,
  // whereas one naming a different application, as a plain string, is refused below.
  json nested = {{"sender", "@a:hs"}, {"content", {{"member", {{"device_id", "A2"}}}}}};
  EXPECT_EQ(read_rtc_member(nested, now), (CallParticipant{"@a:hs", "A2"}));
  json other_app = {{"sender", "@a:hs"}, {"content", {{"device_id", "A3"}, {"application", "m.game"}}}};
  EXPECT_FALSE(read_rtc_member(other_app, now));
  // The list's own order is kept, Z before B, with no sorting at this level. The focus URL "u" is
  // no usable address, yet it does not stop the devices from being read.
  auto two = read_legacy_call_members(legacy("@a:hs", {{"memberships", {membership("Z", "u"), membership("B", "u")}}}), now);
  EXPECT_EQ(two, (std::vector<CallParticipant>{{"@a:hs", "Z"}, {"@a:hs", "B"}}));
  EXPECT_TRUE(read_legacy_call_members(legacy("@a:hs", json::object()), now).empty());
  // The first argument is the call as it is now and the second what was known before; the result
  // is what the first has in addition.
  EXPECT_EQ(new_call_participants({{"@a:hs", "1"}, {"@b:hs", "2"}}, {{"@a:hs", "1"}}), (std::vector<CallParticipant>{{"@b:hs", "2"}}));
}

namespace {

class Calls : public TwoUsersInARoom {
 protected:
  // Reads what the homeserver holds now, not what a client has stored. The key is encoded because
  // user ids contain "@" and ":". The response status is not looked at, so callers compare the
  // whole body.
  json state(const std::string& key) {
    auto r = hs.request("GET", "/_matrix/client/v3/rooms/" + hs.encode(room_id) + "/state/" + legacy_call_member_type + "/" + hs.encode(key),
                        nullptr, alice.access_token);
    return r.body;
  }
};

}  // namespace

TEST_F(Calls, MembershipIsPublishedClearedAndKeepsOtherLegacyMembers) {
  const std::string key = device_state_key(alice.user_id, alice.device_id);
  // A legacy list of Alice's with this device and another one, plus a member of its own.
  hs.set_state(alice, room_id, legacy_call_member_type, alice.user_id,
               {{"memberships", {membership(alice.device_id, "https://f.example"), membership("OTHER", "https://f.example")}}, {"note", 1}});
  // The legacy list was written straight to the homeserver, so Alice's client has to sync to learn
  // of it before the update rewrites it.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));

  auto joined = run(update_voice_presence_task(room_id, a, "https://f.example", true));
  ASSERT_TRUE(joined) << joined.error().full_text();
  EXPECT_TRUE(joined->has_value());
  // The expected content goes through text to become the plain json type that `state` returns, so
  // the order of keys plays no part in the comparison.
  EXPECT_EQ(state(key), json::parse(own_call_membership_content(alice.device_id, true, room_id, "https://f.example").dump()));
  // Joining removes only this device's entry from the old list, as it now has a state event of its
  // own. The OTHER entry and the unrelated "note" must survive the rewrite.
  EXPECT_EQ(state(alice.user_id), (json{{"memberships", {membership("OTHER", "https://f.example")}}, {"note", 1}}));

  // Bob sees Alice's device in the call; Alice's own device is not listed for herself.
  auto b = client_for(hs, bob, dir.path() / "b");
  ASSERT_TRUE(run(b->sync_once(quick_sync)));
  auto seen_by_bob = run(load_voice_participants_task(b, room_id));
  ASSERT_TRUE(seen_by_bob);
  std::vector<CallParticipant> both = {{alice.user_id, "OTHER"}, {alice.user_id, alice.device_id}};
  std::sort(both.begin(), both.end());  // by device id, which the homeserver chose
  EXPECT_EQ(*seen_by_bob, both);
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  auto seen_by_alice = run(load_voice_participants_task(a, room_id));
  ASSERT_TRUE(seen_by_alice);
  EXPECT_EQ(*seen_by_alice, (std::vector<CallParticipant>{{alice.user_id, "OTHER"}}));  // her other device keeps getting keys

  // A stale membership from an earlier run is emptied once; a second clear finds nothing.
  auto cleared = run(clear_stale_voice_presence_task(a));
  ASSERT_TRUE(cleared);
  // The count is 1 although the room also lists OTHER: only this device's own membership is
  // cleared.
  EXPECT_EQ(*cleared, 1u);
  EXPECT_EQ(state(key), json::object());
  // After this sync the client knows that its membership is empty, which is why the second clear
  // counts 0.
  ASSERT_TRUE(run(a->sync_once(quick_sync)));
  EXPECT_EQ(run(clear_stale_voice_presence_task(a)).value(), 0u);

  // Leaving a call whose membership is already empty is still a success. The result carries no
  // value, in contrast to the join above.
  auto left = run(update_voice_presence_task(room_id, a, std::nullopt, false));
  ASSERT_TRUE(left);
  EXPECT_FALSE(left->has_value());
  EXPECT_EQ(run(update_voice_presence_task("!nowhere:localhost", a, std::nullopt, true)).error().text, "room is not joined");
}

TEST_F(Calls, FocusAuthorisationAgainstALoopbackStub) {
  // Without advertised foci the token goes nowhere.
  auto refused = run(authorize_matrixrtc(a, room_id));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(),
            "the homeserver does not advertise an Element Call MatrixRTC backend: MatrixRTC discovery returned no LiveKit focus");

  // The room announces a focus no client may use (plain http to another host): it counts as none.
  hs.set_state(alice, room_id, legacy_call_member_type, "_" + alice.user_id + "_X_m.call", membership("X", "http://evil.example"));
  ASSERT_TRUE(run(a->sync_once(quick_sync)));

  httplib::Server stub;
  int port = stub.bind_to_any_port("127.0.0.1");
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // `posted` is a plain string written by a server thread, and it is read only after that thread
  // is joined. The counters and the flag are atomic because the test reads and sets them while the
  // server is running.
  std::string posted;
  std::atomic<int> discovery_asked{0};
  std::atomic<bool> transports_listed{false};
  std::atomic<int> transports_asked{0};
  // Answers 404 until `transports_listed` is set, which sends the client on to the discovery
  // document. The double slash in the URL shows that the service URL is reported as found while
  // the request still reaches /sfu/get.
  stub.Get("/_matrix/client/unstable/org.matrix.msc4143/rtc/transports", [&](const httplib::Request&, httplib::Response& res) {
    ++transports_asked;
    if (!transports_listed) {
      res.status = 404;
      res.set_content(R"({"errcode":"M_UNRECOGNIZED","error":"unknown"})", "application/json");
      return;
    }
    res.set_content(json{{"rtc_transports", {{{"type", "livekit"}, {"livekit_service_url", base + "//"}}}}}.dump(),
                    "application/json");
  });
  stub.Get("/.well-known/matrix/client", [&](const httplib::Request&, httplib::Response& res) {
    ++discovery_asked;
    res.set_content(json{{"org.matrix.msc4143.rtc_foci", {{{"type", "livekit"}, {"livekit_service_url", base + "//"}}}}}.dump(),
                    "application/json");
  });
  stub.Post(R"(/_matrix/client/v3/user/.*/openid/request_token)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"oid","token_type":"Bearer","matrix_server_name":"localhost","expires_in":3600})", "application/json");
  });
  // This answer is the same in every run, so a room reported as encrypted later on can only owe
  // that to the client's own stores.
  stub.Get(R"(/_matrix/client/v3/rooms/.*/state/m.room.encryption.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"errcode":"M_NOT_FOUND","error":"no state"})", "application/json");
  });
  stub.Post("/sfu/get", [&](const httplib::Request& req, httplib::Response& res) {
    posted = req.body;
    res.set_content(R"({"url":"wss://livekit.example","jwt":"JWT"})", "application/json");
  });
  // listen_after_bind blocks until stop() is called, so it needs its own thread. The loop below
  // holds back the first request until the server is running.
  std::thread server([&] { stub.listen_after_bind(); });
  while (!stub.is_running()) std::this_thread::yield();

  // Alice's synced stores, with the stub as the homeserver it asks for discovery and tokens.
  a.reset();
  // The client opens the directory of the one released just above. The test keeps to this pattern
  // throughout: a client on directory "a" is gone before the next one is made on it.
  auto via_stub = client_for(hs, alice, dir.path() / "a", base);
  auto granted = run(authorize_matrixrtc(via_stub, room_id));
  EXPECT_EQ(discovery_asked.load(), 1) << "no transports: the discovery document is asked";
  // With a transport the homeserver lists, the discovery document is not asked at all.
  transports_listed = true;
  discovery_asked = 0;
  auto by_transport = run(authorize_matrixrtc(via_stub, room_id));
  // Copied now because the counter is set back to zero before the last authorisation and is
  // checked only at the end.
  const int discovery_after_transport = discovery_asked.load();
  // Encryption turned on, then claimed off by a later event: the call still asks for frame encryption.
  hs.set_state(alice, room_id, "m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}});
  hs.set_state(alice, room_id, "m.room.encryption", "", json::object());
  via_stub.reset();
  // The stub has no sync route, so a client of the real homeserver takes in the two encryption
  // events, then makes way for one that uses the stub on the same stores.
  a = client_for(hs, alice, dir.path() / "a");
  EXPECT_TRUE(run(a->sync_once(quick_sync)));
  a.reset();
  via_stub = client_for(hs, alice, dir.path() / "a", base);
  auto downgraded = run(authorize_matrixrtc(via_stub, room_id));
  // A call running on a focus of the room's (one the homeserver does not list) is joined there,
  // and the homeserver is not asked for its foci at all.
  via_stub.reset();
  // One trailing slash here against two in the stub's own lists, so the service URL in the result
  // tells which source was used. The unusable focus of device X is still in the room and must not
  // get in the way.
  hs.set_state(alice, room_id, legacy_call_member_type, "_" + alice.user_id + "_B_m.call", membership("B", base + "/"));
  // The temporary client is destroyed at the end of this statement, which leaves the directory
  // free for the next one.
  ASSERT_TRUE(run(client_for(hs, alice, dir.path() / "a")->sync_once(quick_sync)));
  via_stub = client_for(hs, alice, dir.path() / "a", base);
  transports_asked = 0;
  discovery_asked = 0;
  auto by_room = run(authorize_matrixrtc(via_stub, room_id));
  // The server is stopped and joined before the assertions below, because a failed ASSERT returns
  // from the test, and destroying a thread that is still joinable ends the process.
  stub.stop();
  server.join();
  ASSERT_TRUE(downgraded) << downgraded.error().full_text();
  EXPECT_TRUE(downgraded->room_encrypted);
  ASSERT_TRUE(granted) << granted.error().full_text();
  EXPECT_EQ(*granted, (MatrixRtcAuthorization{base + "//", "wss://livekit.example", "JWT", alice.user_id, alice.device_id, false}));
  // Each authorisation overwrites `posted`, so this is the body of the last one. Room, token and
  // device are the same for all of them, and so is the body.
  EXPECT_EQ(posted, focus_request_body(room_id, {"oid", "Bearer", "localhost", 3600}, alice.device_id));
  ASSERT_TRUE(by_transport) << by_transport.error().full_text();
  EXPECT_EQ(by_transport->service_url, base + "//");
  EXPECT_EQ(discovery_after_transport, 0);
  ASSERT_TRUE(by_room) << by_room.error().full_text();
  EXPECT_EQ(by_room->service_url, base + "/");
  EXPECT_EQ(transports_asked.load(), 0);
  EXPECT_EQ(discovery_asked.load(), 0);
}

TEST(CallKeys, ContentShapeSignalChecksAndRecipients) {
  // With an empty device id, claimed_device_id falls back to "TOVREN", while the member id keeps
  // nothing after its last colon. Comparing the dump also fixes the order of the keys.
  EXPECT_EQ(encryption_keys_content(3, "QUJD", "!r:hs", "@me:hs", "", 42).dump(),
            R"({"keys":{"index":3,"key":"QUJD"},"room_id":"!r:hs","member":{"claimed_device_id":"TOVREN","id":"@me:hs:"},)"
            R"("session":{"call_id":"","application":"m.call","scope":"m.room"},"sent_ts":42})");

  const std::vector<CallParticipant> participants = {{"@a:hs", "A"}, {"@b:hs", "B"}};
  // `room` sets only the signal's own room; the room_id inside the content is "!r:hs" whatever is
  // passed. That gives one signal whose two rooms disagree and, with the older event type, one
  // that has no room outside its content.
  auto key = [](const std::string& sender, const std::string& device, const std::string& room) {
    return CallSignal{room, sender, "io.element.call.encryption_keys", "",
                      json{{"keys", {{"index", 0}, {"key", "S0VZ"}}}, {"member", {{"claimed_device_id", device}}}, {"room_id", "!r:hs"}}};
  };
  CallSignal malformed = key("@a:hs", "A", "!r:hs");
  malformed.content.erase("keys");
  CallSignal legacy_type = key("@b:hs", "B", "");
  legacy_type.event_type = "m.call.encryption_keys";
  const std::vector<CallSignal> queued = {malformed,
                                           key("@a:hs", "A", "!r:hs"),
                                           key("@a:hs", "A", "!other:hs"),
                                           key("@c:hs", "C", "!r:hs"),
                                           legacy_type,
                                           CallSignal{"!r:hs", "@a:hs", "m.call.invite", "", json::object()}};
  auto chosen = select_media_key_signals(queued, "!r:hs", participants);
  // Of six queued signals two are accepted, in queue order, and two are reported as problems; the
  // other two are passed over without a report. The older event type with an empty room is among
  // the accepted ones.
  ASSERT_EQ(chosen.accepted.size(), 2u);  // the malformed first signal does not cost the later ones
  EXPECT_EQ(chosen.accepted[0].sender, "@a:hs");
  EXPECT_EQ(chosen.accepted[1].sender, "@b:hs");
  ASSERT_EQ(chosen.problems.size(), 2u);
  EXPECT_EQ(chosen.problems[0].text, "malformed MatrixRTC media key from @a:hs");

  // The first argument is the call now, the second the devices that were known. C is new and
  // nobody left, so the current key stays and goes to C alone.
  auto joined = choose_key_recipients({{"@a:hs", "A"}, {"@b:hs", "B"}, {"@c:hs", "C"}}, participants);
  EXPECT_FALSE(joined.rotate);
  EXPECT_EQ(joined.recipients, (std::vector<CallParticipant>{{"@c:hs", "C"}}));
  // B is gone but still holds the current key, so the key must be rotated. A, though already
  // known, is a recipient again because it lacks the new key.
  auto left = choose_key_recipients({{"@a:hs", "A"}}, participants);
  EXPECT_TRUE(left.rotate);
  EXPECT_EQ(left.recipients, (std::vector<CallParticipant>{{"@a:hs", "A"}}));
  EXPECT_TRUE(choose_key_recipients(participants, participants).recipients.empty());
}
