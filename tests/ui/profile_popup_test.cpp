// The user-profile popup as plain functions: where the card opens, what it shows for whom, when
// moderation is offered, and how Message finds or starts the direct chat.
#include <gtest/gtest.h>

#include "ui/navigation/awaited_room.h"
#include "ui/profile_popup/profile_popup_builder.h"
#include "ui/profile_popup/profile_popup_handlers.h"
#include "ui/app/root_state.h"
#include "ui/app/root_update.h"
#include "root_fixtures.h"

namespace tovren::ui::profile_popup_test {
namespace {

MemberSummary member(std::string id, std::string name = "", std::int64_t level = 0,
                     MemberMembership membership = MemberMembership::Joined) {
  MemberSummary m;
  m.user_id = std::move(id);
  m.name = std::move(name);
  m.power_level = level;
  m.membership = membership;
  return m;
}

// own_level goes into the room apart from the members, so a caller who lists the own user gives
// that member the same level. The thresholds are fixed: inviting needs 0, kicking and banning need
// 50.
RoomSummary room(std::string id, RoomKind kind, std::vector<MemberSummary> members, std::int64_t own_level = 0) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.kind = kind;
  r.members = std::move(members);
  r.own_power_level = own_level;
  r.power_levels.invite = 0;
  r.power_levels.kick = 50;
  r.power_levels.ban = 50;
  return r;
}

// Works as a press on the person: opening the same person a second time closes the card. The
// update is local, so tasks queued by the opening are gone with it and do not show up in the
// counts of a test's own RootUpdate.
void open(RootState& s, const MemberSummary& m, std::optional<std::string> room_id = std::nullopt) {
  RootUpdate u(s);
  profile_popup::open_user_profile(u, m, 100, 100, std::move(room_id));
}

TEST(ProfilePopupPlace, TheCardStaysInsideTheWindow) {
  // The card is 340 px wide and keeps 8 px from the window's edges. It opens 8 px below the
  // pointer, so y 100 gives top 108. With 342 px or less under the pointer it goes 330 px above
  // instead: at 458 of 800 exactly 342 are left, and 458 - 330 = 128. At 300 of 320 that would be
  // -30, so the top stops at 8.
  struct Case {
    const char* what;
    double x, y, w, h;
    profile_popup::CardPlace place;
  } cases[] = {
      {"below the pointer", 100, 100, 1200, 800, {100, 108}},
      {"near the right edge", 1190, 100, 1200, 800, {1200 - 340 - 8, 108}},
      {"near the left edge", 2, 100, 1200, 800, {8, 108}},
      {"exactly 342 px above the bottom: above", 100, 458, 1200, 800, {100, 128}},
      {"one pixel higher: below", 100, 457, 1200, 800, {100, 465}},
      {"low in a short window: never over the top", 100, 300, 1200, 320, {100, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_popup::card_place(c.x, c.y, c.w, c.h), c.place) << c.what;
  // A window narrower than the card keeps its left edge 8 px in.
  EXPECT_EQ(profile_popup::card_place(50, 10, 200, 800).left, 8);
}

TEST(ProfilePopupSnapshot, ShowsThePersonAndLeavesOutTheOwnActions) {
  RootState s;
  s.own_user_id = "@me:example.org";
  open(s, member("@ann:example.org", "Ann"));
  ProfilePopupSnapshot snap = build_profile_popup_snapshot(s);
  EXPECT_TRUE(snap.open);
  EXPECT_EQ(snap.display_name, "Ann");
  EXPECT_EQ(snap.initial, "A");
  EXPECT_EQ(snap.server, "example.org");
  EXPECT_FALSE(snap.own);

  open(s, member("@me:example.org", "Me"));  // another person: replaces the content
  EXPECT_TRUE(build_profile_popup_snapshot(s).own);

  open(s, member("nocolon", ""));
  snap = build_profile_popup_snapshot(s);
  // Without a colon there is no server part to show, so the text falls back to Matrix. The empty
  // name leaves no letter for the initial, and the id stands in for the name.
  EXPECT_EQ(snap.server, "Matrix");
  EXPECT_EQ(snap.initial, "?");
  EXPECT_EQ(snap.display_name, "nocolon");

  open(s, member("nocolon"));  // the same person again closes it
  EXPECT_FALSE(build_profile_popup_snapshot(s).open);
}

TEST(ProfilePopupSnapshot, ModerationFollowsMembershipAndPowerLevels) {
  // What is shown follows the membership, what is enabled follows the power levels, and the two
  // are worked out separately: for the banned person kick and ban are hidden and still count as
  // enabled. Own level 50 meets the 50 that kicking needs, but the target must be strictly below
  // it, so 50 over 50 is refused with the second reason.
  struct Case {
    const char* what;
    std::int64_t own;
    std::optional<MemberSummary> target;  // none: not a member of the room
    bool invite_shown, kick_shown, ban_shown;
    bool kick_enabled, ban_enabled;
    std::string kick_reason;
  } cases[] = {
      {"admin over a member", 100, member("@bo:x", "Bo", 0), false, true, true, true, true, ""},
      {"member over a member", 0, member("@bo:x", "Bo", 0), false, true, true, false, false,
       "Your power level 0 is below the 50 this needs"},
      {"moderator over an equal", 50, member("@bo:x", "Bo", 50), false, true, true, false, false,
       "Their power level 50 is not below your 50"},
      {"an invited person can be kicked", 100, member("@bo:x", "Bo", 0, MemberMembership::Invited), false, true, true,
       true, true, ""},
      {"a banned person: nothing", 100, member("@bo:x", "Bo", 0, MemberMembership::Banned), false, false, false, true,
       true, ""},
      {"not in the room: invite and ban", 100, std::nullopt, true, false, true, true, true, ""},
  };
  for (const Case& c : cases) {
    RootState s;
    s.own_user_id = "@me:x";
    std::vector<MemberSummary> members{member("@me:x", "Me", c.own)};
    if (c.target) members.push_back(*c.target);
    s.replace_room_list({room("!r:x", RoomKind::Text, members, c.own)});
    // With no target Bo is opened as a joined member who is not in the room's list. Invite is
    // still expected, so the room's own members decide here, not the membership passed in.
    open(s, c.target.value_or(member("@bo:x", "Bo")), "!r:x");
    const ProfilePopupSnapshot snap = build_profile_popup_snapshot(s);
    EXPECT_EQ(snap.invite_shown, c.invite_shown) << c.what;
    EXPECT_EQ(snap.kick_shown, c.kick_shown) << c.what;
    EXPECT_EQ(snap.ban_shown, c.ban_shown) << c.what;
    EXPECT_EQ(snap.kick.enabled, c.kick_enabled) << c.what;
    EXPECT_EQ(snap.ban.enabled, c.ban_enabled) << c.what;
    EXPECT_EQ(snap.kick.tooltip, c.kick_reason) << c.what;
  }
  // The own profile and a popup opened outside a room offer no moderation.
  RootState s;
  s.own_user_id = "@me:x";
  s.replace_room_list({room("!r:x", RoomKind::Text, {member("@me:x", "Me", 100)}, 100)});
  open(s, member("@me:x", "Me", 100), "!r:x");
  ProfilePopupSnapshot snap = build_profile_popup_snapshot(s);
  // Level 100 would be enough for all three, so it is the own profile that hides them.
  EXPECT_FALSE(snap.invite_shown || snap.kick_shown || snap.ban_shown);
  open(s, member("@bo:x", "Bo"));
  snap = build_profile_popup_snapshot(s);
  EXPECT_FALSE(snap.invite_shown || snap.kick_shown || snap.ban_shown);
}

// A banned person is offered Unban alone, whether the card knows the ban from the room's members,
// from the banned row it was opened from, or from the member panel's banned list of that room.
TEST(ProfilePopupSnapshot, ABannedPersonIsOfferedUnbanOnly) {
  struct Case {
    const char* what;
    std::int64_t own;
    MemberMembership among_members;  // Joined: not among them
    MemberMembership opened_as;
    const char* panel_banned_room;  // the room of the panel's banned list holding Bo ("" none)
    bool unban_shown, unban_enabled;
    std::string unban_reason;
    std::int64_t bo_level = 0;
  } cases[] = {
      {"banned among the members", 100, MemberMembership::Banned, MemberMembership::Banned, "", true, true, ""},
      {"opened from a banned row", 100, MemberMembership::Joined, MemberMembership::Banned, "", true, true, ""},
      {"on the panel's banned list", 100, MemberMembership::Joined, MemberMembership::Joined, "!r:x", true, true, ""},
      {"banned in another room only", 100, MemberMembership::Joined, MemberMembership::Joined, "!other:x", false, false,
       ""},
      {"below the ban level", 0, MemberMembership::Joined, MemberMembership::Banned, "", true, false,
       "Your power level 0 is below the 50 this needs"},
      {"banned at the own level", 50, MemberMembership::Banned, MemberMembership::Banned, "", true, false,
       "Their power level 50 is not below your 50", 50},
  };
  for (const Case& c : cases) {
    RootState s;
    s.own_user_id = "@me:x";
    std::vector<MemberSummary> members{member("@me:x", "Me", c.own)};
    // Bo's level is set only here, while the card below is opened with level 0. The last case
    // expects a refusal that names 50, so the level of the room's member counts over the one
    // passed in.
    if (c.among_members == MemberMembership::Banned) members.push_back(member("@bo:x", "Bo", c.bo_level, MemberMembership::Banned));
    s.replace_room_list({room("!r:x", RoomKind::Text, members, c.own)});
    s.members.banned_room = c.panel_banned_room;
    // The list counts only together with banned_room: for !other:x Bo is on it as well, yet the
    // card of !r:x offers no unban.
    if (*c.panel_banned_room) s.members.banned = {member("@bo:x", "Bo", 0, MemberMembership::Banned)};
    open(s, member("@bo:x", "Bo", 0, c.opened_as), "!r:x");
    const ProfilePopupSnapshot snap = build_profile_popup_snapshot(s);
    EXPECT_EQ(snap.unban_shown, c.unban_shown) << c.what;
    // With no unban on offer its enabled flag and reason are not compared, and the card must fall
    // back to invite and ban, as for someone outside the room.
    if (c.unban_shown) {
      EXPECT_FALSE(snap.invite_shown || snap.kick_shown || snap.ban_shown) << c.what;
      EXPECT_EQ(snap.unban.enabled, c.unban_enabled) << c.what;
      EXPECT_EQ(snap.unban.tooltip, c.unban_reason) << c.what;
    } else {
      EXPECT_TRUE(snap.invite_shown && snap.ban_shown) << c.what;
    }
  }
  // Unban goes out at once for the card's room, and the card closes.
  RootState s;
  s.own_user_id = "@me:x";
  s.session = placeholder_session();
  s.replace_room_list({room("!r:x", RoomKind::Text, {member("@me:x", "Me", 100)}, 100)});
  open(s, member("@bo:x", "Bo", 0, MemberMembership::Banned), "!r:x");
  // A new update after open(): with a session, opening queues a read of its own, and the count
  // below is for the unban alone.
  RootUpdate u(s);
  profile_popup::unban_shown_member(u);
  EXPECT_FALSE(s.members.profile_popup);
  EXPECT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(s.status_text, "Unbanning @bo:x...");
}

TEST(ProfilePopupModeration, TheConfirmationKeepsTheRoomItWasAskedFor) {
  RootState s;
  s.own_user_id = "@me:x";
  s.replace_room_list({room("!a:x", RoomKind::Text, {member("@me:x", "Me", 100), member("@bo:x", "Bo")}, 100),
                       room("!b:x", RoomKind::Text, {member("@me:x", "Me", 100), member("@bo:x", "Bo")}, 100)});
  s.selected_room_id = "!a:x";
  {
    RootUpdate u(s);
    // No room is passed; the card takes the selected room, !a:x, and ask_ban stores that id with
    // the question.
    profile_popup::open_sender_profile(u, "@bo:x", "Bo", 10, 10);
    profile_popup::ask_ban(u);
  }
  EXPECT_EQ(build_profile_popup_snapshot(s).confirmation.text, "Ban Bo from this room?");
  s.selected_room_id = "!b:x";  // the selection moves on while the question is open
  ASSERT_TRUE(s.profile_popup.confirmation);
  EXPECT_EQ(s.profile_popup.confirmation->room_id, "!a:x");
  s.status_text.clear();
  RootUpdate u(s);
  // Without a session the question and the card are closed all the same, but no task and no status
  // text follow.
  profile_popup::confirm(u);
  EXPECT_FALSE(s.members.profile_popup);  // the popup closes at once
  EXPECT_FALSE(s.profile_popup.confirmation);
  EXPECT_TRUE(u.tasks.empty()) << "no session: nothing is sent";
  EXPECT_EQ(s.status_text, "");
  // With a session the ban goes out for the room the question was asked in.
  s.session = placeholder_session();
  {
    RootUpdate again(s);
    profile_popup::open_sender_profile(again, "@bo:x", "Bo", 10, 10);
    EXPECT_EQ(s.members.profile_popup->room_id, std::optional<std::string>("!b:x"));  // the room now shown
    // One confirm serves both questions; which of them was asked decides the action, here the
    // kick.
    profile_popup::ask_kick(again);
    profile_popup::confirm(again);
    // Opening the card also asks whether the person's identity changed.
    std::vector<std::string> names;
    for (const auto& task : again.tasks) names.push_back(task.name);
    // The identity read comes first because the card is opened before the question is confirmed;
    // both tasks collect in the same update.
    EXPECT_EQ(names, (std::vector<std::string>{"load_identity_change", "member_action"}));
    EXPECT_EQ(s.status_text, "Kicking @bo:x...");
  }
}

// The card asks whether the person's identity changed (never for the own profile); the answer
// counts only while it still shows that person, and the acknowledgement takes the notice away.
TEST(ProfilePopupIdentity, AChangedIdentityIsShownUntilAcknowledged) {
  RootState s;
  s.own_user_id = "@me:x";
  s.session = placeholder_session();
  {
    RootUpdate u(s);
    profile_popup::open_user_profile(u, member("@me:x", "Me"), 100, 100, std::nullopt);
    // A session is there, so the missing task is due to the own profile and not to being signed
    // out.
    EXPECT_TRUE(u.tasks.empty());
  }
  RootUpdate u(s);
  profile_popup::open_user_profile(u, member("@bo:x", "Bo"), 100, 100, std::nullopt);
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "load_identity_change");
  // An answer comes later than the question, and the card may show someone else by then; the user
  // id is compared so that a warning about one person does not appear on another's card.
  profile_popup::apply_identity_change(u, "@al:x", true);  // an answer about someone no longer shown
  EXPECT_FALSE(build_profile_popup_snapshot(s).identity_changed);
  profile_popup::apply_identity_change(u, "@bo:x", true);
  ProfilePopupSnapshot shown = build_profile_popup_snapshot(s);
  EXPECT_TRUE(shown.identity_changed);
  EXPECT_EQ(shown.identity_changed_text, profile_popup::identity_changed_notice);
  // This only queues the request. The notice stays up until a successful outcome is applied, so a
  // failed write does not lose the warning.
  profile_popup::acknowledge_identity_change(u);
  ASSERT_EQ(u.tasks.size(), 2u);
  EXPECT_EQ(u.tasks[1].name, "acknowledge_identity_change");
  profile_popup::apply_identity_acknowledged(u, "@bo:x", std::unexpected(Error("disk full")));
  EXPECT_TRUE(build_profile_popup_snapshot(s).identity_changed);  // not kept: still shown
  EXPECT_EQ(s.status_text, "Could not acknowledge the identity change: disk full");
  profile_popup::apply_identity_acknowledged(u, "@bo:x", Status{});
  EXPECT_FALSE(build_profile_popup_snapshot(s).identity_changed);
  EXPECT_EQ(s.status_text, profile_popup::identity_acknowledged_status);
}

TEST(ProfilePopupMessage, AnExistingDirectChatIsOpenedAndNothingIsCreated) {
  RootState s;
  // The two rooms ahead of the right one each miss one condition: !name:x is a direct chat in
  // which only a display name reads @bob:x, and !group:x holds the real Bob but is no direct chat.
  // As they come first, a looser match would pick one of them.
  s.replace_room_list({room("!name:x", RoomKind::Direct, {member("@bob-lookalike:x", "@bob:x")}),
                       room("!group:x", RoomKind::Text, {member("@bob:x", "Bob")}),
                       room("!dm:x", RoomKind::Direct, {member("@bob:x", "Bob")})});
  s.status_text = "unchanged";
  open(s, member("@bob:x", "Bob"));
  RootUpdate u(s);
  // No session is set in this test: opening a chat that exists needs none.
  profile_popup::start_direct_chat(u, "@bob:x");
  EXPECT_FALSE(s.members.profile_popup);
  EXPECT_EQ(s.selected_room_id, std::optional<std::string>("!dm:x"));
  EXPECT_EQ(s.scope.kind, NavigationScope::Kind::Direct);
  EXPECT_EQ(s.status_text, "unchanged");
  EXPECT_TRUE(u.tasks.empty());
}

TEST(ProfilePopupMessage, WithoutADirectChatOneIsStartedOnlyWithASession) {
  RootState s;
  // Only a display name matches: that room does not count.
  s.replace_room_list({room("!name:x", RoomKind::Direct, {member("@other:x", "@bob:x")})});
  s.status_text = "unchanged";
  {
    RootUpdate u(s);
    profile_popup::start_direct_chat(u, "@bob:x");
    EXPECT_TRUE(u.tasks.empty());
    EXPECT_EQ(s.status_text, "unchanged");
  }
  s.session = placeholder_session();
  RootUpdate u(s);
  profile_popup::start_direct_chat(u, "@bob:x");
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(u.tasks[0].name, "open_direct_chat");
  EXPECT_EQ(s.status_text, "Starting a chat with @bob:x...");
}

TEST(ProfilePopupMessage, TheOutcomeOpensTheChatOnceListed) {
  struct Case {
    const char* what;
    bool in_list;
    bool failed;
    std::string status;
    // The selection expected after the update step; nullopt means only that the new room must not
    // be selected yet.
    std::optional<std::string> selected;
  } cases[] = {
      {"in the refreshed list", true, false, "Chat opened", "!new:x"},
      {"not yet in the list: direct messages, no room", false, false, "Chat opened", std::nullopt},
      {"a refusal shows its text", false, true, "Could not open chat: M_FORBIDDEN: not allowed", "!old:x"},
  };
  for (const Case& c : cases) {
    RootState s;
    s.replace_room_list({room("!old:x", RoomKind::Text, {})});
    s.selected_room_id = "!old:x";
    // room_id holds either the new id or the error; rooms is filled on success only, so a failed
    // case changes neither the list nor the selection.
    port::CreationOutcome out;
    if (c.failed) {
      out.room_id = std::unexpected(Error("M_FORBIDDEN: not allowed"));
    } else {
      out.room_id = "!new:x";
      std::vector<RoomSummary> list{room("!old:x", RoomKind::Text, {})};
      if (c.in_list) list.push_back(room("!new:x", RoomKind::Direct, {member("@bob:x", "Bob", 0, MemberMembership::Invited)}));
      out.rooms = list;
    }
    RootUpdate u(s);
    profile_popup::apply_open_chat_result(u, std::move(out));
    // When the new room is not listed yet, this call opens nothing and the wait stays in the
    // state, where a later call can finish it.
    navigation::open_awaited_room(u);  // as the update step does after every handler
    EXPECT_EQ(s.status_text, c.status) << c.what;
    if (c.selected) {
      EXPECT_EQ(s.selected_room_id, c.selected) << c.what;
    } else {
      EXPECT_NE(s.selected_room_id, std::optional<std::string>("!new:x")) << c.what;
    }
    if (!c.failed) {
      EXPECT_EQ(s.scope.kind, NavigationScope::Kind::Direct) << c.what;
    }
    if (!c.failed && !c.in_list) {
      // The sync brings the chat: it opens.
      RootUpdate synced(s);
      s.replace_room_list({room("!old:x", RoomKind::Text, {}),
                           room("!new:x", RoomKind::Direct, {member("@bob:x", "Bob", 0, MemberMembership::Invited)})});
      navigation::open_awaited_room(synced);
      EXPECT_EQ(s.selected_room_id, std::optional<std::string>("!new:x")) << c.what;
    }
  }
}

TEST(ProfilePopupVerify, OnlySaysWhereToVerifyAndStaysOpen) {
  RootState s;
  open(s, member("@bob:x", "Bob"));
  RootUpdate u(s);
  // The hint is text only: no verification is started, so there is no task and the card stays as
  // it was.
  profile_popup::show_device_verification_hint(u);
  EXPECT_TRUE(s.members.profile_popup);
  EXPECT_EQ(s.status_text, "Choose a specific device in Account settings to verify it.");
  EXPECT_TRUE(u.tasks.empty());
}

}  // namespace
}  // namespace tovren::ui::profile_popup_test
