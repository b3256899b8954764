// The invitations and mentions panes, the sidebar's rows for them, the room intro and navigation
// between conversations, on a plain root state: what the builders show and where the handlers
// leave the window.
#include <gtest/gtest.h>

#include "ui/invites/invitation_cards.h"
#include "ui/navigation/conversation_navigation.h"
#include "ui/navigation/navigation_root.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/panes/mentions_pane.h"
#include "ui/panes/sidebar_activity.h"
#include "ui/sidebar/sidebar_builder.h"
#include "ui/timeline/room_intro.h"
#include "root_fixtures.h"
#include "ui/labels/short_labels.h"

namespace tovren::ui::panes_test {
namespace {

using Kind = NavigationScope::Kind;
using Selection = NavigationSelection::Kind;

using Root = SignedInRoot;

// The name is the id without its first character, so "!child" is named "child"; the labels and
// titles expected below ("space / child", "#locked") rest on this. The id must not be empty, since
// substr(1) on an empty string throws.
RoomSummary room(const char* id, RoomKind kind, std::vector<std::string> children = {}) {
  RoomSummary r;
  r.id = id;
  r.name = std::string(id).substr(1);
  r.kind = kind;
  r.children = std::move(children);
  return r;
}

// Fills timestamp_ms but neither message.timestamp, the sender's display name nor a thread root; a
// test that needs one of those sets it on the entry afterwards.
port::MentionEntry mention(const char* room_id, const char* event_id, std::int64_t ts, std::string body = "hi") {
  port::MentionEntry e;
  e.room_id = room_id;
  e.message.event_id = event_id;
  e.message.sender = "@bob:hs.test";
  e.message.body = std::move(body);
  e.timestamp_ms = ts;
  return e;
}

// Gives event ids without their rooms, in list order, so one event id mentioned in two rooms shows
// up as two equal strings.
std::vector<std::string> ids(const MentionsInboxState& inbox) {
  std::vector<std::string> out;
  for (const auto& e : inbox.entries) out.push_back(e.message.event_id);
  return out;
}

// Each case loads and applies one page over the same starting list. Older pages are merged in by
// room and event id and sorted by time, while a first page takes the list's place.
TEST(MentionsInbox, PagesMergeByRoomAndEventNewestFirst) {
  struct Case {
    const char* what;
    bool older;
    port::MentionsPage page;
    std::vector<std::string> entries;
    std::optional<std::string> token;
    std::optional<std::string> notice;
  } cases[] = {
      {"a first page replaces the list", false, {{mention("!r", "$x", 5), mention("!r", "$a", 9)}, "t2", std::nullopt},
       {"$a", "$x"}, "t2", std::nullopt},
      {"an older page keeps the copy already shown", true, {{mention("!r", "$b", 8, "new copy"), mention("!r", "$z", 1)}, std::nullopt, std::nullopt},
       {"$b", "$c", "$z"}, std::nullopt, std::nullopt},
      {"the same event in another room is another mention", true, {{mention("!s", "$b", 8)}, "t3", std::nullopt},
       {"$b", "$b", "$c"}, "t3", std::nullopt},
      {"equal times keep the order they came in", true, {{mention("!r", "$e1", 7), mention("!r", "$e2", 7)}, "t3", std::nullopt},
       {"$b", "$e1", "$e2", "$c"}, "t3", std::nullopt},
      {"an older page's notice keeps its token", true, {{mention("!r", "$d", 2)}, "t9", std::string(port::mentions_timed_out_notice)},
       {"$b", "$c", "$d"}, "t1", std::string(port::mentions_timed_out_notice)},
      {"a first page's notice replaces token and notice", false, {{}, std::nullopt, std::string("partial")},
       {}, std::nullopt, std::string("partial")},
  };
  for (const Case& c : cases) {
    Root root;
    MentionsInboxState& inbox = root.state.panes.mentions;
    // The starting times leave room on both sides and between: an older page's entries at 7 land
    // between "$b" (8) and "$c" (6), and one at 1 or 2 lands after both.
    inbox.entries = {mention("!r", "$b", 8, "old copy"), mention("!r", "$c", 6)};
    inbox.next_token = "t1";
    RootUpdate u(root.state);
    // Starting the load gives the inbox its request number and sets the loading flag; the page
    // below has to be applied under that same number to count as the answer.
    panes::load_mentions(u, c.older);
    ASSERT_EQ(u.tasks.size(), 1u) << c.what;
    EXPECT_TRUE(inbox.loading) << c.what;
    panes::apply_mentions_page(u, inbox.request, c.older, c.page);
    EXPECT_FALSE(inbox.loading) << c.what;
    EXPECT_EQ(ids(inbox), c.entries) << c.what;
    // For the older page with a notice the expected token is the starting "t1", not the page's
    // "t9", so asking again repeats the same step back through the history.
    EXPECT_EQ(inbox.next_token, c.token) << c.what;
    EXPECT_EQ(inbox.notice, c.notice) << c.what;
    // The id alone cannot show which copy survived the merge, so the body is compared too. First
    // pages are left out because they replace the old copy, and "$b" in "!s" because it is a
    // separate mention.
    for (const auto& e : inbox.entries)
      if (e.message.event_id == "$b" && e.room_id == "!r" && c.older) EXPECT_EQ(e.message.body, "old copy") << c.what;
  }
}

// Follows one inbox through a refused load, an abandoned one and a failed one, with the same
// update throughout; the list and token set here must come through all three unchanged.
TEST(MentionsInbox, OneLoadAtATimeStaleAnswersDroppedAndFailuresKeepTheList) {
  Root root;
  MentionsInboxState& inbox = root.state.panes.mentions;
  inbox.entries = {mention("!r", "$a", 3)};
  inbox.next_token = "t1";
  inbox.notice = "earlier failure";
  RootUpdate u(root.state);
  // The first load is for a first page and the second for an older one: a load under way blocks
  // either kind, so the task count stays at one.
  panes::load_mentions(u, false);
  panes::load_mentions(u, true);  // refused: one load runs
  EXPECT_EQ(u.tasks.size(), 1u);
  EXPECT_FALSE(inbox.notice) << "a new load clears the notice";
  // Kept before the mention is opened, so that the answer can later be delivered under the
  // abandoned load's number.
  const std::uint64_t first = inbox.request;

  // Opening a mention abandons the load: its answer no longer applies.
  root.state.replace_room_list({room("!r", RoomKind::Text)});
  // The opening is a request of its own and ends the loading state at once, although the load's
  // task has not answered.
  panes::open_mention(u, "!r", "$a");
  EXPECT_FALSE(inbox.loading);
  // Had this first page been applied it would have replaced the list with "$late", so finding "$a"
  // alone proves that the whole answer was dropped.
  panes::apply_mentions_page(u, first, false, port::MentionsPage{{mention("!r", "$late", 9)}, std::nullopt, std::nullopt});
  EXPECT_EQ(ids(inbox), std::vector<std::string>{"$a"});

  // A new load is accepted because the opening cleared the loading flag. Its number is read afresh
  // below, so the error counts as the current answer and its text reaches the notice.
  panes::load_mentions(u, false);
  panes::apply_mentions_page(u, inbox.request, false, std::unexpected(Error("M_UNKNOWN: down")));
  EXPECT_EQ(ids(inbox), std::vector<std::string>{"$a"}) << "the list stays";
  EXPECT_EQ(inbox.next_token, "t1") << "the token stays";
  EXPECT_EQ(inbox.notice, "Could not load mentions: M_UNKNOWN: down");

  // A plain RootState has no session, unlike the fixture used above. Both entry points must then
  // do nothing that needs one: no task is started and the inbox view is not entered.
  RootState signed_out;
  RootUpdate none(signed_out);
  panes::load_mentions(none, false);
  panes::show_mentions_inbox(none);
  EXPECT_TRUE(none.tasks.empty());
  EXPECT_EQ(signed_out.main_view, MainView::Home) << "without a session the empty view shows";
}

// Sets the two fields that opening a mention depends on: the event id to find the message by, and
// the thread root to narrow the page by.
ChatMessage message(const char* event_id, std::optional<std::string> thread_root = std::nullopt) {
  ChatMessage m;
  m.event_id = event_id;
  m.thread.root = std::move(thread_root);
  return m;
}

// Messages go in oldest first. Each token pages on from its own end, and an empty one means that
// there is nothing further on that side.
port::ContextPage context_page(std::vector<ChatMessage> messages, port::ContextToken older, port::ContextToken newer) {
  port::ContextPage page;
  page.page.messages = std::move(messages);
  page.older = std::move(older);
  page.newer = std::move(newer);
  return page;
}

// Opening takes two steps: open_mention starts loading the context, and apply_opened_mention moves
// the window once it is there. The test checks the state between the steps as well as after them.
TEST(MentionsInbox, OpeningAMentionOpensItsRoomInItsScopeAtTheMessage) {
  Root root;
  root.state.replace_room_list({room("!space", RoomKind::Space, {"!child"}), room("!child", RoomKind::Text),
                                room("!home", RoomKind::Text)});
  // Starts from a room outside the space, so that both the scope and the selected room have to
  // change when the mention opens.
  root.state.selected_room_id = "!home";
  root.state.main_view = MainView::Mentions;
  MentionsInboxState& inbox = root.state.panes.mentions;
  inbox.entries = {mention("!child", "$m", 4), mention("!gone", "$g", 3)};
  RootUpdate u(root.state);
  // The room is in the list, but the event is not among the inbox's entries, and that alone is
  // enough to start no task.
  panes::open_mention(u, "!child", "$unknown");  // not an entry of the inbox
  EXPECT_TRUE(u.tasks.empty());
  panes::open_mention(u, "!child", "$m");
  ASSERT_EQ(u.tasks.size(), 1u) << "the history around the message is loaded first";
  EXPECT_EQ(root.state.selected_room_id, "!home") << "nothing moves before it arrives";
  // Carries what the opening was started with: its request number, room, event and thread root.
  // The answer is matched against the inbox by that number, so it must be read after open_mention.
  const panes::MentionOpen open{inbox.request, "!child", "$m", std::nullopt};
  // "$m" is the second of three messages, which gives the scroll request's first row 1. The page
  // has an older token and no newer one, so history can be paged backwards from here.
  panes::apply_opened_mention(u, open, context_page({message("$old"), message("$m"), message("$new")}, "t-old", std::nullopt));
  EXPECT_EQ(root.state.scope, (NavigationScope{Kind::Space, "!space"}));
  EXPECT_EQ(root.state.selected_room_id, "!child");
  EXPECT_EQ(root.state.main_view, MainView::Conversation);
  ASSERT_TRUE(root.state.timeline.messages);
  EXPECT_EQ(root.state.timeline.messages->size(), 3u) << "the conversation shows the page around the mention";
  EXPECT_EQ(root.state.timeline.scroll_request.place.first_row, 1u) << "the list is asked to show the mention at its top";
  EXPECT_FALSE(root.state.timeline.scroll_request.place.at_newest);
  ASSERT_TRUE(root.state.timeline.history_window);
  EXPECT_TRUE(root.state.timeline.history_window->from_context);
  EXPECT_EQ(root.state.timeline.older_page_token, "t-old") << "older history pages on from the context";
  EXPECT_FALSE(root.state.timeline.history_window->newer_token) << "no newer token: the live end is in the page";

  // The first mention left the conversation on screen. Without going back to the inbox, the next
  // answer would be dropped as belonging to a view already left, and no notice would appear.
  root.state.main_view = MainView::Mentions;
  panes::open_mention(u, "!gone", "$g");
  // The context does hold "$g", so the missing room is what makes the mention unavailable: "!gone"
  // is an inbox entry but was not put in the room list.
  panes::apply_opened_mention(u, {inbox.request, "!gone", "$g", std::nullopt}, context_page({message("$g")}, {}, {}));
  EXPECT_EQ(inbox.notice, panes::mention_unavailable_text);
  EXPECT_EQ(root.state.main_view, MainView::Mentions) << "the inbox stays";
}

// Covers what can happen between asking for a mention's context and getting it, and the narrowing
// of that context to a thread. An empty list of shown messages stands for a conversation that was
// not opened.
TEST(MentionsInbox, AnOpenedMentionIsDroppedOrNarrowedAsItsStateRequires) {
  struct Case {
    const char* what;
    bool leave_inbox;
    bool newer_request;
    Result<port::ContextPage> page;
    std::optional<std::string> thread_root;
    std::optional<std::string> notice;
    std::vector<std::string> shown;  // the conversation's messages; empty: it was not opened
  };
  // "$root", "$r1" and "$m" form one thread and "$a" lies outside it. Narrowing must therefore
  // drop "$a", keep the root itself and leave "$m" in row 2 instead of row 3.
  const std::vector<ChatMessage> page{message("$root"), message("$a"), message("$r1", "$root"), message("$m", "$root")};
  const Case cases[] = {
      {"the inbox was left", true, false, context_page(page, "t", "u"), std::nullopt, std::nullopt, {}},
      {"a later load or open started", false, true, context_page(page, "t", "u"), std::nullopt, std::nullopt, {}},
      {"the context failed", false, false, std::unexpected(Error("This message is no longer available")), std::nullopt,
       std::string("Could not open mention: This message is no longer available"), {}},
      {"the page lacks the message", false, false, context_page({message("$a")}, "t", "u"), std::nullopt,
       std::string(panes::mention_unavailable_text), {}},
      {"a thread reply shows its thread only", false, false, context_page(page, "t", "u"), std::string("$root"), std::nullopt,
       {"$root", "$r1", "$m"}},
  };
  for (const Case& c : cases) {
    Root root;
    root.state.replace_room_list({room("!r", RoomKind::Text)});
    root.state.main_view = MainView::Mentions;
    MentionsInboxState& inbox = root.state.panes.mentions;
    inbox.entries = {mention("!r", "$m", 4)};
    // The inbox entry gets the same thread root as the MentionOpen built below, so the two
    // describe one and the same mention.
    inbox.entries[0].message.thread.root = c.thread_root;
    RootUpdate u(root.state);
    panes::open_mention(u, "!r", "$m");
    const panes::MentionOpen open{inbox.request, "!r", "$m", c.thread_root};
    // The view changes after the context was asked for, so the answer finds the user elsewhere and
    // must neither pull them into the room nor leave a notice.
    if (c.leave_inbox) root.state.main_view = MainView::Invitations;
    // This load takes a new request number, which makes the one held in the MentionOpen out of
    // date; its answer is then dropped without a notice.
    if (c.newer_request) panes::load_mentions(u, false);
    panes::apply_opened_mention(u, open, c.page);
    EXPECT_EQ(inbox.notice, c.notice) << c.what;
    std::vector<std::string> shown;
    // The messages count as shown when the mention's room is the selected one; otherwise the list
    // stays empty, which is what the dropped and failed cases expect.
    if (root.state.selected_room_id == "!r" && root.state.timeline.messages)
      for (const ChatMessage& m : *root.state.timeline.messages) shown.push_back(m.event_id);
    EXPECT_EQ(shown, c.shown) << c.what;
    // The page came with the older token "t", which belongs to the whole room's history. Paging on
    // with it would bring messages from outside the thread, so it must not be kept.
    if (c.thread_root) {
      EXPECT_FALSE(root.state.timeline.older_page_token) << "a thread's context pages no further";
      EXPECT_EQ(root.state.timeline.scroll_request.place.first_row, 2u) << c.what;
    }
  }
}

// Goes from an empty inbox that is loading to a filled one, and checks what a row falls back on
// when its room, sender name or time cannot be shown properly.
TEST(MentionsPane, TextsRowsAndLimits) {
  RootState state;
  state.replace_room_list({room("!space", RoomKind::Space, {"!child"}), room("!child", RoomKind::Text)});
  MentionsInboxState& inbox = state.panes.mentions;
  inbox.loading = true;
  panes::MentionsPaneSnapshot s = panes::build_mentions_pane_snapshot(state);
  EXPECT_EQ(s.refresh_label, "Loading…");
  EXPECT_EQ(s.empty_text, "Loading mentions…");
  EXPECT_FALSE(s.show_more);

  inbox.loading = false;
  std::string long_body;
  // Each "é" takes two bytes in UTF-8, so the body is 1200 bytes long; a cut at 500 bytes would
  // leave 250 characters.
  for (int i = 0; i < 600; ++i) long_body += "é";
  inbox.entries = {mention("!child", "$a", 0, long_body), mention("!unknown", "$b", 0)};
  inbox.entries[0].message.sender_display_name = "Bob";
  // A time this far off cannot be formatted as a date, so the row shows the message's own
  // timestamp text, set on the next line, as it stands.
  inbox.entries[1].timestamp_ms = 400000000000000000;  // no calendar date
  inbox.entries[1].message.timestamp = "400000000000000000";
  inbox.next_token = "t";
  s = panes::build_mentions_pane_snapshot(state);
  EXPECT_EQ(s.refresh_label, "Refresh");
  EXPECT_TRUE(s.show_more);
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].element_id, "mention-0");
  // A room inside a space is labelled with the space's name before its own; the second row's room
  // is not in the list, so its label falls back to the bare id.
  EXPECT_EQ(s.rows[0].room_label, "space / child");
  EXPECT_EQ(s.rows[0].sender, "Bob");
  // QString counts UTF-16 units, and "é" is one unit, so this size equals the number of
  // characters.
  EXPECT_EQ(QString::fromStdString(s.rows[0].body).size(), 500) << "cut by characters, not bytes";
  EXPECT_EQ(s.rows[1].room_label, "!unknown");
  EXPECT_EQ(s.rows[1].sender, "@bob:hs.test");
  EXPECT_EQ(s.rows[1].time_text, "400000000000000000");
  // The emoji takes two UTF-16 units. Counting units would stop in the middle of it, while
  // counting characters keeps it whole and drops just the "b".
  EXPECT_EQ(first_characters("a😀b", 2), "a😀") << "a character outside the basic plane is one character";
}

