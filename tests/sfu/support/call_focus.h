// The call focus of a media test, inside its network namespace: the loopback SFU (tests/sfu) and,
// given a test homeserver, the focus authorisation service over TLS with a certificate made for
// this run. The SFU's API secret is random per run and reaches only the service's environment.
//
//   TestHomeserver hs;
//   CallFocus focus(hs);
//   focus.trust_certificate_in_qt();   // our client's focus requests accept the certificate
//   focus.advertise_on(hs);            // the homeserver's discovery names the focus
//   RtcPeer peer({focus.sfu_url(), focus.access_token("@p:localhost:P", room)});
#pragma once

#include <chrono>
#include <csignal>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "child_process.h"
#include "test_homeserver.h"

namespace tovren::testing {

class CallFocus {
 public:
  CallFocus();                                      // the SFU alone
  explicit CallFocus(const TestHomeserver& homeserver);  // the SFU and the focus service for it
  ~CallFocus();
  CallFocus(const CallFocus&) = delete;
  CallFocus& operator=(const CallFocus&) = delete;

  const std::string& sfu_url() const { return sfu_url_; }           // "ws://10.201.0.1:PORT"
  const std::string& focus_url() const { return focus_url_; }       // "https://10.201.0.1:PORT"
  const std::string& certificate_path() const { return cert_path_; }  // PEM of the focus's certificate

  // Adds the focus's certificate to this process's default Qt TLS configuration.
  void trust_certificate_in_qt() const;
  // Sets the homeserver's discovery document to advertise the focus service.
  void advertise_on(TestHomeserver& homeserver) const;
  // A LiveKit access token for `identity` in `room`, signed with this run's secret (for peers that
  // skip the focus service), valid for an hour.
  std::string access_token(const std::string& identity, const std::string& room) const;

  // Ends the SFU and the focus service at once, as a crash or a lost server does: no goodbye to
  // the participants, their connections simply drop.
  void kill() { process_->kill_now(); }
  // Ends the SFU alone (its participants cut off, its port closed) while the focus service goes on
  // granting calls on it, as a focus whose media server is down does.
  void stop_media_server() { process_->send_signal(SIGUSR1); }
  // Freezes the SFU and the focus service (SIGSTOP) as a hung server does: the connections stay
  // open and nothing comes through them; thaw() lets them go on.
  void freeze() { process_->send_signal(SIGSTOP); }
  void thaw() { process_->send_signal(SIGCONT); }

  // The service's reports: joined, left, track_published, mute, authorized, refused.
  ReportingProcess& reports() { return *process_; }
  // The codec the SFU took a published video track's media in and forwards it in ("video/H264",
  // "video/VP8"); empty when the track's media did not arrive within `limit`.
  std::string forwarded_codec(const std::string& track_sid, std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  void start(const TestHomeserver* homeserver);

  std::string dir_;
  std::string cert_path_;
  std::string secret_;
  std::string api_key_ = "tovren-test";
  std::string sfu_url_;
  std::string focus_url_;
  std::unique_ptr<ReportingProcess> process_;
};

// The program paths the equipment runs.
std::string sfu_script(const std::string& name);  // tests/sfu/<name>
std::string node_program();

}  // namespace tovren::testing
