// The Devices page's security section on plain root states: what each card shows for each status,
// the handlers' refusals and busy guards, the reset confirmation's session check, and the results
// that clear the busy flags and keep or drop the new recovery key.
#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/settings/other_devices_handlers.h"
#include "ui/settings/security_section_handlers.h"
#include "ui/settings/security_section_snapshot.h"

namespace tovren::ui {
namespace security_section_test {

// The argument order differs from the struct's: problem comes last so that a case can leave it
// out, while the braces take it second, right after the state. Swapping two of the three flags
// would still compile.
EncryptionStatus status(std::string state, bool ready, bool exists, bool enabled, std::optional<std::string> problem = {}) {
  return EncryptionStatus{std::move(state), std::move(problem), ready, exists, enabled};
}

TEST(SecuritySection, CardsFollowTheStatusAndTheRunningOperations) {
  struct Case {
    const char* what;
    EncryptionStatus st;
    SecuritySectionState section;
    // setup_label is compared only where setup_shown is true, so the label in a row with the
    // button hidden has no effect on the result.
    std::string description, setup_label;
    bool setup_shown;
    std::string backup_label, connect_label;
    bool upload, connect, reset;
  };
  SecuritySectionState idle;
  SecuritySectionState pending;
  // An empty password step is enough to mark the set-up as pending. With it even a Verified status
  // shows the button, labelled Continue setup.
  pending.pending_verification_setup = port::PasswordStep{};
  SecuritySectionState busy;
  busy.verification_busy = true;
  busy.key_backup_busy = true;
  SecuritySectionState key_shown;
  // The last case shares its status with the verified and connected one and differs only in this
  // key, which isolates the effect: reset goes off while upload and connect stay on.
  key_shown.new_recovery_key = "EsTc abcd";
  // The backup label can be traced through the flags: exists and enabled together give Connected,
  // exists alone gives Disconnected with Reconnect backup, and neither gives Not enabled, or
  // Unavailable when a problem is set. An empty state gives Checking… instead. The description
  // follows the state string, so the two Unverified rows read the same despite their different
  // flags.
  const Case cases[] = {
      {"before the first load", status("", false, false, false), idle, "Checking this device…", "Set up verification", false,
       "Checking…", "Enable recovery", false, false, false},
      {"verified and connected", status("Verified", true, true, true), idle,
       "This device is verified and can share encryption keys with your other verified devices.", "Set up verification", false,
       "Connected", "Recover keys", true, true, true},
      {"verified with a set-up pending", status("Verified", true, true, false), pending,
       "This device is verified and can share encryption keys with your other verified devices.", "Continue setup", true,
       "Disconnected", "Reconnect backup", false, true, true},
      {"keys here, device unverified", status("Unverified", true, false, false), idle,
       "Verify with another device below, or recover your keys to verify this device.", "Set up verification", true,
       "Not enabled", "Enable recovery", false, true, true},
      {"the account has cross-signing, this device not its keys", status("Unverified", false, true, false), idle,
       "Verify with another device below, or recover your keys to verify this device.", "Set up verification", true,
       "Disconnected", "Reconnect backup", false, true, true},
      {"no cross-signing, no backup and a failed check", status("Unknown", false, false, false, "Could not check encryption: down"),
       idle, "Set up verification to establish trust between your devices.", "Set up verification", true, "Unavailable",
       "Enable recovery", false, false, true},
      {"both operations running", status("Unknown", false, true, true), busy,
       "Set up verification to establish trust between your devices.", "Setting up…", true, "Connected", "Working…", false, false,
       false},
      {"a new key waits to be saved", status("Verified", true, true, true), key_shown,
       "This device is verified and can share encryption keys with your other verified devices.", "Set up verification", false,
       "Connected", "Recover keys", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SecuritySnapshot s = build_security_snapshot(c.section, c.st);
    EXPECT_EQ(s.verification_description, c.description);
    EXPECT_EQ(s.setup_shown, c.setup_shown);
    if (c.setup_shown) EXPECT_EQ(s.setup_label, c.setup_label);
    EXPECT_EQ(s.backup_label, c.backup_label);
    EXPECT_EQ(s.connect_label, c.connect_label);
    EXPECT_EQ(s.upload_enabled, c.upload);
    EXPECT_EQ(s.connect_enabled, c.connect);
    EXPECT_EQ(s.reset_enabled, c.reset);
    // This expectation has no column because it depends on one flag: the set-up button counts as
    // enabled even before the first load, where it is hidden, and is disabled in the row with both
    // operations running.
    EXPECT_EQ(s.setup_enabled, !c.section.verification_busy);
  }
}

TEST(SecuritySection, SecretsAreTrimmedRefusedWhenBlankAndTakenOutOfTheirFields) {
  struct Case {
    bool backup_exists;
    std::string typed;
    std::string notice;
    const char* task;  // none when refused
  };
  // Trimming decides the outcome: three spaces and a tab shrink to nothing and are refused like an
  // empty field. Whether a task is named then sets the rest of the expectation, namely the busy
  // flag and one or zero tasks and effects.
  const Case cases[] = {
      {true, "   \t", "Enter a recovery key or passphrase first", nullptr},
      {true, "  EsTc key  ", "Connecting to your current backup and uploading local keys…", "recover_with_secret"},
      {false, "", "Enter a recovery passphrase first", nullptr},
      {false, " words ", "Enabling recovery and uploading keys…", "enable_recovery"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SignedInRoot root;
    RootUpdate u(root.state);
    if (c.backup_exists) settings::recover_key_backup(u, c.typed);
    else settings::enable_key_recovery(u, c.typed);
    const SecuritySectionState& s = root.state.settings_window.security;
    EXPECT_EQ(s.backup_notice, c.notice);
    EXPECT_EQ(s.key_backup_busy, c.task != nullptr);
    // A fatal check, since front() on an empty vector would be undefined behaviour.
    ASSERT_EQ(u.tasks.size(), c.task ? 1u : 0u);
    if (c.task) EXPECT_EQ(u.tasks.front().name, c.task);
    EXPECT_EQ(u.effects.size(), c.task ? 1u : 0u) << "the field is emptied once its value is taken";
    // A second press while busy starts nothing.
    RootUpdate again(root.state);
    // This update collects its own tasks but shares the root state, where the busy flag lives, so
    // an empty list means the guard held. Only accepted cases are judged: a refused press left the
    // flag clear, and then these calls are free to start work.
    settings::recover_key_backup(again, "x");
    settings::enable_key_recovery(again, "x");
    settings::upload_room_keys(again);
    if (c.task) EXPECT_TRUE(again.tasks.empty());
  }
}

// One set-up is followed through its stages on a single root, with the results handed in by the
// test instead of by running the queued tasks. The order matters, because later calls depend on
// the password step that earlier ones left in the state.
TEST(SecuritySection, VerificationSetUpAsksForThePasswordOnlyOnceTheHomeserverDid) {
  SignedInRoot root;
  SecuritySectionState& s = root.state.settings_window.security;
  {
    RootUpdate u(root.state);
    settings::start_verification_setup(u, "");
    EXPECT_EQ(u.tasks.size(), 1u) << "no password is needed for the first try";
    EXPECT_TRUE(u.effects.empty());
  }
  RootUpdate u(root.state);
  // The second member of the step carries the homeserver's objection. None means a first request,
  // while the text in the later result turns the notice into a rejection.
  port::VerificationSetupResult asked{port::VerificationSetupKind::PasswordRequired, port::PasswordStep{"S1", std::nullopt}, {}};
  settings::apply_verification_setup(u, asked);
  EXPECT_EQ(s.verification_notice, "Your homeserver needs your account password to set up verification.");
  EXPECT_FALSE(s.verification_busy);
  RootUpdate empty(root.state);
  // The same call with an empty password started a task at the beginning. It is refused now
  // because the step is pending.
  settings::start_verification_setup(empty, "");
  EXPECT_EQ(s.verification_notice, "Enter your account password to continue");
  EXPECT_TRUE(empty.tasks.empty());
  RootUpdate typed(root.state);
  settings::start_verification_setup(typed, " pw ");
  EXPECT_EQ(typed.tasks.size(), 1u);
  EXPECT_EQ(typed.effects.size(), 1u) << "the password field is emptied";
  port::VerificationSetupResult refused{port::VerificationSetupKind::PasswordRequired, port::PasswordStep{"S1", "Invalid password"}, {}};
  settings::apply_verification_setup(typed, refused);
  EXPECT_EQ(s.verification_notice, "Your homeserver rejected the password. Check it and try again.");
  settings::apply_verification_setup(typed, {std::unexpected(Error("down")), {}, {}});
  EXPECT_EQ(s.verification_notice, "Verification setup failed: down");
  EXPECT_TRUE(s.pending_verification_setup) << "a failure keeps the password step";
  settings::cancel_verification_setup(typed);
  EXPECT_FALSE(s.pending_verification_setup);
  EXPECT_EQ(s.verification_notice, "Setup cancelled. Choose Set up verification to try again.");
}

TEST(SecuritySection, ResetIsConfirmedOnlyForTheSessionThatAskedAndItsKeyStaysUntilSaved) {
  SignedInRoot root;
  root.state.encryption_status = status("Verified", true, true, true);
  SecuritySectionState& s = root.state.settings_window.security;
  {
    RootUpdate u(root.state);
    settings::ask_reset_recovery(u);
    ASSERT_TRUE(s.reset_confirmation_open);
    root.state.session = placeholder_session();  // another account meanwhile
    // The confirmation is tied to the session that opened it. With the session swapped in between,
    // confirming just closes it and queues no task.
    settings::confirm_reset_recovery(u);
    EXPECT_FALSE(s.reset_confirmation_open);
    EXPECT_TRUE(u.tasks.empty()) << "the other account's recovery is left alone";
  }
  RootUpdate u(root.state);
  settings::ask_reset_recovery(u);
  settings::confirm_reset_recovery(u);
  ASSERT_EQ(u.tasks.size(), 1u);
  EXPECT_EQ(s.backup_notice, "Creating a new backup and recovery key…");
  // The key arrives ahead of the final result, as a step of its own, so it can be seen while the
  // upload is still going and survives an upload that fails.
  settings::show_reset_recovery_key(u, std::string("EsTc new"));
  EXPECT_EQ(s.new_recovery_key, std::optional<std::string>("EsTc new"));
  EXPECT_TRUE(s.key_backup_busy) << "the upload after the reset still runs";
  settings::apply_recovery_reset(u, {std::unexpected(Error("slow")), status("Verified", true, true, true)});
  EXPECT_EQ(s.backup_notice, "Recovery reset. Keep the new recovery key below. Upload did not finish: slow. Use Upload keys to retry.");
  EXPECT_FALSE(s.key_backup_busy);
  EXPECT_EQ(s.new_recovery_key, std::optional<std::string>("EsTc new"));
  RootUpdate again(root.state);
  // The busy flag is already clear at this point, so it is the unsaved key that keeps the
  // confirmation shut.
  settings::ask_reset_recovery(again);
  EXPECT_FALSE(s.reset_confirmation_open) << "no second reset while the key is shown";
  settings::dismiss_new_recovery_key(again);
  EXPECT_FALSE(s.new_recovery_key);
}

TEST(OtherDevices, RenameAndSignOutOneAtATime) {
  SignedInRoot root;
  root.state.settings_window.own_devices = {{"PHONE", "Phone", std::nullopt, false, false}, {"ME", "Laptop", std::nullopt, true, true}};
  OtherDeviceActions& a = root.state.settings_window.device_actions;
  // A single update serves the whole test, so its task count adds up: one after the rename, two
  // after the sign-out request and three once a password is given.
  RootUpdate u(root.state);
  settings::start_device_rename(u, "PHONE");
  EXPECT_EQ(a.name_text, "Phone");
  a.name_text = "  ";
  settings::save_device_name(u);
  EXPECT_EQ(a.notice, "Enter a device name first.");
  EXPECT_TRUE(u.tasks.empty());
  a.name_text = " Old phone ";
  // The blank name was refused without ending the rename, so this save works with no new
  // start_device_rename.
  settings::save_device_name(u);
  ASSERT_EQ(u.tasks.size(), 1u);
  settings::start_device_sign_out(u, "PHONE");
  EXPECT_EQ(u.tasks.size(), 1u) << "nothing else starts while the rename runs";
  // Applying the result is what frees the section again: the sign-out that was ignored just above
  // is accepted right after it.
  settings::apply_device_rename(u, "PHONE", "Old phone", {});
  EXPECT_EQ(root.state.settings_window.own_devices.front().display_name, "Old phone");

  settings::start_device_sign_out(u, "PHONE");
  ASSERT_EQ(u.tasks.size(), 2u);
  // False with a step means not signed out yet and a password wanted. Further down, an error keeps
  // the step, and true drops the device from the list.
  settings::apply_device_sign_out(u, "PHONE", {false, port::PasswordStep{"S", std::nullopt}});
  EXPECT_EQ(a.notice, "Enter your account password to sign out this device.");
  settings::confirm_device_sign_out(u, "");
  EXPECT_EQ(a.notice, "Enter your account password to continue");
  EXPECT_EQ(u.tasks.size(), 2u);
  settings::confirm_device_sign_out(u, "pw");
  EXPECT_EQ(u.tasks.size(), 3u);
  settings::apply_device_sign_out(u, "PHONE", {std::unexpected(Error("M_FORBIDDEN: nope")), {}});
  EXPECT_EQ(a.notice, "Could not sign out the device: M_FORBIDDEN: nope");
  EXPECT_TRUE(a.sign_out_step) << "the password can be given again";
  settings::apply_device_sign_out(u, "PHONE", {true, {}});
  EXPECT_EQ(a.notice, "Device signed out");
  ASSERT_EQ(root.state.settings_window.own_devices.size(), 1u);
  EXPECT_EQ(root.state.settings_window.own_devices.front().device_id, "ME");
}

}  // namespace security_section_test
}  // namespace tovren::ui
