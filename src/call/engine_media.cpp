#include "call/engine_media.h"

namespace tovren {

void EngineMicrophone::start(BlockSink sink) {
  auto tap = capture_.sender.tap(std::move(sink));
  std::lock_guard lock(tap_mutex_);
  tap_ = std::move(tap);  // a tap already running is released here
}

void EngineMicrophone::stop() {
  audio::CaptureTap released;
  {
    std::lock_guard lock(tap_mutex_);
    released = std::move(tap_);
  }
  released.release();
}

namespace {

// Releasing it unregisters the stream from the mixer, with what the mixer still held for it.
class MixerPlayback : public RemoteAudioOutput::Playback {
 public:
  explicit MixerPlayback(std::unique_ptr<audio::PlaybackStream> stream) : stream_(std::move(stream)) {}
  void queue(std::span<const float> samples) override { audio::queue_playback_samples(*stream_, samples); }

 private:
  std::unique_ptr<audio::PlaybackStream> stream_;
};

}  // namespace

std::unique_ptr<RemoteAudioOutput::Playback> MixerOutput::open_playback(const std::string& participant_identity) {
  return std::make_unique<MixerPlayback>(audio::register_playback_stream(mixer_, participant_identity));
}

}  // namespace tovren
