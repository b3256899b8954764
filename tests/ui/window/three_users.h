// The moderation window tests' room: Alice (admin, 100) creates "Lobby"; Mona joins as a
// moderator (50) and Mel as a member. The user of `signs_in` ("alice", "mona" or "mel") signs in
// through the form; the others are registered on the homeserver.
#pragma once

#include <string>

#include "signed_in_window.h"

namespace tovren::testing {

struct ThreeUsers {
  TestUser admin, moderator, member;
  std::string room;
};

ThreeUsers lobby_with_three(WindowSession& session, const std::string& signs_in = "alice");

// Bob's rooms "Lobby" and "Games", both joined by Alice, who signs in through the form.
struct BobsTwoRooms {
  TestUser bob, alice;
  std::string lobby, games;
};

BobsTwoRooms alice_in_bobs_lobby_and_games(WindowSession& session);

}  // namespace tovren::testing