// The activity rows carry totals over the room list: two invitations make an invite count of 2,
// and the highlights of the text and the direct room make 3 + 2 = 5 mentions.
TEST(SidebarActivity, CountsAndActiveRowsUnderHomeOnly) {
  Root root;
  RoomSummary a = room("!a", RoomKind::Text), b = room("!b", RoomKind::Direct), inv = room("!i", RoomKind::Invite);
  a.highlights = 3;
  b.highlights = 2;
  // Were this added in, the mention count would come out as 12 instead of 5.
  inv.highlights = 7;  // an invitation's count is not a mention
  root.state.replace_room_list({a, b, inv, room("!j", RoomKind::Invite)});
  root.state.main_view = MainView::Mentions;
  const ChannelSidebarSnapshot sidebar = build_channel_sidebar_snapshot(root.state);
  EXPECT_TRUE(sidebar.activity.shown);
  EXPECT_TRUE(sidebar.activity.signed_in);
  EXPECT_EQ(sidebar.invite_count, 2u);
  EXPECT_EQ(sidebar.mention_count, 5u);
  EXPECT_TRUE(sidebar.mentions_active);
  EXPECT_FALSE(sidebar.invites_active);
  // The main view is still Mentions here, so it is the scope that hides the rows, not the view.
  root.state.scope = {Kind::Direct, {}};
  EXPECT_FALSE(build_sidebar_activity_rows(root.state).shown);
}

