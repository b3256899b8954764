// The program as a user starts it: `tovren --licenses` and `tovren --demo`.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program/licence_page.h"
#include "program/start_icons.h"
#include "program/startup.h"

// The built executable is run as a child process and judged from outside, by its exit status, its
// output, its window and the files it leaves. Both ways of starting it pass through spawn_program,
// which assembles the environment and arguments. run_program collects the output and waits for the
// end, which suits the licence flag. spawn_quietly returns at once, so the window tests can poll
// for a result, stop the child with SIGTERM and read its error file before deleting it.
extern char** environ;

namespace {

// This process's environment with `extra` ("NAME=value") replacing any entry of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  // The name is the text before the first '='; an entry without one counts as a name in full.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // Compares names, not whole entries: an extra "DISPLAY=" drops an inherited "DISPLAY=:0", and
    // the child then sees the variable set but empty, not absent.
    for (const auto& x : extra) replaced |= name_of(x) == name_of(entry);
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The status is the exit code, or 128 plus the signal number when a signal ended the child;
// SIGTERM, 15, gives 143.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with `args` and extra environment entries; `stdout_fd` replaces standard output
// when set (to /dev/full, or the write end of a closed pipe).
// Starts the program with `args`, the environment with `env_extra`, and the file actions given;
// takes ownership of `actions`.
pid_t spawn_program(std::vector<std::string> args, const std::vector<std::string>& env_extra,
                    posix_spawn_file_actions_t& actions) {
  std::vector<std::string> env = environment_with(env_extra);
  // These hold pointers into the strings of env and args, so both must stay alive and unmodified
  // until posix_spawn returns. The null entries mark the ends of the arrays.
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Inserted before the pointers are taken, since an insertion moves the strings and would leave
  // earlier pointers dangling.
  args.insert(args.begin(), TOVREN_EXECUTABLE);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number directly, so 0 means the child was started.
  EXPECT_EQ(posix_spawn(&pid, TOVREN_EXECUTABLE, &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Outcome run_program(std::vector<std::string> args, std::vector<std::string> env_extra = {}, int stdout_fd = -1) {
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(::pipe(out_pipe), 0);
  EXPECT_EQ(::pipe(err_pipe), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdout_fd given, nothing is attached to the output pipe as descriptor 1, and the
  // outcome's out text stays empty.
  posix_spawn_file_actions_adddup2(&actions, stdout_fd >= 0 ? stdout_fd : out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = spawn_program(std::move(args), env_extra, actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Outcome outcome;
  // Reads until end of file or an error. End of file comes once all write ends are closed, which
  // is why the parent closes its own copies before draining.
  auto drain = [](int fd, std::string& into) {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  };
  // Both pipes are read at the same time. Reading them one after the other could deadlock: a child
  // blocked on a full error pipe would never finish the output the parent is waiting for.
  std::thread err_reader([&] { drain(err_pipe[0], outcome.err); });
  drain(out_pipe[0], outcome.out);
  err_reader.join();
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST(LicencesFlag, PrintsTheFilledPageAndInitialisesNothingElse) {
  // No display and a log filter that would complain if logging were installed: neither may matter.
  std::vector<std::string> env = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=nonexistent", "TOVREN_LOG=bad directive"};
  // Built in this process from the program's own functions, so the comparison covers the whole
  // page and follows changes to its text.
  const std::string expected = tovren::fill_source_archive_url(
      tovren::built_in_licence_page(), tovren::source_archive_url("linux-appimage"));
  // The flag is tried alone, after another flag, and before both a known and an unknown one, and
  // must win in each position.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--licenses"}, {"--demo", "--licenses"}, {"--licenses", "--demo", "--unknown"}}) {
    Outcome o = run_program(args, env);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, expected);
  }
  Outcome flatpak = run_program({"--licenses"}, {"FLATPAK_ID="});
  EXPECT_NE(flatpak.out.find("-linux-flatpak-third-party.tar.gz"), std::string::npos);
}

TEST(LicencesFlag, AnUnwritableStandardOutputFails) {
  // On Linux, writes to /dev/full fail with "no space left", which stands in for a full disk.
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Outcome o = run_program({"--licenses"}, {}, full);
  ::close(full);
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.err, "");

  int closed_pipe[2];
  ASSERT_EQ(::pipe(closed_pipe), 0);
  ::close(closed_pipe[0]);
  Outcome broken = run_program({"--licenses"}, {}, closed_pipe[1]);
  ::close(closed_pipe[1]);
  EXPECT_NE(broken.status, 0);
  // A non-zero status would also result from death by SIGPIPE, 128 + 13 = 141. Requiring error
  // text means the program has to outlive the failed write and report it.
  EXPECT_NE(broken.err, "");
}

// Standard output is dropped; standard error goes to `error_file`, so a failure can show it.
pid_t spawn_quietly(std::vector<std::string> args, std::vector<std::string> env_extra,
                    const std::string& error_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Truncated on opening, so the file holds the text of this run alone.
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  return spawn_program(std::move(args), env_extra, actions);
}

// Runs the command through the shell and returns its standard output. Long lines arrive in pieces
// of up to 255 characters and are joined again by appending. If the command can't be started, the
// result is empty.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* q = ::popen(cmd.c_str(), "r");
  char line[256];
  while (q && std::fgets(line, sizeof line, q)) out += line;
  if (q) ::pclose(q);
  return out;
}

// The main window on a real X display (scripts/test runs Xvfb at 1920 x 1080, no window manager).
TEST(MainWindow, OpensCentredOnTheDisplayTitledTovren) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display || std::system("command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "needs an X display and xdotool";
  // The process id keeps simultaneous runs apart, and the home and XDG folders below it keep the
  // program away from the user's own settings.
  std::string home = ::testing::TempDir() + "tovren-window-home-" + std::to_string(::getpid());
  std::string error_file = home + ".stderr";
  pid_t pid = spawn_quietly({"--demo"},
                            {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                             "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                             "QT_QPA_PLATFORM=xcb"},
                            error_file);
  std::string geometry;
  int status = 0;
  bool exited = false;
  // Up to 400 rounds of 50 ms, so at least 20 seconds before giving up; a found window or an ended
  // child stops the wait early.
  for (int i = 0; i < 400 && geometry.empty() && !exited; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // With WNOHANG the call returns 0 while the child runs and its pid once it has been reaped.
    // After that the pid must not be signalled or waited for again, hence the check on exited
    // below.
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
    geometry = command_output("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                              " --name '^Tovren$' getwindowgeometry 2>/dev/null");
  }
  if (!exited) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  // Read before the files are deleted, and both happen before the assertions, because a failed
  // ASSERT returns from the test and would skip the cleanup.
  std::string errors = command_output("cat '" + error_file + "'");
  std::system(("rm -rf '" + home + "' '" + error_file + "'").c_str());
  ASSERT_FALSE(geometry.empty()) << "no window titled Tovren appeared; "
                                 << (exited ? "the program ended with status " + std::to_string(status)
                                            : std::string("the program was still running"))
                                 << "; its error output:\n" << errors;
  // The bounds follow the display (1920 x 1080 under scripts/test: 1320 x 820 at 300,130).
  int display_width = 0, display_height = 0;
  ASSERT_EQ(std::sscanf(command_output("xdotool getdisplaygeometry").c_str(), "%d %d", &display_width, &display_height), 2);
  tovren::WindowBounds expected = tovren::initial_window_bounds(
      tovren::Rect{0, 0, static_cast<float>(display_width), static_cast<float>(display_height)});
  auto text = [](float v) { return std::to_string(static_cast<int>(v)); };
  // On a 1920 x 1080 display this looks for "Geometry: 1320x820" and below for "Position:
  // 300,130", since (1920 - 1320) / 2 = 300 and (1080 - 820) / 2 = 130.
  EXPECT_NE(geometry.find("Geometry: " + text(expected.width) + "x" + text(expected.height)), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Position: " + text(*expected.x) + "," + text(*expected.y)), std::string::npos) << geometry;
}

// A start lists the icons it drew for the next one, in place of a list of something else.
TEST(MainWindow, ListsTheIconsItDrewForTheNextStart) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "needs an X display";
  namespace fs = std::filesystem;
  const fs::path home = ::testing::TempDir() + "tovren-icons-home-" + std::to_string(::getpid());
  const fs::path list = home / "cache/tovren/start-icons";
  fs::create_directories(list.parent_path());
  // The temporary stream closes at the end of the statement, so the foreign content is on disk
  // before the program starts.
  std::ofstream(list) << "another program's file\n";
  const std::string error_file = home.string() + ".stderr";
  pid_t pid = spawn_quietly({"--demo"},
                            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                             "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                             "QT_QPA_PLATFORM=xcb"},
                            error_file);
  std::vector<tovren::StartIcon> listed;
  int status = 0;
  bool exited = false;
  // The wait ends on the first non-empty parse, so it relies on the foreign content above giving
  // no icons.
  for (int i = 0; i < 400 && listed.empty() && !exited; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    exited = ::waitpid(pid, &status, WNOHANG) == pid;
    std::ostringstream text;
    // A missing or empty file adds no text, so that round simply parses an empty string and the
    // loop tries again.
    text << std::ifstream(list).rdbuf();
    listed = tovren::parse_start_icons(text.str());
  }
  if (!exited) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  const std::string errors = command_output("cat '" + error_file + "'");
  fs::remove_all(home);
  fs::remove(error_file);
  ASSERT_FALSE(exited) << "the program ended with status " << status << "; its error output:\n" << errors;
  ASSERT_FALSE(listed.empty()) << "no list of icons was written; the program's error output:\n" << errors;
  // The window's user panel, drawn in the theme's text colour.
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const tovren::StartIcon& icon) {
    return icon.path == "icons/settings.svg" && icon.colour;
  }));
}

}  // namespace
