/*
 * Tests the third-party licence page from its generated HTML to the file a user opens. The
 * built-in page is the reference: the installed copy and a fresh generator run must equal it, and
 * the printed or cached text must equal it once its placeholder is replaced by the source archive
 * URL. That URL depends on the platform, which follows from FLATPAK_ID, so tests whose result
 * depends on the platform set or clear this variable first. Output is checked through redirected
 * descriptors, through the real program, and through files in a temporary cache folder.
 */
#include "program/licence_page.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <regex>

#include <tovren/build_config.h>

#include "test_support.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;
using test::write_file;

constexpr std::string_view placeholder = "@@SOURCE_ARCHIVE_URL@@";

// Counts matches that don't overlap, as each search resumes behind the last match. The part must
// not be empty, or the search would never move on.
std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string sha256_hex(std::string_view text) {
  return QCryptographicHash::hash(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// Byte-for-byte equality that reports where two long texts part instead of printing them whole.
::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the end of the shorter text. If one text is a prefix of the
  // other, the reported byte is the shorter length, and substr still accepts that position.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(a - actual.begin());
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << at << ": \""
                                       << actual.substr(at, 60) << "\" vs \"" << expected.substr(at, 60) << "\"";
}

std::string html_unescape(std::string text) {
  // The ampersand entity has to come last. "&amp;lt;" then ends as the literal text "&lt;";
  // replacing it first would create a new "&lt;" that the next step turns into "<".
  for (auto [entity, plain] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#x27;", "'"},
                               {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), plain);
  }
  return text;
}

TEST(LicencePage, HasTheDocumentStructure) {
  const std::string page(built_in_licence_page());
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_NE(page.find("<title>Tovren · Third-party licenses</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>Third-party notices</h1>"), std::string::npos);
  EXPECT_NE(page.find("@media print { nav { display: none; } }"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"@@SOURCE_ARCHIVE_URL@@\">LGPL/MPL source and relinking materials</a>"),
            std::string::npos);
  EXPECT_EQ(count(page, placeholder), 1u);
  EXPECT_TRUE(page.ends_with("</html>\n"));
  EXPECT_FALSE(page.ends_with("\n\n"));

  // Every section's id is "license-" + the first 12 hex digits of the SHA-256 of its heading, and the
  // navigation links the sections in their order.
  const std::regex section_re("<section id=\"license-([0-9a-f]{12})\">\n<h2>([^<]*)</h2>");
  std::vector<std::string> ids, headings;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), section_re); it != std::sregex_iterator(); ++it) {
    // The id is the hash of the plain heading, so the HTML entities are undone before hashing.
    const std::string heading = html_unescape((*it)[2]);
    EXPECT_EQ((*it)[1].str(), sha256_hex(heading).substr(0, 12)) << heading;
    ids.push_back((*it)[1]);
    headings.push_back(heading);
  }
  // At least four sections are required, so the fixed last three follow at least one other.
  // Stopping here also keeps end() - 3 inside the vector.
  ASSERT_GE(headings.size(), 4u);
  EXPECT_EQ(std::vector(headings.end() - 3, headings.end()),
            (std::vector<std::string>{"Additional notices", "Font notices", "Runtime notices"}));
  const std::size_t nav = page.find("<nav aria-label=\"License sections\">");
  ASSERT_NE(nav, std::string::npos);
  // Only the navigation block is searched, so links elsewhere in the page can't add to the list
  // that is compared with the section ids.
  const std::string nav_block = page.substr(nav, page.find("</nav>", nav) - nav);
  const std::regex link_re("<a href=\"#license-([0-9a-f]{12})\">");
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(nav_block.begin(), nav_block.end(), link_re); it != std::sregex_iterator(); ++it) {
    links.push_back((*it)[1]);
  }
  EXPECT_EQ(links, ids);
  EXPECT_NE(page.find("Noto Color Emoji"), std::string::npos);
  EXPECT_NE(page.find("<h2>ISC</h2>"), std::string::npos);  // the icon set
}

TEST(LicencePage, InstalledCopyIsTheBuiltInPage) {
  EXPECT_TRUE(same_bytes(read_file(test::build_dir() / "generated/assets/third-party.html"), built_in_licence_page()));
}

// The generator is a pure function of its inputs: run again, it gives the embedded page byte for byte.
TEST(LicencePage, GeneratorIsReproducible) {
  TempDir dir;
  const fs::path assets = test::source_dir() / "assets";
  // The arguments are the component list, the npm modules, then the two output files. Single
  // quotes keep paths with spaces whole in the shell.
  const std::string command = "/usr/bin/python3 '" + (assets / "tools/licence_page.py").string() + "' '" +
                              (assets / "licenses/components.txt").string() + "' '" +
                              (assets / "npm/node_modules").string() + "' '" + (dir.path() / "page.html").string() +
                              "' '" + (dir.path() / "page.d").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_TRUE(same_bytes(read_file(dir.path() / "page.html"), built_in_licence_page()));
}

