// Attachments into a draft: pasted pictures keep their bytes only in a format a message names by
// its own MIME type, and are redrawn as PNG otherwise; the copies of a job join the draft of the
// store they were made for, failures are listed, a result for a replaced store leaves the root alone;
// removing takes out one attachment by its place.
#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "drafts/attachment_copies.h"
#include "drafts/draft_store.h"
#include "root_fixtures.h"
#include "ui/composer/attachment_actions.h"
#include "ui/composer/attachment_paste.h"
#include "ui/composer/attachment_tray.h"
#include "ui/app/root_update.h"

namespace tovren::ui::attachment_actions_test {
namespace {

namespace fs = std::filesystem;

// Attachments are followed from clipboard or disk into a draft and out again, and the last test
// checks the encryption notice of the attachment tray. The tests call the composer functions
// directly on a root state whose draft store lives in a temporary folder. Starting an attachment
// marks it as in progress and queues an effect that the tests count but do not run; they make the
// copies themselves and hand the results to finish_attachment_copy. What counts afterwards is the
// store's draft, the progress entries and the status text.
const std::string room_id = "!room:example.org";
const std::string me = "@me:example.org";

// Needs Qt's image plugin for the format: without it save fails, the expectation names the format,
// and the bytes returned are no usable picture.
QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&out, format)) << format;
  return bytes;
}

TEST(AttachmentPaste, PicturesKeepTheirBytesOnlyInFormatsAMessageNames) {
  // Width and height differ, so the size check on a redrawn picture would notice swapped sides.
  QImage picture(6, 4, QImage::Format_RGB32);
  picture.fill(QColor("#57c7a1"));
  const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='4'><rect width='6' height='4'/></svg>";
  struct Case {
    std::string mime_type;
    QByteArray bytes;
    std::string extension;
    bool kept;  // the clipboard's bytes unchanged; otherwise a PNG of the same picture
  };
  const std::vector<Case> cases = {
      {"image/png", encoded(picture, "PNG"), "png", true},
      {"image/jpeg", encoded(picture, "JPEG"), "jpg", true},
      {"image/gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw=="), "gif", true},
      {"image/bmp", encoded(picture, "BMP"), "bmp", true},
      {"image/webp", encoded(picture, "WEBP"), "webp", true},
      {"image/tiff", encoded(picture, "TIFF"), "png", false},
      {"image/svg+xml", svg, "png", false},
      // Named wrongly by the clipboard: read by content.
      {"image/x-unknown", encoded(picture, "TIFF"), "png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime_type);
    // Failure comes back as a Result, so the conversion is asserted first; reading the file of a
    // failed one would be invalid.
    Result<composer::PastedImageFile> file = composer::pasted_image_file({c.mime_type, c.bytes});
    ASSERT_TRUE(file) << file.error().full_text();
    EXPECT_EQ(file->extension, c.extension);
    if (c.kept) {
      // Byte equality, not just an equal picture: decoding and encoding again would fail here even
      // if the image looked the same.
      EXPECT_EQ(file->bytes, c.bytes);
      continue;
    }
    // The eight-byte signature that opens every PNG file, which shows the data was really
    // converted and not just given a new extension.
    EXPECT_TRUE(file->bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage redrawn = QImage::fromData(file->bytes, "PNG");
    EXPECT_EQ(redrawn.size(), picture.size());
  }
  // Bytes that can't be decoded must give an error naming the MIME type, not an empty picture.
  Result<composer::PastedImageFile> broken = composer::pasted_image_file({"image/tiff", QByteArray("not a picture")});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text, "could not read the pasted picture (image/tiff)");
}

