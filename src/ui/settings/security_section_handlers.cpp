/*
 * Runs cross-signing set-up and the key backup operations as background tasks and writes their
 * results back into the section's state. A starter checks its guards, raises a busy flag, sets a
 * progress notice and calls u.start; the task's callback passes the result to an apply function,
 * which lowers the flag and replaces the notice. Set-up has its own flag, while upload, reconnect,
 * enable and reset share key_backup_busy. Reset is a chain of two tasks that holds the flag until
 * the second one ends. Enable and reset both leave their key in new_recovery_key, which the copy,
 * save and dismiss handlers work on.
 */
#include "ui/settings/security_section_handlers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <utility>

#include "base/files.h"
#include "base/short_texts.h"
#include "ui/composer/file_chooser.h"
#include "ui/media/picture_files.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"

namespace tovren::ui::settings {

namespace {

constexpr InputName account_password_input = InputName::AccountPassword;
constexpr InputName recovery_input = InputName::RecoverySecret;
constexpr const char* recovery_key_file_name = "tovren-recovery-key.txt";

// Returns a reference into the root state. Task callbacks look the section up again through the
// RootUpdate they are given instead of keeping the starter's reference, which need not be valid by
// then.
SecuritySectionState& section(RootUpdate& u) { return u.state.settings_window.security; }

// The field has handed its value to a task: it is emptied, so the secret is not kept on screen.
void clear_input(RootUpdate& u, InputName name) {
  u.request(effect::DiscardSecret{name});
}

// What the save task reports back: error is filled when the prompt or the write failed, path once
// a file was chosen.
struct SavedKey {
  ChosenFiles::Outcome outcome = ChosenFiles::Outcome::Dismissed;
  std::string error;
  std::string path;
};

// The save prompt, then the key written to the chosen file (0600, replaced whole).
QCoro::Task<Outcome<SavedKey>> save_key_file(SessionHandle session, std::string key) {
  // The coroutine is suspended here while the prompt is open, so it works on its own copy of the
  // key and on a session handle it holds itself.
  ChosenFiles chosen = co_await choose_save_path(QStringLiteral("Save recovery key"), media::save_start_folder(),
                                                 QString::fromLatin1(recovery_key_file_name));
  SavedKey out{chosen.outcome, chosen.error, {}};
  if (chosen.outcome == ChosenFiles::Outcome::Chosen && !chosen.paths.empty()) {
    out.path = chosen.paths.front().string();
    // The file ends with a newline, so the written text is the key plus one character;
    // recover_key_backup trims its input, so pasting the line back with its newline still works.
    key += '\n';
    Status written = write_cache_file_atomically(chosen.paths.front(), std::string_view(key));
    if (!written) {
      // A failed write turns the chosen outcome into a failure, so the callback reports the error
      // and not a saved path.
      out.outcome = ChosenFiles::Outcome::Failed;
      out.error = written.error().full_text();
    }
  }
  // Overwrites this coroutine's copy with zeros of the same length. It runs after a cancelled
  // prompt and a failed write too; the key on the card is a separate string and stays.
  key.assign(key.size(), '\0');
  co_return Outcome<SavedKey>{std::move(session), 0, std::move(out)};
}

}  // namespace

// Serves both rounds of a set-up. The first round sends no request data; if the homeserver asks
// for the password, apply_verification_setup stores the step, and the next call sends the password
// together with that step's session.
void start_verification_setup(RootUpdate& u, const std::string& password) {
  SecuritySectionState& s = section(u);
  if (s.verification_busy) return;
  if (!u.state.session) {
    s.verification_notice = "Connect before setting up verification";
    return;
  }
  // Stays empty on the first round, which tells the port call that there is no password step to
  // answer.
  std::optional<port::VerificationSetupRequest> request;
  if (s.pending_verification_setup) {
    if (password.empty()) {
      s.verification_notice = "Enter your account password to continue";
      return;
    }
    // The password is copied into the request before the field is emptied on the next line. An
    // empty password returned earlier, so the pending step is still there for another try.
    request = port::VerificationSetupRequest{u.state.own_user_id, password, s.pending_verification_setup->session};
    clear_input(u, account_password_input);
  }
  s.verification_busy = true;
  s.verification_notice = "Setting up device verification…";
  u.start("set_up_cross_signing",
          [session = u.state.session, request = std::move(request)] { return port::set_up_cross_signing(session, request); },
          [](RootUpdate& next, port::VerificationSetupResult&& result, std::uint64_t) {
            apply_verification_setup(next, std::move(result));
          });
}

// Ends either round. The busy flag drops first, whatever the outcome, so the user can retry or
// cancel.
void apply_verification_setup(RootUpdate& u, port::VerificationSetupResult result) {
  SecuritySectionState& s = section(u);
  s.verification_busy = false;
  // A failure leaves any pending step in place, so the password row stays and the next press
  // answers the same step again.
  if (!result.outcome) {
    s.verification_notice = "Verification setup failed: " + result.outcome.error().full_text();
  } else {
    switch (*result.outcome) {
      case port::VerificationSetupKind::Completed:
        s.verification_notice = "Verification is set up. You can now verify your other devices below.";
        s.pending_verification_setup.reset();
        break;
      case port::VerificationSetupKind::AlreadySetUp:
        s.verification_notice =
            "Verification is already set up for your account. Choose Verify beside another device below and accept "
            "there, or enter your recovery key to verify this device.";
        s.pending_verification_setup.reset();
        break;
      // Reached on the first request for a password and again after a rejected one; step.error
      // tells the two apart. The new step replaces the old one, so the next request carries the
      // latest session.
      case port::VerificationSetupKind::PasswordRequired:
        s.verification_notice = result.step.error ? "Your homeserver rejected the password. Check it and try again."
                                                  : "Your homeserver needs your account password to set up verification.";
        s.pending_verification_setup = std::move(result.step);
        break;
    }
  }
  // The status is optional here; without one the previous status stays on show.
  if (result.status) u.state.encryption_status = std::move(*result.status);
}

void cancel_verification_setup(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  // A running set-up cannot be cancelled: its result would still arrive and could bring back the
  // pending step just dropped.
  if (s.verification_busy) return;
  s.pending_verification_setup.reset();
  clear_input(u, account_password_input);
  s.verification_notice = "Setup cancelled. Choose Set up verification to try again.";
}

// Needs a session and a free backup section. The progress notice goes to the section, while a
// missing session is reported in the window's status text.
void upload_room_keys(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  if (s.key_backup_busy) return;
  if (!u.state.session) {
    u.state.status_text = "Connect before uploading keys";
    return;
  }
  s.key_backup_busy = true;
  s.backup_notice = "Uploading keys to your existing backup…";
  u.start("upload_keys_to_backup", [session = u.state.session] { return port::upload_keys_to_backup(session); },
          [](RootUpdate& next, port::WithStatus<Status>&& result, std::uint64_t) { apply_key_upload(next, std::move(result)); });
}

void apply_key_upload(RootUpdate& u, port::WithStatus<Status> result) {
  SecuritySectionState& s = section(u);
  s.key_backup_busy = false;
  // The status comes back with success and failure alike, so the card is refreshed in both cases.
  u.state.encryption_status = std::move(result.status);
  s.backup_notice = result.result ? std::string("All local keys have been uploaded to your backup")
                                  : "Key upload failed: " + result.result.error().full_text();
  u.state.status_text = s.backup_notice;
}

void recover_key_backup(RootUpdate& u, const std::string& secret) {
  SecuritySectionState& s = section(u);
  if (s.key_backup_busy || !u.state.session) return;
  // Whitespace around a pasted key is removed before the check, so a field holding only blanks
  // counts as empty and starts no task.
  std::string value = trimmed(QString::fromStdString(secret).trimmed().toStdString());
  if (value.empty()) {
    s.backup_notice = "Enter a recovery key or passphrase first";
    return;
  }
  std::optional<std::string> room_id;
  // The room is noted by id when the task starts, so the result is applied to that conversation
  // even if another one is selected by then. With no room selected the id stays empty.
  if (const RoomSummary* room = u.state.selected_room()) room_id = room->id;
  clear_input(u, recovery_input);
  s.key_backup_busy = true;
  s.backup_notice = "Connecting to your current backup and uploading local keys…";
  u.start("recover_with_secret",
          [session = u.state.session, value = std::move(value), room_id] {
            return port::reconnect_key_backup(session, value, room_id);
          },
          [room_id](RootUpdate& next, port::WithStatus<Status>&& result, std::uint64_t) {
            apply_backup_reconnect(next, room_id, std::move(result));
          });
}

void apply_backup_reconnect(RootUpdate& u, const std::optional<std::string>& room_id, port::WithStatus<Status> result) {
  SecuritySectionState& s = section(u);
  s.key_backup_busy = false;
  u.state.encryption_status = std::move(result.status);
  // On failure the room is not marked for a fresh read, since that step belongs to a successful
  // reconnect.
  if (!result.result) {
    s.backup_notice = "Could not reconnect backup: " + result.result.error().full_text();
    return;
  }
  s.backup_notice = "Backup connected. All local keys have been uploaded.";
  // The conversation's keys came in: its rows are read again when it is shown next.
  if (room_id) u.state.loops.rooms_with_new_events.insert(*room_id);
}

// Follows the same path as recover_key_backup but creates recovery from the passphrase, so no room
// is involved and success yields a new recovery key.
void enable_key_recovery(RootUpdate& u, const std::string& secret) {
  SecuritySectionState& s = section(u);
  if (s.key_backup_busy || !u.state.session) return;
  std::string value = QString::fromStdString(secret).trimmed().toStdString();
  if (value.empty()) {
    s.backup_notice = "Enter a recovery passphrase first";
    return;
  }
  clear_input(u, recovery_input);
  s.key_backup_busy = true;
  s.backup_notice = "Enabling recovery and uploading keys…";
  u.start("enable_recovery",
          [session = u.state.session, value = std::move(value)] { return port::enable_key_recovery(session, value); },
          [](RootUpdate& next, port::WithStatus<Result<std::string>>&& result, std::uint64_t) {
            apply_recovery_setup(next, std::move(result));
          });
}

void apply_recovery_setup(RootUpdate& u, port::WithStatus<Result<std::string>> result) {
  SecuritySectionState& s = section(u);
  s.key_backup_busy = false;
  u.state.encryption_status = std::move(result.status);
  // A failed set-up returns before new_recovery_key is touched, so no key card appears because of
  // it.
  if (!result.result) {
    s.backup_notice = "Recovery setup failed: " + result.result.error().full_text();
    return;
  }
  // The key is shown once, on the card that offers to copy or save it, not inside the notice line.
  s.new_recovery_key = std::move(*result.result);
  s.backup_notice = "Recovery enabled. Save this recovery key: " + *s.new_recovery_key;
}

void ask_reset_recovery(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  // An empty verification state means the status is not known yet, and a key still on the card has
  // to be dismissed first.
  if (!u.state.session || s.key_backup_busy || s.new_recovery_key || u.state.encryption_status.verification_state.empty()) return;
  s.reset_confirmation_open = true;
  // Keeps the session the question was asked under, for confirm_reset_recovery to compare with the
  // current one.
  s.reset_confirmation_session = u.state.session;
}

void confirm_reset_recovery(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  // Compared before the stored handle is cleared below. The first test matters when signed out:
  // two null handles would otherwise count as the same session.
  const bool same_session = s.reset_confirmation_session && s.reset_confirmation_session == u.state.session;
  s.reset_confirmation_open = false;
  s.reset_confirmation_session.reset();
  if (same_session) reset_key_recovery(u);
}

void cancel_reset_recovery(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  s.reset_confirmation_open = false;
  s.reset_confirmation_session.reset();
}

void reset_key_recovery(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  // The guards are checked again because a backup task may have started, or a key appeared, while
  // the confirmation was open.
  if (s.key_backup_busy || s.new_recovery_key || !u.state.session) return;
  s.key_backup_busy = true;
  s.backup_notice = "Creating a new backup and recovery key…";
  u.start("reset_recovery", [session = u.state.session] { return port::reset_key_recovery(session); },
          [](RootUpdate& next, Result<std::string>&& key, std::uint64_t) { show_reset_recovery_key(next, std::move(key)); });
}

// Second stage of a reset. Neither branch lowers key_backup_busy itself: each starts another task
// whose callback does, so no other backup operation can slip in between.
void show_reset_recovery_key(RootUpdate& u, Result<std::string> key) {
  SecuritySectionState& s = section(u);
  if (!key) {
    s.backup_notice = "Could not reset recovery: " + key.error().full_text();
    // Nothing is uploaded after a failed reset; the status is read again and the section freed.
    u.start("reset_recovery_status", [session = u.state.session] { return load_encryption_status(session); },
            [](RootUpdate& next, Result<EncryptionStatus>&& status, std::uint64_t) {
              section(next).key_backup_busy = false;
              next.state.encryption_status = status ? std::move(*status) : EncryptionStatus{};
            });
    return;
  }
  // The key goes on the card before the upload starts, so it can be copied or saved while the
  // upload runs and is kept if the upload fails.
  s.new_recovery_key = std::move(*key);
  s.backup_notice = "Save your new recovery key below. Uploading this device's message keys…";
  u.start("reset_recovery_upload", [session = u.state.session] { return port::upload_after_reset(session); },
          [](RootUpdate& next, port::WithStatus<Status>&& upload, std::uint64_t) { apply_recovery_reset(next, std::move(upload)); });
}

// Final stage of a successful reset. A failed upload does not undo the reset, so both notices say
// that recovery was reset, and new_recovery_key is left for the user to dismiss.
void apply_recovery_reset(RootUpdate& u, port::WithStatus<Status> upload) {
  SecuritySectionState& s = section(u);
  s.key_backup_busy = false;
  u.state.encryption_status = std::move(upload.status);
  s.backup_notice = upload.result
                        ? std::string("Recovery reset. This device's message keys have been uploaded. On your other device, "
                                      "enter the new recovery key and choose Reconnect backup.")
                        : "Recovery reset. Keep the new recovery key below. Upload did not finish: " +
                              upload.result.error().full_text() + ". Use Upload keys to retry.";
}

void copy_new_recovery_key(RootUpdate& u) {
  const auto& key = section(u).new_recovery_key;
  if (!key) return;
  u.request(effect::CopyText{QString::fromStdString(*key)});
}

void save_new_recovery_key(RootUpdate& u) {
  const auto& key = section(u).new_recovery_key;
  if (!key) return;
  // The key is copied into the task, so dismissing the card while the save prompt is open does not
  // affect what gets written. Saving sets no busy flag and reports through the status text.
  u.start("save_recovery_key", [session = u.state.session, key = *key] { return save_key_file(session, key); },
          [](RootUpdate& next, SavedKey&& saved, std::uint64_t) {
            switch (saved.outcome) {
              case ChosenFiles::Outcome::Dismissed: return;
              case ChosenFiles::Outcome::Failed:
                next.state.status_text = "Could not save the recovery key: " + saved.error;
                return;
              case ChosenFiles::Outcome::Chosen: next.state.status_text = "Recovery key saved to " + saved.path; return;
            }
          });
}

void dismiss_new_recovery_key(RootUpdate& u) {
  SecuritySectionState& s = section(u);
  // While the upload after a reset is running the card stays; the snapshot disables its button
  // under the same condition.
  if (s.key_backup_busy) return;
  // The prefix tested below must match the text apply_recovery_setup writes, character for
  // character. The notices of a reset do not match it and stay as they are.
  s.new_recovery_key.reset();
  // The notice of a set-up names the key too; it goes with the card.
  if (s.backup_notice.starts_with("Recovery enabled. Save this recovery key: ")) s.backup_notice = "Recovery enabled.";
}

}  // namespace tovren::ui::settings