// Each case navigates from the Direct scope with "!h1" selected. The target comes from the
// requested room if it is in the scope, else from what the scope remembers, else from a fallback.
TEST(Navigation, ScopesRememberTheirPlaceAndFallBack) {
  struct Case {
    const char* what;
    std::function<void(RootState&)> setup;
    NavigationScope scope;
    std::optional<std::string> room_id;
    MainView view;
    std::optional<std::string> selected;
  } cases[] = {
      {"a requested room of the scope opens", [](RootState&) {}, {Kind::Home, {}}, "!h2", MainView::Conversation, "!h2"},
      {"a room outside the scope is not opened", [](RootState&) {}, {Kind::Home, {}}, "!child", MainView::Conversation, "!h1"},
      {"the scope's remembered room", [](RootState& s) { s.navigation.selections[{Kind::Home, {}}] = {Selection::Room, "!h2"}; },
       {Kind::Home, {}}, std::nullopt, MainView::Conversation, "!h2"},
      {"a remembered room that left the list falls back to the selected room",
       [](RootState& s) { s.navigation.selections[{Kind::Home, {}}] = {Selection::Room, "!left"}; },
       {Kind::Home, {}}, std::nullopt, MainView::Conversation, "!h1"},
      {"remembered invitations", [](RootState& s) { s.navigation.selections[{Kind::Home, {}}] = {Selection::Invites, {}}; },
       {Kind::Home, {}}, std::nullopt, MainView::Invitations, "!h1"},
      {"invitations remembered for a space are dropped",
       [](RootState& s) { s.navigation.selections[{Kind::Space, "!space"}] = {Selection::Invites, {}}; },
       {Kind::Space, "!space"}, std::nullopt, MainView::Conversation, "!child"},
      {"a space of voice channels shows its first one", [](RootState&) {}, {Kind::Space, "!talk"}, std::nullopt,
       MainView::Conversation, "!voice"},
      {"Home without rooms but with an invitation", [](RootState& s) {
         // Replaces the whole room list, so Home is left with an invitation and no room to open,
         // and the invitations are shown instead of the empty view.
         s.replace_room_list({room("!inv", RoomKind::Invite)});
         s.selected_room_id.reset();
       }, {Kind::Home, {}}, std::nullopt, MainView::Invitations, std::nullopt},
      {"Direct without rooms", [](RootState&) {}, {Kind::Direct, {}}, std::nullopt, MainView::Home, std::nullopt},
  };
  for (const Case& c : cases) {
    Root root;
    // The hierarchy is what calls "!voice" a voice channel; the room list below has it as Text.
    // The space has no other child, so it has to fall back to this one.
    root.state.space_hierarchies["!talk"] = {SpaceRoomSummary{}};
    root.state.space_hierarchies["!talk"][0].room_id = "!voice";
    root.state.space_hierarchies["!talk"][0].kind = RoomKind::Voice;
    // "!h1" and "!h2" are in neither space and so belong to Home, while "!child" and "!voice" are
    // reached through their spaces. No direct chat is listed, which leaves the Direct scope empty.
    root.state.replace_room_list({room("!space", RoomKind::Space, {"!child"}), room("!talk", RoomKind::Space, {"!voice"}),
                                  room("!h1", RoomKind::Text), room("!h2", RoomKind::Text), room("!child", RoomKind::Text),
                                  room("!voice", RoomKind::Text)});
    root.state.scope = {Kind::Direct, {}};
    root.state.selected_room_id = "!h1";
    root.state.main_view = MainView::Conversation;
    // Runs after the defaults are in place, so a case can override the room list, the selection or
    // the remembered places.
    c.setup(root.state);
    RootUpdate u(root.state);
    navigation::navigate_to_room(u, c.scope, c.room_id);
    EXPECT_EQ(root.state.scope, c.scope) << c.what;
    EXPECT_EQ(root.state.main_view, c.view) << c.what;
    // Showing the invitations leaves "!h1" selected underneath, but entering the empty Direct
    // scope clears the selection, so no room from another scope stays selected there.
    EXPECT_EQ(root.state.selected_room_id, c.selected) << c.what;
  }
}

