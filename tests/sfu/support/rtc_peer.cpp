/*
 * Steers a participant that runs as a Node child process and turns its JSON reports into typed
 * values. Commands are written to the child without waiting for an answer. The waiting methods
 * search the stored reports from the very first one, so they can return at once with something
 * reported before the call. The checks at the end are plain comparisons on the measured values.
 */
#include "rtc_peer.h"

#include <cmath>

#include "call_focus.h"

namespace tovren::testing {
namespace {

// Missing fields take the values of silence, so a report without levels passes is_silence() and
// fails is_tone().
Heard heard_from(const nlohmann::json& report) {
  return {report.value("rms_dbfs", -120.0), report.value("peak_hz", 0.0), report.value("tonal", 0.0)};
}

Seen seen_from(const nlohmann::json& report) {
  Seen seen{report.value("track", ""), report.value("name", ""), report.value("width", 0), report.value("height", 0), {}, {}};
  // Copies at most four parts of three channels; whatever the report lacks stays 0, and extra
  // entries are ignored.
  const auto read = [&](const char* key, Quadrants& into) {
    const auto& parts = report.value(key, nlohmann::json::array());
    for (std::size_t q = 0; q < 4 && q < parts.size(); ++q) {
      for (std::size_t c = 0; c < 3 && c < parts[q].size(); ++c) into[q][c] = parts[q][c].get<int>();
    }
  };
  read("quadrants", seen.quadrants);
  read("bars", seen.bars);
  return seen;
}

bool is_hearing(const nlohmann::json& report, const std::string& identity) {
  return report.value("event", "") == "hearing" && report.value("identity", "") == identity;
}

}  // namespace

RtcPeer::RtcPeer(const RtcPeerOptions& options) {
  std::vector<std::string> argv = {node_program(), sfu_script("peer.mjs"), "--url", options.url, "--token", options.token,
                                   "--tone", std::to_string(options.tone_hz)};
  if (options.e2ee) argv.push_back("--e2ee");
  if (options.camera) argv.push_back("--camera");
  for (const auto& key : options.keys) argv.insert(argv.end(), {"--key", key.identity + "=" + key.key_base64});
  process_ = std::make_unique<ReportingProcess>(argv);
}

// Accepts an error report as well, so a peer that fails ends the wait at once instead of using up
// the limit. identity() stays empty until this has returned true.
bool RtcPeer::wait_joined(std::chrono::milliseconds limit) {
  auto joined = process_->wait_for(
      [](const nlohmann::json& r) { return r.value("event", "") == "joined" || r.value("event", "") == "error"; }, limit);
  if (!joined || joined->value("event", "") != "joined") return false;
  identity_ = joined->value("identity", "");
  return true;
}

void RtcPeer::set_key(const std::string& identity, const std::string& key_base64, int index) {
  process_->send({{"cmd", "set_key"}, {"identity", identity}, {"key", key_base64}, {"index", index}});
}

void RtcPeer::use_key_index(int index) { process_->send({{"cmd", "key_index"}, {"index", index}}); }

void RtcPeer::mute(bool muted) { process_->send({{"cmd", muted ? "mute" : "unmute"}}); }
void RtcPeer::tone(double hz) { process_->send({{"cmd", "tone"}, {"hz", hz}}); }
void RtcPeer::leave() { process_->send({{"cmd", "leave"}}); }
void RtcPeer::camera(bool on, const PeerCamera& shape) {
  process_->send({{"cmd", "camera"}, {"on", on}, {"width", shape.width}, {"height", shape.height}, {"simulcast", shape.simulcast}});
}
void RtcPeer::mute_camera(bool muted) { process_->send({{"cmd", "camera_mute"}, {"mute", muted}}); }

// match sees the converted report, and the accepted one is converted again for the caller. It runs
// inside wait_for() with the report lock held, so it must not call heard() or reports() of the
// same peer.
std::optional<Seen> RtcPeer::wait_seen(const std::string& identity, const std::string& name, const std::function<bool(const Seen&)>& match,
                                       std::chrono::milliseconds limit) {
  auto report = process_->wait_for(
      [&](const nlohmann::json& r) {
        return r.value("event", "") == "seeing" && r.value("identity", "") == identity && r.value("name", "") == name && match(seen_from(r));
      },
      limit);
  if (!report) return std::nullopt;
  return seen_from(*report);
}

// The SID tells apart two tracks of the same participant, which wait_event() does not.
bool RtcPeer::wait_track_event(const std::string& event, const std::string& identity, const std::string& track_sid,
                               std::chrono::milliseconds limit) {
  return process_
      ->wait_for(
          [&](const nlohmann::json& r) {
            return r.value("event", "") == event && r.value("identity", "") == identity && r.value("track", "") == track_sid;
          },
          limit)
      .has_value();
}

// Old reports count too: waiting for silence after a mute succeeds at once if the participant was
// already silent earlier. A change is better shown by something that no earlier report can match,
// such as a new frequency.
std::optional<Heard> RtcPeer::wait_heard(const std::string& identity, const std::function<bool(const Heard&)>& match,
                                         std::chrono::milliseconds limit) {
  auto report = process_->wait_for([&](const nlohmann::json& r) { return is_hearing(r, identity) && match(heard_from(r)); }, limit);
  if (!report) return std::nullopt;
  return heard_from(*report);
}

std::vector<Heard> RtcPeer::heard(const std::string& identity) const {
  std::vector<Heard> out;
  for (const auto& r : process_->reports()) {
    if (is_hearing(r, identity)) out.push_back(heard_from(r));
  }
  return out;
}

bool RtcPeer::wait_event(const std::string& event, const std::string& identity, std::chrono::milliseconds limit) {
  return process_
      ->wait_for([&](const nlohmann::json& r) { return r.value("event", "") == event && r.value("identity", "") == identity; }, limit)
      .has_value();
}

// For 440 Hz and a tolerance of 10, a peak at 450 passes and one at 451 fails. The level and tonal
// limits are exclusive: exactly -30 dBFS or 0.8 fails.
bool is_tone(const Heard& heard, double hz, double tolerance_hz) {
  return heard.rms_dbfs > -30 && heard.tonal > 0.8 && std::abs(heard.peak_hz - hz) <= tolerance_hz;
}

// Levels from -60 up to -30 dBFS are neither silence nor a tone, so a failed is_tone() does not
// mean silence.
bool is_silence(const Heard& heard) { return heard.rms_dbfs < -60; }

// With a tolerance of 40, red (255, 0, 0) seen as (220, 30, 10) passes, since the largest
// difference is 35; a red value of 210 differs by 45 and fails the whole picture.
bool shows_colours(const Quadrants& seen, const Quadrants& expected, int tolerance) {
  for (std::size_t q = 0; q < 4; ++q) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(seen[q][c] - expected[q][c]) > tolerance) return false;
    }
  }
  return true;
}

}  // namespace tovren::testing
