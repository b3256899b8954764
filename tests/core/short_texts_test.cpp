/*
 * Checks three small helpers: transaction ids, the clamping of a crop square's centre, and a
 * registration error text.
 */
#include "base/short_texts.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

TEST(TransactionId, HasPrefixAnd32HexDigitsWithLeadingZerosKept) {
  // The first argument fills the last 16 digits and the second the first 16, each padded with
  // zeros.
  EXPECT_EQ(format_transaction_id(1, 0), "tovren-00000000000000000000000000000001");
  EXPECT_EQ(format_transaction_id(0, 0xabcdef), "tovren-0000000000abcdef0000000000000000");
  std::string id = new_transaction_id();
  // 7 characters of prefix and 32 digits make 39.
  ASSERT_EQ(id.size(), 39u);
  EXPECT_EQ(id.rfind("tovren-", 0), 0u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 7), std::string::npos);
  EXPECT_NE(new_transaction_id(), new_transaction_id());
}

// Half the square's side is the shorter edge / (2 * zoom). For 400x300 at zoom 2 that is 75, so y
// stays in [75, 225] and 300 becomes 225.
TEST(CropCenter, KeepsTheSquareInsideThePicture) {
  struct Case {
    CropState in;
    float x, y;
  } cases[] = {
      {{400, 300, 1, 0, 0}, 150, 150},     // landscape at zoom 1: x in [150,250], y fixed
      {{400, 300, 1, 400, 400}, 250, 150},
      {{400, 300, 2, 0, 0}, 75, 75},       // zoom 2: half 75
      {{400, 300, 2, 200, 300}, 200, 225},
      {{0, 0, 1, 5, 5}, 0, 0},             // empty picture stays at the origin
      {{100, 100, 0, 10, 90}, 50, 50},     // zoom below 1 acts as 1
  };
  // Taken by copy because the clamp changes the state in place.
  for (auto c : cases) {
    clamp_crop_center(c.in);
    EXPECT_FLOAT_EQ(c.in.center_x, c.x);
    EXPECT_FLOAT_EQ(c.in.center_y, c.y);
  }
}

TEST(RegistrationFlowError, NamesTheFlows) {
  EXPECT_EQ(unsupported_registration_flow_error("m.login.email.identity or m.login.msisdn").text,
            "this homeserver requires an unsupported registration flow (m.login.email.identity or "
            "m.login.msisdn). Tovren supports dummy, registration-token, and terms flows");
}

}  // namespace
}  // namespace tovren
