// `cmake --install build --prefix PREFIX` as a user runs it: the program, its desktop entry and its
// icon land where the desktop's launcher looks, and the entry starts the installed program.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Finished {
  int status = -1;
  std::string output;  // standard output and error together
};

Finished run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(120000)) return {};
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

// The files the dynamic linker tried while loading the program's libraries, the program started in
// `folder` with `args`; the linker lists them on its debug output.
std::vector<std::string> library_files_tried(const fs::path& program, const fs::path& folder) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("libs"));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(folder.string()));
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QString::fromStdString(program.string()), {QStringLiteral("--licenses")});
  if (!p.waitForFinished(120000)) return {};
  std::vector<std::string> tried;
  std::istringstream lines(p.readAllStandardError().toStdString());
  const std::string mark = "trying file=";
  for (std::string line; std::getline(lines, line);)
    if (auto at = line.find(mark); at != std::string::npos) tried.push_back(line.substr(at + mark.size()));
  return tried;
}

Finished install_into(const fs::path& prefix) {
  return run(QStringLiteral(TOVREN_CMAKE_COMMAND),
             {QStringLiteral("--install"), QStringLiteral(TOVREN_TEST_BUILD_DIR), QStringLiteral("--prefix"),
              QString::fromStdString(prefix.string())});
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The keys of the entry's [Desktop Entry] group.
std::map<std::string, std::string> entry_keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(text);
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (line.starts_with('[')) in_group = line == "[Desktop Entry]";
    else if (auto eq = line.find('='); in_group && eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

TEST(Install, TheLauncherFindsAValidEntryThatStartsTheInstalledProgram) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is not installed";
  const std::string app_id = TOVREN_APP_ID;
  ASSERT_EQ(app_id, "org.tovren.Tovren");
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  // A plain prefix, and one with blanks, which the entry's Exec must quote.
  for (const char* name : {"usr", "my apps/tovren"}) {
    SCOPED_TRACE(name);
    const fs::path prefix = fs::path(scratch.path().toStdString()) / name;
    Finished installed = install_into(prefix);
    ASSERT_EQ(installed.status, 0) << installed.output;

    const fs::path program = prefix / "bin" / "tovren";
    const fs::path entry = prefix / "share" / "applications" / (app_id + ".desktop");
    const fs::path icon = prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / (app_id + ".svg");
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(prefix / "share" / "tovren" / "third-party.html"));
    EXPECT_EQ(read_file(icon), read_file(fs::path(TOVREN_TEST_SOURCE_DIR) / "assets" / "desktop" / "app-icon.svg"));

    Finished validated = run(validator, {QString::fromStdString(entry.string())});
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output.find("error"), std::string::npos) << validated.output;
    EXPECT_EQ(validated.output.find("warning"), std::string::npos) << validated.output;

    auto keys = entry_keys(read_file(entry));
    EXPECT_EQ(keys["Name"], "Tovren");
    EXPECT_EQ(keys["Icon"], app_id);
    EXPECT_EQ(keys["StartupWMClass"], app_id);
    EXPECT_EQ(keys["TryExec"], program.string());
    EXPECT_EQ(keys["Exec"], "\"" + program.string() + "\"");

    // The installed program runs from there (no display needed for the licence page).
    Finished licences = run(QString::fromStdString(program.string()), {QStringLiteral("--licenses")});
    EXPECT_EQ(licences.status, 0) << licences.output;
    EXPECT_NE(licences.output.find("<html"), std::string::npos);
  }
}

TEST(Install, APrefixTheEntryCannotNameStopsTheInstallBeforeAnythingIsCopied) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  for (const char* name : {"cost$HOME", "say\"hi", "back\\slash", "100%"}) {
    SCOPED_TRACE(name);
    const fs::path prefix = fs::path(scratch.path().toStdString()) / name;
    Finished installed = install_into(prefix);
    EXPECT_NE(installed.status, 0);
    // CMake wraps its message's lines: compare with the blanks run together.
    std::string said;
    for (char c : installed.output)
      if (!std::isspace(static_cast<unsigned char>(c)) || (!said.empty() && said.back() != ' ')) said += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    EXPECT_NE(said.find("holds a character a desktop entry cannot name"), std::string::npos) << installed.output;
    EXPECT_FALSE(fs::exists(prefix));  // nothing was copied
  }
}

// Started from a folder of the user's, neither the program in the build folder nor the installed one
// looks for its libraries there: a library of a name it links, left in that folder, is never loaded.
TEST(Install, NeitherProgramLooksForItsLibrariesInTheFolderItIsStartedFrom) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const fs::path root(scratch.path().toStdString());
  const fs::path prefix = root / "usr";
  Finished installed = install_into(prefix);
  ASSERT_EQ(installed.status, 0) << installed.output;
  const fs::path folder = root / "downloads";
  fs::create_directories(folder);
  for (const fs::path& program : {fs::path(TOVREN_TEST_BUILD_DIR) / "tovren", prefix / "bin" / "tovren"}) {
    SCOPED_TRACE(program.string());
    const std::vector<std::string> tried = library_files_tried(program, folder);
    EXPECT_FALSE(tried.empty()) << "the dynamic linker listed no file it tried";
    for (const std::string& file : tried) EXPECT_TRUE(file.starts_with('/')) << "tried " << file << " in the current folder";
  }
}

// The libraries only a call, a device or a feature off the way to the first frame uses are opened
// on their first use (base/loaded_library.h): none is loaded at exec, by the program or by a
// library it needs.
TEST(Install, TheProgramLoadsNoLibraryOnlyCallsAndDevicesNeedAtExec) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::vector<std::string> tried = library_files_tried(fs::path(TOVREN_TEST_BUILD_DIR) / "tovren", folder.path().toStdString());
  ASSERT_FALSE(tried.empty()) << "the dynamic linker listed no file it tried";
  for (const char* library : {"libpulse.so", "libyuv.so", "libasound.so", "libwebrtc_audio_processing.so", "libv4l2.so", "libturbojpeg.so", "libpipewire-0.3.so", "libevdev.so"}) {
    for (const std::string& file : tried)
      EXPECT_FALSE(fs::path(file).filename().string().starts_with(library)) << "loaded " << file << " at exec";
  }
}

}  // namespace