TEST(LicencePage, FillReplacesEveryPlaceholderVerbatim) {
  struct Case {
    std::string_view page, url, filled;
  };
  // The URL goes in as it is, without HTML escaping, and inserted text is not searched again. In
  // the fifth case the placeholder is followed by "@@"; with "@@" as the URL the result is "@@@@".
  // A placeholder missing its last "@" stays untouched.
  const Case cases[] = {
      {"a@@SOURCE_ARCHIVE_URL@@b@@SOURCE_ARCHIVE_URL@@c", "U", "aUbUc"},
      {"@@SOURCE_ARCHIVE_URL@@@@SOURCE_ARCHIVE_URL@@", "x&y<z>", "x&y<z>x&y<z>"},
      {"no placeholder here\n", "U", "no placeholder here\n"},
      {"@@SOURCE_ARCHIVE_URL@ is cut short", "U", "@@SOURCE_ARCHIVE_URL@ is cut short"},
      {"@@SOURCE_ARCHIVE_URL@@@@", "@@", "@@@@"},
      {"", "U", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fill_source_archive_url(c.page, c.url), c.filled) << c.page;

  const std::string_view page = built_in_licence_page();
  const std::string url = source_archive_url("linux-appimage");
  const std::string filled = fill_source_archive_url(page, url);
  // Holds because the page has exactly one placeholder. It is 22 characters long, so a URL of 60
  // makes the page 38 bytes longer.
  EXPECT_EQ(filled.size(), page.size() + url.size() - placeholder.size());
  EXPECT_EQ(count(filled, placeholder), 0u);
  EXPECT_EQ(count(page, placeholder), 1u);  // the input is left as it was
}

TEST(LicencePage, PlatformFollowsFlatpakId) {
  struct Case {
    std::optional<std::string> flatpak_id;
    std::string platform;
  };
  // Being set is what counts, not the value: an empty or non-UTF-8 FLATPAK_ID still means Flatpak,
  // and only an unset one means AppImage.
  const Case cases[] = {
      {std::nullopt, "linux-appimage"},
      {"", "linux-flatpak"},
      {"org.tovren.Tovren", "linux-flatpak"},
      {"\xff\xfe", "linux-flatpak"},
  };
  for (const Case& c : cases) {
    ScopedEnv env("FLATPAK_ID", c.flatpak_id);
    EXPECT_EQ(release_platform(), c.platform) << c.flatpak_id.value_or("(unset)");
  }
  EXPECT_TRUE(std::regex_match(std::string(build::build_id), std::regex("[0-9]{8}T[0-9]{6}Z-[0-9a-f]{8}")));
  EXPECT_EQ(source_archive_url("linux-flatpak"), std::string(build::release_base_url) + "/tovren-" +
                                                     build::build_id + "-linux-flatpak-third-party.tar.gz");
}

// Runs print_licence_page with standard output on `out_fd` and standard error captured; gives the
// status and what reached standard error.
std::pair<int, std::string> print_to(int out_fd) {
  TempDir dir;
  const fs::path err_path = dir.path() / "stderr";
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Text still buffered from earlier output has to leave before the descriptors are switched, or
  // it would end up in the captured files.
  std::fflush(stdout);
  std::fflush(stderr);
  // Copies of the real outputs, needed to put them back after the call. The caller keeps ownership
  // of out_fd and closes it.
  const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  // The whole page must have left the process's buffers when this returns, because standard output
  // is pointed back right afterwards.
  const int status = print_licence_page();
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  ::close(err_fd);
  return {status, read_file(err_path)};
}

TEST(LicencePage, PrintWritesTheFilledPageUnchanged) {
  // With the variable unset the platform is linux-appimage, whatever environment the tests run in.
  ScopedEnv env("FLATPAK_ID", std::nullopt);
  TempDir dir;
  const fs::path out_path = dir.path() / "stdout";
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto [status, errors] = print_to(out_fd);
  ::close(out_fd);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors, "");
  const std::string printed = read_file(out_path);
  EXPECT_TRUE(same_bytes(printed, fill_source_archive_url(built_in_licence_page(), source_archive_url("linux-appimage"))));
  // The closing quote shows that the URL ends exactly where the link's href attribute ends.
  EXPECT_NE(printed.find("-linux-appimage-third-party.tar.gz\""), std::string::npos);
}

TEST(LicencePage, PrintReportsAnUnwritableOutput) {
  int closed_pipe[2];
  ASSERT_EQ(::pipe(closed_pipe), 0);
  ::close(closed_pipe[0]);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // Two ways for a write to fail: a pipe whose reading end is closed gives EPIPE, and /dev/full
  // refuses data as a full disk would, with ENOSPC. The message must carry the matching system
  // text.
  const std::pair<int, int> cases[] = {{closed_pipe[1], EPIPE}, {full, ENOSPC}};
  for (auto [fd, err] : cases) {
    auto [status, errors] = print_to(fd);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, std::string("tovren: could not write the licence page: ") + std::strerror(err) + "\n");
    ::close(fd);
  }
}

