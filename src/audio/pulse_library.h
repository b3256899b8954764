// libpulse, loaded with the first PulseAudio connection rather than linked: with the libraries it
// needs (its common library, sound files and their codecs, some eleven in all) it added to the
// dynamic linker's work at every start and to the symbol look-ups of every library loaded later
// (Qt's plugins), and only a call, a device list or a sound uses it.
#pragma once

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

struct PulseLibrary {
  static constexpr const char* soname = "libpulse.so.0";
  TOVREN_PULSE_ENTRIES(TOVREN_LIBRARY_ENTRY)
  void resolve(LibraryEntries& entries) { TOVREN_PULSE_ENTRIES(TOVREN_LIBRARY_RESOLVE) }
};

// Loads libpulse once per process and keeps it; every later call answers the same. The error
// (HostNotAvailable) names what the loader could not find.
DeviceResult<const PulseLibrary*> load_pulse_library();

}  // namespace tovren::audio
