// The verification dialog's state on a plain root state: what each stage shows, which incoming
// requests are followed, and that results and progress apply only to the session and flow they
// were asked for.
#include <gtest/gtest.h>

#include "ui/dialogs/verification/verification_handlers.h"
#include "ui/dialogs/verification/verification_snapshot.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/app/root_state.h"

namespace tovren::ui::verification_dialog_test {
namespace {

namespace stage = verification_stage;
using Phase = port::VerificationProgress::Phase;

// The aliasing constructor pairs an empty owner with a non-null address, so the handle tests as a
// live session yet owns nothing and deletes nothing. Only its identity is usable: the pointer
// leads to an int, so a handler that called through it would break. `which` must be 0 or 1, the
// two markers there are.
SessionHandle fake_session(int which = 0) {
  // Static storage keeps both addresses fixed, so two calls with the same index give handles that
  // compare equal and index 1 gives a different session.
  static int markers[2] = {0, 0};
  return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&markers[which]));
}

constexpr const char* me = "@alice:localhost";

RootState signed_in() {
  RootState s;
  // Marker 0 is the current session in every test here; `fake_session(1)` then plays a session
  // that has since been replaced.
  s.session = fake_session();
  s.own_user_id = me;
  s.settings.appearance.reduce_motion = true;  // layers close at once
  return s;
}

// A flow of the own account followed in `view`.
RootState following(VerificationView view, const std::string& flow = "flow-1") {
  // The fields are written directly rather than through the handlers, so no task, status line or
  // message comes with the flow and a test sees just what its own call adds.
  RootState s = signed_in();
  s.verification.verification_user_id = me;
  s.verification.verification_flow_id = flow;
  s.verification.verification_view = std::move(view);
  s.layers.verification = true;
  return s;
}

// Each stage is put into a fresh state and read back through the snapshot builder. Accept is
// offered for just one row, a request that came from the other side (`Requested{false}`), and the
// compare buttons only with the emojis.
TEST(VerificationDialog, EachStageShowsItsTextAndButtons) {
  struct Case {
    VerificationView view;
    std::string text;
    bool accept, compare;
    std::string footer;
  } cases[] = {
      {stage::Requested{true}, "Waiting for the other device to accept the verification request...", false, false, "Cancel"},
      {stage::Requested{false}, "Accept this request to begin verification with your other device.", true, false, "Cancel"},
      {stage::Accepted{}, "Request accepted. Waiting for the other device to start emoji comparison...", false, false, "Cancel"},
      {stage::Starting{}, "Starting emoji comparison...", false, false, "Cancel"},
      {stage::Emojis{{{"🐶", "Dog"}, {"🔑", "Key"}}}, "Confirm these emoji appear in the same order on both devices.", false, true, "Cancel"},
      {stage::Verified{}, "This device is verified.", false, false, "Okay"},
      {stage::Cancelled{}, "Verification was cancelled. Start a new request if you still want to verify this device.", false, false,
       "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // `c.view` is copied into the state, so the table stays intact and no stage inherits anything
    // from the one before it.
    VerificationSnapshot s = build_verification_snapshot(following(c.view));
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.stage_text, c.text);
    EXPECT_EQ(s.accept_shown, c.accept);
    EXPECT_EQ(s.compare_shown, c.compare);
    EXPECT_EQ(s.footer_label, c.footer);
    // The message line is separate from the stage text: it stays empty until a handler reports
    // something.
    EXPECT_TRUE(s.message.empty());
  }
  // The vector comparison also fixes the order of the emojis, which matters because the user is
  // asked to compare them in order.
  EXPECT_EQ(build_verification_snapshot(following(stage::Emojis{{{"🐶", "Dog"}, {"🔑", "Key"}}})).emojis,
            (std::vector<SasEmoji>{{"🐶", "Dog"}, {"🔑", "Key"}}));
  EXPECT_FALSE(build_verification_snapshot(signed_in()).open);
}

