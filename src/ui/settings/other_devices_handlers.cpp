/*
 * Renames and signs out the account's devices, one action at a time. Busy is raised before a
 * request starts and lowered when its result is applied; while it is set, new actions and
 * cancelling return without effect. A sign-out can take two rounds: the first goes without a
 * password, and when one is asked for, the returned step is kept so that confirming can send the
 * password with that step's session. Successful results are written straight into the local device
 * list.
 */
#include "ui/settings/other_devices_handlers.h"

#include <algorithm>
#include <utility>

#include "base/short_texts.h"
#include "ui/app/text_inputs.h"
#include "ui/app/root_update.h"

namespace tovren::ui::settings {

namespace {

constexpr InputName name_input = InputName::DeviceName;
constexpr InputName device_password_input = InputName::DevicePassword;

OtherDeviceActions& actions(RootUpdate& u) { return u.state.settings_window.device_actions; }

void clear_password(RootUpdate& u) {
  u.request(effect::DiscardSecret{device_password_input});
}

void start_sign_out_request(RootUpdate& u, const std::string& device_id, std::optional<port::VerificationSetupRequest> password) {
  OtherDeviceActions& a = actions(u);
  a.busy = true;
  a.notice = "Signing out the device…";
  u.start("sign_out_device",
          [session = u.state.session, device_id, password = std::move(password)] {
            return port::sign_out_device(session, device_id, password);
          },
          [device_id](RootUpdate& next, port::DeviceSignOutResult&& result, std::uint64_t) {
            apply_device_sign_out(next, device_id, std::move(result));
          });
}

}  // namespace

void start_device_rename(RootUpdate& u, const std::string& device_id) {
  OtherDeviceActions& a = actions(u);
  if (a.busy || !u.state.session) return;
  a.renaming = device_id;
  // Renaming and signing out exclude each other, so opening one drops the other's state.
  a.signing_out.reset();
  a.sign_out_step.reset();
  std::string current;
  for (const port::OwnDevice& d : u.state.settings_window.own_devices)
    if (d.device_id == device_id) current = d.display_name;
  // Text and input field both start with the known name, or empty when the id is not in the list.
  a.name_text = current;
  u.request(effect::ReplaceInputText{name_input, QString::fromStdString(current)});
  u.focus("device-name-input");
}

void save_device_name(RootUpdate& u) {
  OtherDeviceActions& a = actions(u);
  if (a.busy || !a.renaming || !u.state.session) return;
  const std::string name = trimmed(a.name_text);
  // A name of spaces trims to nothing: the notice shows, the rename stays open and nothing is
  // sent.
  if (name.empty()) {
    a.notice = "Enter a device name first.";
    return;
  }
  a.busy = true;
  a.notice = "Renaming the device…";
  u.start("rename_device", [session = u.state.session, id = *a.renaming, name] { return port::rename_device(session, id, name); },
          [id = *a.renaming, name](RootUpdate& next, Status&& result, std::uint64_t) {
            apply_device_rename(next, id, name, std::move(result));
          });
}

void apply_device_rename(RootUpdate& u, const std::string& device_id, const std::string& name, Status result) {
  OtherDeviceActions& a = actions(u);
  a.busy = false;
  // A failure keeps the rename open, so the typed name can be saved again.
  if (!result) {
    a.notice = "Could not rename the device: " + result.error().full_text();
    return;
  }
  for (port::OwnDevice& d : u.state.settings_window.own_devices)
    if (d.device_id == device_id) d.display_name = name;
  if (a.renaming == device_id) a.renaming.reset();
  a.notice = "Device renamed to " + name;
}

void start_device_sign_out(RootUpdate& u, const std::string& device_id) {
  OtherDeviceActions& a = actions(u);
  if (a.busy || !u.state.session) return;
  a.renaming.reset();
  a.signing_out = device_id;
  // A step from an earlier attempt must not be paired with this device.
  a.sign_out_step.reset();
  start_sign_out_request(u, device_id, std::nullopt);
}

void confirm_device_sign_out(RootUpdate& u, const std::string& password) {
  OtherDeviceActions& a = actions(u);
  if (a.busy || !a.signing_out || !a.sign_out_step || !u.state.session) return;
  if (password.empty()) {
    a.notice = "Enter your account password to continue";
    return;
  }
  clear_password(u);
  start_sign_out_request(u, *a.signing_out,
                         port::VerificationSetupRequest{u.state.own_user_id, password, a.sign_out_step->session});
}

void apply_device_sign_out(RootUpdate& u, const std::string& device_id, port::DeviceSignOutResult result) {
  OtherDeviceActions& a = actions(u);
  a.busy = false;
  // On an error the target and a step already received stay, so a password can be sent again.
  if (!result.done) {
    a.notice = "Could not sign out the device: " + result.done.error().full_text();
    return;
  }
  // Not done without an error means a password is needed; an error inside the step means one was
  // sent and refused.
  if (!*result.done) {
    a.notice = result.step.error ? "Your homeserver rejected the password. Check it and try again."
                                 : "Enter your account password to sign out this device.";
    // The next confirmation takes its session from this newest step; it is moved only after its
    // error has been read.
    a.sign_out_step = std::move(result.step);
    return;
  }
  auto& devices = u.state.settings_window.own_devices;
  std::erase_if(devices, [&](const port::OwnDevice& d) { return d.device_id == device_id; });
  a.signing_out.reset();
  a.sign_out_step.reset();
  a.notice = "Device signed out";
}

void cancel_device_action(RootUpdate& u) {
  OtherDeviceActions& a = actions(u);
  // A request under way is not withdrawn, so its state stays for the result.
  if (a.busy) return;
  a.renaming.reset();
  a.signing_out.reset();
  a.sign_out_step.reset();
  a.notice.clear();
  clear_password(u);
}

}  // namespace tovren::ui::settings