// Here the remembered places are written by navigation itself, not put into the state by hand as
// in the table above.
TEST(Navigation, ComingBackShowsWhatTheScopeShowedAndInvitesLiveUnderHome) {
  Root root;
  root.state.replace_room_list({room("!space", RoomKind::Space, {"!child"}), room("!h1", RoomKind::Text),
                                room("!h2", RoomKind::Text), room("!child", RoomKind::Text)});
  RootUpdate u(root.state);
  navigation::navigate_to_room(u, {Kind::Home, {}}, "!h2");
  // Nothing is remembered for the space yet and no room is asked for, so its one child opens.
  navigation::navigate_to_room(u, {Kind::Space, "!space"}, std::nullopt);
  EXPECT_EQ(root.state.selected_room_id, "!child");
  navigation::navigate_to_room(u, {Kind::Home, {}}, std::nullopt);
  EXPECT_EQ(root.state.selected_room_id, "!h2") << "Home's last room comes back";

  // Set directly instead of by navigating, so that show_invites alone has to bring the scope back
  // to Home. The old error must go as well, or it would stand above a freshly opened pane.
  root.state.scope = {Kind::Space, "!space"};
  root.state.invites.error = "Could not accept invite: x";
  navigation::show_invites(u);
  EXPECT_EQ(root.state.main_view, MainView::Invitations);
  EXPECT_EQ(root.state.scope, (NavigationScope{Kind::Home, {}}));
  EXPECT_FALSE(root.state.invites.error);
  // Going away and back to Home shows the invitations again.
  navigation::navigate_to_room(u, {Kind::Space, "!space"}, std::nullopt);
  EXPECT_EQ(root.state.main_view, MainView::Conversation);
  // Home last showed "!h2" as a room; opening the invitations has since replaced that memory, so
  // asking for no room in particular brings the invitations back.
  navigation::navigate_to_room(u, {Kind::Home, {}}, std::nullopt);
  EXPECT_EQ(root.state.main_view, MainView::Invitations);
}