// Verifying another person: the texts that would speak of this account's devices name that person.
TEST(VerificationDialog, AFlowWithAnotherPersonNamesThem) {
  struct Case {
    VerificationView view;
    std::string text;
  } cases[] = {
      {stage::Requested{false}, "Accept this request to begin verification with @bob:localhost."},
      {stage::Accepted{}, "Request accepted. Waiting for the other device to start emoji comparison..."},
      {stage::Emojis{{{"🐶", "Dog"}}}, "Confirm these emoji appear in the same order on both devices."},
      {stage::Verified{}, "@bob:localhost is verified."},
      {stage::Cancelled{}, "Verification was cancelled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RootState s = following(c.view);
    // Only the flow's user changes while `own_user_id` stays Alice's, and that difference alone
    // switches the wording. Accepted and Emojis speak of "the other device", which fits both
    // situations, so their texts match those of an own-account flow.
    s.verification.verification_user_id = "@bob:localhost";
    EXPECT_EQ(build_verification_snapshot(s).stage_text, c.text);
  }
}

// A request is followed only if it comes from the current session, its flow was not closed before,
// and no unfinished flow or outgoing request occupies the dialog. A finished stage such as
// Verified no longer counts as occupied and gives way.
TEST(VerificationDialog, IncomingRequestsOpenTheDialogNeverOverAnOpenFlow) {
  struct Case {
    const char* name;
    // Held by value and changed by the handler, which is why the loop below takes its cases by
    // non-const reference.
    RootState state;
    std::string sender;
    // False sends the request with marker 1 while the state holds marker 0, as if it had been
    // queued for an earlier session.
    bool session_matches;
    bool applied;
  } cases[] = {
      {"own device", signed_in(), me, true, true},
      {"another person", signed_in(), "@bob:localhost", true, true},
      {"another session", signed_in(), me, false, false},
      {"flow already closed", [] { RootState s = signed_in(); s.verification.closed_verification_flows.insert("new"); return s; }(), me, true,
       false},
      {"while a flow is shown", following(stage::Emojis{{{"🐶", "Dog"}}}), me, true, false},
      {"while a request is on its way", [] { RootState s = signed_in(); s.verification.verification_view = stage::Requested{true}; return s; }(),
       me, true, false},
      {"after a finished flow", following(stage::Verified{}), me, true, true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootUpdate u(c.state);
    verification::apply_incoming_verification_request(u, c.session_matches ? fake_session() : fake_session(1), c.sender, "new");
    // Comparing the optional with "new" covers both refusals: an empty id and a retained "flow-1"
    // each differ from it. In the last row "flow-1" must be replaced by "new".
    EXPECT_EQ(c.state.verification.verification_flow_id == std::optional<std::string>("new"), c.applied);
    if (c.applied) {
      // The `false` marks a request made by the other side, the variant whose dialog offers the
      // accept button.
      EXPECT_EQ(c.state.verification.verification_view, VerificationView(stage::Requested{false}));
      EXPECT_TRUE(c.state.layers.verification);
      EXPECT_EQ(c.state.status_text, "Device verification requested.");
    }
  }
}

// Results are matched by the generation taken when the request was made, because no flow id exists
// until the answer arrives. The test walks one state through request, early cancel, late success,
// then a second request that fails.
TEST(VerificationDialog, ARequestResultAppliesOnlyToTheRequestStillShown) {
  RootState s = signed_in();
  {
    // Each step has its own update in its own block, so `u.tasks` counts only what that step
    // queued.
    RootUpdate u(s);
    verification::request_device_verification(u, "PHONE");
    ASSERT_EQ(u.tasks.size(), 1u);
  }
  EXPECT_EQ(s.status_text, "Requesting verification from device PHONE...");
  EXPECT_EQ(s.verification.verification_message, s.status_text);
  // Saved before the cancel, so that the late answer below can carry the number of the abandoned
  // request.
  const std::uint64_t first = s.verification.request_generation;
  {
    // Cancelled before the flow id came back: nothing is sent then, the dialog closes.
    RootUpdate u(s);
    verification::cancel_verification(u);
    // With no flow id there is nothing to name to the other device, so the cancel is purely local.
    EXPECT_TRUE(u.tasks.empty());
  }
  EXPECT_EQ(s.status_text, "Verification cancelled");
  EXPECT_FALSE(s.verification.verification_view);
  {
    // The late result is not followed; the flow it created is cancelled on the other device.
    RootUpdate u(s);
    // The answer is a success, but for a request no longer shown. Dropping it silently would leave
    // the other device waiting on flow "late", hence the one cancel task.
    verification::apply_verification_request_result(u, port::VerificationRequestSent{me, "late"}, first);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "cancel_verification");
  }
  EXPECT_FALSE(s.verification.verification_flow_id);
  EXPECT_FALSE(s.verification.verification_view);

  {
    RootUpdate u(s);
    verification::request_device_verification(u, "PHONE");
  }
  {
    RootUpdate u(s);
    // This time the generation is read from the state, so the failure belongs to the request on
    // screen and is applied.
    verification::apply_verification_request_result(u, std::unexpected(Error("the selected device is no longer available")),
                                                    s.verification.request_generation);
  }
  // A failed request stays visible as the Cancelled stage, with the reason in the message line,
  // instead of closing the dialog.
  EXPECT_EQ(s.verification.verification_view, VerificationView(stage::Cancelled{}));
  EXPECT_EQ(s.status_text, "Verification request failed: the selected device is no longer available");
  EXPECT_EQ(build_verification_snapshot(s).message, s.status_text);
}

TEST(VerificationDialog, ActionResultsAndProgressApplyOnlyToTheirFlow) {
  RootState s = following(stage::Emojis{{{"🐶", "Dog"}}});
  {
    RootUpdate u(s);
    // The action's name goes into the texts as given: "confirm" makes "Verification confirm..."
    // now and "Verification confirm failed: ..." later.
    verification::run_verification_action(u, "confirm");
    EXPECT_EQ(u.tasks.size(), 1u);
  }
  EXPECT_EQ(build_verification_snapshot(s).message, "Verification confirm...");
  {
    RootUpdate u(s);
    // A success for a different flow must not touch the running text; otherwise an old answer
    // would end the wait for "flow-1".
    verification::apply_verification_action_result(u, me, "other-flow", "confirm", Status{});
  }
  EXPECT_EQ(s.status_text, "Verification confirm...");
  {
    RootUpdate u(s);
    verification::apply_verification_action_result(u, me, "flow-1", "confirm",
                                                   std::unexpected(Error("verification flow is not available")));
  }
  EXPECT_EQ(s.status_text, "Verification confirm failed: verification flow is not available");
  EXPECT_EQ(s.verification.verification_message, s.status_text);

  port::VerificationProgress done{Phase::Done, false, {}};
  {
    RootUpdate u(s);
    // The return value tells the caller whether the progress was taken. A wrong session and a
    // wrong flow id are tried separately, as either alone must be enough to refuse it.
    EXPECT_FALSE(verification::apply_verification_progress(u, fake_session(1), me, "flow-1", done));
    EXPECT_FALSE(verification::apply_verification_progress(u, fake_session(), me, "other-flow", done));
  }
  // The refused `done` would have turned this into Verified, so the unchanged emojis show that
  // neither call got through.
  EXPECT_EQ(s.verification.verification_view, VerificationView(stage::Emojis{{{"🐶", "Dog"}}}));
  {
    // The same failure twice sets the line once; the next good poll clears it.
    RootUpdate u(s);
    verification::apply_verification_check_error(u, fake_session(), me, "flow-1", Error("verification request is not available"));
    verification::apply_verification_check_error(u, fake_session(), me, "flow-1", Error("verification request is not available"));
  }
  EXPECT_EQ(s.verification.verification_message, "Could not check device verification: verification request is not available");
  {
    RootUpdate u(s);
    EXPECT_TRUE(verification::apply_verification_progress(u, fake_session(), me, "flow-1", done));
  }
  EXPECT_EQ(s.verification.verification_view, VerificationView(stage::Verified{}));
  EXPECT_TRUE(s.verification.verification_message.empty());
  // Finishing also records the flow as closed, so a repeated request with the same id is refused.
  // With no active flow left there is nothing more to poll.
  EXPECT_TRUE(s.verification.closed_verification_flows.contains("flow-1"));
  EXPECT_FALSE(verification::active_verification_flow(s));
}

// Closing and the outcome are separate steps: the dialog goes and the flow is recorded straight
// away, while the final status line waits for the answer. A failed cancel changes only that line
// and does not bring the dialog back.
TEST(VerificationDialog, CancellingAFollowedFlowReportsWhetherItWentThrough) {
  for (bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    RootState s = following(stage::Requested{true});
    {
      RootUpdate u(s);
      verification::cancel_verification(u);
      ASSERT_EQ(u.tasks.size(), 1u);
      EXPECT_EQ(u.tasks[0].name, "cancel_verification");
    }
    EXPECT_TRUE(s.verification.closed_verification_flows.contains("flow-1"));
    EXPECT_FALSE(s.verification.verification_view);  // closed at once with reduced motion
    // Success must not be announced while the cancel task is still unanswered.
    EXPECT_NE(s.status_text, "Verification cancelled");
    {
      RootUpdate u(s);
      verification::apply_verification_cancel_result(u, succeeds ? Status{} : Status(std::unexpected(Error("M_FORBIDDEN: not yours"))));
    }
    EXPECT_EQ(s.status_text, succeeds ? "Verification cancelled" : "Could not cancel verification: M_FORBIDDEN: not yours");
    // The cancelled flow never opens the dialog again.
    RootUpdate u(s);
    // "flow-1" is in the closed set whether or not the cancel succeeded, so both passes of the
    // loop expect the refusal.
    verification::apply_incoming_verification_request(u, fake_session(), me, "flow-1");
    EXPECT_FALSE(s.verification.verification_view);
  }
}

// The cancel can be answered while the dialog still animates out; a poll answered after that,
// which already sees the flow cancelled, must neither keep the dialog open nor poll again.
TEST(VerificationDialog, ACancelledFlowsLatePollDoesNotKeepTheClosingDialogOpen) {
  // Cancelled is the answer that fits the cancel; the other two are polls that still saw the flow
  // in progress. All of them have to be ignored alike.
  for (Phase late : {Phase::Cancelled, Phase::AwaitingStart, Phase::SasStarted}) {
    SCOPED_TRACE(static_cast<int>(late));
    RootState s = following(stage::Accepted{});
    // Overrides the fixture so that closing has an exit phase, in which the layer is marked as
    // closing but its state still exists.
    s.settings.appearance.reduce_motion = false;
    {
      RootUpdate u(s);
      verification::cancel_verification(u);
    }
    ASSERT_TRUE(is_layer_closing(s, verification::layer_id));
    // The entry exists because the assertion above passed. Its number identifies this particular
    // close and has to be handed to `finish_layer_close` below.
    const std::uint64_t generation = s.overlays.closing.find(std::string_view(verification::layer_id))->second;
    {
      RootUpdate u(s);
      verification::apply_verification_cancel_result(u, Status{});
    }
    EXPECT_FALSE(verification::active_verification_flow(s)) << "no new poll while it closes";
    {
      RootUpdate u(s);
      EXPECT_FALSE(verification::apply_verification_progress(u, fake_session(), me, "flow-1", {late, false, {}}));
    }
    EXPECT_TRUE(is_layer_closing(s, verification::layer_id));
    // The view is still Accepted, so the dialog does not change its text while it animates out.
    EXPECT_EQ(s.verification.verification_view, VerificationView(stage::Accepted{}));
    {
      RootUpdate u(s);
      // Plays the end of the exit animation; only now do the layer flag and the view go away.
      finish_layer_close(u, verification::layer_id, generation);
    }
    EXPECT_FALSE(s.layers.verification);
    EXPECT_FALSE(s.verification.verification_view);
    EXPECT_EQ(s.status_text, "Verification cancelled");
  }
}

TEST(VerificationDialog, ClosingRemembersTheFlowOnceAndLeavesNoState) {
  RootState s = following(stage::Verified{});
  // The handler takes a non-const reference, which cannot bind to a temporary. Dereferencing a
  // temporary `unique_ptr` gives an lvalue that lives until the end of the statement, so each call
  // gets a fresh update.
  close_layer_now(*std::make_unique<RootUpdate>(s), "verification-layer");
  // The second close finds no flow id any more, so nothing is added to the set, not even an empty
  // entry.
  close_layer_now(*std::make_unique<RootUpdate>(s), "verification-layer");
  EXPECT_EQ(s.verification.closed_verification_flows, (std::set<std::string>{"flow-1"}));
  EXPECT_FALSE(s.verification.verification_flow_id || s.verification.verification_user_id || s.verification.verification_view);
  EXPECT_FALSE(s.layers.verification);
  RootState none = signed_in();
  // A view without a flow id, as a request that failed before it got one leaves behind. Closing
  // must clear the view without recording an id.
  none.verification.verification_view = stage::Cancelled{};
  close_layer_now(*std::make_unique<RootUpdate>(none), "verification-layer");
  EXPECT_TRUE(none.verification.closed_verification_flows.empty());
  EXPECT_FALSE(none.verification.verification_view);
}

}  // namespace
}  // namespace tovren::ui::verification_dialog_test
