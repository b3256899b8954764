// Tovren's voice session against an independent LiveKit client (tests/sfu's rtc-node peer) through
// the loopback SFU, with end-to-end frame keys: a 440 Hz tone each way, generated on one side and
// decoded and measured on the other; a rotated key takes effect on what is sent; the microphone's
// muted frames go out as silence on a muted track and a muted remote track leaves the list; a wrong
// key gives silence; the SFU going away ends the session as lost, and closing it returns.
//
// libwebrtc gathers no loopback candidates, so the test runs itself again inside a network
// namespace of its own (`unshare -n`, `lo` and a veth pair with private addresses): no traffic
// leaves it. Without the privilege to make one the test is skipped and says why.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "call/voice_session.h"
#include "mx/primitives/primitives.h"

using namespace tovren;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* namespace_marker = "TOVREN_MEDIA_NETNS";
constexpr const char* sfu_host = "10.201.0.1";
constexpr double tau = 6.283185307179586;

std::string source_dir() {
  const char* from_env = std::getenv("TOVREN_SOURCE_DIR");
  return from_env && *from_env ? from_env : TOVREN_TEST_SOURCE_DIR;
}

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "voice_session_sfu_test";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  return *QCoreApplication::instance();
}

// Runs `program` to its end; its exit code, or -1 when it could not run.
int run(const QString& program, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10'000)) return -1;
  p.waitForFinished(-1);
  if (output) *output = QString::fromUtf8(p.readAll());
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Inside the namespace: `lo` up and a veth pair carrying the SFU's address and the peers'.
void bring_up_namespace_links() {
  const std::vector<QStringList> steps = {
      {"link", "set", "lo", "up"},
      {"link", "add", "tovren-a", "type", "veth", "peer", "name", "tovren-b"},
      {"addr", "add", QString(sfu_host) + "/24", "dev", "tovren-a"},
      {"addr", "add", "10.201.0.2/24", "dev", "tovren-b"},
      {"link", "set", "tovren-a", "up"},
      {"link", "set", "tovren-b", "up"},
  };
  for (const auto& step : steps) {
    QString out;
    ASSERT_EQ(run("ip", step, &out), 0) << "ip " << step.join(' ').toStdString() << ": " << out.toStdString();
  }
}

std::string random_text(std::size_t bytes) { return mx::crypto::base64url_encode(mx::crypto::random_bytes(bytes)); }

std::string livekit_token(const std::string& secret, const std::string& api_key, const std::string& identity) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const json head = {{"alg", "HS256"}, {"typ", "JWT"}};
  const json claims = {{"iss", api_key}, {"sub", identity}, {"nbf", now - 5}, {"exp", now + 3600},
                       {"video", {{"roomJoin", true}, {"room", "tovren-call"}, {"canPublish", true}, {"canSubscribe", true}}}};
  const std::string signing = mx::crypto::base64url_encode(mx::crypto::to_bytes(head.dump())) + "." +
                              mx::crypto::base64url_encode(mx::crypto::to_bytes(claims.dump()));
  return signing + "." + mx::crypto::base64url_encode(mx::crypto::hmac_sha256(mx::crypto::to_bytes(secret), mx::crypto::to_bytes(signing)));
}

// A Node helper of tests/sfu with its JSON report lines.
class NodeProcess {
 public:
  NodeProcess(const std::string& script, const QStringList& args, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(source_dir() + "/tests/sfu"));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("node", QStringList{QString::fromStdString(script)} + args);
  }
  ~NodeProcess() { stop(); }

  // The first report line for which `match` holds, waiting up to `limit` (a guard, not the check).
  std::optional<json> wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      while (process_.canReadLine()) {
        auto line = json::parse(process_.readLine().toStdString(), nullptr, false);
        if (line.is_object() && match(line)) return line;
      }
      if (process_.state() == QProcess::NotRunning) return std::nullopt;
      process_.waitForReadyRead(200);
    }
    return std::nullopt;
  }
  void send(const json& command) {
    process_.write(QByteArray::fromStdString(command.dump() + "\n"));
    process_.waitForBytesWritten(5'000);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5'000)) {
      process_.kill();
      process_.waitForFinished(5'000);
    }
  }
  void kill() {
    process_.kill();
    process_.waitForFinished(5'000);
  }

 private:
  QProcess process_;
};

