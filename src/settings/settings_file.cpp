/*
 * Converts the settings record to and from TOML text. On reading, the parsed document is wrapped
 * in a Section whose chained calls pick a read_into() overload by the type of each field; nested
 * tables open a Section of their own, and the first error stops the chain and names the field's
 * full path. On writing, a Writer gathers lines and section headers in one string and hands it out
 * only if no value failed. Both directions share the enum name tables, which keeps them in
 * agreement.
 */
#include "settings/settings_file.h"

#include <array>
#include <limits>
#include <toml++/toml.h>

#include "base/utf8_text.h"

namespace tovren {
namespace {

// In these three tables a name's position is the numeric value of its enum constant, for reading
// and writing alike. Reordering one without its enum would change what stored files mean; a new
// constant needs its name at the same index.
constexpr std::array<std::string_view, 2> kDensityNames{"comfortable", "compact"};
constexpr std::array<std::string_view, 2> kFrameRateNames{"Fps15", "Fps30"};
constexpr std::array<std::string_view, 3> kResolutionNames{"Native", "FullHd", "Hd"};

// ---- reading ----

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "nothing";
  }
}

// An empty path stands for the top level: "" and "media" give "media", then "media" and
// "input_volume" give "media.input_volume".
std::string join(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// Yields, for example: field "media.input_volume": expected integer, found string.
std::unexpected<Error> type_error(const std::string& path, std::string_view expected, const toml::node& found) {
  return fail("field \"" + path + "\": expected " + std::string(expected) + ", found " + std::string(type_name(found)));
}

// The types must match exactly, so 1 or "true" is refused. As in the other scalar readers, `out`
// is left alone on failure.
Status read_into(const toml::node& node, const std::string& path, bool& out) {
  if (!node.is_boolean()) return type_error(path, "boolean", node);
  out = node.as_boolean()->get();
  return {};
}

Status read_into(const toml::node& node, const std::string& path, std::string& out) {
  if (!node.is_string()) return type_error(path, "string", node);
  out = node.as_string()->get();
  return {};
}

// Serves every unsigned width. bool counts as unsigned too, but its plain overload above is an
// exact match and wins over the template. With an 8-bit field, 300 is refused as outside 0 to 255
// instead of being cut down to 44.
template <typename Int>
  requires std::is_unsigned_v<Int>
Status read_into(const toml::node& node, const std::string& path, Int& out) {
  // The widest unsigned key holds what TOML can: 0 to the largest signed 64-bit integer.
  constexpr std::int64_t max = std::uint64_t(std::numeric_limits<Int>::max()) >
                                       std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : std::int64_t(std::numeric_limits<Int>::max());
  // A float is refused even when whole: 50.0 is not taken as 50.
  if (!node.is_integer()) return type_error(path, "integer", node);
  std::int64_t value = node.as_integer()->get();
  if (value < 0 || value > max)
    return fail("field \"" + path + "\": " + std::to_string(value) + " is outside 0 to " + std::to_string(max));
  out = Int(value);
  return {};
}

// Matches the text exactly, case included, and turns the index of the match into the enum value:
// "compact" is at index 1 and gives Density(1). The error for an unknown text lists the accepted
// names.
template <typename E, std::size_t N>
Status read_enum(const toml::node& node, const std::string& path, const std::array<std::string_view, N>& names,
                 E& out) {
  std::string text;
  if (auto s = read_into(node, path, text); !s) return s;
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i]) {
      out = E(i);
      return {};
    }
  }
  std::string message = "field \"" + path + "\": unknown value \"" + text + "\", expected one of ";
  // The first name gets only its opening quote, later ones a comma before it: "Native", "FullHd",
  // "Hd".
  for (std::size_t i = 0; i < N; ++i) message += (i ? ", \"" : "\"") + std::string(names[i]) + "\"";
  return fail(std::move(message));
}

Status read_into(const toml::node& node, const std::string& path, Density& out) {
  return read_enum(node, path, kDensityNames, out);
}
Status read_into(const toml::node& node, const std::string& path, ShareFrameRate& out) {
  return read_enum(node, path, kFrameRateNames, out);
}
Status read_into(const toml::node& node, const std::string& path, ShareResolution& out) {
  return read_enum(node, path, kResolutionNames, out);
}

