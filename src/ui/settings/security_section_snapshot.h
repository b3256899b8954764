// What the Devices page's security section draws: the Device verification card with its password
// row, and the Encryption backup card with its recovery controls and the new recovery key.
#pragma once

#include <optional>
#include <string>

#include "ui/app/state/settings_state.h"
#include "ui/session_port/loops.h"

namespace tovren::ui {

enum class BackupButtonAction { Recover, Enable };

struct SecuritySnapshot {
  std::string verification_description;
  bool verified = false;
  bool setup_shown = false;
  std::string setup_label;
  bool setup_enabled = false;
  bool password_row = false;
  bool cancel_enabled = false;
  std::string verification_notice;

  std::string backup_label;
  bool backup_label_green = false;
  std::string backup_description;
  std::optional<std::string> problem;
  std::string upload_label;
  bool upload_enabled = false;
  std::string recovery_label;
  std::string connect_label;
  bool connect_enabled = false;
  BackupButtonAction connect_action = BackupButtonAction::Enable;
  bool reset_enabled = false;
  std::optional<std::string> new_recovery_key;
  bool saved_enabled = false;
  std::string backup_notice;
  bool reset_confirmation_open = false;

  bool operator==(const SecuritySnapshot&) const = default;
};

SecuritySnapshot build_security_snapshot(const SecuritySectionState& section, const EncryptionStatus& status);

}  // namespace tovren::ui
