// Child programs of the media tests: one run to its end (ip, openssl), or a long-running one that
// takes JSON commands on stdin and reports JSON objects on stdout, one a line (the SFU service
// and the rtc-node peers). Lines that are not JSON objects with an "event" are left out (library
// logs); stderr goes to the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovren::testing {

// Runs argv[0] (looked up in PATH) to its end; its exit status (-1: could not start), with stdout
// and stderr in `output`.
int run_program(const std::vector<std::string>& argv, std::string& output);

class ReportingProcess {
 public:
  // `env` is added to this process's environment for the child only.
  ReportingProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  // Closes stdin (the programs stop or leave on that), waits for the child a while, then kills it.
  ~ReportingProcess();
  ReportingProcess(const ReportingProcess&) = delete;
  ReportingProcess& operator=(const ReportingProcess&) = delete;

  void send(const nlohmann::json& command);
  void close_input();
  // SIGKILL now, and wait until the child is gone (its sockets close with it).
  void kill_now();
  // Sends the child the signal (SIGSTOP freezes it, SIGCONT lets it go on).
  void send_signal(int number);
  // The first report (from the start) that `match` accepts, waiting for it up to `limit`;
  // nullopt when none came in time or the child ended first.
  std::optional<nlohmann::json> wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                         std::chrono::milliseconds limit = std::chrono::seconds(60));
  std::optional<nlohmann::json> wait_for_event(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(60));
  std::vector<nlohmann::json> reports() const;
  bool ended() const;

 private:
  void read_reports(int fd);

  pid_t pid_ = -1;
  int input_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> reports_;
  bool ended_ = false;
  std::thread reader_;
};

}  // namespace tovren::testing