// The array replaces the former contents, so an empty array in the file overrides a default list.
// One bad element fails the read and is named by position, as in ptt_keys[1]; elements before it
// are already in `out`, so a caller must discard the record on error.
Status read_into(const toml::node& node, const std::string& path, std::vector<std::string>& out) {
  if (!node.is_array()) return type_error(path, "array", node);
  out.clear();
  const toml::array& array = *node.as_array();
  for (std::size_t i = 0; i < array.size(); ++i) {
    std::string value;
    if (auto s = read_into(array[i], path + "[" + std::to_string(i) + "]", value); !s) return s;
    out.push_back(std::move(value));
  }
  return {};
}

// The keys are free text taken from the file, and the table replaces the former contents. A
// negative or non-integer count fails the whole read, with its key in the reported path.
Status read_into(const toml::node& node, const std::string& path, std::map<std::string, std::uint64_t>& out) {
  if (!node.is_table()) return type_error(path, "table", node);
  out.clear();
  for (auto&& [key, value] : *node.as_table()) {
    std::uint64_t count = 0;
    if (auto s = read_into(value, join(path, key.str()), count); !s) return s;
    out.emplace(std::string(key.str()), count);
  }
  return {};
}

// The section readers, declared first so that Section finds them.
Status read_into(const toml::node& node, const std::string& path, AppearancePreferences& r);
Status read_into(const toml::node& node, const std::string& path, ShareOptions& r);
Status read_into(const toml::node& node, const std::string& path, DeviceChoice& r);
Status read_into(const toml::node& node, const std::string& path, MediaPreferences& r);
Status read_into(const toml::node& node, const std::string& path, SoundPreferences& r);

// Reads the known keys of one table; absent optional keys keep the record's defaults.
class Section {
 public:
  // For anything but a table, table_ stays null and status_ holds the error. The readers below
  // therefore check status_ before they touch table_.
  Section(const toml::node& node, std::string path) : path_(std::move(path)) {
    if (node.is_table()) table_ = node.as_table();
    else status_ = type_error(path_, "table", node);
  }
  // For the document's root: with an empty path, its field names carry no prefix. The table is
  // only pointed to and must outlive the Section.
  explicit Section(const toml::table& table) : table_(&table) {}

  template <typename T>
  Section& optional(std::string_view key, T& out) {
    // After a failure the remaining calls in a chain do nothing, so status() reports the first
    // error in chain order. Keys that no call asks for are ignored.
    if (!status_) return *this;
    if (const toml::node* node = table_->get(key)) status_ = read_into(*node, join(path_, key), out);
    return *this;
  }

  template <typename T>
  Section& required(std::string_view key, T& out) {
    // A missing key sets the error here, and optional() then returns at once because of it. An
    // earlier error is not overwritten.
    if (status_ && !table_->get(key)) status_ = fail("missing field \"" + join(path_, key) + "\"");
    return optional(key, out);
  }

  // An optional value that is absent stays empty; a present one is read whole.
  template <typename T>
  Section& maybe(std::string_view key, std::optional<T>& out) {
    if (!status_) return *this;
    if (const toml::node* node = table_->get(key)) {
      // Read into a fresh value first, so a failed read never leaves `out` holding a half-filled
      // record. For a table, the keys it lacks keep the defaults of T.
      T value{};
      status_ = read_into(*node, join(path_, key), value);
      if (status_) out = std::move(value);
    }
    return *this;
  }

  Status status() const { return status_; }

 private:
  const toml::table* table_ = nullptr;
  std::string path_;
  Status status_;
};

Status read_into(const toml::node& node, const std::string& path, AppearancePreferences& r) {
  return Section(node, path)
      .optional("text_percent", r.text_percent)
      .optional("density", r.density)
      .optional("high_contrast", r.high_contrast)
      .maybe("reduce_motion", r.reduce_motion)
      .status();
}

Status read_into(const toml::node& node, const std::string& path, ShareOptions& r) {
  return Section(node, path).optional("frame_rate", r.frame_rate).optional("resolution", r.resolution).status();
}

// Both keys are needed: a device table with only an id is an error, not half a choice.
Status read_into(const toml::node& node, const std::string& path, DeviceChoice& r) {
  return Section(node, path).required("id", r.id).required("name", r.name).status();
}

// Volumes are checked only against the range of their integer type here; live_settings_from_file()
// applies the real limit. A device that is absent stays empty, which is how write_device() stores
// it.
Status read_into(const toml::node& node, const std::string& path, MediaPreferences& r) {
  return Section(node, path)
      .optional("share_options", r.share_options)
      .maybe("microphone", r.microphone)
      .maybe("speaker", r.speaker)
      .maybe("camera", r.camera)
      .optional("input_volume", r.input_volume)
      .optional("output_volume", r.output_volume)
      .optional("echo_cancellation_opt_in", r.echo_cancellation_opt_in)
      .optional("noise_suppression_opt_in", r.noise_suppression_opt_in)
      .optional("automatic_gain", r.automatic_gain)
      .status();
}

