// The invitation cards and the answer's handlers on a plain root state: what a card shows of an
// invite (the sender checked first), one answer at a time, and where an answer leaves the window.
#include <gtest/gtest.h>

#include <functional>

#include "ui/invites/invitation_cards.h"
#include "ui/invites/invites_handlers.h"
#include "ui/navigation/awaited_room.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/navigation/navigation_root.h"
#include "root_fixtures.h"

namespace tovren::ui::invitations_test {
namespace {

using Kind = NavigationScope::Kind;

using Root = SignedInRoot;

// Covers an invitation from its card to the room it opens. Cards are built from the room list in a
// root state; an answer is started by respond_to_invitation, which records the room in
// invites.answering, and finished by apply_invitation_answer. An accepted room may not be listed
// yet, so it is held as awaited, and open_awaited_room, run after each handler, opens it once the
// list has it in the right place. The tests call that last step themselves, and make the server's
// answers by hand.
MemberSummary member(const char* user_id, const char* name) {
  MemberSummary m;
  m.user_id = user_id;
  m.name = name;
  return m;
}

// A sender id without a display name is the base case; tests add a name, a member list or flags
// where they need them. The kind is what makes the room an invitation.
RoomSummary invited(const char* id, const char* name) {
  RoomSummary r;
  r.id = id;
  r.name = name;
  r.kind = RoomKind::Invite;
  r.invite_sender = "@bob:hs.test";
  return r;
}

RoomSummary joined(const char* id, const char* name, std::vector<MemberSummary> members = {}) {
  RoomSummary r;
  r.id = id;
  r.name = name;
  r.kind = RoomKind::Text;
  r.members = std::move(members);
  return r;
}

TEST(InvitationCards, BadgesAndInviterFollowTheInvite) {
  // Each case edits the base invite through `change`, so a row states just what sets it apart. The
  // inviter's name is looked for in the invite, then in the member list, and then the user id is
  // shown.
  struct Case {
    const char* what;
    std::function<void(RoomSummary&)> change;
    std::vector<std::string> badges;
    std::string inviter;
  } cases[] = {
      {"named by the invite", [](RoomSummary& r) { r.invite_sender_name = "Bob"; }, {}, "From: Bob"},
      {"named by the member list", [](RoomSummary& r) { r.members = {member("@bob:hs.test", "Bobby")}; }, {}, "From: Bobby"},
      {"no name anywhere", [](RoomSummary&) {}, {}, "From: @bob:hs.test"},
      {"no sender", [](RoomSummary& r) { r.invite_sender.reset(); }, {}, "From: Unknown"},
      {"a sender that is no user id", [](RoomSummary& r) { r.invite_sender = "bob\n<b>x</b>"; r.invite_sender_name = "Bob"; },
       {}, "From: Unknown"},
      {"encrypted direct message", [](RoomSummary& r) { r.encrypted = true; r.invite_is_direct = true; },
       {"Encrypted", "Direct Message"}, "From: @bob:hs.test"},
      {"space", [](RoomSummary& r) { r.invite_is_space = true; }, {"Space"}, "From: @bob:hs.test"},
      // The inviter's name is drawn as a member's: controls inside an isolate, a lookalike with its id.
      {"a name that reorders text", [](RoomSummary& r) { r.invite_sender_name = "mallory \u202egnp.exe\u202c admin"; }, {},
       "From: mallory gnp.exe admin"},
      {"a name like another member's",
       [](RoomSummary& r) {
         // U+202E makes the text after it run right to left, so "ecila" reads as "alice" on
         // screen, the name of another member. The label therefore adds the sender's id.
         r.invite_sender_name = "\u202eecila";
         // The sender is in the member list as well, under the same name, so the clash has to be
         // found with "@alice:hs.test" and not with the sender's own entry.
         r.members = {member("@alice:hs.test", "alice"), member("@bob:hs.test", "\u202eecila")};
       },
       {}, "From: ecila (@bob:hs.test)"},
  };
  for (const Case& c : cases) {
    RootState state;
    state.replace_room_list({invited("!lobby:hs.test", "Lobby")});
    // A copy is edited and put back through replace_room_list, so the change reaches the state the
    // same way as a list from a sync.
    RoomSummary room = state.rooms[0];
    c.change(room);
    state.replace_room_list({room});
    invites::InvitationsSnapshot snap = invites::build_invitations_snapshot(state);
    ASSERT_EQ(snap.cards.size(), 1u) << c.what;
    EXPECT_EQ(snap.cards[0].element_id, "invite-!lobby:hs.test") << c.what;
    EXPECT_EQ(snap.cards[0].badges, c.badges) << c.what;
    EXPECT_EQ(snap.cards[0].inviter, c.inviter) << c.what;
  }
}

TEST(InvitationCards, SharedRoomCountsOnlyJoinedRoomsAndBadRoomIdsAreLeftOut) {
  RootState state;
  // The sender is a member here too, but the user has not joined this room, so it must not earn
  // the first card a "Shared room" badge.
  RoomSummary other_invite = invited("!other:hs.test", "Other");
  other_invite.members = {member("@bob:hs.test", "Bob")};
  // The id lacks the leading "!" of a room id, so three invitations give two cards.
  RoomSummary bad = invited("lobby-without-sigil", "Bad");
  state.replace_room_list({invited("!lobby:hs.test", "Lobby"), other_invite, bad});
  invites::InvitationsSnapshot snap = invites::build_invitations_snapshot(state);
  ASSERT_EQ(snap.cards.size(), 2u);  // the malformed id gets no card
  EXPECT_TRUE(snap.cards[0].badges.empty()) << "another invitation does not count as shared";

  // The same member in a joined room is what earns the badge.
  state.replace_room_list({invited("!lobby:hs.test", "Lobby"), joined("!hall:hs.test", "Hall", {member("@bob:hs.test", "Bob")})});
  snap = invites::build_invitations_snapshot(state);
  ASSERT_EQ(snap.cards.size(), 1u);
  EXPECT_EQ(snap.cards[0].badges, std::vector<std::string>{"Shared room"});
}

// All three calls share one update, so the single task shows that neither the joined room nor the
// second invitation started anything.
TEST(InvitationAnswer, OneAnswerAtATimeAndOnlyWithASession) {
  Root root;
  root.state.replace_room_list({invited("!a:hs.test", "A"), invited("!b:hs.test", "B"), joined("!c:hs.test", "C")});
  {
    RootUpdate u(root.state);
    // This call comes first on purpose: if it took the answering slot, the real invitation after
    // it would be refused.
    invites::respond_to_invitation(u, "!c:hs.test", true);  // not an invitation
    invites::respond_to_invitation(u, "!a:hs.test", true);
    invites::respond_to_invitation(u, "!b:hs.test", false);  // refused while A is answered
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  EXPECT_EQ(root.state.invites.answering, std::optional<std::string>("!a:hs.test"));
  invites::InvitationsSnapshot snap = invites::build_invitations_snapshot(root.state);
  // Both buttons of the card being answered show the working label, whichever was pressed, while
  // the second card keeps its own labels although its answer was refused.
  EXPECT_EQ(snap.cards[0].accept_label, invites::working_label);
  EXPECT_EQ(snap.cards[0].decline_label, invites::working_label);
  EXPECT_EQ(snap.cards[1].accept_label, "Accept");

  // A bare RootState has no session, unlike the signed-in root above. The refusal must also leave
  // `answering` empty, or the card would read as working with no task to end it.
  RootState signed_out;
  signed_out.replace_room_list({invited("!a:hs.test", "A")});
  RootUpdate u(signed_out);
  invites::respond_to_invitation(u, "!a:hs.test", true);
  EXPECT_TRUE(u.tasks.empty());
  EXPECT_FALSE(signed_out.invites.answering);
}

TEST(InvitationAnswer, OutcomesLeaveScopeSelectionAndTexts) {
  // `listed`: how the list read with the answer holds the room (Invite: not joined there yet;
  // Space: not at all). An accepted room opens once the list holds it where it lives; until then
  // the window stays and the card reads as working.
  struct Case {
    const char* what;
    bool accept;
    bool direct;
    bool answered;
    RoomKind listed;
    Kind scope;
    std::optional<std::string> selected;
    std::string status;
    std::string error;
    // True when the accepted room is still awaited after the step. The failed and declined cases
    // keep the default, as there is nothing to open.
    bool waiting = false;
  } cases[] = {
      {"accepted room", true, false, true, RoomKind::Text, Kind::Home, "!new:hs.test", "Invite accepted", ""},
      {"accepted direct chat", true, true, true, RoomKind::Direct, Kind::Direct, "!new:hs.test", "Invite accepted", ""},
      {"accepted direct chat, its record still on its way", true, true, true, RoomKind::Text, Kind::Space, "!c:hs.test",
       "Invite accepted", "", true},
      {"accepted, the join still on its way", true, false, true, RoomKind::Invite, Kind::Space, "!c:hs.test",
       "Invite accepted", "", true},
      {"accepted but not listed", true, false, true, RoomKind::Space, Kind::Space, "!c:hs.test", "Invite accepted", "", true},
      {"declined", false, false, true, RoomKind::Space, Kind::Space, "!c:hs.test", "Invite declined", ""},
      {"failed accept", true, false, false, RoomKind::Text, Kind::Space, "!c:hs.test", "before",
       "Could not accept invite: M_FORBIDDEN: not invited"},
      {"failed decline", false, false, false, RoomKind::Text, Kind::Space, "!c:hs.test", "before",
       "Could not decline invite: M_FORBIDDEN: not invited"},
  };
  for (const Case& c : cases) {
    Root root;
    // The starting point is a space with another conversation open, so both a move to the new room
    // and staying put can be seen in scope and selection.
    root.state.replace_room_list({joined("!space:hs.test", "Space"), joined("!c:hs.test", "C"), invited("!new:hs.test", "New")});
    root.state.scope = {Kind::Space, "!space:hs.test"};
    root.state.selected_room_id = "!c:hs.test";
    root.state.status_text = "before";
    // Set by hand in place of respond_to_invitation, as if the request were in flight; the handler
    // has to clear it.
    root.state.invites.answering = "!new:hs.test";
    port::InvitationAnswer answer;
    answer.room_id = "!new:hs.test";
    answer.accept = c.accept;
    answer.is_direct = c.direct;
    // Without this line the answer counts as a success. The error text ends up after "Could not
    // accept invite: " or its decline twin, and the status keeps "before".
    if (!c.answered) answer.answered = std::unexpected(Error("M_FORBIDDEN: not invited"));
    std::vector<RoomSummary> rooms = {joined("!space:hs.test", "Space"), joined("!c:hs.test", "C")};
    // An invitation still listed as one means the join has not come through in the list yet.
    if (c.listed == RoomKind::Invite) rooms.push_back(invited("!new:hs.test", "New"));
    else if (c.listed != RoomKind::Space) rooms.push_back(joined("!new:hs.test", "New"));
    // The condition matters: when the room is not listed, rooms.back() is "!c:hs.test" and would
    // get the wrong kind. Here it turns the new room into a direct chat for the one case that
    // lists it so.
    if (c.listed != RoomKind::Invite && c.listed != RoomKind::Space) rooms.back().kind = c.listed;
    // A failed answer brings no list, so the room list in the state stays as it was.
    if (c.answered) answer.rooms = rooms;
    RootUpdate u(root.state);
    invites::apply_invitation_answer(u, std::move(answer));
    // apply_invitation_answer alone may leave the room awaited; this call opens it if the list
    // allows. A direct chat listed as a plain room does not qualify yet, so the window stays on
    // "!c:hs.test".
    navigation::open_awaited_room(u);  // as the update step does after every handler
    // Cleared on failure too, or no other invitation could be answered afterwards.
    EXPECT_FALSE(root.state.invites.answering) << c.what;
    EXPECT_EQ(root.state.scope.kind, c.scope) << c.what;
    EXPECT_EQ(root.state.selected_room_id, c.selected) << c.what;
    EXPECT_EQ(root.state.status_text, c.status) << c.what;
    EXPECT_EQ(root.state.invites.error.value_or(""), c.error) << c.what;
    EXPECT_EQ(navigation::awaited_room_id(root.state) != nullptr, c.waiting) << c.what;
    if (c.listed == RoomKind::Invite) {
      invites::InvitationsSnapshot snap = invites::build_invitations_snapshot(root.state);
      ASSERT_EQ(snap.cards.size(), 1u) << c.what;
      // `answering` is already empty at this point, so the card is kept as working by the awaited
      // room; without that, its buttons would invite a second answer.
      EXPECT_TRUE(snap.cards[0].working) << c.what;
    }
  }
}

// What the user made or joined waits for the list to hold it where it belongs, then opens there;
// a user who went elsewhere meanwhile stays where they went.
TEST(AwaitedRoom, OpensWhereItBelongsOnceListedAndNotAfterTheUserMovedOn) {
  Root root;
  RootState& state = root.state;
  state.replace_room_list({joined("!c:hs.test", "C")});
  state.selected_room_id = "!c:hs.test";
  state.main_view = MainView::Conversation;
  // Repeats the order of a real update: the handler first, then the awaited room. Each call gets a
  // fresh RootUpdate on the same state, so what one step leaves behind is what the next one finds.
  auto step = [&state](const std::function<void(RootUpdate&)>& handler) {
    RootUpdate u(state);
    handler(u);
    navigation::open_awaited_room(u);
  };

  // The scope given here is where the room must appear before it opens, so being listed is not
  // enough.
  step([](RootUpdate& u) { navigation::await_room(u.state, "!new:hs.test", NavigationScope{Kind::Direct, {}}); });
  EXPECT_EQ(state.selected_room_id, "!c:hs.test") << "nothing to open yet";
  // The sync brings the room as a plain room first, its direct-chat record after.
  RoomSummary chat = joined("!new:hs.test", "Bob");
  // The room is now listed, but as plain text and not as a direct chat. Opening it at this point
  // would put the window in the wrong scope, so the wait goes on.
  step([&](RootUpdate& u) { u.state.replace_room_list({joined("!c:hs.test", "C"), chat}); });
  EXPECT_EQ(state.scope.kind, Kind::Home);
  ASSERT_NE(navigation::awaited_room_id(state), nullptr);
  // The changed kind is the one difference from the list before, and it is what lets the room
  // open.
  chat.kind = RoomKind::Direct;
  step([&](RootUpdate& u) { u.state.replace_room_list({joined("!c:hs.test", "C"), chat}); });
  EXPECT_EQ(state.scope.kind, Kind::Direct);
  EXPECT_EQ(state.selected_room_id, "!new:hs.test");
  EXPECT_EQ(navigation::awaited_room_id(state), nullptr);
  EXPECT_EQ(state.timeline.quiet_fill_room, std::optional<std::string>("!new:hs.test")) << "its fill leaves the answer's text";

  // A space waited for while the user opens another conversation: the space does not take over.
  step([](RootUpdate& u) { navigation::await_space(u.state, "!guild:hs.test"); });
  // The user's own navigation happens while the space is awaited, and it has to win over it.
  step([](RootUpdate& u) { navigation::navigate_to_room(u, {Kind::Home, {}}, "!c:hs.test"); });
  RoomSummary guild = joined("!guild:hs.test", "Guild");
  guild.kind = RoomKind::Space;
  // The awaited space now arrives. Scope and selection must stay where the user went, and nothing
  // may be left waiting, or a later list could still pull the window away.
  step([&](RootUpdate& u) { u.state.replace_room_list({joined("!c:hs.test", "C"), chat, guild}); });
  EXPECT_EQ(state.scope.kind, Kind::Home);
  EXPECT_EQ(state.selected_room_id, "!c:hs.test");
  EXPECT_EQ(navigation::awaited_room_id(state), nullptr);
}

}  // namespace
}  // namespace tovren::ui::invitations_test
