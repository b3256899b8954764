/*
 * Turns navigation states into JSON and back, and saves them through a writer that runs apart from
 * its callers. NavigationWriter copies push requests into a shared WriterChannel;
 * run_navigation_writer drains the queue in batches, sorts each state, skips unchanged ones and
 * writes the rest. The channel's mutex guards its queue, its count of senders and the flag telling
 * whether the writer still runs. The writer ends when the count reaches zero and the queue is
 * empty, so every NavigationWriter that holds a channel must be counted exactly once.
 */
#include "ui/session_port/navigation_store.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "accounts/identity.h"
#include "base/files.h"
#include "base/logging.h"
#include "records/record_json.h"

namespace tovren::ui {

namespace navigation_detail {

struct SaveRequest {
  std::filesystem::path path;
  NavigationState state;
};
struct FlushRequest {
  std::promise<void> done;
};
using Request = std::variant<SaveRequest, FlushRequest>;

struct WriterChannel {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Request> queue;
  // NavigationWriter objects holding this channel; zero tells the writer that no further request
  // can come.
  std::size_t senders = 0;
  bool receiver = true;  // cleared when the writer has ended

  bool push(Request request) {
    {
      std::lock_guard lock(mutex);
      // Checked under the same lock that the writer takes to clear the flag, so a request is
      // either seen by the writer or refused, never left in a dead queue.
      if (!receiver) return false;
      queue.push_back(std::move(request));
    }
    arrived.notify_one();
    return true;
  }
};

}  // namespace navigation_detail

using navigation_detail::FlushRequest;
using navigation_detail::Request;
using navigation_detail::SaveRequest;
using navigation_detail::WriterChannel;

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Home and Direct become bare strings, a space an object such as {"Space":"!abc"}. scope_from
// reads the same forms, so a new kind has to be added to both.
ojson scope_value(const NavigationScope& scope) {
  switch (scope.kind) {
    case NavigationScope::Kind::Home: return "Home";
    case NavigationScope::Kind::Direct: return "Direct";
    case NavigationScope::Kind::Space: return ojson::object({{"Space", scope.space_id}});
  }
  // Reached only when kind holds a value outside the enum.
  return "Home";
}

ojson selection_value(const NavigationSelection& selection) {
  switch (selection.kind) {
    case NavigationSelection::Kind::Room: return ojson::object({{"Room", selection.room_id}});
    case NavigationSelection::Kind::Invites: return "Invites";
    case NavigationSelection::Kind::SpacePreview: return ojson::object({{"SpacePreview", selection.room_id}});
    case NavigationSelection::Kind::Empty: return "Empty";
  }
  return "Empty";
}

// A variant: a bare name, or an object with the one key naming it and its room id.
const std::string* single_key_text(const json& v, std::string_view key) {
  if (!v.is_object() || v.size() != 1) return nullptr;
  auto it = v.find(key);
  if (it == v.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::optional<NavigationScope> scope_from(const json& v) {
  if (v.is_string()) {
    const auto& name = v.get_ref<const std::string&>();
    if (name == "Home") return NavigationScope{NavigationScope::Kind::Home, {}};
    if (name == "Direct") return NavigationScope{NavigationScope::Kind::Direct, {}};
    return std::nullopt;
  }
  // single_key_text wants exactly one key with a string value, so {"Space":"!abc","x":1} is
  // refused.
  if (const std::string* id = single_key_text(v, "Space")) return NavigationScope{NavigationScope::Kind::Space, *id};
  return std::nullopt;
}

std::optional<NavigationSelection> selection_from(const json& v) {
  if (v.is_string()) {
    const auto& name = v.get_ref<const std::string&>();
    if (name == "Invites") return NavigationSelection{NavigationSelection::Kind::Invites, {}};
    if (name == "Empty") return NavigationSelection{NavigationSelection::Kind::Empty, {}};
    return std::nullopt;
  }
  if (const std::string* id = single_key_text(v, "Room")) return NavigationSelection{NavigationSelection::Kind::Room, *id};
  if (const std::string* id = single_key_text(v, "SpacePreview"))
    return NavigationSelection{NavigationSelection::Kind::SpacePreview, *id};
  return std::nullopt;
}

void warn(const std::string& text) { log_target(navigation_store_log_target)->warn("{}", text); }

}  // namespace

std::string navigation_state_text(const NavigationState& state) {
  ojson pairs = ojson::array();
  for (const auto& [scope, selection] : state.selections) pairs.push_back(ojson::array({scope_value(scope), selection_value(selection)}));
  ojson value = ojson::object();
  value["scope"] = scope_value(state.scope);
  value["selections"] = std::move(pairs);
  // Compact output. With the replace handler, invalid UTF-8 in an id becomes the replacement
  // character; the default handler would throw, here on the writer's thread.
  return value.dump(-1, ' ', false, ojson::error_handler_t::replace);
}

Result<NavigationState> parse_navigation_state(std::string_view text) {
  auto value = parse_json_strict(text);  // refuses a key given twice
  if (!value) return std::unexpected(value.error());
  // Both pointers look into value, which must therefore live until the parsing ends.
  const json* scope = nullptr;
  const json* selections = nullptr;
  if (value->is_object()) {
    if (auto it = value->find("scope"); it != value->end()) scope = &*it;
    if (auto it = value->find("selections"); it != value->end()) selections = &*it;
  } else if (value->is_array() && value->size() == 2) {
    // The array form carries the same two parts by position: ["Home",[["Home",{"Room":"!a"}]]]
    // reads like the object with these keys.
    scope = &(*value)[0];
    selections = &(*value)[1];
  }
  if (!scope || !selections) return fail("navigation state needs \"scope\" and \"selections\"");
  NavigationState state;
  auto read_scope = scope_from(*scope);
  if (!read_scope) return fail("navigation state has an unknown scope");
  state.scope = std::move(*read_scope);
  if (!selections->is_array()) return fail("navigation selections are not an array");
  // One bad pair refuses the whole text, so a caller never gets a partly read state. A scope
  // listed twice is kept twice, in file order.
  for (const json& pair : *selections) {
    if (!pair.is_array() || pair.size() != 2) return fail("a navigation selection is not a pair");
    auto pair_scope = scope_from(pair[0]);
    auto pair_selection = selection_from(pair[1]);
    if (!pair_scope || !pair_selection) return fail("a navigation selection has an unknown variant");
    state.selections.emplace_back(std::move(*pair_scope), std::move(*pair_selection));
  }
  return state;
}

std::optional<std::filesystem::path> navigation_file_path(const std::string& account_id,
                                                          const std::optional<std::filesystem::path>& settings_file) {
  // A bare file name such as "settings.json" has no parent path and gives nothing, rather than a
  // folder relative to the working directory.
  if (account_id.empty() || !settings_file || !settings_file->has_parent_path()) return std::nullopt;
  // Hashing makes any account id a valid file name of fixed length, whatever characters it
  // contains.
  return settings_file->parent_path() / "navigation" / (sha256_hex(account_id) + ".json");
}

// Serves as a sort key only; the file itself gets scope_value. Direct sorts before Home, and Home
// before the spaces. The id a"b gives Space("a\"b").
std::string navigation_scope_sort_text(const NavigationScope& scope) {
  switch (scope.kind) {
    case NavigationScope::Kind::Home: return "Home";
    case NavigationScope::Kind::Direct: return "Direct";
    case NavigationScope::Kind::Space: break;
  }
  std::string text = "Space(\"";
  for (char c : scope.space_id) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  text += "\")";
  return text;
}

NavigationState sorted_navigation_state(NavigationState state) {
  // std::string compares bytes as unsigned chars, a prefix first.
  std::stable_sort(state.selections.begin(), state.selections.end(), [](const auto& a, const auto& b) {
    return navigation_scope_sort_text(a.first) < navigation_scope_sort_text(b.first);
  });
  return state;
}

NavigationWriter::NavigationWriter(std::shared_ptr<WriterChannel> channel) : channel_(std::move(channel)) {
  if (channel_) {
    std::lock_guard lock(channel_->mutex);
    ++channel_->senders;
  }
}

// Goes through the counting constructor. A plain copy of the pointer would leave the count one
// short, and the writer could end while a sender still exists.
NavigationWriter::NavigationWriter(const NavigationWriter& other) : NavigationWriter(other.channel_) {}

// Takes over the other's place in the count, so the count stays unchanged; the emptied source is
// skipped by its destructor, and its save returns false.
NavigationWriter::NavigationWriter(NavigationWriter&& other) noexcept : channel_(std::move(other.channel_)) {}

// The parameter is already a counted copy or a moved sender; after the swap it carries the old
// channel away, and its destructor releases that count.
NavigationWriter& NavigationWriter::operator=(NavigationWriter other) noexcept {
  std::swap(channel_, other.channel_);
  return *this;
}

NavigationWriter::~NavigationWriter() {
  if (!channel_) return;
  {
    // Lowered under the lock, so the change cannot slip between the writer's check of the count
    // and its falling asleep, which would leave it waiting forever.
    std::lock_guard lock(channel_->mutex);
    --channel_->senders;
  }
  channel_->arrived.notify_one();
}

bool NavigationWriter::save(std::filesystem::path path, NavigationState state) const {
  if (channel_ && channel_->push(SaveRequest{std::move(path), std::move(state)})) return true;
  warn("Navigation writer stopped unexpectedly");
  return false;
}

std::optional<std::future<void>> NavigationWriter::flush() const {
  if (!channel_) return std::nullopt;
  FlushRequest request;
  // The future is taken before the promise moves into the queue, since the request cannot be
  // reached afterwards.
  std::future<void> done = request.done.get_future();
  if (!channel_->push(std::move(request))) return std::nullopt;
  return done;
}

NavigationWriterChannel make_navigation_writer_channel() {
  auto channel = std::make_shared<WriterChannel>();
  // The first sender is counted before a writer runs. With a count of zero and an empty queue,
  // run_navigation_writer would return at once.
  return {NavigationWriter(channel), channel};
}

void run_navigation_writer(std::shared_ptr<WriterChannel> channel, NavigationFileWrite write) {
  if (!write) write = [](const std::filesystem::path& path, std::string_view bytes) { return write_cache_file_atomically(path, bytes); };
  // Kept for the writer's whole life and filled only by its own writes, so the first save of a
  // path is written even when the file already holds that state.
  std::map<std::filesystem::path, NavigationState> last_written;
  for (;;) {
    std::map<std::filesystem::path, NavigationState> batch;
    std::vector<std::promise<void>> acknowledgements;
    bool closed = false;
    {
      std::unique_lock lock(channel->mutex);
      channel->arrived.wait(lock, [&] { return !channel->queue.empty() || channel->senders == 0; });
      if (channel->queue.empty()) break;  // every sender is gone and nothing is queued
      // Everything already waiting joins the batch; the newest save of a path wins.
      while (!channel->queue.empty()) {
        Request request = std::move(channel->queue.front());
        channel->queue.pop_front();
        if (auto* save = std::get_if<SaveRequest>(&request)) {
          // Queued saves A1, A2, B1 and a flush cost two writes, A2 and B1, before the flush is
          // answered. A save queued behind the flush can join the same batch and replace an
          // earlier one.
          batch.insert_or_assign(std::move(save->path), std::move(save->state));
        } else {
          acknowledgements.push_back(std::move(std::get<FlushRequest>(request).done));
        }
      }
      // Read under the lock that covered the draining: with no sender left, this batch is the last
      // one.
      closed = channel->senders == 0;
    }
    for (auto& [path, unsorted] : batch) {
      NavigationState state = sorted_navigation_state(std::move(unsorted));
      // Compared after sorting, so the same selections in another order count as unchanged.
      if (auto known = last_written.find(path); known != last_written.end() && known->second == state) continue;
      if (auto written = write(path, navigation_state_text(state)); written) {
        last_written.insert_or_assign(path, std::move(state));
      } else {
        // A failed state is not recorded in last_written, so sending it again tries the write
        // again; nothing retries it by itself.
        warn("Could not save navigation: " + written.error().text);
      }
    }
    // Answered after the whole batch, even when a write failed: a ready future means handled, not
    // stored.
    for (auto& done : acknowledgements) done.set_value();
    if (closed) break;
  }
  std::lock_guard lock(channel->mutex);
  // Cleared together with the queue under one lock; from here push returns false, so save warns
  // and flush gives nothing.
  channel->receiver = false;
  channel->queue.clear();
}

Result<NavigationWriter> start_navigation_writer(NavigationFileWrite write) {
  auto [sender, receiver] = make_navigation_writer_channel();
  try {
    std::thread thread([receiver = std::move(receiver), write = std::move(write)]() mutable {
      // Linux allows thread names of at most 15 characters, exactly the length of
      // "navigation-save"; a longer one would be refused and the name left unset.
      pthread_setname_np(pthread_self(), navigation_writer_thread_name);
      run_navigation_writer(std::move(receiver), std::move(write));
    });
    // Nothing joins the thread, so a caller that needs its saves handled before the process exits
    // has to wait on a flush.
    thread.detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  // A structured binding is not moved implicitly on return; without std::move the sender would be
  // copied.
  return std::move(sender);
}

}  // namespace tovren::ui
