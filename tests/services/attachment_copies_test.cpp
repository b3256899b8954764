// Attachment copies on real files: their names, what counts as an image and its size, pasted images,
// and the deletion of a copy only once nothing names it.
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "drafts/attachment_copies.h"
#include "drafts/outbox.h"
#include "services/file_fixtures.h"

namespace tovren {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::put;

// A picture of that size saved in that format at `path`.
void picture(const fs::path& path, int width, int height, const char* format) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format)) << path;
}

bool named_by_transaction_id(const fs::path& copy, const std::string& extension) {
  return std::regex_match(copy.filename().string(), std::regex("tovren-[0-9a-f]{32}\\." + extension));
}

class AttachmentCopies : public ::testing::Test {
 protected:
  AttachmentCopies() : store_(fs::path(dir_.path().toStdString()) / "account", DraftArchive{}) {
    fs::create_directories(store_.attachments_dir());
  }
  fs::path picked(const std::string& name) const { return fs::path(dir_.path().toStdString()) / "picked" / name; }

  QTemporaryDir dir_;
  DraftStore store_;
};

TEST_F(AttachmentCopies, ACopyIsNamedByATransactionIdAndItsExtension) {
  picture(picked("holiday.JPG"), 40, 30, "JPEG");
  picture(picked("scan.dat"), 8, 8, "PNG");  // a picture, but the extension decides
  put(picked("notes.png"), "only text");
  put(picked("archive.tar.gz"), "zip");
  put(picked("README"), "read me");
  put(picked(".profile"), "hidden");
  put(picked("long.abcdefghijklm"), "13 letters");
  put(picked("twelve.abcdefghijkl"), "12 letters");
  put(picked("odd.ta_r"), "not alphanumeric");
  struct Case {
    std::string name;
    std::string copy_extension;
    bool image;
    std::optional<MediaDimensions> dimensions;
  };
  const Case cases[] = {
      {"holiday.JPG", "JPG", true, MediaDimensions{40, 30}},
      {"scan.dat", "dat", false, std::nullopt},
      {"notes.png", "png", true, std::nullopt},
      {"archive.tar.gz", "gz", false, std::nullopt},
      {"README", "bin", false, std::nullopt},
      {".profile", "bin", false, std::nullopt},
      {"long.abcdefghijklm", "bin", false, std::nullopt},
      {"twelve.abcdefghijkl", "abcdefghijkl", false, std::nullopt},
      {"odd.ta_r", "bin", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto copied = copy_attachment(store_, picked(c.name));
    ASSERT_TRUE(copied) << c.name << ": " << copied.error().full_text();
    EXPECT_EQ(copied->name, c.name);
    EXPECT_EQ(copied->image, c.image) << c.name;
    EXPECT_EQ(copied->dimensions, c.dimensions) << c.name;
    EXPECT_EQ(copied->path.parent_path(), store_.attachments_dir());
    EXPECT_TRUE(named_by_transaction_id(copied->path, c.copy_extension)) << copied->path;
    EXPECT_EQ(slurp(copied->path), slurp(picked(c.name))) << c.name;
    EXPECT_TRUE(copied->transaction_id.starts_with("tovren-"));
    EXPECT_NE(copied->transaction_id + "." + c.copy_extension, copied->path.filename().string());  // its own id
    EXPECT_TRUE(fs::exists(picked(c.name)));  // the picked file stays where it was
  }
  // Every copy is a new file, even of the same source.
  auto once = copy_attachment(store_, picked("README"));
  auto twice = copy_attachment(store_, picked("README"));
  ASSERT_TRUE(once && twice);
  EXPECT_NE(once->path, twice->path);
}

TEST_F(AttachmentCopies, AFileThatCannotBeCopiedNamesItself) {
  auto missing = copy_attachment(store_, picked("gone.txt"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "could not attach gone.txt");
  EXPECT_EQ(missing.error().full_text(), "could not attach gone.txt: No such file or directory");
  fs::create_directories(picked("a folder"));
  auto folder = copy_attachment(store_, picked("a folder"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().text, "could not attach a folder");
  // The attachments folder deleted while running: the system's reason, nothing made in its place.
  put(picked("x.txt"), "x");
  fs::remove_all(store_.attachments_dir());
  auto no_folder = copy_attachment(store_, picked("x.txt"));
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().full_text(), "could not attach x.txt: No such file or directory");
  EXPECT_FALSE(fs::exists(store_.attachments_dir()));
}

TEST_F(AttachmentCopies, APastedImage) {
  picture(picked("shot.png"), 12, 7, "PNG");
  const std::string bytes = slurp(picked("shot.png"));
  auto png = save_pasted_image(store_, bytes, "png");
  ASSERT_TRUE(png) << png.error().full_text();
  EXPECT_EQ(png->name, "pasted-image.png");
  EXPECT_TRUE(png->image);
  EXPECT_EQ(png->dimensions, (MediaDimensions{12, 7}));
  EXPECT_TRUE(named_by_transaction_id(png->path, "png"));
  EXPECT_EQ(slurp(png->path), bytes);
  struct stat st {};
  ::stat(png->path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 077, 0u);  // nobody else reads what was on the clipboard

  // An extension that could reach another folder never goes into the copy's name.
  auto odd = save_pasted_image(store_, bytes, "../png");
  ASSERT_TRUE(odd) << odd.error().full_text();
  EXPECT_EQ(odd->name, "pasted-image.../png");
  EXPECT_FALSE(odd->image);
  EXPECT_FALSE(odd->dimensions);
  EXPECT_TRUE(named_by_transaction_id(odd->path, "bin"));
  EXPECT_EQ(odd->path.parent_path(), store_.attachments_dir());
}

TEST_F(AttachmentCopies, ACopyIsDeletedOnlyOnceNothingNamesIt) {
  put(picked("a.txt"), "a");
  put(picked("b.txt"), "b");
  auto in_draft = copy_attachment(store_, picked("a.txt"));
  auto in_outbox = copy_attachment(store_, picked("b.txt"));
  auto unnamed = copy_attachment(store_, picked("a.txt"));
  ASSERT_TRUE(in_draft && in_outbox && unnamed);
  add_draft_attachments(store_, "!r:x", {*in_draft});
  ComposerDraft sent;
  sent.attachments = {*in_outbox};
  OutboxEntry failed = outbox_entry_from_draft(sent);
  failed.error = "Sending timed out. Retry the saved send when connected.";
  enqueue_outbox_entry(store_, "!other:x", failed);

  // Outside the attachments folder nothing is deleted, even a file nothing names.
  const fs::path outside = picked("a.txt");
  const fs::path sideways = store_.attachments_dir() / ".." / "attachments-like.txt";
  put(sideways, "keep");
  for (const fs::path& path : {outside, sideways, fs::path("a.txt")}) {
    ASSERT_TRUE(remove_unreferenced_attachment(store_, path)) << path;
    EXPECT_TRUE(fs::exists(path.is_relative() ? outside : path)) << path;
  }
  // Still named by a draft or by a failed entry: kept, however the path is spelt.
  const fs::path spelt = store_.attachments_dir().string() + "//./" + in_draft->path.filename().string();
  for (const fs::path& path : {in_draft->path, spelt, in_outbox->path}) {
    ASSERT_TRUE(remove_unreferenced_attachment(store_, path)) << path;
    EXPECT_TRUE(fs::exists(path)) << path;
  }
  // A folder inside is never taken away.
  fs::create_directories(store_.attachments_dir() / "inner");
  EXPECT_FALSE(remove_unreferenced_attachment(store_, store_.attachments_dir() / "inner"));
  EXPECT_TRUE(fs::is_directory(store_.attachments_dir() / "inner"));

  // Named by nothing: deleted, and a second call is no error.
  const fs::path unnamed_spelt = store_.attachments_dir().string() + "/./" + unnamed->path.filename().string();
  ASSERT_TRUE(remove_unreferenced_attachment(store_, unnamed_spelt));
  EXPECT_FALSE(fs::exists(unnamed->path));
  EXPECT_TRUE(remove_unreferenced_attachment(store_, unnamed->path));
  // Once the draft lets go of its copy, that one goes too.
  set_composer_draft(store_, "!r:x", ComposerDraft{});
  ASSERT_TRUE(remove_unreferenced_attachment(store_, in_draft->path));
  EXPECT_FALSE(fs::exists(in_draft->path));
}

TEST(AttachmentFromPath, NameAndImageFromThePathAlone) {
  struct Case {
    fs::path path;
    std::string name;
    bool image;
  };
  const Case cases[] = {
      {"/p/photo.jpeg", "photo.jpeg", true}, {"/p/a.WebP", "a.WebP", true}, {"/p/b.bmp", "b.bmp", true},
      {"/p/c.gif", "c.gif", true},           {"/p/d.svg", "d.svg", false},  {"/p/e.", "e.", false},
      {"/p/.png", ".png", false},            {"/p/", "attachment", false},  {"/p/\xff.png", "attachment", true},
  };
  for (const Case& c : cases) {
    const PendingAttachment a = pending_attachment_from_path(c.path);
    EXPECT_EQ(a.name, c.name) << c.path;
    EXPECT_EQ(a.image, c.image) << c.path;
    EXPECT_EQ(a.path, c.path);
    EXPECT_FALSE(a.dimensions);
    EXPECT_TRUE(a.transaction_id.starts_with("tovren-"));
  }
}

}  // namespace
}  // namespace tovren
