// Table tests of the pure parts: form parsers, flow choice, the inbox handlers and the sync control.
#include <gtest/gtest.h>

#include <atomic>

#include "accounts/test_support.h"
#include "matrix/auth/registration.h"
#include "matrix/auth/validation.h"
#include "matrix/session/matrix_task.h"
#include "matrix/session/session_handle.h"
#include "matrix/session/store.h"
#include "matrix/session/verification_notices.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

TEST(SignInForm, ParsersGiveTheirValuesAndTexts) {
  struct HsCase {
    const char* text;
    std::optional<HomeserverInput> expected;
  };
  // A bare server name is trimmed and kept as typed in both fields. A URL gets its trailing slash
  // and leaves the second field empty. Credentials, a query and a scheme other than HTTP or HTTPS
  // are refused.
  const HsCase hs[] = {
      {"  example.org:8448 ", HomeserverInput{"example.org:8448", "example.org:8448"}},
      {"https://matrix.example.org", HomeserverInput{"https://matrix.example.org/", std::nullopt}},
      {"http://10.0.0.1:8008", HomeserverInput{"http://10.0.0.1:8008/", std::nullopt}},
      {"https://u:p@example.org", std::nullopt},
      {"https://example.org/?q=1", std::nullopt},
      {"ftp://example.org", std::nullopt},
      {"https//example.org", std::nullopt},
  };
  for (const auto& c : hs) {
    auto r = parse_homeserver_input(c.text);
    if (c.expected) {
      EXPECT_EQ(r, Result<HomeserverInput>(*c.expected)) << c.text;
    } else {
      EXPECT_FALSE(r) << c.text;
    }
  }
  // The two refusal texts tell the forms apart. "https//example.org" lacks the colon, so it gets
  // the text for server names and not the one for URLs.
  EXPECT_EQ(parse_homeserver_input("https://u:p@example.org").error().text,
            "Enter a server name or an HTTP(S) URL without credentials, a query, or a fragment.");
  EXPECT_EQ(parse_homeserver_input("https//example.org").error().text, "Enter a server name such as example.org.");

  // Success with no value means a plain username, which names no server. A full Matrix ID yields
  // its server part after trimming, and a leading @ without a server is an error rather than a
  // plain name.
  EXPECT_EQ(parse_user_id_input("alice"), Result<std::optional<std::string>>(std::nullopt));
  EXPECT_EQ(parse_user_id_input(" @alice:hs.org "), Result<std::optional<std::string>>("hs.org"));
  EXPECT_EQ(parse_user_id_input("@alice").error().text, "Use a Matrix ID such as @username:example.org.");

  // Each row fills either expected or error and leaves the other null, which is how the loop picks
  // its branch.
  struct IdCase {
    const char* typed;
    const char* expected;  // nullptr: the error text follows
    const char* error;
  };
  // Missing parts are filled in from the signed-in user's ID, "@me:s.org": "bob" gains the sigil
  // and the server, "bob:t.org" only the sigil because it names its own server. The last two rows
  // fail with different texts, so the wording is checked per row.
  const IdCase ids[] = {
      {"bob", "@bob:s.org", nullptr},
      {"@bob", "@bob:s.org", nullptr},
      {"bob:t.org", "@bob:t.org", nullptr},
      {"bo b", nullptr, "Enter a Matrix ID, such as @user:example.org"},
      {"@@bob", nullptr, "Use a Matrix ID like @user:example.org"},
  };
  for (const auto& c : ids) {
    auto r = complete_user_id_input(c.typed, "@me:s.org");
    if (c.expected) {
      EXPECT_EQ(r, Result<std::string>(c.expected)) << c.typed;
    } else {
      ASSERT_FALSE(r) << c.typed;
      EXPECT_EQ(r.error().text, c.error) << c.typed;
    }
  }

  // Blank input is a valid answer meaning no date, not an error.
  EXPECT_EQ(parse_date_input("  "), Result<std::optional<std::int64_t>>(std::nullopt));
  // The result is midnight UTC in milliseconds: 2026-09-01 is day 20697 after 1970-01-01, and
  // 20697 * 86400000 = 1788220800000.
  EXPECT_EQ(parse_date_input("2026-09-01"), Result<std::optional<std::int64_t>>(1788220800000));
  // A well-formed date before 1970 has its own text. A day that does not exist, such as 30
  // February, shares the format text with a wrongly written date.
  EXPECT_EQ(parse_date_input("1969-12-31").error().text, "Dates must be on or after 1970-01-01");
  for (const char* bad : {"2026-02-30", "01/09/2026"}) {
    EXPECT_EQ(parse_date_input(bad).error().text, "Use YYYY-MM-DD for dates, for example 2026-09-01") << bad;
  }
}

