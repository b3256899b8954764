// Link previews in the window's state: the cache files, which preview a message shows and how its
// card is sized, and the work the update step starts for the shown messages.
#include <QCoreApplication>
#include <QImage>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <filesystem>
#include <fstream>

#include "root_fixtures.h"
#include "ui/link_previews/link_preview_bound.h"
#include "ui/link_previews/link_preview_cards.h"
#include "ui/media_cache/link_preview_cache.h"
#include "ui/link_previews/link_preview_work.h"
#include "ui/media/image_viewer_handlers.h"
#include "ui/app/root_update.h"
#include "ui/session_port/link_previews.h"

namespace tovren::ui::link_previews::link_previews_test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A unique directory under the system's temporary folder, owned by one test and gone with it. Keep
// one object per directory: a copy would name the same path and its destructor would delete the
// files under the other.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tovren-previews-XXXXXX").string();
    // mkdtemp replaces the six X characters in place and creates the directory, so it needs the
    // string's own writable buffer; the returned pointer to that buffer is copied into the path
    // before the string goes.
    path = ::mkdtemp(pattern.data());
  }
  // Recursive, since the tests write records, pictures and subfolders below the path.
  ~Folder() { fs::remove_all(path); }
};

// Creates the parent folders first, because an ofstream does not create them. An existing file is
// truncated, and the temporary stream is closed at the end of the statement, so the text can be
// read back by the next line.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Sets the file's modification time, which is what the cache takes a record's age from. file_clock
// may count from another epoch than system_clock, hence the conversion; a negative age puts the
// file in the future.
void set_age(const fs::path& path, std::chrono::system_clock::time_point now, std::chrono::milliseconds age) {
  fs::last_write_time(path, std::chrono::file_clock::from_sys(now - age));
}

