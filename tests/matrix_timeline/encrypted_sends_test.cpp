// Attachments sent into an encrypted room, watched on the test homeserver: the file goes up only as
// ciphertext, the event is sealed, and the key, counter block and hash the event carries decrypt
// the upload back to the file; a session without encryption uploads and sends nothing there.
#include <gtest/gtest.h>

#include "base/short_texts.h"
#include "matrix/send/sends.h"
#include "matrix/session/inboxes.h"
#include "matrix/session/session_crypto.h"
#include "mx/crypto/attachments.h"
#include "support.h"

namespace encrypted_sends_test {

using namespace tovren;
using namespace tovren::matrix;
using namespace timeline_test;
using json = nlohmann::json;

struct CryptoSession {
  ClientPtr client;
  SessionInboxes inboxes;
};

// The bytes of an "mxc://server/id" upload exactly as the homeserver keeps them.
std::string uploaded_bytes(tovren::testing::TestHomeserver& hs, const tovren::testing::TestUser& user, const std::string& mxc) {
  const std::string rest = mxc.substr(std::string("mxc://").size());
  const std::size_t slash = rest.find('/');
  auto answer = hs.request("GET", "/_matrix/client/v1/media/download/" + hs.encode(rest.substr(0, slash)) + "/" +
                                      hs.encode(rest.substr(slash + 1)),
                           nullptr, user.access_token);
  EXPECT_EQ(answer.status, 200) << answer.raw;
  return answer.raw;
}

TEST(EncryptedSends, AnAttachmentGoesUpSealedAndItsEventsKeyDecryptsIt) {
  ensure_app();
  tovren::testing::TestHomeserver hs;
  TempDir dir;
  auto runtime = build_matrix_runtime();
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  const SharedRoom shared = alice_and_bob_in_room(hs, "Sealed");
  const std::string& room = shared.room_id;
  hs.set_state(shared.alice, room, "m.room.encryption", "", {{"algorithm", "m.megolm.v1.aes-sha2"}});

  auto start = [&](const tovren::testing::TestUser& user, const char* name) {
    CryptoSession c{client_for(hs, user, dir.path() / name), {}};
    c.inboxes = register_event_handlers(*c.client);
    auto started = run(start_session_crypto(runtime->ptr, c.client, c.inboxes, dir.path() / name, test_store_key()));
    EXPECT_TRUE(started) << started.error().full_text();
    EXPECT_TRUE(run(c.client->sync_once(quick_sync)));
    run(after_sync(c.client));  // device and one-time keys go up
    return c;
  };
  CryptoSession alice = start(shared.alice, "a");
  CryptoSession bob = start(shared.bob, "b");

  const std::string plain = "the minutes of the meeting, which must never reach the homeserver as they are";
  const QByteArray data = QByteArray::fromStdString(plain);
  AttachmentUpload upload{room, "minutes.txt", "text/plain", data, new_transaction_id(), std::nullopt, std::nullopt, std::nullopt, {}};
  auto id = run(send_attachment_task(upload, alice.client));
  ASSERT_TRUE(id) << id.error().full_text();

  // The homeserver holds a sealed event.
  auto on_server = hs.request("GET", "/_matrix/client/v3/rooms/" + hs.encode(room) + "/event/" + hs.encode(*id), nullptr,
                              shared.bob.access_token);
  ASSERT_EQ(on_server.status, 200) << on_server.raw;
  EXPECT_EQ(on_server.body.value("type", ""), "m.room.encrypted");
  EXPECT_EQ(on_server.raw.find("minutes.txt"), std::string::npos);

  // Bob reads the event: no plain link, a file description whose upload is ciphertext that its key,
  // counter block and hash decrypt back to the file.
  ASSERT_TRUE(run(bob.client->sync_once(quick_sync)));
  run(after_sync(bob.client));
  auto events = run(bob.client->cached_events(room));
  ASSERT_TRUE(events) << events.error().text();
  std::optional<json> content;
  for (const auto& e : *events) {
    if (e.event_id() == *id && e.decrypted) content = e.event()["content"];
  }
  ASSERT_TRUE(content) << "bob could not decrypt the attachment's event";
  EXPECT_EQ(content->value("msgtype", ""), "m.file");
  EXPECT_FALSE(content->contains("url"));
  ASSERT_TRUE(content->contains("file"));
  const json& file = (*content)["file"];
  const std::string uploaded = uploaded_bytes(hs, shared.bob, file.value("url", ""));
  EXPECT_NE(uploaded, plain);
  EXPECT_EQ(uploaded.find("the minutes"), std::string::npos);
  auto opened = mx::crypto::decrypt_attachment(mx::crypto::Bytes(uploaded.begin(), uploaded.end()), file);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(std::string(opened->begin(), opened->end()), plain);

  // A session of Bob's without encryption (a store without a key) uploads nothing and sends nothing.
  ClientPtr keyless = client_for(hs, shared.bob, dir.path() / "keyless");
  ASSERT_TRUE(run(keyless->sync_once(quick_sync)));
  const std::size_t sends_before = hs.send_arrivals().size();
  bool uploading = false;
  AttachmentUpload refused_upload{room, "secret.txt", "text/plain", data, new_transaction_id(), std::nullopt, std::nullopt,
                                  std::nullopt, [&](std::uint64_t, std::uint64_t) { uploading = true; }};
  auto refused = run(send_attachment_task(refused_upload, keyless));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), mx::encryption_off_text);
  EXPECT_FALSE(uploading);
  auto text = run(send_text_task(room, "hello?", keyless, new_transaction_id()));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().full_text(), mx::encryption_off_text);
  EXPECT_EQ(hs.send_arrivals().size(), sends_before);
}

}  // namespace encrypted_sends_test
