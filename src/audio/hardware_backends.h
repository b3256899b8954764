// The two hosts behind hardware.h, and what they share.
#pragma once

#include "audio/hardware.h"

namespace tovren::audio {

DeviceResult<std::unique_ptr<AudioHost>> create_pulse_host();
DeviceResult<std::unique_ptr<AudioHost>> create_alsa_host();

// The layer's own checks of a request; an empty detail means it is acceptable.
DeviceError check_stream_request(const StreamRequest& request);
std::size_t sample_bytes(SampleType type);

}  // namespace tovren::audio
