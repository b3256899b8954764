/*
 * Runs child programs over pipes made with fork and execvp, either one to its end while its text
 * is collected, or a lasting one that is spoken to in lines of JSON. For the lasting kind a reader
 * thread turns the child's stdout into stored reports under a mutex and wakes the waiting callers,
 * while commands go from the caller's thread straight to the child's stdin. Closing that stdin
 * asks the child to stop, and the end of its stdout ends the reader thread.
 */
#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tovren::testing {
namespace {

// The pointers lead into argv's own strings, so argv must outlive the result. execvp finds the end
// of the list by the closing null.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

int run_program(const std::vector<std::string>& argv, std::string& output) {
  int out[2];
  if (argv.empty() || pipe(out) != 0) return -1;
  auto args = c_argv(argv);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent holds a write end too, read() below would never see the end of the output.
  close(out[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // Death by a signal is told the way a shell tells it: SIGKILL, number 9, gives 137. A status of
  // 127 can also come from the child's _exit above, when execvp failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ReportingProcess::ReportingProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int in[2], out[2];
  if (argv.empty() || pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("cannot make the child's pipes");
  auto args = c_argv(argv);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the child ends with the test, even when that one crashes
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  signal(SIGPIPE, SIG_IGN);  // a child that ended makes send() fail, not the test
  reader_ = std::thread([this, fd = out[0]] { read_reports(fd); });
}

ReportingProcess::~ReportingProcess() {
  close_input();
  // Programs stop on the end of their input; one that does not is killed.
  for (int i = 0; pid_ > 0 && i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Joined after the child is gone, because the reader's read() returns zero only once the write
  // end of the pipe is closed.
  if (reader_.joinable()) reader_.join();
}

void ReportingProcess::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void ReportingProcess::send_signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void ReportingProcess::read_reports(int fd) {
  std::string pending;
  char buffer[8192];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<size_t>(n));
    // A read may stop in the middle of a line. After {"event":"a"} with its newline and then {"ev,
    // one report is stored and {"ev waits in pending for the next read.
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      // With false as the last argument a bad line gives a discarded value instead of an
      // exception, and is_object() then drops it.
      auto report = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      if (!report.is_object() || !report.contains("event")) continue;
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
      changed_.notify_all();
    }
  }
  close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void ReportingProcess::send(const nlohmann::json& command) {
  if (input_ < 0) return;
  std::string line = command.dump() + "\n";
  if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) close_input();
}

void ReportingProcess::close_input() {
  if (input_ >= 0) close(input_);
  input_ = -1;
}

std::optional<nlohmann::json> ReportingProcess::wait_for(const std::function<bool(const nlohmann::json&)>& match,
                                                         std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  size_t seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // seen survives the wakeups, so a report is offered to match once. match runs with mutex_ held
    // and must not call reports() or ended(), which lock it too.
    for (; seen < reports_.size(); ++seen) {
      if (match(reports_[seen])) return reports_[seen];
    }
    // Asked after the scan, so a report that came just before the child's end is still found.
    if (ended_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && seen == reports_.size()) return std::nullopt;
  }
}

std::optional<nlohmann::json> ReportingProcess::wait_for_event(const std::string& event, std::chrono::milliseconds limit) {
  return wait_for([&](const nlohmann::json& r) { return r.value("event", "") == event; }, limit);
}

std::vector<nlohmann::json> ReportingProcess::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

bool ReportingProcess::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace tovren::testing