TEST(ServerNames, AcceptedAndRefusedForms) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A port needs one or more digits and a value of at most 65535, so 65536 fails although it has
  // five digits. An IPv6 address needs both brackets and something between them, and only a colon
  // with a port may follow: "[::1]8448" is refused.
  const Case cases[] = {
      {"example.org", true},      {"matrix.example.org:8448", true}, {"localhost", true},
      {"127.0.0.1:8008", true},   {"[::1]", true},                   {"[2001:db8::1]:443", true},
      {"", false},                {":8448", false},                  {"example.org:", false},
      {"example.org:123456", false}, {"example.org:80a", false},     {"exa mple.org", false},
      {"example.org/path", false}, {"example.org?x=1", false},       {"[::1", false},
      {"[]", false},              {"[::1]8448", false},              {"ex@mple.org", false},
      {"example.org:65535", true}, {"example.org:65536", false},     {"[::1]:99999", false},
  };
  for (const Case& c : cases) {
    // The quotes around the text keep the empty name visible in a failure message.
    EXPECT_EQ(is_server_name(c.text), c.valid) << '"' << c.text << '"';
  }
}

// The directory name must stay the same for the same account, or an existing store would no longer
// be found under it.
TEST(StoreLocation, NamesFollowTheNormalFormOfTheUrl) {
  auto a = *parse_url("https://Example.org");
  auto b = *parse_url("https://example.org/");
  auto c = *parse_url("https://example.org:8448");
  // The case of the host and a missing trailing slash make no difference, since both URLs have the
  // same normal form. A different port does make a different store.
  EXPECT_EQ(store_dir_name(a, "alice"), store_dir_name(b, "alice"));
  EXPECT_NE(store_dir_name(a, "alice"), store_dir_name(c, "alice"));
  // The user part counts as it is given: the short name and the full Matrix ID of one user lead to
  // two different directories.
  EXPECT_NE(store_dir_name(a, "alice"), store_dir_name(a, "@alice:example.org"));
  // The name is the host, a dash and 32 more characters, here 12 + 32 = 44. An IPv6 host keeps its
  // brackets, and the port does not show in the readable part.
  EXPECT_EQ(store_dir_name(a, "alice").size(), std::string("example.org-").size() + 32);
  EXPECT_TRUE(store_dir_name(*parse_url("http://[::1]:8008"), "x").starts_with("[::1]-"));
  // The legacy form has no such 32-character tail. It drops the dots, the @ and the colon, and
  // keeps letters, digits, underscores and hyphens.
  EXPECT_EQ(legacy_store_dir_name(a, "@al_ice-1:example.org"), "exampleorg-al_ice-1exampleorg");
}

TEST(RegistrationFlows, TheSimplestUsableFlowIsChosen) {
  // Builds a server answer; completed lists the stages already done and is empty unless a case
  // sets it.
  auto answer = [](std::vector<std::vector<std::string>> flows, std::vector<std::string> completed = {}) {
    UiaAnswer a;
    a.flows = std::move(flows);
    a.completed = std::move(completed);
    a.session = "S";
    return a;
  };
  struct Case {
    UiaAnswer answer;
    std::optional<std::string> token;
    std::string expected;  // the chosen stage, or the error text
  };
  // Flows with an unsupported stage are passed over, and the dummy flow is preferred even when a
  // token was typed. Completed stages are skipped, so terms followed by dummy goes on with dummy.
  // With no flows at all the list in the error text is empty. A flow with nothing left to do gives
  // an error, even beside a usable dummy flow.
  const Case cases[] = {
      {answer({{"m.login.recaptcha"}, {"m.login.dummy"}}), std::nullopt, "m.login.dummy"},
      {answer({{"m.login.registration_token"}, {"m.login.dummy"}}), "t", "m.login.dummy"},
      {answer({{"m.login.registration_token", "m.login.terms"}}), std::nullopt,
       "enter the registration token from the homeserver administrator"},
      {answer({{"m.login.terms", "m.login.dummy"}}, {"m.login.terms"}), std::nullopt, "m.login.dummy"},
      {answer({}), std::nullopt,
       "this homeserver requires an unsupported registration flow (). Tovren supports dummy, registration-token, and "
       "terms flows"},
      {answer({{"m.login.dummy"}, {}}), std::nullopt,
       "homeserver requested registration authentication without a remaining stage"},
  };
  for (const auto& c : cases) {
    auto r = next_registration_auth(c.answer, c.token, std::nullopt);
    // One column serves both outcomes: the type of the chosen stage on success, the error text
    // otherwise.
    EXPECT_EQ(r ? r->value("type", "") : r.error().text, c.expected);
  }
}

