// A message row's attachment: the image tile's size and its texts, the file card's name and status,
// which pictures the window fetches (sources, order, limit) and how a result reaches the image cache
// the rows draw from.
#include <gtest/gtest.h>

#include <functional>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/attachments/message_attachment.h"
#include "ui/timeline/message_images.h"
#include "ui/labels/file_names.h"

namespace tovren::ui::message_attachment_test {
namespace {

// The picture is scaled by the smallest of 420/width, 320/height and 1. For 800 by 600 that is
// 0.525, giving 420 by 315; for 300 by 900 the width comes to 106.7 and is rounded to 107. Missing
// dimensions or a zero side fall back to 420 by 240, which also avoids dividing by zero.
TEST(MessageAttachment, ImageTileKeepsTheAspectWithinItsBoundsAndNeverEnlarges) {
  struct Case {
    const char* name;
    std::optional<MediaDimensions> dimensions;
    // The extreme cases guard the arithmetic: 100000 by 1 scales to a height of 0.0042 and is
    // raised to 1, and the largest 32-bit sides would overflow if multiplied in 32 bits.
    TileSize tile;
  } cases[] = {
      {"wide picture, width bound", MediaDimensions{800, 600}, {420, 315}},
      {"tall picture, height bound", MediaDimensions{300, 900}, {107, 320}},
      {"small picture kept as it is", MediaDimensions{100, 50}, {100, 50}},
      {"no dimensions", std::nullopt, {420, 240}},
      {"zero by zero", MediaDimensions{0, 0}, {420, 240}},
      {"one side zero", MediaDimensions{640, 0}, {420, 240}},
      {"a line of pixels stays visible", MediaDimensions{100000, 1}, {420, 1}},
      {"the largest dimensions", MediaDimensions{4294967295u, 4294967295u}, {320, 320}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_tile_size(c.dimensions), c.tile) << c.name;
}

// Only the part after the last slash or backslash counts. Forbidden and control characters each
// become one underscore, so ">|" gives two, and dots and spaces are trimmed at both ends. If
// nothing is left, the name is "attachment". Windows device names get a leading underscore in any
// letter case and even with an extension, while "COM0" and "console" are not reserved.
TEST(MessageAttachment, DisplayNameIsASafeFileName) {
  struct Case {
    std::optional<std::string> name;
    std::string shown;
  } cases[] = {
      {std::nullopt, "attachment"},
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\bob\\notes.txt", "notes.txt"},
      {"a:b?.txt", "a_b_.txt"},
      {"say \"hi\" *now* <x>|y", "say _hi_ _now_ _x__y"},
      {std::string("tab\there\x7f.txt"), "tab_here_.txt"},
      {"\xc2\x85line.txt", "_line.txt"},  // U+0085, a C1 control
      {" .. . ", "attachment"},
      {"...hidden. ", "hidden"},
      {"dir/", "attachment"},
      {"con.txt", "_con.txt"},
      {"Lpt9", "_Lpt9"},
      {"COM\xc2\xb9.log", "_COM\xc2\xb9.log"},  // superscript one
      {"COM0.log", "COM0.log"},
      {"console.txt", "console.txt"},
      {"photo \xf0\x9f\x93\xb7.png", "photo \xf0\x9f\x93\xb7.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(attachment_display_name(c.name), c.shown) << c.name.value_or("(none)");
}

ChatMessage media_message(std::string id, std::optional<std::string> kind) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:localhost";
  m.event_type = "m.room.message";
  m.media_kind = std::move(kind);
  m.media_source = MediaSource::plain("mxc://localhost/" + m.event_id.substr(1));
  m.media_filename = "holiday.png";
  return m;
}

TEST(MessageAttachment, RowDrawsATileForImagesAndACardForOtherMedia) {
  struct Case {
    const char* name;
    std::optional<std::string> kind;
    bool redacted, pending;
    // Two flags: the first marks an attachment sent from here, the second a failed upload. With
    // only the first set, the pending flag decides between "Uploading…" and "Sending…".
    AttachmentSendState send;
    // Whether the picture is available and whether loading it failed. An available picture wins
    // over a failure, and a failed upload wins over a failed load in the text.
    bool shown, failed;
    AttachmentKind drawn;
    std::string text;  // the tile's placeholder or the card's status
  } cases[] = {
      {"no media, a file name alone", std::nullopt, false, false, {}, false, false, AttachmentKind::None, ""},
      {"deleted image", "image", true, false, {}, false, false, AttachmentKind::None, ""},
      {"image with its picture", "image", false, false, {}, true, false, AttachmentKind::Image, ""},
      {"picture wins over a failure", "image", false, false, {}, true, true, AttachmentKind::Image, ""},
      {"image loading", "image", false, false, {}, false, false, AttachmentKind::Image, "Loading image…"},
      {"image failed to load", "image", false, false, {}, false, true, AttachmentKind::Image, "Unable to load image"},
      {"image uploading", "image", false, true, {true, false}, false, false, AttachmentKind::Image, "Uploading…"},
      {"image upload failed", "image", false, true, {true, true}, false, true, AttachmentKind::Image, "Upload failed"},
      {"sticker is an image", "sticker", false, false, {}, false, false, AttachmentKind::Image, "Loading image…"},
      {"capitalised kind is a file", "Image", false, false, {}, false, false, AttachmentKind::File, "Save attachment"},
      {"file", "file", false, false, {}, false, false, AttachmentKind::File, "Save attachment"},
      {"video without its player", "video", false, false, {}, false, false, AttachmentKind::File, "Save attachment"},
      {"local file sent", "file", false, false, {true, false}, false, false, AttachmentKind::File, "Sending…"},
      {"file uploading", "file", false, true, {true, false}, false, false, AttachmentKind::File, "Uploading…"},
      {"file upload failed", "audio", false, true, {true, true}, false, false, AttachmentKind::File, "Upload failed"},
  };
  for (const Case& c : cases) {
    ChatMessage m = media_message("$e", c.kind);
    m.redacted = c.redacted;
    m.pending = c.pending;
    m.media_dimensions = MediaDimensions{800, 600};
    const AttachmentView view = attachment_view(m, c.send, c.shown, c.failed);
    EXPECT_EQ(view.kind, c.drawn) << c.name;
    // Only a file card has a status. Images and rows without an attachment are compared by their
    // placeholder, which is empty once the picture is shown.
    EXPECT_EQ(view.kind == AttachmentKind::File ? view.status : view.placeholder, c.text) << c.name;
    if (view.kind == AttachmentKind::Image) EXPECT_EQ(view.tile, (TileSize{420, 315})) << c.name;
    if (view.kind == AttachmentKind::File) EXPECT_EQ(view.name, "holiday.png") << c.name;
  }
  // A picture sent as SVG is not drawn: it is offered as a file.
  ChatMessage svg = media_message("$svg", "image");
  svg.attachment_info.mime_type = "image/svg+xml";
  EXPECT_EQ(attachment_view(svg, {}, false, false).kind, AttachmentKind::File);
  EXPECT_EQ(attachment_view(svg, {}, false, false).status, "Save attachment");
}

// A thumbnail is preferred, and a video has no other picture, so without one it gets none. Kinds
// are compared with their letter case. A "local:" id rules out a fetch by itself, even when the
// message is not marked pending.
TEST(MessageImages, PictureComesFromTheThumbnailElseTheMediaOfSentImagesOnly) {
  const MediaSource thumb = MediaSource::plain("mxc://localhost/thumb"), full = MediaSource::plain("mxc://localhost/e");
  EncryptedFile secret;
  secret.url = "mxc://localhost/secret";
  struct Case {
    const char* name;
    // Changes a fresh image message for each case. The lambdas capture the sources above by
    // reference, which holds because they are called within this test.
    std::function<void(ChatMessage&)> change;
    std::optional<MediaSource> source;
  } cases[] = {
      {"image without thumbnail", [](ChatMessage&) {}, full},
      {"image with thumbnail", [&](ChatMessage& m) { m.attachment_info.thumbnail = thumb; }, thumb},
      {"sticker", [](ChatMessage& m) { m.media_kind = "sticker"; }, full},
      {"file", [](ChatMessage& m) { m.media_kind = "file"; }, std::nullopt},
      {"video: its still picture", [&](ChatMessage& m) { m.media_kind = "video"; m.attachment_info.thumbnail = thumb; }, thumb},
      {"video without still picture", [](ChatMessage& m) { m.media_kind = "video"; }, std::nullopt},
      {"video still sending", [&](ChatMessage& m) { m.media_kind = "video"; m.attachment_info.thumbnail = thumb; m.pending = true; },
       std::nullopt},
      {"video in other letter case", [&](ChatMessage& m) { m.media_kind = "Video"; m.attachment_info.thumbnail = thumb; },
       std::nullopt},
      {"no source", [](ChatMessage& m) { m.media_source.reset(); }, std::nullopt},
      {"deleted", [](ChatMessage& m) { m.redacted = true; }, std::nullopt},
      {"still sending", [](ChatMessage& m) { m.pending = true; }, std::nullopt},
      {"local row", [](ChatMessage& m) { m.event_id = "local:txn1"; }, std::nullopt},
      {"encrypted picture", [&](ChatMessage& m) { m.media_source = MediaSource::encrypted(secret); },
       MediaSource::encrypted(secret)},
      {"encrypted thumbnail", [&](ChatMessage& m) { m.attachment_info.thumbnail = MediaSource::encrypted(secret); },
       MediaSource::encrypted(secret)},
  };
  for (const Case& c : cases) {
    ChatMessage m = media_message("$e", "image");
    c.change(m);
    EXPECT_EQ(message_image_source(m), c.source) << c.name;
  }
}

// Of seven pictures "$img7" is already cached and "$img6" has failed, so the four places go to 5,
// 4, 3 and 2. "$img1" has to wait, and the document is never a candidate.
TEST(MessageImages, FetchesStartNewestFirstAFewAtATimeAndResultsReachTheImageCache) {
  std::vector<ChatMessage> messages;
  for (int i = 1; i <= 7; ++i) messages.push_back(media_message("$img" + std::to_string(i), "image"));
  messages.push_back(media_message("$doc", "file"));
  SelectedRoomRoot root("!room:localhost", "@alice:localhost", messages);
  auto cache = std::make_shared<ImageCache>();
  cache->files["$img7"] = "/cache/img7.png";
  cache->failed["$img6"] = "404";
  root.state.image_cache = cache;

  RootUpdate first(root.state);
  schedule_message_images(first);
  ASSERT_EQ(first.tasks.size(), message_image_fetches_at_once);
  EXPECT_EQ(root.state.message_images.running, (std::unordered_set<std::string>{"$img5", "$img4", "$img3", "$img2"}));
  // Nothing more while the limit is reached.
  RootUpdate again(root.state);
  schedule_message_images(again);
  EXPECT_TRUE(again.tasks.empty());

  RootUpdate arrived(root.state);
  // Holds on to the map the views would be drawing from, to check later that the refresh publishes
  // a new one and leaves this one untouched.
  const auto shown = root.state.image_cache;
  const auto decrypted = std::make_shared<const QImage>(4, 3, QImage::Format_ARGB32_Premultiplied);
  apply_message_image(arrived, "$img5", port::MessageImageFetch{"/cache/img5.png", nullptr});
  apply_message_image(arrived, "$img4", std::unexpected(Error("the picture could not be decoded")));
  // A decrypted picture arrives as an image in memory with an empty path, and so ends up in
  // pictures and not in files.
  apply_message_image(arrived, "$img3", port::MessageImageFetch{{}, decrypted});
  // The failure shows at once; the pictures wait for one refresh 50 ms after the first of them.
  EXPECT_EQ(root.state.status_text, "Image preview failed: the picture could not be decoded");
  EXPECT_FALSE(root.state.image_cache->files.contains("$img5"));
  std::vector<effect::StepAfter> refreshes;
  for (Effect& e : arrived.effects)
    if (auto* step = std::get_if<effect::StepAfter>(&e)) refreshes.push_back(*step);
  ASSERT_EQ(refreshes.size(), 1u) << "the pictures that arrive together reach the views in one refresh";
  EXPECT_EQ(refreshes[0].delay, std::chrono::milliseconds(50));
  EXPECT_EQ(refreshes[0].cause, RenderCause::ImageCacheReady);
  {
    RootUpdate meanwhile(root.state);
    schedule_message_images(meanwhile);
    // Three results have freed three places, yet only "$img1" starts: 5 and 3 wait for the refresh
    // and 4 has failed. Looking at the published cache alone would fetch the two waiting pictures
    // again.
    EXPECT_EQ(meanwhile.tasks.size(), 1u) << "an arrived picture is not fetched again while it waits";
    // Takes back the start made in this block, so that the scheduling after the refresh can start
    // "$img1" itself.
    root.state.message_images.running.erase("$img1");
  }
  RootUpdate refresh(root.state);
  // Runs the delayed step by hand in place of the timer; this is the moment the collected results
  // are published.
  refreshes[0].step(refresh);
  EXPECT_EQ(root.state.image_cache->files.at("$img5"), "/cache/img5.png");
  EXPECT_EQ(root.state.image_cache->failed.at("$img4"), "the picture could not be decoded");
  EXPECT_EQ(root.state.image_cache->pictures.at("$img3"), decrypted);
  EXPECT_FALSE(root.state.image_cache->files.contains("$img3")) << "a decrypted picture has no file";
  EXPECT_FALSE(shown->files.contains("$img5")) << "the map the views hold is not changed in place";
  EXPECT_EQ(root.state.message_images.running, (std::unordered_set<std::string>{"$img2"}));
  // The freed places go to the next older pictures; the failed one is not asked again.
  schedule_message_images(arrived);
  EXPECT_EQ(arrived.tasks.size(), 1u);
  EXPECT_TRUE(root.state.message_images.running.contains("$img1"));

  // A new session asks again for what the old one's fetches never reported.
  SignedInRoot other;
  root.state.session = other.state.session;
  RootUpdate next_session(root.state);
  schedule_message_images(next_session);
  // "$img2" and "$img1" were still running under the old session and are asked for again. Cached
  // pictures and recorded failures carry over, so nothing else starts.
  EXPECT_EQ(next_session.tasks.size(), 2u);
}

}  // namespace
}  // namespace tovren::ui::message_attachment_test
