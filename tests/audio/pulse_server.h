// A PulseAudio daemon of the test's own: a private runtime directory, no system configuration,
// null sinks with their monitor sources. The test process talks only to it.
#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace test {

class PulseServer {
 public:
  // Sinks "speakers" (48,000 Hz) and "mic_feed" (44,100 Hz); source "microphone" hears mic_feed.
  PulseServer();
  ~PulseServer();
  bool ready() const { return ready_; }
  std::string log() const;
  // Ends the daemon as a crash would, without letting clients say goodbye.
  void kill();
  // pactl against this server; its standard output.
  std::string pactl(const QStringList& arguments) const;

 private:
  QTemporaryDir dir_;
  std::unique_ptr<QProcess> daemon_;
  bool ready_ = false;
};

}  // namespace test