// One state holds four rooms, and selecting each in turn gives the variants: a direct chat without
// and with another member, and a channel the user may not or may edit.
TEST(RoomIntro, DirectChatsAndChannels) {
  Root root;
  // Needed to tell the user apart from the other members; the name and id line of a direct chat
  // are about the other person.
  root.state.own_user_id = "@me:hs.test";
  RoomSummary alone = room("!alone", RoomKind::Direct);
  MemberSummary me;
  me.user_id = "@me:hs.test";
  me.name = "Me";
  alone.members = {me};
  RoomSummary chat = room("!chat", RoomKind::Direct);
  MemberSummary bob;
  bob.user_id = "@bob:hs.test";
  bob.name = "Bob";
  chat.members = {me, bob};
  RoomSummary locked = room("!locked", RoomKind::Text);
  // The user's own level is left at its default here, which is not enough for the required 50; the
  // next room gives them 100 against the same 50 and so offers the edit button.
  locked.power_levels.state_default = 50;
  RoomSummary mine = room("!mine", RoomKind::Text);
  mine.own_power_level = 100;
  mine.power_levels.state_default = 50;
  root.state.replace_room_list({alone, chat, locked, mine});
  root.state.main_view = MainView::Conversation;

  root.state.selected_room_id = "!alone";
  RoomIntro intro = build_room_intro(root.state);
  EXPECT_TRUE(intro.shown);
  EXPECT_TRUE(intro.user_id_line.empty()) << "no other member";
  // With nobody else in the chat the tile's colour is taken from the room id; once there is
  // another member, as in "!chat", it is taken from that member's user id.
  EXPECT_EQ(intro.tile_colour, room_intro_tile_colour("!alone"));

  root.state.selected_room_id = "!chat";
  intro = build_room_intro(root.state);
  EXPECT_EQ(intro.user_id_line, "@bob:hs.test");
  EXPECT_EQ(intro.tile_colour, room_intro_tile_colour("@bob:hs.test"));
  EXPECT_FALSE(intro.show_edit) << "a direct chat never offers Edit Channel";
  // A position of 0 means that the text starts with this sentence; what follows it is left open.
  EXPECT_EQ(intro.text.rfind("This is the beginning of your conversation with ", 0), 0u) << intro.text;

  root.state.selected_room_id = "!locked";
  intro = build_room_intro(root.state);
  EXPECT_EQ(intro.title, "Welcome to #locked!");
  EXPECT_EQ(intro.text, "This is the start of the #locked channel.");
  EXPECT_FALSE(intro.show_edit);
  root.state.selected_room_id = "!mine";
  EXPECT_TRUE(build_room_intro(root.state).show_edit);

  // The room is still "!mine", whose intro was shown a moment ago. A token means that the start of
  // the history is not loaded, so an intro above the messages would be untrue.
  root.state.timeline.older_page_token = "older";
  EXPECT_FALSE(build_room_intro(root.state).shown) << "older history is still to come";
  // An empty id must still give a fixed colour instead of failing.
  EXPECT_EQ(room_intro_tile_colour(""), 0x57F287u);
}

