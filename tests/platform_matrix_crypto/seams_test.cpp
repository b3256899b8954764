// The seams around one OlmMachine without a homeserver: what the sync hooks hand on, and how much of
// it waits for take_last_outcome().
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "mx/client/crypto_seams.h"

namespace {

using mx::crypto::MachineSeams;
using nlohmann::json;

// Runs one MachineSeams over a fresh OlmMachine whose callbacks for sending and for room members
// both fail as offline. The fixture gives each test its own temporary store. The test feeds in a
// single sync and compares two views of it: the messages returned at once, and the outcome kept
// until taken.
class SeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-seams-XXXXXX").string();
    // mkdtemp writes the final name into `tmpl` itself, so `dir` can be set only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    auto machine = mx::crypto::OlmMachine::open("@bob:example.org", "BOB1", dir / "crypto.sqlite3",
                                                mx::crypto::random_bytes(32));
    ASSERT_TRUE(machine) << machine.error().text();
    auto no_send = [](mx::crypto::OutgoingRequest) -> QCoro::Task<mx::Result<std::string>> {
      co_return mx::fail(mx::ErrorKind::network, "offline");
    };
    auto no_members = [](std::string) -> QCoro::Task<mx::Result<std::vector<std::string>>> {
      co_return mx::fail(mx::ErrorKind::network, "offline");
    };
    seams = std::make_unique<MachineSeams>(std::shared_ptr<mx::crypto::OlmMachine>(std::move(*machine)), no_send,
                                           no_members);
  }
  void TearDown() override {
    // Releases the fixture's hold on the machine before its store directory is deleted.
    seams.reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  std::unique_ptr<MachineSeams> seams;
};

TEST_F(SeamsTest, PlainToDeviceMessagesNameNoDeviceAndTheUntakenBacklogIsBounded) {
  mx::SyncCryptoChanges changes;
  // One more than the backlog holds, so exactly one entry must fall out.
  const std::size_t count = MachineSeams::max_outcome_backlog + 1;
  for (std::size_t i = 0; i < count; ++i)
    changes.to_device.push_back(
        {{"type", "org.example.ping"}, {"sender", "@alice:example.org"}, {"content", {{"n", i}, {"device_id", "ALICE1"}}}});
  // A room key must come encrypted: a plain one is dropped.
  changes.to_device.push_back({{"type", "m.room_key"}, {"sender", "@alice:example.org"}, {"content", json::object()}});

  auto messages = seams->receive_sync_messages(changes);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), count);
  for (const auto& m : *messages) {
    EXPECT_EQ(m.sender, "@alice:example.org");
    EXPECT_FALSE(m.encrypted);
    // The content's "device_id" is only the sender's claim and must not appear as the sending
    // device.
    EXPECT_FALSE(m.sender_device);
    EXPECT_TRUE(m.sender_key.empty());
    EXPECT_FALSE(m.sender_verified);
  }

  // Nobody took the outcome: only the newest entries wait.
  auto outcome = seams->take_last_outcome();
  ASSERT_EQ(outcome.to_device.size(), MachineSeams::max_outcome_backlog);
  // Entry 0, the oldest, was dropped; 1 to count - 1 remain in order.
  EXPECT_EQ(outcome.to_device.front().event["content"]["n"], 1);
  EXPECT_EQ(outcome.to_device.back().event["content"]["n"], count - 1);
  EXPECT_EQ(outcome.refused.size(), 1u);
  // Taking the outcome empties it.
  EXPECT_TRUE(seams->take_last_outcome().to_device.empty());
}

}  // namespace
