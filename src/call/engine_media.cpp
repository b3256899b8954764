#include "call/engine_media.h"

namespace tovren {

MicrophoneInput::Block EngineMicrophone::next_block(std::chrono::steady_clock::time_point deadline) {
  auto next = next_capture_block(capture_, deadline);
  switch (next.kind) {
    case NextCaptureBlock::Kind::Block: return {Block::Kind::Samples, std::move(next.block)};
    case NextCaptureBlock::Kind::Closed: return {Block::Kind::Closed, {}};
    case NextCaptureBlock::Kind::TimedOut: break;
  }
  return {Block::Kind::TimedOut, {}};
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