TEST(InboxHandlers, EventsBecomeTheirNotes) {
  SessionInboxes in;
  // The context is filled with fixed answers, so the results depend on neither a real room nor the
  // real time: only @bob:s is a joined member, and the clock stands at 1000000 ms.
  HandlerContext ctx = default_handler_context();
  ctx.own_user_id = "@me:s";
  ctx.own_device_id = "MINE";
  ctx.is_joined_member = [](const std::string&, const std::string& user) { return user == "@bob:s"; };
  ctx.now_ms = [] { return std::uint64_t{1000000}; };

  // The typing list leaves out the own user, merges the repeated @b:s and comes back sorted.
  on_typing_event(in, ctx, "!r:s", {"@b:s", "@me:s", "@a:s", "@b:s"});
  EXPECT_EQ(typing_users(in, "!r:s"), (std::vector<std::string>{"@a:s", "@b:s"}));
  // Typing entries run out by themselves: asked for a moment 30 seconds ahead, the same room has
  // nobody typing.
  EXPECT_TRUE(typing_users(in, "!r:s", std::chrono::steady_clock::now() + std::chrono::seconds(30)).empty());

  // A repeated state is not reported again, so two "online" events give one change. The unknown
  // state "busy" is taken as offline, which is a change.
  on_presence_event(in, json{{"sender", "@a:s"}, {"content", {{"presence", "online"}}}});
  on_presence_event(in, json{{"sender", "@a:s"}, {"content", {{"presence", "online"}}}});
  on_presence_event(in, json{{"sender", "@a:s"}, {"content", {{"presence", "busy"}}}});
  EXPECT_EQ(take_presence_changes(in),
            (std::vector<PresenceChange>{{"@a:s", MemberPresence::Online}, {"@a:s", MemberPresence::Offline}}));

  const json edit = {{"type", "m.room.message"}, {"event_id", "$e"}, {"sender", "@a:s"},
                     {"content", {{"body", "x"}, {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$o"}}}}}};
  const json redaction = {{"type", "m.room.redaction"}, {"event_id", "$r"}, {"redacts", "$t"}, {"content", json::object()}};
  // Message text is never a verification request.
  const json fake = {{"type", "m.room.message"}, {"event_id", "$f"}, {"sender", "@a:s"},
                     {"content", {{"body", "verification-request:x"}, {"msgtype", "m.key.verification.request"}, {"to", "@me:s"}}}};
  // All three events leave a note. An edit is not a new message, and both the edit and the
  // redaction list their target next to their own ID, so that the event they change can be found.
  for (const json& e : {edit, redaction, fake}) on_timeline_event(in, ctx, "!r:s", e);
  auto items = take_pending_session_items(in);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0].new_message);
  EXPECT_EQ(items[0].event_ids, (std::vector<std::string>{"$e", "$o"}));
  EXPECT_EQ(items[1].redacts, std::optional<std::string>("$t"));
  EXPECT_EQ(items[1].event_ids, (std::vector<std::string>{"$r", "$t"}));
  EXPECT_FALSE(verification_request_of(items[2]));

  // Rings only from a joined member, addressed to this user, not expired; lifetime capped.
  auto ring = [](const char* sender, json mentions, std::uint64_t ts, std::uint64_t lifetime) {
    return json{{"type", "m.rtc.notification"}, {"event_id", "$n"}, {"sender", sender}, {"origin_server_ts", ts},
                {"content", {{"m.mentions", mentions}, {"lifetime", lifetime}, {"notification_type", "ring"},
                             {"m.relates_to", {{"rel_type", "m.reference"}, {"event_id", "$m"}}}}}};
  };
  // Sent at 990000 with a lifetime of 500000, which is capped at 120000, so this ring lasts until
  // 1110000 and is still live at 1000000.
  on_timeline_event(in, ctx, "!r:s", ring("@bob:s", {{"room", true}}, 990000, 500000));
  // The next three are refused, each for one reason: @eve:s is not a joined member, the mentions
  // name neither the room nor this user, and the last one ended at 900000 + 30000 = 930000, before
  // now.
  on_timeline_event(in, ctx, "!r:s", ring("@eve:s", {{"room", true}}, 990000, 30000));
  on_timeline_event(in, ctx, "!r:s", ring("@bob:s", {{"user_ids", {"@x:s"}}}, 990000, 30000));
  on_timeline_event(in, ctx, "!r:s", ring("@bob:s", {{"room", true}}, 900000, 30000));
  auto rings = take_ring_notices(in);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], (RingNotice{"!r:s", "@bob:s", "ring", "$n", 990000 + 120000, false}));

  // To-device call signals count only when Olm-encrypted from the device they name.
  const json keys = {{"type", "io.element.call.encryption_keys"}, {"sender", "@bob:s"},
                     {"content", {{"conf_id", 5}, {"device_id", "BOBDEV"}, {"call_id", ""}}}};
  // The same content is sent three times: unencrypted, encrypted but from device OTHER, and
  // encrypted from the BOBDEV it names. Only the third is queued.
  on_to_device_event(in, ctx, ReceivedToDevice{keys, false, std::nullopt});
  on_to_device_event(in, ctx, ReceivedToDevice{keys, true, std::string("OTHER")});
  on_to_device_event(in, ctx, ReceivedToDevice{keys, true, std::string("BOBDEV")});
  auto received = take_call_signal_queue(in);
  ASSERT_EQ(received.size(), 1u);
  // A conf_id that is not a string does not drop the signal; it is queued with an empty room ID.
  EXPECT_EQ(received[0].room_id, "");
  // The refused rings leave a note too, so the count is four although only one became a ring
  // notice. The to-device signals add nothing here.
  EXPECT_EQ(take_pending_session_items(in).size(), 4u);  // one note per ring event
  // The take above emptied the notes, so an empty result here shows that this request left none of
  // its own.
  on_to_device_event(in, ctx, ReceivedToDevice{json{{"type", "m.key.verification.request"}, {"sender", "@eve:s"},
                                                    {"content", {{"transaction_id", "t1"}}}}});
  EXPECT_TRUE(take_pending_session_items(in).empty());
}

