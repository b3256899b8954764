// The call test equipment itself: two independent rtc-node peers through the loopback SFU with
// frame encryption, their access tokens granted by the focus authorisation service to our own
// client's focus requests over TLS (the OpenID token checked with the test homeserver).
#include <gtest/gtest.h>
#include <httplib.h>

#include "call_focus.h"
#include "matrix/calls/focus_authorization.h"
#include "mx/primitives/primitives.h"
#include "network_namespace.h"
#include "rtc_peer.h"
#include "support.h"

using namespace tovren;
using namespace tovren::testing;
using json = nlohmann::json;

namespace {

std::string random_key() { return mx::crypto::base64_encode(mx::crypto::random_bytes(32)); }

// The homeserver, the focus it advertises, Alice and Bob in one room, and the focus grants of
// both, asked through the client's own focus authorisation.
class CallEquipment : public timeline_test::TwoUsersInARoom {
 protected:
  void SetUp() override {
    TOVREN_REQUIRE_NETWORK_NAMESPACE();
    timeline_test::TwoUsersInARoom::SetUp();
    focus = std::make_unique<CallFocus>(hs);
    focus->trust_certificate_in_qt();
    focus->advertise_on(hs);
    b = timeline_test::client_for(hs, bob, dir.path() / "b");
    ASSERT_TRUE(timeline_test::run(b->sync_once(timeline_test::quick_sync)));
  }

  matrix::MatrixRtcAuthorization grant(matrix::ClientPtr client) {
    auto granted = timeline_test::run(matrix::authorize_matrixrtc(client, room_id));
    if (!granted) ADD_FAILURE() << granted.error().full_text();
    return granted.value_or(matrix::MatrixRtcAuthorization{});
  }

  RtcPeerOptions peer(const matrix::MatrixRtcAuthorization& grant, double hz, std::vector<RtcPeerOptions::Key> keys) {
    return {grant.livekit_url, grant.jwt, hz, true, std::move(keys)};
  }

  std::unique_ptr<CallFocus> focus;
  matrix::ClientPtr b;
};

}  // namespace

TEST_F(CallEquipment, EncryptedTonesCrossTheSfuAndALeaveIsSeen) {
  auto ga = grant(a);
  auto gb = grant(b);
  ASSERT_FALSE(ga.jwt.empty());
  ASSERT_FALSE(gb.jwt.empty());
  EXPECT_EQ(ga.livekit_url, focus->sfu_url());
  const std::string ida = alice.user_id + ":" + alice.device_id;
  const std::string idb = bob.user_id + ":" + bob.device_id;
  const std::string ka = random_key(), kb = random_key();

  RtcPeer pa(peer(ga, 440, {{ida, ka}, {idb, kb}}));
  RtcPeer pb(peer(gb, 660, {{ida, ka}, {idb, kb}}));
  ASSERT_TRUE(pa.wait_joined());
  ASSERT_TRUE(pb.wait_joined());
  EXPECT_EQ(pa.identity(), ida);  // the identity the focus grants: user id and device id

  EXPECT_TRUE(pa.wait_heard(idb, [](const Heard& h) { return is_tone(h, 660); })) << "Alice never heard Bob's 660 Hz";
  EXPECT_TRUE(pb.wait_heard(ida, [](const Heard& h) { return is_tone(h, 440); })) << "Bob never heard Alice's 440 Hz";
  EXPECT_TRUE(focus->reports().wait_for([&](const json& r) { return r.value("event", "") == "authorized" && r.value("identity", "") == idb; }));

  // Carol knows only Bob's first key.
  const std::string idc = "@carol:localhost:C";
  RtcPeer pc({focus->sfu_url(), focus->access_token(idc, room_id), 550, true, {{idc, random_key()}, {idb, kb}}});
  ASSERT_TRUE(pc.wait_joined());
  EXPECT_TRUE(pc.wait_heard(idb, [](const Heard& h) { return is_tone(h, 660); }));

  // Bob rotates his key: Alice gets the new one at index 1, Bob encrypts with it, and his new
  // frequency still reaches her (the sound is live, not a replay of the first frames); Carol, who
  // was not given it, hears nothing from then on.
  const std::string kb2 = random_key();
  pa.set_key(idb, kb2, 1);
  pb.set_key(idb, kb2, 1);
  ASSERT_TRUE(pb.reports().wait_for([](const json& r) { return r.value("event", "") == "key_set" && r.value("index", -1) == 1; }));
  ASSERT_TRUE(pa.reports().wait_for([](const json& r) { return r.value("event", "") == "key_set" && r.value("index", -1) == 1; }));
  const auto carol_before = pc.heard(idb).size();
  pb.use_key_index(1);
  pb.tone(880);
  EXPECT_TRUE(pa.wait_heard(idb, [](const Heard& h) { return is_tone(h, 880); })) << "Alice lost Bob after his key rotation";
  pc.wait_heard(idb, [&, n = size_t{0}](const Heard&) mutable { return ++n > carol_before + 4; });
  auto carol = pc.heard(idb);
  ASSERT_GT(carol.size(), carol_before + 4);
  for (size_t i = carol_before; i < carol.size(); ++i) EXPECT_FALSE(is_tone(carol[i], 880)) << "Carol decoded Bob's new key's frames";
  EXPECT_TRUE(is_silence(carol.back())) << "Carol hears " << carol.back().rms_dbfs << " dBFS from Bob without his new key";

  pa.leave();
  EXPECT_TRUE(pb.wait_event("participant_disconnected", ida)) << "Bob never saw Alice leave";
  EXPECT_TRUE(pa.reports().wait_for_event("left"));
}

