// The media cache on real files: cache file names, the download link check, the pixel limit read
// from picture headers, stored and found message pictures, and the avatar files; then the avatar
// cache's gathering, filter and coalesced arrival on a plain root state.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <fstream>

#include "ui/window_avatars/avatar_cache.h"
#include "ui/media_cache/avatar_files.h"
#include "ui/media_cache/cache_key.h"
#include "ui/media_cache/cached_images.h"
#include "ui/media_cache/image_decode.h"

namespace tovren::ui::media_cache_test {
namespace {

namespace fs = std::filesystem;
using namespace media_cache;

QByteArray encoded(int w, int h, const char* format, QColor colour = Qt::blue) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

std::uint32_t crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put_be32(QByteArray& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG whose header (with a correct checksum) claims w by h pixels and that has no pixel data.
QByteArray png_header_only(std::uint32_t w, std::uint32_t h) {
  QByteArray out("\x89PNG\r\n\x1a\n", 8);
  QByteArray chunk("IHDR");
  put_be32(chunk, w);
  put_be32(chunk, h);
  chunk.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  put_be32(out, 13);
  out.append(chunk);
  put_be32(out, crc32(chunk));
  // An empty data chunk, so that the header reads through to where the pixels would begin.
  put_be32(out, 0);
  out.append("IDAT");
  put_be32(out, crc32("IDAT"));
  return out;
}

// A GIF whose screen and one frame claim w by h, with no pixel data.
QByteArray gif_header_only(std::uint16_t w, std::uint16_t h) {
  auto size = [&](QByteArray& out) {
    out.append(static_cast<char>(w & 0xFF)).append(static_cast<char>(w >> 8));
    out.append(static_cast<char>(h & 0xFF)).append(static_cast<char>(h >> 8));
  };
  QByteArray out("GIF89a");
  size(out);
  out.append("\x00\x00\x00", 3);
  out.append(",\x00\x00\x00\x00", 5);
  size(out);
  out.append("\x00\x02\x00;", 4);
  return out;
}

// A real 1 by 1 GIF (Qt writes no GIF).
QByteArray one_pixel_gif() {
  return QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                    43);
}

void write_file(const fs::path& path, const QByteArray& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

TEST(MediaCacheNames, KeyHashesAreFixedAndNameTheAvatarFile) {
  struct Case {
    std::string text, hex;
  };
  for (const Case& c : {Case{"", "30406ea523c53def"}, Case{"abc", "ef09e0f4895a251d"}})
    EXPECT_EQ(cache_key_hex(c.text), c.hex) << c.text;
  EXPECT_EQ(avatar_cache_path("/cache/acct", "abc"), fs::path("/cache/acct/avatars/ef09e0f4895a251d.img"));
  // Long references cross the 8-byte blocks; the name stays 16 digits.
  EXPECT_EQ(cache_key_hex("mxc://example.org/a-rather-long-media-id_0123456789").size(), 16u);

  const std::string account(64, 'a');
  EXPECT_EQ(account_media_dir("/m", account), fs::path("/m") / account);
  for (const std::string bad : {std::string(63, 'a'), std::string(64, 'A'), std::string("../") + std::string(61, 'a'), std::string()})
    EXPECT_FALSE(account_media_dir("/m", bad)) << bad;
  EXPECT_FALSE(account_media_dir("", account));
}

TEST(MediaDownloadLinks, OnlyWellFormedMatrixReferencesBecomeAuthenticatedLinks) {
  struct Case {
    std::string base, source;
    std::optional<std::string> link;
  };
  const std::string v1 = "/_matrix/client/v1/media/download/";
  const Case cases[] = {
      {"https://hs.example//", "mxc://srv/abc", "https://hs.example" + v1 + "srv/abc"},
      {"https://hs.example", "mxc://srv/Ab_-9", "https://hs.example" + v1 + "srv/Ab_-9"},
      {"https://hs.example", "mxc://[::1]:8448/abc", "https://hs.example" + v1 + "[::1]:8448/abc"},
      {"https://hs.example", "mxc://srv/abc/def", std::nullopt},  // a further "/" would change the path
      {"https://hs.example", "mxc://srv/../../logout", std::nullopt},
      {"https://hs.example", "mxc://srv/a%2Fb", std::nullopt},
      {"https://hs.example", "mxc://srv/a?x=1", std::nullopt},
      {"https://hs.example", "mxc://srv", std::nullopt},
      {"https://hs.example", "mxc://srv/", std::nullopt},
      {"https://hs.example", "mxc:///abc", std::nullopt},  // no server name
      {"https://hs.example", "mxc:/srv/abc", std::nullopt},
      {"https://hs.example", "mxc://user@srv/abc", std::nullopt},
      {"https://hs.example", "https://tracker.example/pixel.png", std::nullopt},  // never fetched
      {"https://hs.example", "http://", std::nullopt},
      {"https://hs.example", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(media_download_url(c.base, c.source), c.link) << c.source;
}

TEST(ImageHeaders, ThePixelLimitIsCheckedBeforeDecoding) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool decodes;
    const char* error;  // a part of the error text
  };
  const QByteArray png = encoded(40, 30, "PNG");
  const Case cases[] = {
      {"small png", png, true, ""},
      {"jpeg", encoded(20, 20, "JPG"), true, ""},
      {"truncated png", png.left(png.size() / 2), false, "could not be decoded"},
      {"png header of 6401x6250", png_header_only(6401, 6250), false, "too large: 6401x6250"},
      {"png header at the limit, no pixels", png_header_only(6400, 6250), false, "could not be decoded"},
      {"gif screen of 65535x65535", gif_header_only(65535, 65535), false, "too large"},
      {"text", QByteArray("<svg>not a raster</svg>"), false, ""},
      {"wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), false, ""},
      {"empty", QByteArray(), false, ""},
  };
  for (const Case& c : cases) {
    auto image = decode_image_bytes(c.bytes);
    EXPECT_EQ(image.has_value(), c.decodes) << c.name;
    if (!image) {
      EXPECT_NE(image.error().full_text().find(c.error), std::string::npos) << c.name << ": " << image.error().full_text();
    }
  }
}

TEST(CachedImages, ExtensionsByFirstBytesAndLookupsInTheirOrder) {
  struct Case {
    QByteArray bytes;
    std::string extension;
  };
  const Case cases[] = {
      {QByteArray("\x89PNG\r\n", 6), "png"}, {QByteArray("\xFF\xD8\xFF", 3), "jpg"}, {QByteArray("\xFF\xD8", 2), "img"},
      {QByteArray("GIF87a"), "gif"},          {QByteArray("GIF89a"), "gif"},          {QByteArray("RIFF\0\0\0\0WAVE", 12), "webp"},
      {QByteArray("BM"), "img"},              {QByteArray(), "img"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_extension_for_bytes(c.bytes), c.extension) << c.bytes.toHex().toStdString();

  QTemporaryDir tmp;
  const fs::path dir = fs::path(tmp.path().toStdString()) / "acct" / "images";
  auto png = store_cached_image(encoded(8, 8, "PNG"), dir, "key1");
  ASSERT_TRUE(png) << png.error().full_text();
  EXPECT_EQ(*png, dir / "key1.png");
  auto gif = store_cached_image(one_pixel_gif(), dir, "key1");
  ASSERT_TRUE(gif) << gif.error().full_text();
  EXPECT_EQ(*gif, dir / "key1.gif");
  EXPECT_TRUE(decode_image_bytes(one_pixel_gif()));
  EXPECT_EQ(find_cached_image(dir, "key1"), dir / "key1.png");
  EXPECT_EQ(find_cached_preview_image(dir, "key1"), dir / "key1.gif");
  struct stat info{};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A zero-length png is skipped for the next extension; nothing readable gives none.
  write_file(dir / "key2.png", QByteArray());
  write_file(dir / "key2.jpg", encoded(4, 4, "JPG"));
  EXPECT_EQ(find_cached_image(dir, "key2"), dir / "key2.jpg");
  write_file(dir / "key3.png", "garbage");
  EXPECT_EQ(find_cached_image(dir, "key3"), std::nullopt);
  for (const std::string bad : {"", "..", "a/b"}) EXPECT_FALSE(store_cached_image(encoded(2, 2, "PNG"), dir, bad)) << bad;
}

TEST(AvatarFiles, OnlyPicturesThatDecodeAreKeptAndReadBack) {
  QTemporaryDir tmp;
  const fs::path account = fs::path(tmp.path().toStdString()) / std::string(64, 'c');
  const std::string reference = "mxc://srv/face";
  const fs::path path = avatar_cache_path(account, reference);

  EXPECT_FALSE(load_cached_avatar(account, reference));  // missing
  EXPECT_FALSE(keep_downloaded_avatar(path, png_header_only(9000, 9000)));
  EXPECT_FALSE(keep_downloaded_avatar(path, "not a picture"));
  EXPECT_FALSE(fs::exists(path));  // nothing written for bytes that do not decode

  const QByteArray bytes = encoded(300, 100, "PNG");
  auto kept = keep_downloaded_avatar(path, bytes);
  ASSERT_TRUE(kept) << kept.error().full_text();
  EXPECT_EQ((*kept)->levels().size(), 13u);
  QFile file(QString::fromStdString(path.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);  // the downloaded bytes exactly
  struct stat info{};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u);

  auto loaded = load_cached_avatar(account, reference);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->path, path);
  EXPECT_FLOAT_EQ(loaded->image->aspect_ratio(), 3.0f);

  // A garbage file yields none and stays in place.
  write_file(path, "garbage");
  EXPECT_FALSE(load_cached_avatar(account, reference));
  EXPECT_TRUE(fs::exists(path));

  // A file over the avatars' byte bound (kept before avatars came as thumbnails) is not read: the
  // picture is fetched anew.
  QByteArray large = encoded(300, 100, "PNG");
  large.append(QByteArray(static_cast<qsizetype>(max_avatar_bytes), '\0'));
  write_file(path, large);
  EXPECT_FALSE(load_cached_avatar(account, reference));
}

// The thumbnail edge asked for: the largest avatar drawn at the screens' ratio, never more than the
// largest level kept, a ratio out of range taken as 1 to 4.
TEST(AvatarFiles, TheThumbnailFitsTheLargestAvatarAtTheScreensRatio) {
  struct Case {
    double ratio;
    int edge;
  };
  for (const Case c : {Case{1.0, 84}, Case{1.25, 105}, Case{2.0, 168}, Case{3.0, 192}, Case{0.5, 84},
                       Case{std::numeric_limits<double>::quiet_NaN(), 84}, Case{100.0, 192}})
    EXPECT_EQ(avatar_thumbnail_edge(c.ratio), c.edge) << c.ratio;
}

// An SVG whose `<image>` names a picture on this computer: the picture is written with a known
// colour, and Qt's own SVG reading draws it, so the fixture reaches the file.
TEST(ImageHeaders, AnSvgFromOutsideDrawsNoLocalFile) {
  QTemporaryDir tmp;
  const fs::path local = fs::path(tmp.path().toStdString()) / "private.png";
  write_file(local, encoded(64, 64, "PNG", QColor(255, 0, 0)));
  const QByteArray svg = QByteArray(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"64\" height=\"64\">"
      "<image x=\"0\" y=\"0\" width=\"64\" height=\"64\" xlink:href=\"") + QByteArray::fromStdString(local.string()) +
      QByteArray("\"/></svg>");
  auto red_pixels = [](const QImage& image) {
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
      for (int x = 0; x < argb.width(); ++x)
        if (const QColor c = argb.pixelColor(x, y); c.red() > 200 && c.green() < 60 && c.blue() < 60 && c.alpha() > 200) ++count;
    return count;
  };
  ASSERT_GT(red_pixels(QImage::fromData(svg, "svg")), 0) << "Qt no longer draws local images in SVG";

  auto decoded = decode_image_bytes(svg);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().full_text().find("SVG"), std::string::npos) << decoded.error().full_text();

  // Neither a message picture nor an avatar keeps it; one already in the cache is not found.
  const fs::path dir = fs::path(tmp.path().toStdString()) / "acct" / "images";
  const fs::path avatar = dir / "avatar.img";
  EXPECT_FALSE(keep_downloaded_avatar(avatar, svg));
  EXPECT_FALSE(fs::exists(avatar));
  write_file(dir / "key.img", svg);
  EXPECT_EQ(find_cached_image(dir, "key"), std::nullopt);
  const fs::path account = fs::path(tmp.path().toStdString()) / std::string(64, 'd');
  write_file(avatar_cache_path(account, "mxc://srv/svg"), svg);
  EXPECT_FALSE(load_cached_avatar(account, "mxc://srv/svg"));
}

int marker = 0;
SessionHandle test_session() { return SessionHandle(std::shared_ptr<int>(), reinterpret_cast<matrix::SessionHandle*>(&marker)); }

RoomSummary room(std::string id, std::optional<std::string> avatar) {
  RoomSummary r;
  r.id = std::move(id);
  r.name = r.id;
  r.avatar_url = std::move(avatar);
  return r;
}

ChatMessage message(std::string sender, std::optional<std::string> avatar) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.sender_avatar_url = std::move(avatar);
  return m;
}

TEST(AvatarCache, GatheringAsksEachShownMatrixReferenceOnceAndNeverAWebOne) {
  RootState state;
  state.session = test_session();
  RoomSummary general = room("!a:x", "mxc://x/shared");
  MemberSummary bob{MemberMembership::Joined, "@bob:x", "Bob", "mxc://x/bob"};
  MemberSummary carol{MemberMembership::Joined, "@carol:x", "Carol", "mxc://x/carol"};
  general.members = {bob, carol};
  state.replace_room_list({general, room("!b:x", "mxc://x/shared"), room("!c:x", "https://tracker.example/a.png")});
  state.selected_room_id = "!a:x";
  state.timeline.replace_messages({message("@bob:x", std::nullopt), message("@dave:x", "mxc://x/dave"),
                                   message("@dave:x", "mxc://x/dave")});
  state.own_avatar_url = "mxc://x/me";

  RootUpdate u(state);
  avatar::schedule_avatar_downloads(u);
  // Rooms sharing a picture fetch it once; Carol wrote nothing and the member list is hidden.
  std::unordered_set<std::string> asked(state.avatars.avatar_requests.begin(), state.avatars.avatar_requests.end());
  EXPECT_EQ(asked, (std::unordered_set<std::string>{"mxc://x/shared", "mxc://x/bob", "mxc://x/dave", "mxc://x/me"}));
  EXPECT_EQ(u.tasks.size(), 4u);

  RootUpdate again(state);
  avatar::schedule_avatar_downloads(again);
  EXPECT_TRUE(again.tasks.empty());  // all running

  state.members.visible = true;
  RootUpdate shown(state);
  avatar::schedule_avatar_downloads(shown);
  EXPECT_EQ(shown.tasks.size(), 1u);  // Carol's, for the member list

  RootState signed_out = state;
  signed_out.session.reset();
  signed_out.avatars = {};
  RootUpdate none(signed_out);
  avatar::schedule_avatar_downloads(none);
  EXPECT_TRUE(none.tasks.empty());
}

TEST(AvatarCache, ArrivalsReachTheViewsInOneRefreshAndFailuresWaitForTheNextSyncRound) {
  RootState state;
  state.session = test_session();
  state.replace_room_list({room("!a:x", "mxc://x/one"), room("!b:x", "mxc://x/two"), room("!c:x", "mxc://x/bad")});
  {
    RootUpdate u(state);
    avatar::schedule_avatar_downloads(u);
    ASSERT_EQ(u.tasks.size(), 3u);
  }
  auto picture = avatar::prepare_avatar_image(QImage(10, 10, QImage::Format_ARGB32));
  const auto before = state.loaded_images;
  RootUpdate first(state);
  avatar::apply_avatar_result(first, "mxc://x/one", port::AvatarFetch{"/c/one.img", picture});
  avatar::apply_avatar_result(first, "mxc://x/two", port::AvatarFetch{"/c/two.img", picture});
  avatar::apply_avatar_result(first, "mxc://x/bad", fail("M_NOT_FOUND"));
  EXPECT_EQ(first.effects.size(), 1u);  // one delayed refresh for both pictures
  EXPECT_TRUE(state.refresh_scheduled);
  EXPECT_EQ(state.loaded_images, before);  // the views keep the old map until the refresh
  EXPECT_TRUE(state.avatars.avatar_requests.empty());

  avatar::show_arrived_avatars(state);
  EXPECT_FALSE(state.refresh_scheduled);
  EXPECT_NE(state.loaded_images, before);
  EXPECT_TRUE(before->empty());  // a snapshot holding the old map sees it unchanged
  EXPECT_EQ(state.loaded_images->size(), 2u);
  EXPECT_EQ(state.avatars.avatar_paths.at("mxc://x/one"), fs::path("/c/one.img"));

  RootUpdate later(state);
  avatar::schedule_avatar_downloads(later);
  EXPECT_TRUE(later.tasks.empty());  // loaded ones never again; the failed one not by its own update
  RootUpdate sync(state, RenderCause::SyncRefresh);
  avatar::schedule_avatar_downloads(sync);
  EXPECT_EQ(sync.tasks.size(), 1u);
  EXPECT_TRUE(state.avatars.avatar_requests.contains("mxc://x/bad"));
}

// A cached start reads the pictures of the cached rows and of every cached space hierarchy in one
// job before anything is fetched; what no file held is fetched by the next gathering.
TEST(AvatarCache, ACachedStartReadsTheCachedRowsPicturesInOneJobFirst) {
  RootState state;
  state.session = test_session();
  state.replace_room_list({room("!a:x", "mxc://x/one"), room("!b:x", "mxc://x/two"), room("!c:x", "https://tracker.example/a.png")});
  SpaceRoomSummary listed;
  listed.room_id = "!far:x";
  listed.avatar_url = "mxc://x/far";
  state.space_hierarchies["!space:x"] = {listed};  // a space not in scope

  RootUpdate start(state);
  avatar::read_cached_avatars(start);
  avatar::schedule_avatar_downloads(start);  // the same update's gathering
  EXPECT_EQ(start.tasks.size(), 1u) << "one read and no fetch";
  EXPECT_EQ(state.avatars.avatar_requests,
            (std::unordered_set<std::string>{"mxc://x/one", "mxc://x/two", "mxc://x/far"}));

  auto picture = avatar::prepare_avatar_image(QImage(10, 10, QImage::Format_ARGB32));
  RootUpdate read(state);
  avatar::apply_cached_avatars(read, {"mxc://x/one", "mxc://x/two", "mxc://x/far"},
                               {media_cache::LoadedAvatar{"mxc://x/far", "/c/far.img", picture}});
  EXPECT_EQ(read.effects.size(), 1u);  // the one refresh
  EXPECT_EQ(state.avatars.avatar_paths.at("mxc://x/far"), fs::path("/c/far.img"));
  EXPECT_TRUE(state.avatars.avatar_requests.empty());
  avatar::schedule_avatar_downloads(read);
  EXPECT_EQ(read.tasks.size(), 2u) << "the two without a file are fetched";
  EXPECT_FALSE(state.avatars.avatar_requests.contains("mxc://x/far"));

  RootState signed_out;
  signed_out.replace_room_list({room("!a:x", "mxc://x/one")});
  RootUpdate none(signed_out);
  avatar::read_cached_avatars(none);
  EXPECT_TRUE(none.tasks.empty());
}

}  // namespace
}  // namespace tovren::ui::media_cache_test
