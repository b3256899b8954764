// Usage reports to the Aptabase service: when the program stops it queues "app_stopped" with the time it
// ran, and a short-lived "aptabase-flush" thread sends the queue. With no service address or application
// key configured there is no handle, and nothing is ever sent.
#pragma once

#include <QFuture>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace tovren {

struct UsageReportConfig {
  std::string service_url;  // events are posted to service_url + "/api/v0/events"
  std::string app_key;
  std::string app_version;
  std::string build_number;
  std::chrono::milliseconds send_timeout{10000};  // the client gives up on an unreachable service
};
// From the build settings.
UsageReportConfig default_usage_report_config();

// A small Aptabase client: a queue shared between threads and a flush that posts it.
class AptabaseClient {
 public:
  explicit AptabaseClient(UsageReportConfig config);

  // Queues an event; refuses an empty name or properties that are not a JSON object.
  Status track_event(std::string name, nlohmann::json props);
  // Posts every queued event in one request and waits for the answer on this thread's event loop.
  // Sending failures are the client's own: they are dropped.
  QCoro::Task<void> flush();

 private:
  struct Event {
    std::string name;
    nlohmann::json props;
    std::string timestamp;
  };
  UsageReportConfig config_;
  std::string session_id_;
  std::mutex mutex_;
  std::vector<Event> queue_;
};

struct UsageReportHandle {
  std::shared_ptr<AptabaseClient> client;
  std::chrono::steady_clock::time_point start;
};

// Nothing when the service address or the application key is empty.
std::optional<UsageReportHandle> make_usage_report_handle(
    const UsageReportConfig& config = default_usage_report_config(),
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

// Queues "app_stopped" with "duration_seconds", the whole seconds since the handle's start. A refusal is
// written to standard error.
void track_app_stopped(const UsageReportHandle& handle);

// Starts the detached "aptabase-flush" thread that sends the queue. The future finishes when the flush
// has ended (at once when the thread cannot be started).
QFuture<void> start_usage_report_thread(const UsageReportHandle& handle);

// The quit and window-close path: takes the handle out of `slot` (so this happens once per run) and,
// when there was one, queues "app_stopped" and starts the flush. Without a handle the future is finished.
QFuture<void> report_app_stopped(std::optional<UsageReportHandle>& slot);

}  // namespace tovren