TEST_F(CallEquipment, AWrongKeyGivesSilenceNotNoise) {
  auto ga = grant(a);
  auto gb = grant(b);
  const std::string ida = alice.user_id + ":" + alice.device_id;
  const std::string idb = bob.user_id + ":" + bob.device_id;
  const std::string ka = random_key(), kb = random_key();

  RtcPeer pa(peer(ga, 440, {{ida, ka}, {idb, kb}}));
  RtcPeer pb(peer(gb, 660, {{ida, random_key()}, {idb, kb}}));  // Bob holds a wrong key for Alice
  ASSERT_TRUE(pa.wait_joined());
  ASSERT_TRUE(pb.wait_joined());

  // Bob's media reaches Alice, so the path works; Alice's reaches Bob and decodes to nothing.
  EXPECT_TRUE(pa.wait_heard(idb, [](const Heard& h) { return is_tone(h, 660); }));
  ASSERT_TRUE(pb.wait_event("track_subscribed", ida));
  int reports = 0;
  pb.wait_heard(ida, [&](const Heard&) { return ++reports >= 6; });
  auto heard = pb.heard(ida);
  ASSERT_GE(heard.size(), 6u);
  for (const auto& h : heard) EXPECT_TRUE(is_silence(h)) << "heard " << h.rms_dbfs << " dBFS at " << h.peak_hz << " Hz";
}

TEST_F(CallEquipment, MuteIsSeenAndSilencesTheTrack) {
  auto ga = grant(a);
  auto gb = grant(b);
  const std::string ida = alice.user_id + ":" + alice.device_id;
  const std::string idb = bob.user_id + ":" + bob.device_id;
  const std::string ka = random_key(), kb = random_key();
  RtcPeer pa(peer(ga, 440, {{ida, ka}, {idb, kb}}));
  RtcPeer pb(peer(gb, 660, {{ida, ka}, {idb, kb}}));
  ASSERT_TRUE(pa.wait_joined());
  ASSERT_TRUE(pb.wait_joined());
  ASSERT_TRUE(pb.wait_heard(ida, [](const Heard& h) { return is_tone(h, 440); }));

  pa.mute(true);
  EXPECT_TRUE(pb.wait_event("track_muted", ida));
  const auto muted_at = pb.heard(ida).size();
  EXPECT_TRUE(pb.wait_heard(ida, [&, n = size_t{0}](const Heard& h) mutable { return ++n > muted_at && is_silence(h); }));
  pa.mute(false);
  EXPECT_TRUE(pb.wait_event("track_unmuted", ida));
  const auto before = pb.heard(ida).size();
  EXPECT_TRUE(pb.wait_heard(ida, [&, n = size_t{0}](const Heard& h) mutable { return ++n > before && is_tone(h, 440); }));
}

