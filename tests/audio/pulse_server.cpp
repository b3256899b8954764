/*
 * Runs a private PulseAudio daemon with its script, socket and home in one directory, and points
 * the test process at it. The constructor writes the script, sets the environment, starts the
 * daemon and then polls until the audio layer can connect, which is what sets the ready flag.
 * Control commands go to the same socket, and the destructor ends the daemon.
 */
#include "pulse_server.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/hardware.h"

namespace test {

PulseServer::PulseServer() {
  const QString root = dir_.path();
  QDir().mkpath(root + "/pulse");
  QFile script(root + "/tovren.pa");
  script.open(QIODevice::WriteOnly);
  // Audio played into mic_feed comes out of its monitor, which the remap source offers as a
  // microphone, so the sink must be loaded before it. The feed runs at 44100 and the speakers at
  // 48000.
  script.write("load-module module-native-protocol-unix auth-anonymous=1\n"
               "load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=Speakers\n"
               "load-module module-null-sink sink_name=mic_feed rate=44100 sink_properties=device.description=MicFeed\n"
               "load-module module-remap-source source_name=microphone master=mic_feed.monitor "
               "source_properties=device.description=Microphone\n");
  script.close();
  // The test process reaches this daemon only: its socket, never a user's server.
  qputenv("PULSE_RUNTIME_PATH", (root + "/pulse").toUtf8());
  // If set, this would take precedence over the runtime path.
  qunsetenv("PULSE_SERVER");

  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", root);
  env.insert("XDG_RUNTIME_DIR", root);
  env.insert("PULSE_RUNTIME_PATH", root + "/pulse");
  env.remove("PULSE_SERVER");
  // No session bus and no display: a daemon that finds one claims the bus's server name, and a
  // second daemon then refuses to start.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-bus");
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  daemon_ = std::make_unique<QProcess>();
  daemon_->setProcessEnvironment(env);
  daemon_->setProcessChannelMode(QProcess::MergedChannels);
  daemon_->start("pulseaudio", {"--daemonize=no", "-n", "-F", root + "/tovren.pa", "--exit-idle-time=-1",
                                "--use-pid-file=no", "--system=no", "--disallow-exit", "--log-target=stderr"});
  if (!daemon_->waitForStarted(10000)) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A started process may not accept connections yet, so a host is tried about every 50 ms for up
  // to 30 s.
  while (std::chrono::steady_clock::now() < deadline && daemon_->state() == QProcess::Running) {
    if (tovren::audio::create_audio_host(tovren::audio::HostKind::PulseAudio)) {
      ready_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

PulseServer::~PulseServer() {
  if (daemon_ && daemon_->state() != QProcess::NotRunning) {
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) daemon_->kill();
    daemon_->waitForFinished(5000);
  }
}

void PulseServer::kill() {
  if (!daemon_) return;
  daemon_->kill();
  daemon_->waitForFinished(10000);
}

// Reading consumes the output, so a second call returns only what was written since.
std::string PulseServer::log() const {
  if (!daemon_) return {};
  daemon_->waitForReadyRead(100);
  return daemon_->readAll().toStdString();
}

// Names the socket explicitly, so the command reaches this daemon even after another instance has
// changed the process's runtime path. For load-module the result is the module's index, which
// unload-module takes; empty output gives an empty string.
std::string PulseServer::pactl(const QStringList& arguments) const {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("PULSE_SERVER", "unix:" + dir_.path() + "/pulse/native");
  p.setProcessEnvironment(env);
  p.start("pactl", arguments);
  p.waitForFinished(20000);
  return p.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace test