Status read_into(const toml::node& node, const std::string& path, SoundPreferences& r) {
  return Section(node, path)
      .optional("push_to_talk", r.push_to_talk)
      .optional("voice_connection", r.voice_connection)
      .optional("mute", r.mute)
      .optional("deafen", r.deafen)
      .optional("messages", r.messages)
      .optional("invites", r.invites)
      .optional("incoming_calls", r.incoming_calls)
      .status();
}

// ---- writing ----

// Appends a TOML basic string (control characters and U+007F escaped); a byte sequence that is not
// UTF-8 becomes U+FFFD so that the file always reads back.
void append_string(std::string& out, std::string_view text) { append_quoted_text(out, text, true); }

// Lines belong to the section of the latest header(), so the order of calls decides the file's
// structure. Keys given to line() are written bare and must be valid bare TOML keys.
class Writer {
 public:
  void line(std::string_view key, bool value) {
    begin(key) += value ? "true" : "false";
    end();
  }
  // Text must come as a string_view or std::string: a plain character pointer would select the
  // bool overload, because that conversion ranks higher.
  void line(std::string_view key, std::string_view value) {
    append_string(begin(key), value);
    end();
  }
  void line(std::string_view key, std::uint64_t value) {
    begin(key) += integer(key, value);
    end();
  }
  // No entry or one stays on a single line, as in ["Ctrl + Space"]. Longer lists get a line per
  // entry, with a comma after the last one too, which TOML allows in arrays.
  void line(std::string_view key, const std::vector<std::string>& values) {
    std::string& out = begin(key);
    if (values.size() < 2) {
      out += '[';
      if (!values.empty()) append_string(out, values.front());
      out += ']';
    } else {
      out += "[\n";
      for (const auto& v : values) {
        out += "    ";
        append_string(out, v);
        out += ",\n";
      }
      out += ']';
    }
    end();
  }
  // A quoted key, for keys that are free text.
  void quoted_line(std::string_view key, std::uint64_t value) {
    // An emoji is not a valid bare key, so the key has to be written as a quoted string.
    append_string(text_, key);
    text_ += " = ";
    text_ += integer(key, value);
    end();
  }
  // The path is moved into section_ only after it went into the text; section_ serves just to name
  // fields in errors.
  void header(std::string path) {
    text_ += "\n[" + path + "]\n";
    section_ = std::move(path);
  }

  // Moves the text out, so it is the last call on a Writer.
  Result<std::string> take() {
    if (!status_) return std::unexpected(status_.error());
    return std::move(text_);
  }

 private:
  // The integer's text; one above the largest TOML integer fails the write.
  std::string integer(std::string_view key, std::uint64_t value) {
    // Testing status_ as well keeps the first error. The number is still returned and the line
    // completed, but take() then refuses the whole text.
    if (value > std::uint64_t(std::numeric_limits<std::int64_t>::max()) && status_)
      status_ = fail("field \"" + join(section_, key) + "\": " + std::to_string(value) +
                     " is above the largest TOML integer");
    return std::to_string(value);
  }
  std::string& begin(std::string_view key) {
    text_ += key;
    text_ += " = ";
    return text_;
  }
  void end() { text_ += '\n'; }

  std::string text_;
  std::string section_;
  Status status_;
};

// Without a device, not even the header is written, so reading gives an empty optional again.
void write_device(Writer& w, std::string path, const std::optional<DeviceChoice>& device) {
  if (!device) return;
  w.header(std::move(path));
  w.line("id", device->id);
  w.line("name", device->name);
}

}  // namespace

// In these three, at() throws for a value beyond the table instead of reading past its end.
std::string_view serialize_density(Density value) { return kDensityNames.at(std::size_t(value)); }
std::string_view serialize_share_frame_rate(ShareFrameRate value) { return kFrameRateNames.at(std::size_t(value)); }
std::string_view serialize_share_resolution(ShareResolution value) { return kResolutionNames.at(std::size_t(value)); }

