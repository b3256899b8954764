/*
 * Sets up shared rooms on the test homeserver: one user signs in through the window's form, the
 * others are registered directly, and members enter by invite and join.
 */
#include "three_users.h"

namespace tovren::testing {

ThreeUsers lobby_with_three(WindowSession& session, const std::string& signs_in) {
  TestHomeserver& hs = session.homeserver();
  auto user = [&](const std::string& name) {
    const std::string password = "pw-" + name;
    // A `signs_in` that matches none of the three names registers them all and signs nobody in.
    return name == signs_in ? sign_in_through_the_form(session, name, password) : hs.register_user(name, password);
  };
  TestUser alice = user("alice");
  TestUser mona = user("mona");
  TestUser mel = user("mel");
  // Alice is listed because this users map replaces the default one, which would give the creator
  // her 100; Mel, left out, falls to the default level.
  nlohmann::json levels = {{alice.user_id, 100}, {mona.user_id, 50}};
  const std::string room = hs.create_room(alice, {{"name", "Lobby"}, {"power_level_content_override", {{"users", levels}}}});
  for (const TestUser* u : {&mona, &mel}) {
    // The room is not created with a public preset, so the invite has to precede the join.
    hs.invite(alice, room, u->user_id);
    hs.join_room(*u, room);
  }
  return {alice, mona, mel, room};
}

BobsTwoRooms alice_in_bobs_lobby_and_games(WindowSession& session) {
  TestHomeserver& hs = session.homeserver();
  TestUser bob = hs.register_user("bob", "pw-bob");
  const std::string lobby = hs.create_room(bob, {{"name", "Lobby"}});
  const std::string games = hs.create_room(bob, {{"name", "Games"}});
  // Alice signs in before the loop, which needs her user id and token.
  TestUser alice = sign_in_through_the_form(session, "alice", "pw-alice");
  for (const std::string& room : {lobby, games}) {
    hs.invite(bob, room, alice.user_id);
    hs.join_room(alice, room);
  }
  return {bob, alice, lobby, games};
}

}  // namespace tovren::testing