// A microphone that delivers a generated tone in 10 ms blocks at the pace of the clock.
class ToneMicrophone : public MicrophoneInput {
 public:
  explicit ToneMicrophone(double hz) : hz_(hz) {}
  std::optional<std::vector<float>> next_block() override {
    if (closed_.load()) return std::nullopt;
    next_at_ += 10ms;
    std::this_thread::sleep_until(next_at_);
    std::vector<float> block(480);
    for (float& s : block) {
      s = static_cast<float>(0.3 * std::sin(phase_));
      phase_ = std::fmod(phase_ + tau * hz_ / 48'000.0, tau);
    }
    return block;
  }
  bool transmit(std::span<const float>) override { return transmitting.load(); }
  void close() { closed_.store(true); }
  std::atomic<bool> transmitting{true};

 private:
  double hz_;
  double phase_ = 0;
  std::atomic<bool> closed_{false};
  std::chrono::steady_clock::time_point next_at_ = std::chrono::steady_clock::now();
};

// The output: the decoded samples of every remote participant, newest last (10 s kept).
class RecordingOutput : public RemoteAudioOutput {
 public:
  struct Heard {
    std::mutex mutex;
    std::deque<float> samples;
    std::uint64_t total = 0;
  };
  class Recorder : public Playback {
   public:
    explicit Recorder(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}
    void queue(std::span<const float> samples) override {
      std::lock_guard lock(heard_->mutex);
      heard_->samples.insert(heard_->samples.end(), samples.begin(), samples.end());
      heard_->total += samples.size();
      while (heard_->samples.size() > 480'000) heard_->samples.pop_front();
    }

   private:
    std::shared_ptr<Heard> heard_;
  };
  std::unique_ptr<Playback> open_playback(const std::string&) override { return std::make_unique<Recorder>(heard); }

