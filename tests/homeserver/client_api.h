// Shortcuts the homeserver's own tests share.
#pragma once

#include <gtest/gtest.h>

#include "test_homeserver.h"

namespace tovren::testing {

using nlohmann::json;

inline const std::string kV3 = "/_matrix/client/v3";

inline std::string room_path(const std::string& room_id, const std::string& rest) {
  return kV3 + "/rooms/" + TestHomeserver::encode(room_id) + rest;
}

// An error answer with the status and Matrix error code.
inline ::testing::AssertionResult IsMatrixError(const HttpResult& r, int status, const std::string& code) {
  std::string errcode = r.body.is_object() ? r.body.value("errcode", "") : "";
  if (r.status == status && errcode == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << status << " " << code << ", got " << r.status << " " << r.raw;
}
#define EXPECT_MATRIX_ERROR(result, http_status, code) EXPECT_TRUE(IsMatrixError((result), (http_status), (code)))

// A fresh server with two registered users.
class TwoUsers : public ::testing::Test {
 protected:
  TestHomeserver hs;
  TestUser alice = hs.register_user("alice", "pw");
  TestUser bob = hs.register_user("bob", "pw");
};

}  // namespace tovren::testing