// A root with a selected room and a real draft store on disk. Source files go in "outside" and the
// store works under "account", so a copy is distinct from its original. The state and the test
// share the store, which lets a test swap the state's store and still inspect the first one.
struct AttachRoot : SelectedRoomRoot {
  AttachRoot() : SelectedRoomRoot(room_id, me, {}, {true, true, true, true}) {
    // The process id separates parallel runs and the counter separates roots within one run, such
    // as those built in a loop over cases.
    folder = fs::temp_directory_path() / ("tovren-attach-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::create_directories(folder / "outside");
    fs::create_directories(folder / "account" / "attachments");
    store = std::make_shared<DraftStore>(folder / "account", DraftArchive{});
    state.timeline.drafts.store = store;
    state.timeline.drafts.conversation = room_id;
  }
  ~AttachRoot() { fs::remove_all(folder); }
  // The temporary stream closes before the path is returned, so the file is complete when a copy
  // reads it.
  fs::path file(const std::string& name, const std::string& bytes) {
    fs::path p = folder / "outside" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Collects the names inside the callback, in draft order. A key without a draft gives an empty
  // list, so this alone doesn't tell a missing draft from an empty one.
  std::vector<std::string> names(const DraftStore& s, const std::string& key) const {
    std::vector<std::string> out;
    s.with_state([&](const DraftArchive& a) {
      if (auto found = a.drafts.find(key); found != a.drafts.end())
        for (const auto& att : found->second.attachments) out.push_back(att.name);
    });
    return out;
  }
  static inline int made = 0;
  fs::path folder;
  std::shared_ptr<DraftStore> store;
};

TEST(AttachmentActions, ACopyJobJoinsTheDraftInOrderAndListsItsFailures) {
  AttachRoot root;
  RootUpdate u(root.state);
  composer::attach_files_to_draft(u, room_id, {root.file("a.png", "x"), root.folder / "missing.txt", root.file("c.pdf", "y")});
  // Three files given together make one job, so the count is 1 and not 3.
  EXPECT_EQ(composer::attachment_copies_running(root.state, room_id), 1u);
  ASSERT_EQ(root.state.attachments_in_progress.size(), 2u) << "the close, an account switch and the send wait for it";
  EXPECT_TRUE(root.state.attachments_in_progress.contains(room_id));
  ASSERT_EQ(u.effects.size(), 1u) << "the copy starts after the step";
  // The set holds the room id and the job's own entry. The last one is taken as the job, which
  // relies on it sorting after the room id with its leading '!'.
  const std::string job = *root.state.attachments_in_progress.rbegin();

  // The queued effect isn't run, so the copies are made here, in the order the files were
  // attached; the missing file takes the middle place as an error.
  std::vector<Result<PendingAttachment>> results;
  for (const auto& p : {root.folder / "outside" / "a.png", root.folder / "missing.txt", root.folder / "outside" / "c.pdf"})
    results.push_back(copy_attachment(*root.store, p));
  ASSERT_FALSE(results[1]);
  // The job entry is passed back so that the finish can clear what the start recorded. The failure
  // in the middle must not stop c.pdf from joining the draft.
  composer::finish_attachment_copy(u, root.store, room_id, std::move(results), job);
  EXPECT_EQ(root.names(*root.store, room_id), (std::vector<std::string>{"a.png", "c.pdf"}));
  EXPECT_EQ(composer::attachment_copies_running(root.state, room_id), 0u);
  EXPECT_TRUE(root.state.attachments_in_progress.empty());
  EXPECT_TRUE(root.state.status_text.starts_with("Could not attach files: could not attach missing.txt")) << root.state.status_text;
  EXPECT_EQ(composer::active_attachments(root.state).size(), 2u);
}

TEST(AttachmentActions, AResultForAReplacedStoreGoesToThatStoreAndLeavesTheRootAlone) {
  AttachRoot root;
  RootUpdate u(root.state);
  composer::attach_files_to_draft(u, room_id, {root.file("a.png", "x")});
  const std::string job = *root.state.attachments_in_progress.rbegin();
  auto old_store = root.store;
  // Replaces the store while the job is still under way; old_store keeps the first one alive so
  // that the late result has somewhere to go.
  root.state.timeline.drafts.store = std::make_shared<DraftStore>(root.folder / "other", DraftArchive{});
  root.state.status_text = "unchanged";
  std::vector<Result<PendingAttachment>> results;
  results.push_back(copy_attachment(*old_store, root.folder / "outside" / "a.png"));
  // A failure is included on purpose: in the current store it would be listed in the status text,
  // so the unchanged text below shows that it was held back.
  results.push_back(std::unexpected(Error("could not attach b.png")));
  composer::finish_attachment_copy(u, old_store, room_id, std::move(results), job);
  EXPECT_EQ(root.names(*old_store, room_id), (std::vector<std::string>{"a.png"}));
  EXPECT_TRUE(root.names(*root.state.timeline.drafts.store, room_id).empty());
  EXPECT_EQ(root.state.status_text, "unchanged");
  EXPECT_EQ(composer::attachment_copies_running(root.state, room_id), 0u) << "a finished job holds the close no longer";
}

TEST(AttachmentActions, NothingIsAttachedInTheDemoWhileClosingOrWithoutAStore) {
  struct Case {
    const char* name;
    std::function<void(RootState&)> make;
  };
  // Each case changes one condition on an otherwise ready root, so a refusal can be traced to that
  // condition.
  const std::vector<Case> cases = {
      {"demo", [](RootState& s) { s.demo_mode = true; }},
      {"account switch", [](RootState& s) { s.auth.transition_busy = true; }},
      {"window closing", [](RootState& s) { s.window_close.close_in_progress = true; }},
      {"no drafts store", [](RootState& s) { s.timeline.drafts.store.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachRoot root;
    c.make(root.state);
    RootUpdate u(root.state);
    composer::attach_files_to_draft(u, room_id, {root.file("a.png", "x")});
    EXPECT_FALSE(composer::paste_image_into_draft(u, composer::ClipboardImage{"image/png", "png"}));
    composer::choose_attachment_files(u);
    // Covers all three ways in at once: given files, a pasted picture and the file chooser must
    // queue no work.
    EXPECT_TRUE(u.effects.empty());
    EXPECT_TRUE(root.state.attachments_in_progress.empty());
    EXPECT_EQ(composer::attachment_copies_running(root.state, room_id), 0u);
  }
}

TEST(AttachmentActions, RemovingTakesOutOneByItsPlaceAndAnIndexPastTheEndChangesNothing) {
  AttachRoot root;
  std::vector<PendingAttachment> three;
  for (const char* name : {"a.png", "b.pdf", "c.txt"}) three.push_back(*copy_attachment(*root.store, root.file(name, name)));
  add_draft_attachments(*root.store, room_id, three);
  RootUpdate u(root.state);
  // The valid places are 0 to 2, so 3 is the first one past the end.
  composer::remove_pending_attachment(u, 3);
  EXPECT_TRUE(u.effects.empty());
  EXPECT_EQ(root.names(*root.store, room_id).size(), 3u);
  composer::remove_pending_attachment(u, 0);
  EXPECT_EQ(root.names(*root.store, room_id), (std::vector<std::string>{"b.pdf", "c.txt"}));
  EXPECT_EQ(u.effects.size(), 1u) << "the save, then the copy's removal";
  // Places shift after a removal. The draft is now b.pdf, c.txt: taking out 1 leaves b.pdf at 0.
  // In the opposite order the second call would point past the end and leave c.txt behind.
  composer::remove_pending_attachment(u, 1);
  composer::remove_pending_attachment(u, 0);
  EXPECT_FALSE(root.store->with_state([](const DraftArchive& a) { return a.drafts.contains(room_id); }))
      << "a draft left empty is dropped";
}

// The strip above the composer: what the room's encryption means for what is sent there.
TEST(AttachmentActions, TheEncryptionStripSaysWhenNothingCanBeSentOrTheSettingsWereChanged) {
  struct Case {
    const char* name;
    bool known, encrypted, rejected, encryption_off;
    std::string notice;
  };
  // The rows also fix which notice wins. For an encrypted room, a session without encryption
  // outranks rejected settings, as "both" shows; for an unencrypted room, the missing encryption
  // is what gets reported in either session.
  const std::vector<Case> cases = {
      {"encrypted", true, true, false, false, ""},
      {"not encrypted", true, false, false, false, "Not end-to-end encrypted"},
      {"not encrypted, session without encryption", true, false, false, true, "Not end-to-end encrypted"},
      {"encrypted, session without encryption", true, true, false, true, encryption_off_notice},
      {"encrypted, settings changed unsafely", true, true, true, false, encryption_settings_rejected_notice},
      {"both", true, true, true, true, encryption_off_notice},
      {"room not in the list", false, false, false, false, "Encryption status unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState state;
    // For the unknown room the list stays empty while the selection below still names it, so the
    // lookup finds nothing.
    if (c.known) {
      RoomSummary room;
      room.id = room_id;
      room.encrypted = c.encrypted;
      room.encryption_settings_rejected = c.rejected;
      state.replace_room_list({room});
    }
    state.selected_room_id = room_id;
    state.encryption_off = c.encryption_off;
    EXPECT_EQ(build_attachment_tray(state).encryption_notice, c.notice);
  }
}

}  // namespace
}  // namespace tovren::ui::attachment_actions_test