Result<SettingsFile> deserialize_settings_file(std::string_view text) {
  toml::table document;
  // Only the parse reports by exception; it becomes an ordinary error with line and column here,
  // and everything after it works through Status.
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return fail("TOML error at line " + std::to_string(e.source().begin.line) + ", column " +
                std::to_string(e.source().begin.column) + ": " + std::string(e.description()));
  }
  SettingsFile s;
  // A file lacking one of the required keys is refused as a whole; other absent keys keep the
  // defaults of SettingsFile. The record is returned only if the entire chain succeeded, so
  // callers never see a partly read one.
  auto status = Section(document)
                    .optional("appearance", s.appearance)
                    .optional("media", s.media)
                    .optional("desktop_notifications", s.desktop_notifications)
                    .optional("notification_sounds", s.notification_sounds)
                    .maybe("sounds", s.sounds)
                    .required("ptt_keys", s.ptt_keys)
                    .maybe("ptt_hotkey_backend", s.ptt_hotkey_backend)
                    .required("evdev_ptt", s.evdev_ptt)
                    .required("ptt_release_delay_ms", s.ptt_release_delay_ms)
                    .required("voice_activation_threshold", s.voice_activation_threshold)
                    .optional("voice_silence_threshold", s.voice_silence_threshold)
                    .optional("voice_hold_ms", s.voice_hold_ms)
                    .required("voice_mode", s.voice_mode)
                    .optional("recent_emojis", s.recent_emojis)
                    .optional("emoji_use_counts", s.emoji_use_counts)
                    .optional("emoji_skin_tone", s.emoji_skin_tone)
                    .status();
  if (!status) return std::unexpected(status.error());
  return s;
}

Result<std::string> serialize_settings_file(const SettingsFile& s) {
  Writer w;
  // The top level's plain keys first, then every table as a section of its own.
  w.line("desktop_notifications", s.desktop_notifications);
  w.line("ptt_keys", s.ptt_keys);
  // TOML has no null, so an empty optional is stored by leaving its key out.
  if (s.ptt_hotkey_backend) w.line("ptt_hotkey_backend", std::string_view(*s.ptt_hotkey_backend));
  w.line("evdev_ptt", s.evdev_ptt);
  w.line("ptt_release_delay_ms", s.ptt_release_delay_ms);
  // The cast is needed for the narrow integers: without it, the bool and 64-bit overloads of
  // line() would be equally good matches and the call would not compile.
  w.line("voice_activation_threshold", std::uint64_t(s.voice_activation_threshold));
  w.line("voice_silence_threshold", std::uint64_t(s.voice_silence_threshold));
  w.line("voice_hold_ms", s.voice_hold_ms);
  w.line("voice_mode", std::string_view(s.voice_mode));
  w.line("recent_emojis", s.recent_emojis);
  w.line("emoji_skin_tone", std::uint64_t(s.emoji_skin_tone));

  // From here on a key falls under the latest header; a top-level key written below would be read
  // as part of that table.
  w.header("appearance");
  w.line("text_percent", std::uint64_t(s.appearance.text_percent));
  w.line("density", serialize_density(s.appearance.density));
  w.line("high_contrast", s.appearance.high_contrast);
  if (s.appearance.reduce_motion) w.line("reduce_motion", *s.appearance.reduce_motion);

  w.header("media");
  w.line("input_volume", std::uint64_t(s.media.input_volume));
  w.line("output_volume", std::uint64_t(s.media.output_volume));
  w.line("echo_cancellation_opt_in", s.media.echo_cancellation_opt_in);
  w.line("noise_suppression_opt_in", s.media.noise_suppression_opt_in);
  w.line("automatic_gain", s.media.automatic_gain);

  // The dotted name nests this table inside media, where the MediaPreferences reader looks for it.
  // Keys of media itself must come before this header.
  w.header("media.share_options");
  w.line("frame_rate", serialize_share_frame_rate(s.media.share_options.frame_rate));
  w.line("resolution", serialize_share_resolution(s.media.share_options.resolution));
  write_device(w, "media.microphone", s.media.microphone);
  write_device(w, "media.speaker", s.media.speaker);
  write_device(w, "media.camera", s.media.camera);

  if (s.sounds) {
    w.header("sounds");
    w.line("push_to_talk", s.sounds->push_to_talk);
    w.line("voice_connection", s.sounds->voice_connection);
    w.line("mute", s.sounds->mute);
    w.line("deafen", s.sounds->deafen);
    w.line("messages", s.sounds->messages);
    w.line("invites", s.sounds->invites);
    w.line("incoming_calls", s.sounds->incoming_calls);
  }

  // Written even when there are no counts, which reads back as an empty map. The map's sorted
  // order makes equal counts give equal text.
  w.header("emoji_use_counts");
  for (const auto& [emoji, count] : s.emoji_use_counts) w.quoted_line(emoji, count);
  // Errors from integers too large for TOML, noted along the way, come out here.
  return w.take();
}

}  // namespace tovren