// A request to verify, from another person or another own device, in a room or to-device, is noted
// only once the session's encryption took it up and holds it for the user's answer.
TEST(InboxHandlers, VerificationRequestsTheEncryptionHoldsBecomeNotices) {
  SessionInboxes in;
  // Stands in for the session's encryption: it holds exactly two requests, each matched by sender
  // and ID together.
  const AwaitsVerificationAnswer held = [](const std::string& sender, const std::string& id) {
    return (sender == "@bob:s" && id == "$v") || (sender == "@me:s" && id == "t2");
  };
  auto in_room = [](const char* sender, const char* id, const char* msgtype) {
    return json{{"type", "m.room.message"}, {"event_id", id}, {"sender", sender},
                {"content", {{"msgtype", msgtype}, {"to", "@me:s"}, {"body", "verification-request:x"}}}};
  };
  auto to_device = [](const char* sender, const char* id) {
    return json{{"type", "m.key.verification.request"}, {"sender", sender}, {"content", {{"transaction_id", id}}}};
  };
  note_room_verification_request(in, held, in_room("@bob:s", "$v", "m.key.verification.request"));
  note_room_verification_request(in, held, in_room("@eve:s", "$w", "m.key.verification.request"));  // not taken up
  // The sender and ID are held, but the message type is not a verification request, so the
  // encryption's answer alone is not enough.
  note_room_verification_request(in, held, in_room("@bob:s", "$v", "m.text"));
  // The sender is the own user, as it is when another own device asks. t2 is held and noted, t3 is
  // not.
  note_to_device_verification_request(in, held, to_device("@me:s", "t2"));
  note_to_device_verification_request(in, held, to_device("@me:s", "t3"));
  // An empty function means there is no encryption to ask, and nothing is noted.
  note_room_verification_request(in, nullptr, in_room("@bob:s", "$v", "m.key.verification.request"));  // no encryption
  std::vector<std::optional<VerificationRequestNotice>> notices;
  for (const auto& item : take_pending_session_items(in)) notices.push_back(verification_request_of(item));
  // Every note must read back as a request: any other kind would appear here as an empty entry and
  // break the comparison.
  EXPECT_EQ(notices, (std::vector<std::optional<VerificationRequestNotice>>{VerificationRequestNotice{"@bob:s", "$v"},
                                                                            VerificationRequestNotice{"@me:s", "t2"}}));
}

