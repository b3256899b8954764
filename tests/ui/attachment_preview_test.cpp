// A message's media outside the timeline rows (pinned cards, the delete confirmation): what the
// preview draws for each kind and image-cache state, the retry of a failed picture, and the
// pictures these surfaces ask the image cache to fetch.
#include <gtest/gtest.h>

#include <functional>

#include "root_fixtures.h"
#include "ui/app/root_update.h"
#include "ui/attachments/attachment_preview.h"
#include "ui/attachments/attachment_preview_handlers.h"
#include "ui/timeline/message_images.h"

namespace tovren::ui::attachment_preview_test {
namespace {

ChatMessage media_message(std::string id, std::optional<std::string> kind, std::optional<std::string> file_name) {
  ChatMessage m;
  m.event_id = std::move(id);
  m.sender = "@bob:localhost";
  m.event_type = "m.room.message";
  m.media_kind = std::move(kind);
  // Reads m.event_id rather than id, which was moved from above.
  m.media_source = MediaSource::plain("mxc://localhost/" + m.event_id.substr(1));
  m.media_filename = std::move(file_name);
  return m;
}

// Stands for the open player: the preview only compares it with the root's.
std::shared_ptr<video_player::VideoPlayer> placeholder_player() {
  // The address 16 is no real object, only a non-null value to compare, so nothing may dereference
  // it. The deleter does nothing, because the default one would call delete on that address when
  // the last owner goes.
  return std::shared_ptr<video_player::VideoPlayer>(reinterpret_cast<video_player::VideoPlayer*>(16), [](auto*) {});
}

// Table test: each case gets a fresh root and cache, lets its setup change them, renders the
// preview and compares the parts with the expected values.
TEST(AttachmentPreview, EachKindAndCacheStateDrawsItsParts) {
  // The setups below capture this picture and the player by reference, so both must be declared in
  // this scope and outlive the table.
  const auto decrypted = std::make_shared<const QImage>(4, 3, QImage::Format_ARGB32_Premultiplied);
  const auto player = placeholder_player();
  struct Case {
    const char* name;
    ChatMessage message;
    // Puts the root and the cache into the case's state before rendering. Left empty, it means a
    // default root and an empty cache.
    std::function<void(RootState&, ImageCache&)> given;
    // When false, no preview at all is expected and the remaining fields are not compared.
    bool shown;
    bool picture;
    // Compared only when picture is true; the other cases leave it as {}.
    PreviewPicture state;
    bool video;
    bool plays_here;
    bool file_line;
    std::string file_text;
    // Defaulted so that rows without a cached file can leave it out. The decrypted image relies on
    // this too: it is Ready from the pictures map, yet has no file path.
    std::string picture_file = {};
  };
  // The values are positional, in the order of the fields above, and four of them are bools: a
  // field added or moved in Case must be followed in every row.
  const std::vector<Case> cases = {
      {"no media, even with a file name", media_message("$t", std::nullopt, "notes.txt"), {}, false, false, {}, false, false,
       false, ""},
      {"image not yet in either map", media_message("$i", "image", "a.png"), {}, true, true, PreviewPicture::Loading, false,
       false, false, ""},
      {"image ready", media_message("$i", "image", "a.png"), [](RootState&, ImageCache& c) { c.files["$i"] = "/c/i.png"; },
       true, true, PreviewPicture::Ready, false, false, false, "", "/c/i.png"},
      {"decrypted image ready", media_message("$i", "image", "a.png"),
       [&](RootState&, ImageCache& c) { c.pictures["$i"] = decrypted; }, true, true, PreviewPicture::Ready, false, false, false,
       ""},
      {"image failed", media_message("$i", "image", "a.png"), [](RootState&, ImageCache& c) { c.failed["$i"] = "404"; }, true,
       true, PreviewPicture::Failed, false, false, false, ""},
      {"ready wins over failed", media_message("$i", "image", "a.png"),
       [](RootState&, ImageCache& c) {
         // The id stands in both maps at once, so the row fixes the order of the lookup: a file at
         // hand outranks a remembered failure.
         c.files["$i"] = "/c/i.png";
         c.failed["$i"] = "404";
       },
       true, true, PreviewPicture::Ready, false, false, false, "", "/c/i.png"},
      {"another message's picture is not this one's", media_message("$i", "image", "a.png"),
       [](RootState&, ImageCache& c) { c.files["$other"] = "/c/o.png"; }, true, true, PreviewPicture::Loading, false, false,
       false, ""},
      {"sticker like an image", media_message("$s", "sticker", std::nullopt),
       [](RootState&, ImageCache& c) { c.failed["$s"] = "gone"; }, true, true, PreviewPicture::Failed, false, false, false, ""},
      {"capitalised Image is a file", media_message("$f", "Image", "a.png"),
       [](RootState&, ImageCache& c) { c.files["$f"] = "/c/f.png"; }, true, false, {}, false, false, true, "a.png"},
      {"file with its name", media_message("$f", "file", "minutes.pdf"), {}, true, false, {}, false, false, true,
       "minutes.pdf"},
      {"file without a name", media_message("$f", "audio", std::nullopt), {}, true, false, {}, false, false, true,
       "audio attachment"},
      {"video: tile, then its file line", media_message("$v", "video", "clip.mp4"), {}, true, false, {}, true, false, true,
       "clip.mp4"},
      {"video without a name", media_message("$v", "video", std::nullopt), {}, true, false, {}, true, false, true,
       "video attachment"},
      {"video playing inline here", media_message("$v", "video", "clip.mp4"),
       [&](RootState& s, ImageCache&) {
         s.video.event_id = "$v";
         s.video.inline_video_player = player;
       },
       true, false, {}, true, true, true, "clip.mp4"},
      {"video playing in the viewer: the tile", media_message("$v", "video", "clip.mp4"),
       [&](RootState& s, ImageCache&) {
         s.video.event_id = "$v";
         s.video.inline_video_player = player;
         // Same event id and same player as the row before. Only this flag differs, and it alone
         // turns the inline player back into the tile.
         s.layers.video_viewer = true;
       },
       true, false, {}, true, false, true, "clip.mp4"},
      {"another video playing: the tile", media_message("$v", "video", "clip.mp4"),
       [&](RootState& s, ImageCache&) {
         // The player is set but belongs to "$w", so the preview of "$v" must not take it.
         s.video.event_id = "$w";
         s.video.inline_video_player = player;
       },
       true, false, {}, true, false, true, "clip.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootState root;
    auto cache = std::make_shared<ImageCache>();
    // Calling an empty std::function would throw, hence the check.
    if (c.given) c.given(root, *cache);
    root.image_cache = cache;
    const std::optional<AttachmentPreview> p = render_attachment_preview(root, c.message);
    // A failed ASSERT leaves the whole test, so later cases do not run; it also keeps the lines
    // below from reading an empty optional.
    ASSERT_EQ(p.has_value(), c.shown);
    if (!p) continue;
    EXPECT_EQ(p->event_id, c.message.event_id);
    EXPECT_EQ(p->picture, c.picture);
    if (c.picture) {
      EXPECT_EQ(p->picture_state, c.state);
    }
    EXPECT_EQ(p->picture_file, c.picture_file);
    EXPECT_EQ(p->video, c.video);
    EXPECT_EQ(p->player != nullptr, c.plays_here);
    EXPECT_EQ(p->file_line, c.file_line);
    EXPECT_EQ(p->file_text, c.file_text);
  }
}

TEST(AttachmentPreview, AVideoTileCarriesItsStillPictureFromTheImageCache) {
  RootState root;
  auto cache = std::make_shared<ImageCache>();
  // The still is filed under the video's own event id, in the same map that holds the files of
  // images.
  cache->files["$v"] = "/c/still.png";
  root.image_cache = cache;
  ChatMessage video = media_message("$v", "video", "clip.mp4");
  video.attachment_info.duration_ms = 65000;
  const auto p = render_attachment_preview(root, video);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->thumbnail_file, "/c/still.png");
  EXPECT_EQ(p->tile.name, "clip.mp4");
  EXPECT_EQ(p->tile.play_label, "Play video");
}

// A pinned card's picture that failed: "Retry preview" forgets the failure in a map of its own,
// the preview shows its loading text, and the next scheduling fetches it again.
TEST(AttachmentPreview, RetryForgetsTheFailureAndTheCardsPictureIsFetchedAgain) {
  SelectedRoomRoot root("!room:localhost", "@alice:localhost", {});
  const ChatMessage pinned = media_message("$pic", "image", "a.png");
  // The cards' pictures are gathered only while this names the room being shown; without it the
  // scheduling below would find nothing to fetch.
  root.state.room_header.pinned.room_id = "!room:localhost";
  root.state.room_header.pinned.cards.push_back({pinned, "$pic", pinned.sender, "", false});
  auto cache = std::make_shared<ImageCache>();
  cache->failed["$pic"] = "404";
  // A second failure, to show that a retry removes only the key it is given.
  cache->failed["$else"] = "404";
  root.state.image_cache = cache;
  // A second owner of the same cache object, as a view would hold it. After the retry it must
  // still see the old failure, which proves the root was given a new object.
  const auto shown = root.state.image_cache;

  RootUpdate before(root.state);
  schedule_message_images(before);
  EXPECT_TRUE(before.tasks.empty()) << "a failed picture is not asked again by itself";

  RootUpdate retry(root.state);
  attachment_preview::retry_picture(retry, "$pic");
  EXPECT_FALSE(root.state.image_cache->failed.contains("$pic"));
  EXPECT_TRUE(root.state.image_cache->failed.contains("$else"));
  EXPECT_TRUE(shown->failed.contains("$pic")) << "the map the views hold is not changed in place";
  // With the failure gone and no file or decrypted picture for "$pic", the state falls back to
  // Loading.
  EXPECT_EQ(render_attachment_preview(root.state, pinned)->picture_state, PreviewPicture::Loading);
  // Uses the same update as the retry, so the single task counted below covers both calls
  // together.
  schedule_message_images(retry);
  EXPECT_EQ(retry.tasks.size(), 1u);
  // The fetch is also noted as running under the event id.
  EXPECT_TRUE(root.state.message_images.running.contains("$pic"));

  // A retry of a picture that never failed changes nothing.
  const auto now = root.state.image_cache;
  RootUpdate again(root.state);
  attachment_preview::retry_picture(again, "$pic");
  // Compares the pointers, not the contents: with no failure to forget, the cache must not even be
  // copied.
  EXPECT_EQ(root.state.image_cache, now);
}

TEST(AttachmentPreview, PicturesOfTheOpenPinnedCardsAndTheDeleteConfirmationAreFetched) {
  SelectedRoomRoot root("!room:localhost", "@alice:localhost", {media_message("$row", "image", "r.png")});
  const ChatMessage pinned = media_message("$pin", "image", "p.png");
  const ChatMessage doomed = media_message("$del", "sticker", std::nullopt);
  root.state.room_header.pinned.cards.push_back({pinned, "$pin", pinned.sender, "", false});
  // A card whose message is not available: it has an id but nothing to draw, so it yields no
  // request and cannot be found by the lookup.
  root.state.room_header.pinned.cards.push_back({std::nullopt, "$gone", "@bob:localhost", "unavailable", true});
  MessageEditor editor;
  editor.message = doomed;
  editor.delete_mode = true;
  root.state.message_editor.editor = editor;

  // Gathers afresh from the current state at each call. The comparisons below are of whole
  // vectors, so they fix the order as well: timeline rows, then pinned cards, then the delete
  // confirmation.
  auto ids = [&] {
    std::vector<std::string> out;
    for (const MessageImageRequest& r : gather_message_images(root.state)) out.push_back(r.event_id);
    return out;
  };
  // The panel is closed: its cards are not shown, so their pictures wait.
  EXPECT_EQ(ids(), (std::vector<std::string>{"$row", "$del"}));
  // Open for another room than the shown one, the panel is not drawn either.
  root.state.room_header.pinned.room_id = "!other:localhost";
  EXPECT_EQ(ids(), (std::vector<std::string>{"$row", "$del"}));
  root.state.room_header.pinned.room_id = "!room:localhost";
  EXPECT_EQ(ids(), (std::vector<std::string>{"$row", "$pin", "$del"}));
  // An editor correcting a message draws no preview.
  root.state.message_editor.editor->delete_mode = false;
  EXPECT_EQ(ids(), (std::vector<std::string>{"$row", "$pin"}));

  // The buttons find the message on whichever surface shows it.
  EXPECT_EQ(attachment_preview::find_preview_message(root.state, "$pin"), &*root.state.room_header.pinned.cards[0].message);
  // delete_mode is already false here, and the editor's message is still found, although its
  // picture is no longer gathered.
  EXPECT_EQ(attachment_preview::find_preview_message(root.state, "$del"), &root.state.message_editor.editor->message);
  EXPECT_NE(attachment_preview::find_preview_message(root.state, "$row"), nullptr);
  EXPECT_EQ(attachment_preview::find_preview_message(root.state, "$gone"), nullptr);
  EXPECT_EQ(attachment_preview::find_preview_message(root.state, ""), nullptr);
}

}  // namespace
}  // namespace tovren::ui::attachment_preview_test
