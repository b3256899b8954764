/*
 * Moves the process into a network namespace of its own and fills it by running ip commands one
 * after another. One shared text records the outcome: it starts out as a problem, takes the reason
 * of a failure, and is emptied after the last step has succeeded.
 */
#include "network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "child_process.h"

namespace tovren::testing {
namespace {

// Not empty from the start, so a test whose main never entered the namespace is skipped with this
// reason.
std::string& problem() {
  static std::string text = "the test's main did not enter a network namespace";
  return text;
}

bool write_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The stream buffers the text, so the kernel's answer to a write under /proc shows only at the
  // flush.
  return static_cast<bool>(out.flush());
}

// Without privilege a user namespace maps us to root inside it, which may make the network one.
bool unshare_network(std::string& why) {
  if (unshare(CLONE_NEWNET) == 0) return true;
  // Kept now because the second unshare overwrites errno, and the message below names both errors.
  const int direct = errno;
  // Read before the unshare: in a new user namespace without maps these calls give the overflow
  // ids instead.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
    // The kernel refuses gid_map from an unprivileged process until setgroups is denied. For uid
    // 1000 the map line is "0 1000 1": one id, 0 inside, 1000 outside.
    write_file("/proc/self/setgroups", "deny");
    if (write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") &&
        write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      return true;
    }
    why = "the user namespace's identity maps could not be written";
    return false;
  }
  why = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(direct) + ", and with a user namespace: " + std::strerror(errno);
  return false;
}

}  // namespace

bool enter_network_namespace() {
  std::string why;
  // Where the namespace cannot be set up, the process goes back to the one it came from, so the
  // tests that need none still find the loopback interface.
  const int original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (!unshare_network(why)) {
    if (original >= 0) close(original);
    problem() = why;
    return false;
  }
  const std::vector<std::vector<std::string>> steps = {
      {"ip", "link", "set", "lo", "up"},
      {"ip", "link", "add", "tvn0", "type", "veth", "peer", "name", "tvn1"},
      {"ip", "addr", "add", "10.201.0.1/24", "dev", "tvn0"},
      {"ip", "addr", "add", "10.201.0.2/24", "dev", "tvn1"},
      {"ip", "link", "set", "tvn0", "up"},
      {"ip", "link", "set", "tvn1", "up"},
  };
  for (const auto& step : steps) {
    std::string output;
    if (int status = run_program(step, output); status != 0) {
      std::string command;
      for (const auto& word : step) command += (command.empty() ? "" : " ") + word;
      problem() = "\"" + command + "\" failed (" + std::to_string(status) + "): " + output;
      if (original >= 0) {
        setns(original, CLONE_NEWNET);
        close(original);
      }
      return false;
    }
  }
  if (original >= 0) close(original);
  problem().clear();
  return true;
}

const std::string& network_namespace_problem() { return problem(); }

}  // namespace tovren::testing