TEST_F(CallEquipment, TheFocusAndTheSfuRefuseWhatTheyCannotCheck) {
  httplib::SSLClient focus_client(media_host, std::stoi(focus->focus_url().substr(focus->focus_url().rfind(':') + 1)));
  focus_client.set_ca_cert_path(focus->certificate_path());
  focus_client.enable_server_certificate_verification(true);
  auto openid = hs.request("POST", "/_matrix/client/v3/user/" + hs.encode(alice.user_id) + "/openid/request_token", json::object(),
                           alice.access_token);
  ASSERT_EQ(openid.status, 200);
  auto body = [&](json token) { return json{{"room", room_id}, {"openid_token", std::move(token)}, {"device_id", "DEV"}}.dump(); };
  json good = openid.body;
  json forged = good;
  forged["access_token"] = "not-a-token";
  json elsewhere = good;
  elsewhere["matrix_server_name"] = "127.0.0.1:1";  // the service asks only its own homeserver

  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"not JSON", "{", 400},
      {"no device", json{{"room", room_id}, {"openid_token", good}}.dump(), 400},
      {"unknown token", body(forged), 401},
      {"another homeserver", body(elsewhere), 401},
      {"valid", body(good), 200},
  };
  for (const auto& c : cases) {
    auto answer = focus_client.Post("/sfu/get", c.body, "application/json");
    ASSERT_TRUE(answer) << c.name << ": " << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
    if (c.status == 200) {
      auto granted = json::parse(answer->body);
      EXPECT_EQ(granted.value("url", ""), focus->sfu_url());
      EXPECT_FALSE(granted.value("jwt", "").empty());
    }
  }

  // A token signed with another secret, or for another API key, never joins.
  CallFocus other;
  for (const auto& token : {other.access_token("@x:localhost:X", room_id), std::string("a.b.c")}) {
    RtcPeer intruder({focus->sfu_url(), token, 440, false, {}});
    EXPECT_FALSE(intruder.wait_joined());
    EXPECT_TRUE(intruder.reports().wait_for([](const json& r) {
      return r.value("event", "") == "error" && r.value("error", "").find("401") != std::string::npos;
    })) << "the SFU took a token it cannot check";
  }
  // A token of this run's secret joins.
  RtcPeer guest({focus->sfu_url(), focus->access_token("@guest:localhost:G", room_id), 440, false, {}});
  EXPECT_TRUE(guest.wait_joined());
}

TEST_F(CallEquipment, AKeyThatArrivesAfterTheMediaIsUsed) {
  auto ga = grant(a);
  auto gb = grant(b);
  const std::string ida = alice.user_id + ":" + alice.device_id;
  const std::string idb = bob.user_id + ":" + bob.device_id;
  const std::string ka = random_key(), kb = random_key();
  RtcPeer pa(peer(ga, 440, {{ida, ka}, {idb, kb}}));
  RtcPeer pb(peer(gb, 660, {{idb, kb}}));  // Alice's key reaches Bob only later, as to-device keys do
  ASSERT_TRUE(pa.wait_joined());
  ASSERT_TRUE(pb.wait_joined());
  EXPECT_TRUE(pa.wait_heard(idb, [](const Heard& h) { return is_tone(h, 660); }));
  int reports = 0;
  pb.wait_heard(ida, [&](const Heard&) { return ++reports >= 4; });
  for (const auto& h : pb.heard(ida)) EXPECT_TRUE(is_silence(h));
  pb.set_key(ida, ka);
  EXPECT_TRUE(pb.wait_heard(ida, [](const Heard& h) { return is_tone(h, 440); })) << "Alice's late key was never used";
}

TEST_F(CallEquipment, ASimulcastCameraArrivesWithItsColoursAndIsWithdrawn) {
  // A camera of 640 × 360 is sent in two simulcast layers, which carry no SSRC in the offer: the
  // SFU tells them apart by their stream ids and forwards one, and asks it for key frames.
  const std::string ida = "@alice:localhost:A", idb = "@bob:localhost:B";
  const std::string ka = random_key(), kb = random_key();
  RtcPeer pa({focus->sfu_url(), focus->access_token(ida, room_id), 440, true, {{ida, ka}, {idb, kb}}});
  RtcPeer pb({focus->sfu_url(), focus->access_token(idb, room_id), 660, true, {{ida, ka}, {idb, kb}}});
  ASSERT_TRUE(pa.wait_joined());
  ASSERT_TRUE(pb.wait_joined());
  pa.camera(true, {640, 360, true});
  auto camera = pa.reports().wait_for([](const json& r) { return r.value("event", "") == "camera" && r.value("published", false); });
  ASSERT_TRUE(camera);
  const std::string sid = camera->value("track", "");
  auto seen = pb.wait_seen(ida, "camera", [](const Seen& s) { return shows_colours(s.quadrants, peer_camera_colours); });
  ASSERT_TRUE(seen) << "Bob decoded none of Alice's simulcast camera";
  EXPECT_EQ(seen->track, sid);
  EXPECT_EQ(seen->width * 9, seen->height * 16);
  pa.camera(false);
  EXPECT_TRUE(pb.wait_track_event("track_unpublished", ida, sid)) << "the simulcast camera stayed published";
}
