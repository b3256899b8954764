// Helpers of the library tests that talk to the test homeserver: a client signed in as a test user
// over stores in a directory, and the bodies of the messages a room's cache holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mx/client/client.h"
#include "test_homeserver.h"

namespace mx_test {

inline std::unique_ptr<mx::Client> signed_in_client(const std::string& base_url, const tovren::testing::TestUser& user,
                                                    const std::filesystem::path& dir, const mx::store::StoreKey& key,
                                                    qint64 history_page_bytes = mx::api::max_event_page_bytes) {
  std::filesystem::create_directories(dir);
  auto stores = mx::store::Stores::open(dir, key);
  EXPECT_TRUE(stores) << stores.error().text();
  mx::Client::Options options{QUrl(QString::fromStdString(base_url)), *stores, nullptr, "test", 3};
  options.history_page_bytes = history_page_bytes;
  auto client = std::make_unique<mx::Client>(std::move(options));
  client->restore_session(mx::Session{user.user_id, user.device_id, user.access_token, std::nullopt});
  return client;
}

// Bodies of the "m.room.message" events among `events`, in their order.
inline std::vector<std::string> message_bodies(const std::vector<mx::TimelineEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.type() == "m.room.message") out.push_back(e.event()["content"].value("body", ""));
  }
  return out;
}

}  // namespace mx_test
