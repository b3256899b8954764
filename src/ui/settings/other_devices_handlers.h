// The Devices page's other devices: "Rename" opens a name field on the card, "Save name" sends it;
// "Sign out" signs that device out, asking for the account password on the card when the homeserver
// wants it. One action at a time; results of an older session are dropped.
#pragma once

#include <string>

#include "ui/app/root_update.h"
#include "ui/session_port/device_actions.h"

namespace tovren::ui::settings {

void start_device_rename(RootUpdate& u, const std::string& device_id);
void save_device_name(RootUpdate& u);
void apply_device_rename(RootUpdate& u, const std::string& device_id, const std::string& name, Status result);

void start_device_sign_out(RootUpdate& u, const std::string& device_id);
// The password field as typed.
void confirm_device_sign_out(RootUpdate& u, const std::string& password);
void apply_device_sign_out(RootUpdate& u, const std::string& device_id, port::DeviceSignOutResult result);

void cancel_device_action(RootUpdate& u);

}  // namespace tovren::ui::settings
