// A failure said whole in plain words: homeserver error codes become sentences or give way to the
// server's own words, wherever in the chain of causes they stand; other texts stay as they are.
#include "error.h"

#include <gtest/gtest.h>

namespace tovren {
namespace {

TEST(ErrorText, HomeserverCodesAreSaidInPlainWords) {
  struct Case {
    Error error;
    const char* said;
  };
  const Case cases[] = {
      {Error("Could not save read state", {"M_UNKNOWN_TOKEN: Unknown refresh token"}),
       "Could not save read state: The server no longer accepts this session; sign in again"},
      {Error("Could not save read state: M_UNKNOWN_TOKEN: Unknown refresh token"),
       "Could not save read state: The server no longer accepts this session; sign in again"},
      {Error("Could not kick member", {"M_FORBIDDEN: You don't have permission to kick this user"}),
       "Could not kick member: You don't have permission to kick this user"},
      {Error("Upload failed", {"M_TOO_LARGE: too big", "while sending"}), "Upload failed: The server refused it as too large: while sending"},
      {Error("M_LIMIT_EXCEEDED: Too many requests"), "The server is busy; try again in a moment"},
      // A code alone keeps its name; words that only look like a code are words.
      {Error("Refused", {"M_FORBIDDEN"}), "Refused: M_FORBIDDEN"},
      {Error("the key M_ABC: was seen"), "the key M_ABC: was seen"},
      {Error("Room refresh failed", {"connection refused"}), "Room refresh failed: connection refused"},
      {Error("Failed", {"M_: x"}), "Failed: M_: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.full_text(), c.said) << c.error.text;
  // The text and causes themselves keep the codes, for what tells failures apart by them.
  EXPECT_EQ(Error("Refused", {"M_FORBIDDEN: no"}).causes.front(), "M_FORBIDDEN: no");
}

}  // namespace
}  // namespace tovren