// Two invitations that differ in invite_sender: with it the card gets a block for the inviter,
// without it the element id stays empty and a plain line of text stands in.
TEST(InvitationCards, TheInviterBlockNamesTheInviterOnlyWhenThereIsOne) {
  RootState state;
  RoomSummary with = room("!a:hs.test", RoomKind::Invite);
  with.invite_sender = "@bob:hs.test";
  RoomSummary without = room("!b:hs.test", RoomKind::Invite);
  state.replace_room_list({with, without});
  invites::InvitationsSnapshot snap = invites::build_invitations_snapshot(state);
  ASSERT_EQ(snap.cards.size(), 2u);
  EXPECT_EQ(snap.cards[0].sender_element_id, "invite-sender-!a:hs.test");
  // The invitation gives a user id and no display name, so the id serves as the name.
  EXPECT_EQ(snap.cards[0].inviter_name, "@bob:hs.test");
  // The block opens the inviter's profile popup.
  EXPECT_TRUE(snap.cards[0].profile.enabled);
  EXPECT_TRUE(snap.cards[0].profile.tooltip.empty());
  EXPECT_TRUE(snap.cards[1].sender_element_id.empty());
  EXPECT_EQ(snap.cards[1].inviter, "From: Unknown");
}

}  // namespace
}  // namespace tovren::ui::panes_test