TEST(SyncControl, StartsStopsAndNeverRunsASecondLoop) {
  auto runtime = test::value_of(test::run(create_matrix_runtime())).ptr;
  ASSERT_TRUE(runtime);
  // The client lives on the runtime's I/O thread, so it is made there.
  auto made = test::run(spawn_on_runtime(runtime->get(), []() -> QCoro::Task<Held<MatrixClient>> {
    co_return Held<MatrixClient>{std::make_shared<MatrixClient>(mx::Client::Options{})};
  }));
  ASSERT_TRUE(made);
  auto session = std::make_shared<SessionHandle>("https://hs/", "me", runtime, made->ptr, SessionInboxes{});
  // Drops the test's own hold on the client, leaving the session with the one it was given.
  made.reset();
  // The counters are atomic because the loop body and the test's checks can run on different
  // threads.
  struct Counts {
    std::atomic<int> started{0}, running{0}, max_running{0}, steps_after_abort{0};
  };
  auto counts = std::make_shared<Counts>();
  SyncLoopBody loop = [counts](ClientPtr, Sender<SyncStatus> status, Receiver<SyncWake> control,
                               mx::CancelToken token) -> QCoro::Task<void> {
    ++counts->started;
    int now = ++counts->running;
    // Records the highest number of loops alive at once, which must stay at 1 even when a new
    // start replaces an old loop.
    counts->max_running = std::max(counts->max_running.load(), now);
    status.send(SyncStatus{SyncStatus::Kind::Synced, {}});
    while (true) {
      // The short wait limits how long a cancelled token goes unnoticed to about 5 ms; a wake or a
      // time-out just goes round again.
      auto got = co_await control.receive(std::chrono::milliseconds(5));
      if (got.outcome == Receiver<SyncWake>::Outcome::closed) break;
      if (token.cancelled()) break;
    }
    --counts->running;
  };

  // Two starts without a stop between them. The second must get a running loop of its own, shown
  // by its Synced status, and must not overlap the first.
  auto first = start_sync_with(*session, loop);
  auto second = start_sync_with(*session, loop);
  EXPECT_EQ(test::run(second.status.receive()).value, std::optional<SyncStatus>(SyncStatus{SyncStatus::Kind::Synced, {}}));
  stop_sync(*session);
  // After a stop the session does not start again: the status channel is closed at the first read,
  // with no Synced before it.
  auto third = start_sync_with(*session, loop);
  EXPECT_EQ(test::run(third.status.receive()).outcome, Receiver<SyncStatus>::Outcome::closed);
  // Gives a cancelled loop several of its 5 ms waits to end. The empty task then makes a round
  // trip through the runtime before the counters are read.
  QThread::msleep(50);
  test::run(spawn_on_runtime(runtime->get(), []() -> QCoro::Task<int> { co_return 0; }));
  EXPECT_EQ(counts->max_running.load(), 1);
  EXPECT_EQ(counts->running.load(), 0);
  // An upper bound and not an exact count, since the first loop may be replaced before its body
  // ever runs.
  EXPECT_LE(counts->started.load(), 2);
}

}  // namespace
}  // namespace tovren::matrix