TEST(LinkPreviewCacheFiles, RecordIsWrittenInItsKeyOrderAndReadBack) {
  LoadedPreview preview{"https://a.example/x", "T", std::nullopt, fs::path("/c/p.jpg"), std::pair(1200u, 630u)};
  // A missing description is written as null and its key stays; the dimensions become an array of
  // width and height.
  EXPECT_EQ(link_preview_json(preview),
            R"({"url":"https://a.example/x","title":"T","description":null,"image":"/c/p.jpg","dimensions":[1200,630]})");
  EXPECT_EQ(parse_link_preview_json(*link_preview_json(preview)), preview);
  // Reading is lenient about unknown keys, missing optional fields and white space after the
  // object. Other text after the object, or a record without a url, makes the whole record
  // unreadable, as the next two lines check.
  EXPECT_EQ(parse_link_preview_json(R"({"url":"u","other":1}  )" "\n"), (LoadedPreview{"u"}));
  EXPECT_EQ(parse_link_preview_json(R"({"url":"u"} x)"), std::nullopt);
  EXPECT_EQ(parse_link_preview_json(R"({"title":"no url"})"), std::nullopt);
  // Record and picture files are named by this digest of the URL, so another digest would leave
  // the files already on disk unfound.
  EXPECT_EQ(link_preview_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(link_preview_image_extension("image/gif"), "gif");
  EXPECT_EQ(link_preview_image_extension("image/png"), "png");
  // The content type is compared with case: the capitals miss the gif entry and fall back to jpg.
  EXPECT_EQ(link_preview_image_extension("image/GIF"), "jpg");
}

TEST(LinkPreviewCacheFiles, FreshnessAndMissingPictures) {
  Folder folder;
  const fs::path file = folder.path / "r.json";
  // One instant serves both for setting the age and for reading, so the time the test itself takes
  // cannot push a case over the limit.
  const auto now = std::chrono::system_clock::now();
  write(file, R"({"url":"u","title":"t"})");
  struct AgeCase {
    std::chrono::milliseconds age;
    bool hit;
  };
  // Seven days are 604,800 seconds. Half a second more is still a hit and a full second more is
  // not, so the limit works on whole seconds. A file dated a minute ahead is refused too, so a
  // clock that was set back cannot keep a record fresh for longer.
  for (const AgeCase& c : {AgeCase{604'800'500ms, true}, AgeCase{604'801'000ms, false}, AgeCase{-60'000ms, false}, AgeCase{0ms, true}}) {
    set_age(file, now, c.age);
    EXPECT_EQ(read_cached_link_preview(file, now).has_value(), c.hit) << c.age.count();
  }
  // A record that names a picture no longer on disk is a miss as a whole, even though it is fresh,
  // so the preview is made again instead of shown without its picture. Once the file exists the
  // same record is a hit; its content is not looked at, as the single letter shows.
  write(file, R"({"url":"u","image":")" + (folder.path / "gone.jpg").string() + "\"}");
  EXPECT_EQ(read_cached_link_preview(file), std::nullopt);
  write(folder.path / "gone.jpg", "x");
  EXPECT_TRUE(read_cached_link_preview(file));
}

TEST(LinkPreviewCacheFiles, TheFolderScanTakesJsonFilesOnly) {
  Folder folder;
  const fs::path dir = link_preview_dir(folder.path);
  // A folder that does not exist yet reads as an empty cache, and reading must not create it.
  EXPECT_TRUE(load_link_preview_cache(folder.path).empty());
  EXPECT_FALSE(fs::exists(dir));
  // Two records for one URL collapse into one entry. The test does not say which title wins,
  // because the order in which a directory is listed is unspecified.
  write(dir / "a.json", R"({"url":"https://same.example","title":"one"})");
  write(dir / "b.json", R"({"url":"https://same.example","title":"two"})");
  // The extension is matched with case, so this valid record is left out; the directory named
  // e.json below must be skipped without ending the scan.
  write(dir / "c.JSON", R"({"url":"https://upper.example","title":"x"})");
  write(dir / "d.jpg", "not a record");
  fs::create_directories(dir / "e.json");
  const LoadedPreviews loaded = load_link_preview_cache(folder.path);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_TRUE(loaded.contains("https://same.example"));
}

// The cached pictures by key, here none: a sender's preview that has a picture cannot be shown
// with it.
const std::map<std::string, std::string> no_files;

// Which preview a message shows: the sender's comes before the local one, except for a GIF link,
// where the local one wins. Without either there is no card.
TEST(ChooseLinkPreview, SenderLocalGifAndPermalinkRules) {
  LinkPreview with_image{"https://a.example/p", "Title", std::nullopt, MediaSource::plain("mxc://hs/img")};
  LinkPreview title_only{"https://a.example/p", "Title", std::nullopt, std::nullopt};
  LoadedPreview local{"https://a.example/p", "Local", std::nullopt, std::nullopt, std::nullopt};
  LoadedPreview local_gif{"https://a.example/cat.GIF?x=1", "Gif", std::nullopt, std::nullopt, std::nullopt};
  LinkPreview gif_sender{"https://a.example/cat.GIF?x=1", "Sender", std::nullopt, std::nullopt};
  // A picture's key is the event id, ":link-preview:" and the preview's index in the message's
  // list; the 2 must equal the index given in SenderPreview, or the file is not found.
  const std::map<std::string, std::string> cached{{"$e:link-preview:2", "/c/pic.jpg"}};

  // The card is held back altogether, although its title is known, until the picture's file is
  // there. A preview that never had a picture shows at once, as title_only does below.
  EXPECT_EQ(choose_link_preview("$e", SenderPreview{&with_image, 2}, nullptr, no_files), std::nullopt);  // picture not cached yet
  auto full = choose_link_preview("$e", SenderPreview{&with_image, 2}, nullptr, cached);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->image, fs::path("/c/pic.jpg"));
  EXPECT_EQ(choose_link_preview("$e", SenderPreview{&title_only, 0}, nullptr, no_files)->title, "Title");
  EXPECT_EQ(choose_link_preview("$e", SenderPreview{&title_only, 0}, &local, no_files)->title, "Title");
  // The GIF rule looks at the path's ending without regard to case and ignores the query:
  // cat.GIF?x=1 counts as a GIF, so the local preview replaces the sender's.
  EXPECT_EQ(choose_link_preview("$e", SenderPreview{&gif_sender, 0}, &local_gif, no_files)->title, "Gif");
  EXPECT_EQ(choose_link_preview("$e", std::nullopt, &local, no_files)->title, "Local");
  EXPECT_EQ(choose_link_preview("$e", std::nullopt, nullptr, no_files), std::nullopt);
  // Links into Matrix get no card, in either form, even when a titled preview for them is loaded.
  LoadedPreview permalink{"https://matrix.to/#/#room:hs", "Room", std::nullopt, std::nullopt, std::nullopt};
  LoadedPreview matrix_uri{"matrix:r/room:hs", "Room", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(choose_link_preview("$e", std::nullopt, &permalink, no_files), std::nullopt);
  EXPECT_EQ(choose_link_preview("$e", std::nullopt, &matrix_uri, no_files), std::nullopt);
  // A record with nothing but its URL has nothing to draw, so it gives no card.
  LoadedPreview empty{"https://a.example/p"};
  EXPECT_EQ(choose_link_preview("$e", std::nullopt, &empty, no_files), std::nullopt);
}

// A click on a card's picture: the viewer shows that picture for the row's message; a row whose
// card has no picture (or no card at all) opens nothing.
TEST(ChooseLinkPreview, TheCardsPictureOpensInTheImageViewer) {
  ChatMessage pictured = text_message("$e", "@b:x", "see https://a.example/p");
  pictured.link_previews = std::vector<LinkPreview>{{"https://a.example/p", "Title", std::nullopt, MediaSource::plain("mxc://hs/img")}};
  ChatMessage titled = text_message("$t", "@b:x", "see https://b.example/p");
  titled.link_previews = std::vector<LinkPreview>{{"https://b.example/p", "Title", std::nullopt, std::nullopt}};
  // Copied from the pictured message, so it still carries its preview, and its picture is in the
  // cache below: only the redaction can be what stops the viewer.
  ChatMessage deleted = pictured;
  deleted.event_id = "$d";
  deleted.redacted = true;
  OpenRoomRoot root({pictured, titled, deleted});
  auto cache = std::make_shared<ImageCache>();
  cache->files["$e:link-preview:0"] = "/c/pic.jpg";
  cache->files["$d:link-preview:0"] = "/c/gone.jpg";
  root.state.image_cache = cache;
  RootUpdate u(root.state);
  // Three ways to have no picture: a card with a title alone, a deleted message, and a key that
  // belongs to no row. They run before the good click, so a viewer left open by one of them would
  // be noticed.
  for (const char* key : {"$t", "$d", "$missing"}) {
    media::open_link_preview_image(u, key);
    EXPECT_FALSE(root.state.media.image_viewer) << key;
  }
  media::open_link_preview_image(u, "$e");
  ASSERT_TRUE(root.state.media.image_viewer);
  EXPECT_EQ(root.state.media.image_viewer->message.event_id, "$e");
  EXPECT_EQ(root.state.media.image_viewer->file, "/c/pic.jpg");
  EXPECT_EQ(root.state.media.image_viewer->cached_path, std::optional<std::string>("/c/pic.jpg"));
  EXPECT_TRUE(root.state.layers.image_viewer);
}

TEST(PreviewCards, TextsAreCutAndPicturesFitTheirBox) {
  LoadedPreview long_title{"https://www.example.org/a", std::string(200, 't'), std::nullopt, std::nullopt, std::nullopt};
  PreviewCard card = preview_card(long_title);
  EXPECT_EQ(card.host, "www.example.org");
  // The 200 characters are cut to 180 and the ellipsis is added after them, so the line is 181
  // characters long.
  EXPECT_EQ(card.title_line, std::string(180, 't') + "\u2026");
  // Without a title the URL takes its place and obeys the same limit: 210 characters here, cut at
  // 180.
  LoadedPreview untitled{"https://example.org/" + std::string(190, 'p'), std::nullopt, "d", std::nullopt, std::nullopt};
  EXPECT_EQ(preview_card(untitled).title_line, cut_card_text(untitled.url, 180));
  EXPECT_EQ(preview_card(LoadedPreview{"not a url", "T"}).host, "");

  // With neither title nor description the picture is the whole card and gets the wider box: 1200
  // by 630 scaled to width 420 is a factor of 0.35, which gives 220.5 in height. Once a title is
  // set the width is 400, a factor of one third, and the height 210.
  LoadedPreview lone{"https://e.example/x.png", std::nullopt, std::nullopt, fs::path("/c/x.jpg"), std::pair(1200u, 630u)};
  card = preview_card(lone);
  EXPECT_TRUE(card.picture_only);
  EXPECT_DOUBLE_EQ(card.picture_width, 420);
  EXPECT_DOUBLE_EQ(card.picture_height, 220.5);
  lone.title = "T";
  card = preview_card(lone);
  EXPECT_FALSE(card.picture_only);
  EXPECT_DOUBLE_EQ(card.picture_width, 400);
  EXPECT_DOUBLE_EQ(card.picture_height, 210);
  // A picture smaller than its box keeps its size, it is not enlarged. A size of zero stays zero,
  // so the scale must not be computed by dividing by it.
  EXPECT_EQ(fitted_picture_size(100, 50, 400, 300), std::pair(100.0, 50.0));
  EXPECT_EQ(fitted_picture_size(0, 0, 400, 300), std::pair(0.0, 0.0));
}

// What the window keeps of a record shows the same card: texts at, over and under the card's
// limits, in ASCII and in characters of several bytes, and none.
TEST(PreviewCards, ARecordCutToItsCardShowsTheSameCard) {
  // Three characters of two, three and four bytes in UTF-8. Repeated 100 times that is 300
  // characters but 900 bytes, so a cut that counted bytes, or split a character, would make the
  // two cards differ.
  const std::string wide = "\u00e9\u4e2d\U0001F600";
  const auto times = [](const std::string& part, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += part;
    return out;
  };
  // The pairs of 180 and 280 sit at the limits for title and description, those of 181 and 281 one
  // character over. The last has no title, so the URL becomes the title line and must survive the
  // cut.
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> texts{
      {std::string(300, 't'), std::string(1000, 'd')},
      {std::string(180, 't'), std::string(280, 'd')},
      {std::string(181, 't'), std::string(281, 'd')},
      {times(wide, 100), times(wide, 400)},
      {"Short", std::nullopt},
      {std::nullopt, std::string(5000, 'd')},
  };
  for (const auto& [title, description] : texts) {
    const LoadedPreview whole{"https://example.org/a", title, description, fs::path("/c/a.jpg"), std::pair(1200u, 630u)};
    const LoadedPreview held = cut_to_card(whole);
    EXPECT_EQ(preview_card(held), preview_card(whole)) << title.value_or("") << " / " << description.value_or("");
    // Cutting again must change nothing: the ellipsis or mark of a first cut may not count as
    // excess and be cut once more.
    EXPECT_EQ(cut_to_card(held), held) << "cut once";
  }
  const LoadedPreview longest{"https://example.org/a", std::string(300, 't'), std::string(1000, 'd'), std::nullopt, std::nullopt};
  // The saving is the point of the cut: 1,300 characters of text shrink to about 460, so even with
  // the URL counted the record takes less than half.
  EXPECT_LT(loaded_preview_bytes(longest.url, cut_to_card(longest)), loaded_preview_bytes(longest.url, longest) / 2);
}

// What the bound counts of a record is near what it holds on the heap (within a quarter: the
// allocator's own headers and each record's use entry are not counted): thousands of cards as the
// cache keeps them, a picture in an account's folder and the texts at their card's length.
TEST(LinkPreviewBound, TheCountIsWhatTheRecordsHoldOnTheHeap) {
  // glibc's own figures: uordblks is what is in use in the arenas, hblkhd what was handed out as
  // separate mappings. A large block may be either, so the two are added.
  const auto heap_in_use = [] {
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
  };
  const double before = heap_in_use();
  LinkPreviewsState state;
  {
    // Built in an inner scope so that the strings used to make the records are freed again before
    // the heap is read a second time; only what the state holds should remain.
    auto loaded = std::make_shared<LoadedPreviews>();
    for (int i = 0; i < 2000; ++i) {
      const std::string url = "https://news.example.org/articles/" + std::to_string(i);
      const std::string picture = "/home/someone/.local/share/tovren/accounts/example/link-previews-v2/" + std::string(60, 'f') +
                                  std::to_string(1000 + i) + ".jpg";
      loaded->emplace(url, cut_to_card(LoadedPreview{url, std::string(300, 't'), std::string(1000, 'd'), picture, std::pair(1200u, 630u)}));
    }
    state.loaded_previews = std::move(loaded);
  }
  // The callback answers false for every URL, so no record is protected. All 2,000 must still be
  // there afterwards: if some had been dropped, the comparison would cover fewer records than
  // intended.
  bound_loaded_previews(state, [](const std::string&) { return false; });
  ASSERT_EQ(state.loaded_previews->size(), 2000u);
  const double held = heap_in_use() - before;
  const double counted = static_cast<double>(loaded_previews_bytes(*state.loaded_previews));
  // The ratio may lie between 0.75 and 1.25. If a field is added to the records and left out of
  // the count, this is where it shows.
  EXPECT_NEAR(held / counted, 1.0, 0.25) << "held " << held << " bytes, counted " << counted;
}

// The sender's preview may claim any title for any link: its card shows the link's own host and
// says that the sender made it; a preview made here shows the host alone.
TEST(PreviewCards, ASendersPreviewSaysWhoseItIs) {
  LinkPreview claimed{"https://evil.example/login", "Your bank: sign in", std::nullopt, std::nullopt};
  const std::map<std::string, std::string> no_files;
  auto shown = choose_link_preview("$e", SenderPreview{&claimed, 0}, nullptr, no_files);
  ASSERT_TRUE(shown);
  // The host comes from the preview's URL, not from its title, so the reader sees where the link
  // leads whatever the title claims.
  EXPECT_EQ(preview_card(*shown).host_line, "evil.example · Preview from the sender");
  EXPECT_EQ(preview_card(*shown).title_line, "Your bank: sign in");
  // A URL without a host leaves the sender's note alone, with no separator in front of it.
  LinkPreview hostless{"not a url", "T", std::nullopt, std::nullopt};
  EXPECT_EQ(preview_card(*choose_link_preview("$e", SenderPreview{&hostless, 0}, nullptr, no_files)).host_line,
            "Preview from the sender");
  LoadedPreview local{"https://news.example/p", "Local", std::nullopt, std::nullopt, std::nullopt};
  // A local preview for another URL is at hand, yet the sender's is chosen and keeps its note; the
  // note belongs to the preview that was picked.
  EXPECT_EQ(preview_card(*choose_link_preview("$e", SenderPreview{&claimed, 0}, &local, no_files)).host_line,
            "evil.example · Preview from the sender");
  EXPECT_EQ(preview_card(*choose_link_preview("$e", std::nullopt, &local, no_files)).host_line, "news.example");
}

TEST(PreviewUrlForMessage, LocalPreviewsForUnbundledMessagesAndGifs) {
  // The full stop ends the sentence and is not part of the URL that is asked for.
  ChatMessage plain = text_message("$1", "@b:x", "read https://a.example/page.");
  EXPECT_EQ(preview_url_for_message(plain), "https://a.example/page");
  ChatMessage bundled = plain;
  // An empty list is not the same as no list: the sender bundled previews and there were none,
  // which is respected by loading nothing. Only a GIF link is looked up regardless, and .gifv does
  // not count as one.
  bundled.link_previews = std::vector<LinkPreview>{};
  EXPECT_EQ(preview_url_for_message(bundled), std::nullopt);
  bundled.body = "https://a.example/cat.GIF?size=2";
  EXPECT_EQ(preview_url_for_message(bundled), "https://a.example/cat.GIF?size=2");
  bundled.body = "https://a.example/cat.gifv";
  EXPECT_EQ(preview_url_for_message(bundled), std::nullopt);
  // Taken from the plain message, which does have a URL to load, so that being unsent is the only
  // difference.
  ChatMessage pending = plain;
  pending.pending = true;
  EXPECT_EQ(preview_url_for_message(pending), std::nullopt);
}

TEST(LinkPreviewWork, EachKeyIsStartedOncePerSession) {
  ChatMessage a = text_message("$a", "@b:x", "see https://same.example/p");
  ChatMessage b = text_message("$b", "@b:x", "again https://same.example/p");
  ChatMessage c = text_message("$c", "@b:x", "bundle");
  LinkPreview no_image{"https://x.example", "X", std::nullopt, std::nullopt};
  LinkPreview imaged{"https://x.example", "X", std::nullopt, MediaSource::plain("mxc://hs/pic")};
  // Only the third preview has a picture, so the key ends in 2: the index counts the whole list,
  // not just the entries with pictures.
  c.link_previews = std::vector<LinkPreview>{no_image, no_image, imaged};
  OpenRoomRoot root({a, b, c});
  {
    RootUpdate u(root.state);
    schedule_link_preview_work(u);
    std::vector<std::string> names;
    for (const QueuedTask& t : u.tasks) names.push_back(t.name);
    // Messages $a and $b share a link and so share one load, because its key is made from the URL
    // and not from the event.
    EXPECT_EQ(names, (std::vector<std::string>{"link_preview_image", "link_preview_load"}));
    EXPECT_EQ(root.state.link_previews.media_keys_in_flight,
              (std::set<std::string>{"$c:link-preview:2", "link:https://same.example/p"}));
  }
  {
    RootUpdate again(root.state);
    schedule_link_preview_work(again);
    EXPECT_TRUE(again.tasks.empty());
  }
  {
    RootUpdate done(root.state);
    // An answer without a preview counts as a failure just like the picture's error: both keys
    // move to the failed set, which keeps a page with nothing to show from being asked again on
    // each update.
    apply_link_preview_result(done, "link:https://same.example/p", "https://same.example/p", std::optional<LoadedPreview>{});
    apply_preview_image_result(done, "$c:link-preview:2", fail("M_NOT_FOUND"));
    schedule_link_preview_work(done);
    EXPECT_TRUE(done.tasks.empty());  // failed keys wait for the next session
    EXPECT_EQ(root.state.link_previews.failed_media_keys, (std::set<std::string>{"$c:link-preview:2", "link:https://same.example/p"}));
  }
  // Another session starts over.
  int other = 0;
  // An empty owner with the address of a local int: a handle that is not null, owns nothing and
  // differs from the fixture's. It serves only to be compared; nothing may read a session through
  // it.
  root.state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&other));
  RootUpdate fresh(root.state);
  schedule_link_preview_work(fresh);
  // Both the keys in flight and the failed ones belonged to the former session, so the same two
  // pieces of work start again.
  EXPECT_EQ(fresh.tasks.size(), 2u);
}

// In an encrypted room the senders' pictures still come from the homeserver, but no page is
// asked for: not for a message without a bundle, nor for a GIF link.
TEST(LinkPreviewWork, AnEncryptedRoomLoadsNoPageOfItsOwn) {
  ChatMessage unbundled = text_message("$a", "@b:x", "see https://page.example/p");
  ChatMessage gif = text_message("$g", "@b:x", "https://page.example/cat.gif");
  // The empty bundle makes this the GIF exception, which in an unencrypted room would still start
  // a page load.
  gif.link_previews = std::vector<LinkPreview>{};
  ChatMessage bundled = text_message("$c", "@b:x", "bundle https://x.example");
  bundled.link_previews = std::vector<LinkPreview>{{"https://x.example", "X", std::nullopt, MediaSource::plain("mxc://hs/pic")}};
  OpenRoomRoot root({unbundled, gif, bundled});
  std::vector<RoomSummary> rooms = root.state.rooms;
  rooms[0].encrypted = true;
  root.state.replace_room_list(rooms);
  RootUpdate u(root.state);
  schedule_link_preview_work(u);
  std::vector<std::string> names;
  for (const QueuedTask& t : u.tasks) names.push_back(t.name);
  // Only $c's picture is left. A page load would tell the linked site, or whoever fetches it,
  // about a link from an encrypted conversation.
  EXPECT_EQ(names, (std::vector<std::string>{"link_preview_image"}));
  EXPECT_EQ(root.state.link_previews.media_keys_in_flight, (std::set<std::string>{"$c:link-preview:0"}));
}

TEST(LinkPreviewWork, AResultOfAnEarlierSessionChangesNothing) {
  OpenRoomRoot root({text_message("$a", "@b:x", "see https://same.example/p")});
  {
    RootUpdate u(root.state);
    schedule_link_preview_work(u);
  }
  int other = 0;
  // The session changes while the load is in flight, and no scheduling step runs in between, so
  // applying the result has to notice the change by itself.
  root.state.session = SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&other));
  RootUpdate late(root.state);
  apply_link_preview_result(late, "link:https://same.example/p", "https://same.example/p",
                            std::optional(LoadedPreview{"https://same.example/p", "Old"}));
  EXPECT_TRUE(root.state.link_previews.loaded_previews->empty());
}

// The start-up read of the account's cache: its previews need no load, and a preview loaded while
// the read ran is newer and stays.
TEST(LinkPreviewWork, PreviewsReadAtStartAreShownWithoutALoad) {
  OpenRoomRoot root({text_message("$a", "@b:x", "see https://cached.example/p"), text_message("$b", "@b:x", "and https://new.example/q")});
  {
    RootUpdate u(root.state);
    // The read is only queued here; the test applies its result by hand below, which lets it
    // decide what happens in between.
    load_cached_link_previews(u);
    ASSERT_EQ(u.tasks.size(), 1u);
    EXPECT_EQ(u.tasks[0].name, "link_preview_cache");
  }
  LoadedPreviews cached;
  cached["https://cached.example/p"] = LoadedPreview{"https://cached.example/p", "From the cache"};
  {
    RootUpdate read(root.state);
    // The cached records are merged before work is scheduled; in the other order the cached link
    // would be loaded needlessly.
    apply_cached_link_previews(read, cached);
    schedule_link_preview_work(read);
    ASSERT_EQ(read.tasks.size(), 1u);  // the one link the cache did not hold
    EXPECT_EQ(read.tasks[0].name, "link_preview_load");
    EXPECT_EQ(root.state.link_previews.media_keys_in_flight, (std::set<std::string>{"link:https://new.example/q"}));
  }
  {
    RootUpdate loaded(root.state);
    apply_link_preview_result(loaded, "link:https://new.example/q", "https://new.example/q",
                              std::optional(LoadedPreview{"https://new.example/q", "Loaded meanwhile"}));
  }
  // A second read (the same account signed in again) never replaces what was loaded since.
  cached["https://new.example/q"] = LoadedPreview{"https://new.example/q", "Older copy"};
  RootUpdate again(root.state);
  apply_cached_link_previews(again, cached);
  const LoadedPreviews& shown = *root.state.link_previews.loaded_previews;
  EXPECT_EQ(shown.at("https://cached.example/p").title, "From the cache");
  EXPECT_EQ(shown.at("https://new.example/q").title, "Loaded meanwhile");
}

// A burst of large previews (a start-up read of a full cache, then one loaded for every link of a
// busy room): the records stay within their bound, those the shown messages draw stay, the least
// recently used go first, and one that went is loaded again once its message shows.
TEST(LinkPreviewWork, LoadedPreviewsStayWithinTheirBoundTheShownStay) {
  // About 22,000 characters of text each, far more than a card draws, to press against the bound.
  const auto big = [](const std::string& url) {
    return LoadedPreview{url, std::string(2'000, 't'), std::string(20'000, 'd'), fs::path("/cache") / std::string(64, 'p')};
  };
  OpenRoomRoot root({text_message("$a", "@b:x", "see https://shown.example/a"), text_message("$b", "@b:x", "and https://shown.example/b")});
  LoadedPreviews cached;
  for (int i = 0; i < 300; ++i) cached["https://cached.example/" + std::to_string(i)] = big("https://cached.example/" + std::to_string(i));
  cached["https://shown.example/a"] = big("https://shown.example/a");
  {
    RootUpdate read(root.state);
    apply_cached_link_previews(read, cached);
  }
  const LinkPreviewsState& state = root.state.link_previews;
  EXPECT_LE(loaded_previews_bytes(*state.loaded_previews), max_loaded_preview_bytes);
  EXPECT_TRUE(state.loaded_previews->contains("https://shown.example/a"));
  // The first round loads the other shown link, the rest load busy links 1 to 399. The bound is
  // checked after every single load, so it may not be exceeded even for a moment between two
  // updates.
  for (int i = 0; i < 400; ++i) {
    RootUpdate u(root.state);
    const std::string url = i == 0 ? "https://shown.example/b" : "https://busy.example/" + std::to_string(i);
    apply_link_preview_result(u, preview_work_key(url), url, std::optional(big(url)));
    ASSERT_LE(loaded_previews_bytes(*state.loaded_previews), max_loaded_preview_bytes) << i;
    ASSERT_TRUE(state.loaded_previews->contains(url)) << "the one just loaded stays: " << i;
  }
  // The lower limit guards against a bound that is kept by throwing away nearly everything.
  EXPECT_GT(loaded_previews_bytes(*state.loaded_previews), max_loaded_preview_bytes / 2);
  EXPECT_TRUE(state.loaded_previews->contains("https://shown.example/a"));
  EXPECT_TRUE(state.loaded_previews->contains("https://shown.example/b"));
  EXPECT_FALSE(state.loaded_previews->contains("https://busy.example/1")) << "the least recently used";
  // Use entries must go with their records, or this bookkeeping would grow without end although
  // the records stay bounded.
  EXPECT_LE(state.preview_uses.size(), state.loaded_previews->size());
  // The message of a record that went is shown: its preview is loaded again.
  root.state.timeline.replace_messages({text_message("$c", "@b:x", "back to https://busy.example/1")});
  RootUpdate again(root.state);
  schedule_link_preview_work(again);
  ASSERT_EQ(again.tasks.size(), 1u);
  EXPECT_EQ(again.tasks[0].name, "link_preview_load");
}

// Without a disk cache nothing is read or written: the preview keeps its texts, not its picture.
TEST(LoadLinkPreview, WithoutADiskCacheNothingIsWritten) {
  int argc = 0;
  // waitFor runs an event loop, which needs an application object; another test in the same
  // program may have made one already, and there may be only one.
  if (!QCoreApplication::instance()) new QCoreApplication(argc, nullptr);
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::red);
  // Answers with fixed content for whatever URL it is given, so no network is used and the result
  // depends on the folder argument alone.
  auto generate = [](std::string url) -> QCoro::Task<Result<std::optional<link_preview::GeneratedPreview>>> {
    link_preview::GeneratedPreview made;
    made.matched_url = url;
    made.title = "Made";
    made.image = link_preview::PreviewImage{QByteArray("jpegbytes"), "image/jpeg", 40, 20};
    co_return std::optional(std::move(made));
  };
  auto memory_only = QCoro::waitFor(port::load_link_preview_with(std::nullopt, "https://m.example", generate));
  ASSERT_TRUE(memory_only && *memory_only);
  EXPECT_EQ((*memory_only)->title, "Made");
  EXPECT_EQ((*memory_only)->image, std::nullopt);

  Folder folder;
  // The same generator with a folder: now the picture's bytes go into a file, so the preview can
  // name a path and the dimensions, and a record is written beside it under the same digest.
  auto stored = QCoro::waitFor(port::load_link_preview_with(folder.path, "https://m.example", generate));
  ASSERT_TRUE(stored && *stored);
  const fs::path dir = link_preview_dir(folder.path);
  EXPECT_EQ((*stored)->image, dir / (link_preview_digest("https://m.example") + ".jpg"));
  EXPECT_EQ((*stored)->dimensions, std::pair(40u, 20u));
  EXPECT_TRUE(fs::exists(dir / (link_preview_digest("https://m.example") + ".json")));
  // The second load reads the record and generates nothing.
  auto never = [](std::string) -> QCoro::Task<Result<std::optional<link_preview::GeneratedPreview>>> { co_return fail("generated again"); };
  auto cached = QCoro::waitFor(port::load_link_preview_with(folder.path, "https://m.example", never));
  ASSERT_TRUE(cached && *cached);
  // The whole record is compared, so the title, the picture's path and its dimensions must all
  // survive being written and read.
  EXPECT_EQ(**cached, **stored);
}

}  // namespace
}  // namespace tovren::ui::link_previews::link_previews_test
