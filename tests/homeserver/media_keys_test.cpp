/*
 * Exercises the homeserver's media store, its end-to-end encryption key endpoints and its key
 * backup over real HTTP. Media tests talk through a plain httplib client because they send raw
 * bytes and read response headers, while the key tests go through hs.request, which works in JSON.
 * Each test is one long scenario: sync tokens, version numbers and etags returned by one step are
 * fed into or compared with later ones, so the steps can't be reordered freely.
 */
#include <httplib.h>

#include "client_api.h"

namespace tovren::testing {
namespace {

class HomeserverPlumbing : public TwoUsers {
 protected:

  // The result is empty when no response arrived, so test it before reading the status. The file
  // name is fixed in the query, and the download check looks for it again.
  httplib::Result upload(const std::string& bytes, const std::string& type, const std::string& token) {
    httplib::Client cli("127.0.0.1", hs.port());
    return cli.Post("/_matrix/media/v3/upload?filename=photo.png", {{"Authorization", "Bearer " + token}}, bytes, type.c_str());
  }
};

TEST_F(HomeserverPlumbing, MediaUploadDownloadAndLimits) {
  // The explicit length 8 covers the whole signature, and the 100 zero bytes make 108 in all.
  // Comparing this body after a download also shows that nothing is cut off at a zero byte.
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
  auto up = upload(bytes, "image/png", alice.access_token);
  ASSERT_TRUE(up);
  ASSERT_EQ(up->status, 200) << up->body;
  std::string mxc = json::parse(up->body)["content_uri"];
  // rfind with position 0 is a prefix test: it gives 0 only if the URI starts with this text. What
  // follows the prefix is the media id used in the paths below.
  ASSERT_EQ(mxc.rfind("mxc://localhost/", 0), 0u);
  std::string id = mxc.substr(std::string("mxc://localhost/").size());

  httplib::Client cli("127.0.0.1", hs.port());
  auto authed = cli.Get("/_matrix/client/v1/media/download/localhost/" + id, {{"Authorization", "Bearer " + bob.access_token}});
  ASSERT_EQ(authed->status, 200);
  EXPECT_EQ(authed->body, bytes);
  EXPECT_EQ(authed->get_header_value("Content-Type"), "image/png");
  // Only the name is looked for, so the rest of the header may change its form.
  EXPECT_NE(authed->get_header_value("Content-Disposition").find("photo.png"), std::string::npos);
  // The client/v1 download insists on a token, while the older media/v3 path hands out the same
  // bytes without one.
  EXPECT_EQ(cli.Get("/_matrix/client/v1/media/download/localhost/" + id)->status, 401);
  EXPECT_EQ(cli.Get("/_matrix/media/v3/download/localhost/" + id)->body, bytes);
  // Only the status is checked: the upload is a signature followed by zeros, so there are no
  // pixels to compare.
  EXPECT_EQ(cli.Get("/_matrix/client/v1/media/thumbnail/localhost/" + id + "?width=32&height=32&method=scale",
                    {{"Authorization", "Bearer " + bob.access_token}})->status, 200);
  EXPECT_MATRIX_ERROR(hs.request("GET", "/_matrix/client/v1/media/download/localhost/missing", nullptr, bob.access_token), 404,
                      "M_NOT_FOUND");
  EXPECT_MATRIX_ERROR(hs.request("GET", "/_matrix/media/v3/preview_url?url=https://example.org", nullptr, bob.access_token),
                      404, "M_UNRECOGNIZED");

  // The limit is lowered last, since the 108-byte upload above would exceed it. The text of 65
  // bytes is one over the 64 allowed.
  hs.set_config({{"max_upload_size", 64}});
  EXPECT_EQ(hs.request("GET", "/_matrix/client/v1/media/config", nullptr, bob.access_token).body["m.upload.size"], 64);
  auto big = upload(std::string(65, 'x'), "text/plain", alice.access_token);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(json::parse(big->body)["errcode"], "M_TOO_LARGE");
}

TEST_F(HomeserverPlumbing, KeysUploadQueryClaimAndToDevice) {
  json device_keys = {{"user_id", bob.user_id},
                      {"device_id", bob.device_id},
                      {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                      {"keys", {{"curve25519:" + bob.device_id, "c1"}, {"ed25519:" + bob.device_id, "e1"}}},
                      {"signatures", json::object()}};
  std::string room = hs.create_room(alice, {{"preset", "public_chat"}});
  hs.join_room(bob, room);
  // The token is taken after bob joined, so the change reported in the next sync stems from his
  // key upload and not from the join.
  std::string since = hs.sync(alice)["next_batch"];
  auto up = hs.request("POST", kV3 + "/keys/upload",
                       {{"device_keys", device_keys},
                        {"one_time_keys", {{"signed_curve25519:A", {{"key", "k1"}}}, {"signed_curve25519:B", {{"key", "k2"}}}}},
                        {"fallback_keys", {{"signed_curve25519:F", {{"key", "f"}, {"fallback", true}}}}}},
                       bob.access_token);
  ASSERT_EQ(up.status, 200) << up.raw;
  // Only A and B count here; the fallback key F is not a one-time key.
  EXPECT_EQ(up.body["one_time_key_counts"]["signed_curve25519"], 2);
  json s = hs.sync(alice, since);
  EXPECT_NE(std::find(s["device_lists"]["changed"].begin(), s["device_lists"]["changed"].end(), bob.user_id),
            s["device_lists"]["changed"].end()) << s["device_lists"].dump();

  // An empty device list asks for all of the user's devices.
  auto q = hs.request("POST", kV3 + "/keys/query", {{"device_keys", {{bob.user_id, json::array()}}}}, alice.access_token);
  EXPECT_EQ(q.body["device_keys"][bob.user_id][bob.device_id]["keys"], device_keys["keys"]);

  // Two one-time keys, then the fallback key, which stays.
  std::vector<std::string> claimed;
  for (int i = 0; i < 4; ++i) {
    auto c = hs.request("POST", kV3 + "/keys/claim", {{"one_time_keys", {{bob.user_id, {{bob.device_id, "signed_curve25519"}}}}}},
                        alice.access_token);
    // Each key's id is the field name in the answer, so collecting the names records the order in
    // which keys were handed out.
    for (auto& [k, v] : c.body["one_time_keys"][bob.user_id][bob.device_id].items()) claimed.push_back(k);
  }
  EXPECT_EQ(claimed, (std::vector<std::string>{"signed_curve25519:A", "signed_curve25519:B", "signed_curve25519:F",
                                               "signed_curve25519:F"}));
  json bob_sync = hs.sync(bob);
  // Both one-time keys were claimed, and F has been used as well, so no unused fallback type
  // remains although F can still be claimed.
  EXPECT_EQ(bob_sync["device_one_time_keys_count"]["signed_curve25519"], 0);
  EXPECT_TRUE(bob_sync["device_unused_fallback_key_types"].empty());

  // To-device: delivered once, gone after the next sync acknowledges it; a repeated transaction is not sent twice.
  json msg = {{"messages", {{bob.user_id, {{bob.device_id, {{"secret", "x"}}}}}}}};
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(hs.request("PUT", kV3 + "/sendToDevice/m.test/t1", msg, alice.access_token).status, 200);
  json first = hs.sync(bob, bob_sync["next_batch"]);
  ASSERT_EQ(first["to_device"]["events"].size(), 1u);
  EXPECT_EQ(first["to_device"]["events"][0]["sender"], alice.user_id);
  EXPECT_EQ(first["to_device"]["events"][0]["content"]["secret"], "x");
  json second = hs.sync(bob, first["next_batch"]);
  EXPECT_TRUE(second["to_device"]["events"].empty());

  // Cross-signing: the first upload needs no password, a replacement does.
  json master = {{"user_id", bob.user_id}, {"usage", {"master"}}, {"keys", {{"ed25519:M", "M"}}}};
  ASSERT_EQ(hs.request("POST", kV3 + "/keys/device_signing/upload", {{"master_key", master}}, bob.access_token).status, 200);
  // The copy differs from the first master key only in its key, so the 401 is due to the
  // replacement.
  json other = master;
  other["keys"] = {{"ed25519:N", "N"}};
  EXPECT_EQ(hs.request("POST", kV3 + "/keys/device_signing/upload", {{"master_key", other}}, bob.access_token).status, 401);
  // The body carries just the signature, nested by user and device. The query below finds it
  // merged into the device keys uploaded at the start.
  auto sig = hs.request("POST", kV3 + "/keys/signatures/upload",
                        {{bob.user_id, {{bob.device_id, {{"signatures", {{bob.user_id, {{"ed25519:M", "sig"}}}}}}}}}},
                        bob.access_token);
  EXPECT_TRUE(sig.body["failures"].empty()) << sig.raw;
  q = hs.request("POST", kV3 + "/keys/query", {{"device_keys", {{bob.user_id, json::array()}}}}, alice.access_token);
  // Still the first key M: the refused upload of N changed nothing.
  EXPECT_EQ(q.body["master_keys"][bob.user_id]["keys"], master["keys"]);
  EXPECT_EQ(q.body["device_keys"][bob.user_id][bob.device_id]["signatures"][bob.user_id]["ed25519:M"], "sig");
}

TEST_F(HomeserverPlumbing, KeyBackupVersionsEtagAndCount) {
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/room_keys/version", nullptr, alice.access_token), 404, "M_NOT_FOUND");
  json version = {{"algorithm", "m.megolm_backup.v1.curve25519-aes-sha2"}, {"auth_data", {{"public_key", "pk"}}}};
  auto created = hs.request("POST", kV3 + "/room_keys/version", version, alice.access_token);
  std::string v = created.body["version"];
  auto info = hs.request("GET", kV3 + "/room_keys/version", nullptr, alice.access_token).body;
  EXPECT_EQ(info["count"], 0);
  // Kept from the empty backup, to show that the first stored key changes the etag.
  std::string etag0 = info["etag"];

  // A session key decrypts from its first index onwards, so 5 covers more messages than the 9
  // tried below.
  json key = {{"first_message_index", 5}, {"forwarded_count", 0}, {"is_verified", false}, {"session_data", {{"c", "1"}}}};
  // This test creates no room; the backup takes the room id as a mere label.
  std::string base = kV3 + "/room_keys/keys/" + TestHomeserver::encode("!r:localhost");
  auto put = hs.request("PUT", base + "/S1?version=" + v, key, alice.access_token);
  ASSERT_EQ(put.status, 200) << put.raw;
  EXPECT_EQ(put.body["count"], 1);
  EXPECT_NE(put.body["etag"], etag0);
  // A worse key (later index) does not replace a better one; the etag stays.
  json worse = key;
  worse["first_message_index"] = 9;
  worse["session_data"] = {{"c", "2"}};
  auto again = hs.request("PUT", base + "/S1?version=" + v, worse, alice.access_token);
  EXPECT_EQ(again.body["etag"], put.body["etag"]);
  // The stored data is still that of the first upload, which shows that the unchanged etag was
  // truthful.
  EXPECT_EQ(hs.request("GET", base + "/S1?version=" + v, nullptr, alice.access_token).body["session_data"]["c"], "1");
  // Without a room in the path, the body names the rooms itself. S2 joins S1, so the count of 2
  // spans both rooms.
  auto all = hs.request("PUT", kV3 + "/room_keys/keys?version=" + v,
                        {{"rooms", {{"!s:localhost", {{"sessions", {{"S2", key}}}}}}}}, alice.access_token);
  EXPECT_EQ(all.body["count"], 2);
  EXPECT_EQ(hs.request("GET", kV3 + "/room_keys/keys?version=" + v, nullptr, alice.access_token).body["rooms"].size(), 2u);

  // Writes to an old version are refused once a newer one exists.
  std::string v2 = hs.request("POST", kV3 + "/room_keys/version", version, alice.access_token).body["version"];
  // The same key was accepted under this version before, so only the newer version can be the
  // reason for the refusal.
  auto stale = hs.request("PUT", base + "/S1?version=" + v, key, alice.access_token);
  EXPECT_MATRIX_ERROR(stale, 403, "M_WRONG_ROOM_KEYS_VERSION");
  EXPECT_EQ(stale.body["current_version"], v2);
  // Deleting from the old version is still allowed, unlike writing to it. The path names one room,
  // so S1 goes and S2 remains.
  auto del = hs.request("DELETE", base + "?version=" + v, nullptr, alice.access_token);
  EXPECT_EQ(del.body["count"], 1);
  // With the newest version deleted, the earlier one becomes current again.
  ASSERT_EQ(hs.request("DELETE", kV3 + "/room_keys/version/" + v2, nullptr, alice.access_token).status, 200);
  EXPECT_EQ(hs.request("GET", kV3 + "/room_keys/version", nullptr, alice.access_token).body["version"], v);
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/room_keys/keys?version=" + v2, nullptr, alice.access_token), 404, "M_NOT_FOUND");
  // Bob sees none of alice's backup.
  EXPECT_MATRIX_ERROR(hs.request("GET", kV3 + "/room_keys/version/" + v, nullptr, bob.access_token), 404, "M_NOT_FOUND");
}

}  // namespace
}  // namespace tovren::testing
