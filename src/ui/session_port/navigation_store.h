// The navigation store: the account's navigation file (its path, its compact JSON form and the
// reader) and the writer thread "navigation-save" that stores states off the UI thread. The writer
// takes every request already waiting before it writes, so a burst of changes costs one write per
// file; a state equal to the one it last wrote there costs no file access; each file is replaced
// atomically (temporary file beside it, flushed, renamed).
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/session_port/navigation_records.h"

namespace tovren::ui {

inline constexpr const char* navigation_writer_thread_name = "navigation-save";
inline constexpr const char* navigation_store_log_target = "tovren::ui::navigation_store";

// The compact JSON text: {"scope":…,"selections":[[scope,selection],…]}.
std::string navigation_state_text(const NavigationState& state);
// The reader: both keys required (in any order, or as a two-element array), unknown keys ignored,
// a key given twice or any other shape refuses the whole text.
Result<NavigationState> parse_navigation_state(std::string_view text);

// The file of an account: the settings file's folder / "navigation" / (SHA-256 of the account id,
// hexadecimal) ".json". Nothing without an account id or a settings path.
std::optional<std::filesystem::path> navigation_file_path(const std::string& account_id,
                                                          const std::optional<std::filesystem::path>& settings_file);

// A scope's sort text ("Home", "Direct", "Space(\"<id>\")" with " and \ escaped); the writer sorts
// the selections by it, stably and byte by byte, so the file does not depend on the map's order.
std::string navigation_scope_sort_text(const NavigationScope& scope);
NavigationState sorted_navigation_state(NavigationState state);

namespace navigation_detail {
struct WriterChannel;
}

// The sending side of the writer's channel. Copies share it; once every copy is gone the writer
// handles what is queued and ends.
class NavigationWriter {
 public:
  NavigationWriter() = default;
  explicit NavigationWriter(std::shared_ptr<navigation_detail::WriterChannel> channel);
  NavigationWriter(const NavigationWriter& other);
  NavigationWriter(NavigationWriter&& other) noexcept;
  NavigationWriter& operator=(NavigationWriter other) noexcept;
  ~NavigationWriter();

  // Queues a save; never blocks. False (and the warning "Navigation writer stopped unexpectedly")
  // when the writer has ended.
  bool save(std::filesystem::path path, NavigationState state) const;
  // Queues a flush: the future is ready once every request sent before it was handled. Nothing
  // when the writer has ended.
  std::optional<std::future<void>> flush() const;

 private:
  std::shared_ptr<navigation_detail::WriterChannel> channel_;
};

// How the writer puts bytes into a file (the atomic cache write; tests count the calls).
using NavigationFileWrite = std::function<Status(const std::filesystem::path&, std::string_view)>;

// A channel with no thread yet: the sender, and the receiving end for run_navigation_writer.
struct NavigationWriterChannel {
  NavigationWriter sender;
  std::shared_ptr<navigation_detail::WriterChannel> receiver;
};
NavigationWriterChannel make_navigation_writer_channel();

// The writer's body: batches of waiting requests until every sender is gone.
void run_navigation_writer(std::shared_ptr<navigation_detail::WriterChannel> receiver, NavigationFileWrite write = {});

// Creates the channel and starts the detached thread "navigation-save"; the thread's failure to start otherwise.
Result<NavigationWriter> start_navigation_writer(NavigationFileWrite write = {});

}  // namespace tovren::ui