  // The last `count` samples once at least that many arrived after `after_total`.
  std::optional<std::vector<float>> latest(std::size_t count, std::uint64_t after_total) {
    std::lock_guard lock(heard->mutex);
    if (heard->total < after_total + count || heard->samples.size() < count) return std::nullopt;
    return std::vector<float>(heard->samples.end() - static_cast<std::ptrdiff_t>(count), heard->samples.end());
  }
  std::uint64_t total() {
    std::lock_guard lock(heard->mutex);
    return heard->total;
  }
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
};

double rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// The strongest frequency between 100 Hz and 2 kHz, in 5 Hz steps (Goertzel).
double peak_hz(const std::vector<float>& s) {
  double best = 0, best_power = -1;
  for (double f = 100; f <= 2000; f += 5) {
    const double w = tau * f / 48'000.0, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : s) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > best_power) best_power = power, best = f;
  }
  return best;
}

// Waits until the recent decoded audio satisfies `good` (checking every half second of new audio).
bool wait_for_heard(RecordingOutput& out, const std::function<bool(const std::vector<float>&)>& good,
                    std::chrono::milliseconds limit = 60s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::uint64_t from = out.total();
  while (std::chrono::steady_clock::now() < until) {
    if (auto recent = out.latest(24'000, from)) {
      if (good(*recent)) return true;
      from = out.total();
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool is_tone(const std::vector<float>& s) { return rms(s) > 0.05 && std::abs(peak_hz(s) - 440) <= 10; }
bool is_silence(const std::vector<float>& s) { return rms(s) < 0.003; }

TEST(VoiceSessionSfu, ATwoPartyCallWithFrameKeysThroughTheSfu) {
  app();
  if (std::getenv(namespace_marker) == nullptr) {
    QString why;
    if (run("unshare", {"-n", "true"}, &why) != 0) GTEST_SKIP() << "cannot make a network namespace for the media test (unshare -n: " << why.trimmed().toStdString() << ")";
    const QString self = QCoreApplication::applicationFilePath();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString output;
    const int code = run("unshare", {"-n", "env", QString(namespace_marker) + "=1", self,
                                     QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())}, &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    return;
  }
  bring_up_namespace_links();

  const std::string secret = random_text(32);
  const std::string api_key = "tovren-test";
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("TOVREN_SFU_API_SECRET", QString::fromStdString(secret));
  NodeProcess sfu("serve.mjs", {"--host", sfu_host, "--api-key", QString::fromStdString(api_key)}, env);
  auto ready = sfu.wait_for([](const json& l) { return l.value("event", "") == "ready" || l.value("event", "") == "error"; });
  ASSERT_TRUE(ready && ready->value("event", "") == "ready") << (ready ? ready->dump() : "no answer from the SFU");
  const std::string url = ready->value("sfu_url", "");

  // Tovren joins first with its own frame key; the peer learns it as a media-key event would carry it.
  FocusGrant grant{url, livekit_token(secret, api_key, "@tovren:localhost:TOVRENDEV"), "@tovren:localhost", "TOVRENDEV", true};
  auto microphone = std::make_shared<ToneMicrophone>(440);
  auto output = std::make_shared<RecordingOutput>();
  auto session = VoiceSession::connect(grant, microphone, output);
  ASSERT_TRUE(session) << session.error().full_text();
  EXPECT_EQ((*session)->room_link_state(), RoomLinkState::Connected);
  const std::string tovren_id = (*session)->own_identity();
  EXPECT_EQ(tovren_id, "@tovren:localhost:TOVRENDEV");
  const std::string tovren_key = (*session)->current_local_media_key().key_base64;

  const std::string peer_key = base64_padded(mx::crypto::random_bytes(16));
  const std::string peer_id = "@peer:localhost:PEERDEV";
  NodeProcess peer("peer.mjs",
                   {"--url", QString::fromStdString(url), "--token", QString::fromStdString(livekit_token(secret, api_key, peer_id)),
                    "--tone", "440", "--e2ee", "--key", QString::fromStdString(peer_id + "=" + peer_key), "--key",
                    QString::fromStdString(tovren_id + "=" + tovren_key)},
                   env);
  ASSERT_TRUE(peer.wait_for([](const json& l) { return l.value("event", "") == "published"; })) << "the peer did not publish";
  const json peer_key_event = {{"keys", {{"index", 0}, {"key", peer_key}}}, {"member", {{"claimed_device_id", "PEERDEV"}}}};
  ASSERT_TRUE((*session)->apply_media_key("@peer:localhost", "PEERDEV", peer_key_event));

  // Each side decodes the other's tone: level and frequency.
  EXPECT_TRUE(wait_for_heard(*output, is_tone)) << "Tovren did not hear the peer's 440 Hz tone";
  auto heard = peer.wait_for([&](const json& l) {
    return l.value("event", "") == "hearing" && l.value("identity", "") == tovren_id && l.value("rms_dbfs", -120.0) > -25 &&
           std::abs(l.value("peak_hz", 0.0) - 440) <= 15;
  });
  EXPECT_TRUE(heard) << "the peer did not hear Tovren's 440 Hz tone";
  EXPECT_EQ((*session)->remote_audio_tracks().count(peer_id), 1u);

  auto peer_hears = [&](const std::function<bool(double dbfs, double hz)>& what) {
    return peer.wait_for([&](const json& l) {
      return l.value("event", "") == "hearing" && l.value("identity", "") == tovren_id && what(l.value("rms_dbfs", -120.0), l.value("peak_hz", 0.0));
    });
  };
  auto tone = [](double dbfs, double hz) { return dbfs > -25 && std::abs(hz - 440) <= 15; };
  auto silent = [](double dbfs, double) { return dbfs < -50; };

  // A rotated key takes effect on what Tovren sends: the peer, without the new key, hears silence
  // until it has it (at the new index), then the tone again.
  auto rotated = (*session)->rotate_local_media_key();
  ASSERT_TRUE(rotated) << rotated.error().full_text();
  EXPECT_EQ(rotated->index, 1);
  EXPECT_TRUE(peer_hears(silent)) << "the rotated key did not reach the frame cryptor";
  peer.send({{"cmd", "set_key"}, {"identity", tovren_id}, {"key", rotated->key_base64}, {"index", rotated->index}});
  EXPECT_TRUE(peer_hears(tone)) << "the peer did not hear Tovren with the rotated key";

  // Frames that are not to be heard are sent as silence on a muted track.
  microphone->transmitting = false;
  EXPECT_TRUE(peer.wait_for([&](const json& l) { return l.value("event", "") == "track_muted" && l.value("identity", "") == tovren_id; }))
      << "the microphone track was not muted";
  microphone->transmitting = true;
  EXPECT_TRUE(peer.wait_for([&](const json& l) { return l.value("event", "") == "track_unmuted" && l.value("identity", "") == tovren_id; }))
      << "the microphone track was not unmuted";
  EXPECT_TRUE(peer_hears(tone));

  // The peer mutes: its track leaves the remote audio tracks, and comes back when it unmutes.
  auto wait_tracks = [&](bool present) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      if (((*session)->remote_audio_tracks().count(peer_id) == 1) == present) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  peer.send({{"cmd", "mute"}});
  EXPECT_TRUE(wait_tracks(false)) << "the peer's muted track is still listed";
  peer.send({{"cmd", "unmute"}});
  EXPECT_TRUE(wait_tracks(true)) << "the peer's unmuted track is not listed";

  // A wrong key for the peer: its frames no longer decrypt, and what Tovren plays is silence.
  const json wrong = {{"keys", {{"index", 0}, {"key", base64_padded(mx::crypto::random_bytes(16))}}}, {"device_id", "PEERDEV"}};
  ASSERT_TRUE((*session)->apply_media_key("@peer:localhost", "PEERDEV", wrong));
  EXPECT_TRUE(wait_for_heard(*output, is_silence)) << "a wrong key did not give silence";

  // The SFU goes away: the session finds its room closed, and closing it returns.
  sfu.kill();
  const auto until = std::chrono::steady_clock::now() + 120s;
  while (!(*session)->connection_lost() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE((*session)->connection_lost()) << "the session did not notice the SFU closing";
  EXPECT_STREQ(matrix::connection_lost_text, "Element Call media connection was lost");
  microphone->close();
  (*session)->close();
  EXPECT_EQ((*session)->room_link_state(), RoomLinkState::Closed);
  peer.stop();
}

}  // namespace
