// The sound systems' libraries, opened with the first host of their kind rather than linked
// (base/loaded_library.h): only a call, a device list or a sound uses them. libpulse with the
// libraries it needs (its common library, sound files and their codecs, some eleven in all)
// added to the dynamic linker's work at every start; libasound is the fallback host's.
#pragma once

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include "audio/hardware.h"
#include "base/loaded_library.h"

namespace tovren::audio {

// The entry points the PulseAudio host calls, named as libpulse names them.
#define TOVREN_PULSE_ENTRIES(X) \
  X(pa_channel_map_init_extend) \
  X(pa_context_connect) \
  X(pa_context_disconnect) \
  X(pa_context_errno) \
  X(pa_context_get_server_info) \
  X(pa_context_get_sink_info_by_name) \
  X(pa_context_get_sink_info_list) \
  X(pa_context_get_source_info_by_name) \
  X(pa_context_get_source_info_list) \
  X(pa_context_get_state) \
  X(pa_context_new_with_proplist) \
  X(pa_context_set_state_callback) \
  X(pa_context_unref) \
  X(pa_frame_size) \
  X(pa_operation_get_state) \
  X(pa_operation_unref) \
  X(pa_proplist_free) \
  X(pa_proplist_new) \
  X(pa_proplist_sets) \
  X(pa_sample_size) \
  X(pa_sample_spec_valid) \
  X(pa_stream_begin_write) \
  X(pa_stream_connect_playback) \
  X(pa_stream_connect_record) \
  X(pa_stream_cork) \
  X(pa_stream_disconnect) \
  X(pa_stream_drop) \
  X(pa_stream_get_latency) \
  X(pa_stream_get_state) \
  X(pa_stream_new) \
  X(pa_stream_peek) \
  X(pa_stream_set_read_callback) \
  X(pa_stream_set_state_callback) \
  X(pa_stream_set_underflow_callback) \
  X(pa_stream_set_write_callback) \
  X(pa_stream_unref) \
  X(pa_stream_write) \
  X(pa_strerror)

TOVREN_LIBRARY_TABLE(PulseLibrary, "libpulse.so.0", TOVREN_PULSE_ENTRIES)

// The entry points the ALSA host calls.
#define TOVREN_ALSA_ENTRIES(X)                \
  X(snd_device_name_free_hint)                \
  X(snd_device_name_get_hint)                 \
  X(snd_device_name_hint)                     \
  X(snd_pcm_close)                            \
  X(snd_pcm_delay)                            \
  X(snd_pcm_hw_params)                        \
  X(snd_pcm_hw_params_any)                    \
  X(snd_pcm_hw_params_get_channels_min)       \
  X(snd_pcm_hw_params_get_period_size)        \
  X(snd_pcm_hw_params_get_rate_max)           \
  X(snd_pcm_hw_params_set_access)             \
  X(snd_pcm_hw_params_set_channels)           \
  X(snd_pcm_hw_params_set_format)             \
  X(snd_pcm_hw_params_set_period_size_near)   \
  X(snd_pcm_hw_params_set_rate)               \
  X(snd_pcm_hw_params_sizeof)                 \
  X(snd_pcm_hw_params_test_channels)          \
  X(snd_pcm_hw_params_test_format)            \
  X(snd_pcm_hw_params_test_rate)              \
  X(snd_pcm_open)                             \
  X(snd_pcm_prepare)                          \
  X(snd_pcm_readi)                            \
  X(snd_pcm_recover)                          \
  X(snd_pcm_wait)                             \
  X(snd_pcm_writei)                           \
  X(snd_strerror)

TOVREN_LIBRARY_TABLE(AlsaLibrary, "libasound.so.2", TOVREN_ALSA_ENTRIES)

// Opens a host's library once per process and keeps it; every later call answers the same. The
// error (HostNotAvailable) names what the loader could not find.
template <class Library>
DeviceResult<const Library*> load_host_library() {
  auto library = loaded_library<Library>();
  if (!library) return std::unexpected(DeviceError{DeviceErrorKind::HostNotAvailable, library.error()});
  return *library;
}

}  // namespace tovren::audio