// The program itself: "--licenses" prints the built-in page and nothing else.
TEST(LicencePage, LicensesOptionPrintsThePage) {
  const fs::path program = test::build_dir() / "tovren";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
  // The first command removes the variable and the second sets it to empty, so the real program is
  // run once for each platform.
  for (auto [env, platform] : {std::pair{"env -u FLATPAK_ID", "linux-appimage"}, {"env FLATPAK_ID=", "linux-flatpak"}}) {
    const std::string command = std::string(env) + " '" + program.string() + "' --licenses";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[65536];
    // Reads until the program closes its output. The page may be larger than the pipe's buffer,
    // and the program would block if nobody emptied it.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
    // Zero here means a normal exit with status 0, since pclose returns the wait status.
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_TRUE(same_bytes(printed, fill_source_archive_url(built_in_licence_page(), source_archive_url(platform))))
        << platform;
  }
}

// Points the cache into a fresh folder and sets FLATPAK_ID to empty, which selects linux-flatpak.
// Member order matters: dir comes first because later members use its path, and flatpak comes
// before url to keep the environment in step with the expected platform.
class LicencesPathTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv cache{"XDG_CACHE_HOME", (dir.path() / "cache").string()};
  ScopedEnv flatpak{"FLATPAK_ID", ""};
  fs::path exe_dir = dir.path() / "app/bin";
  std::string url = source_archive_url("linux-flatpak");

  // The written file behind a returned URL, checked to be named after its contents.
  std::string written(const Result<std::string>& result) {
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().full_text());
    if (!result) return {};
    const QUrl file_url(QString::fromStdString(*result));
    EXPECT_TRUE(file_url.isLocalFile()) << *result;
    const fs::path path = file_url.toLocalFile().toStdString();
    EXPECT_EQ(path.parent_path(), dir.path() / "cache/tovren/licenses");
    const std::string text = read_file(path);
    // The name is the SHA-256 of the filled text, so a different URL or a different installed page
    // gives a different file.
    EXPECT_EQ(path.filename().string(), sha256_hex(text) + ".html");
    return text;
  }
};

TEST_F(LicencesPathTest, PrefersTheInstalledCopyAndFillsIt) {
  struct Case {
    std::optional<std::string> share, resources;
    std::string expected;  // empty: the built-in page
  };
  const std::string built_in = fill_source_archive_url(built_in_licence_page(), url);
  // The order of preference is share/tovren, then Resources, then the built-in page. A copy that
  // is not valid UTF-8 is passed over for the next one, while a copy without a placeholder is
  // still used, unchanged.
  const Case cases[] = {
      {"old installed <a href=\"@@SOURCE_ARCHIVE_URL@@\">\n", "resources\n",
       "old installed <a href=\"" + url + "\">\n"},
      {std::nullopt, "resources @@SOURCE_ARCHIVE_URL@@\n", "resources " + url + "\n"},
      {"not UTF-8 \xff\xfe\n", "resources\n", "resources\n"},
      {"no placeholder\n", std::nullopt, "no placeholder\n"},
      {std::nullopt, std::nullopt, built_in},
  };
  for (const Case& c : cases) {
    // Clears the copies of the previous case, which could otherwise be found where this case has
    // none.
    fs::remove_all(dir.path() / "app");
    fs::create_directories(exe_dir);
    if (c.share) write_file(dir.path() / "app/share/tovren/third-party.html", *c.share);
    if (c.resources) write_file(dir.path() / "app/Resources/third-party.html", *c.resources);
    EXPECT_TRUE(same_bytes(written(third_party_licenses_path(exe_dir)), c.expected));
  }
  // Without a program folder there is nowhere to look for an installed copy, so the built-in page
  // is used.
  EXPECT_TRUE(same_bytes(written(third_party_licenses_path(std::nullopt)), built_in));
}

TEST_F(LicencesPathTest, SameTextLandsInTheSameFile) {
  const auto first = third_party_licenses_path(std::nullopt);
  const auto second = third_party_licenses_path(std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // A count of one shows that the second call added no file and that no temporary file stays
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "cache/tovren/licenses"), fs::directory_iterator()), 1);
}

TEST_F(LicencesPathTest, UnwritableCacheGivesTheSystemError) {
  // A plain file takes the place of a parent folder, so creating licenses below it fails with
  // ENOTDIR. The error has to name the folder and include the system's own text.
  write_file(dir.path() / "cache/tovren", "a file where the folder should be");
  const auto result = third_party_licenses_path(std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().text.starts_with("Could not create " + (dir.path() / "cache/tovren/licenses").string()))
      << result.error().text;
  EXPECT_NE(result.error().text.find(std::strerror(ENOTDIR)), std::string::npos) << result.error().text;
}

}  // namespace
}  // namespace tovren
