// The image viewer's and the picture editor's rules on a plain root state, the picture files
// behind the editor (decoded from real files, cut and encoded), and frames as drawable images.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include "ui/media/image_viewer_handlers.h"
#include "ui/media/media_handlers.h"
#include "ui/media/media_saving.h"
#include "ui/media/media_snapshot.h"
#include "ui/media/picture_editor_handlers.h"
#include "ui/media/picture_files.h"
#include "ui/media/pixel_buffers.h"
#include "ui/app/root_update.h"

namespace tovren::ui::media_layers_test {
namespace {

namespace fs = std::filesystem;

std::string write_image(const QTemporaryDir& dir, const QString& name, const QImage& image, const char* format,
                        QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
  const QString path = dir.filePath(name);
  QImageWriter writer(path, format);
  writer.setTransformation(transformation);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return path.toStdString();
}

QImage solid(int w, int h, QColor colour = Qt::red) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QImage decoded_png(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes, "png");
  return image;
}

TEST(PictureFiles, APictureIsToldByItsContentsAndRefusedByItsFormatOrSize) {
  QTemporaryDir dir;
  // A JPEG named .png opens as the JPEG it is; a BMP is refused whatever its name.
  const std::string jpeg_as_png = write_image(dir, "photo.png", solid(200, 100), "jpeg");
  auto opened = media::decode_picture_file(jpeg_as_png);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->picture->size(), QSize(200, 100));
  EXPECT_EQ(opened->preview->size(), QSize(1024, 512));  // smaller pictures are scaled up to fit
  const std::string bmp = write_image(dir, "drawing.bmp", solid(20, 20), "bmp");
  EXPECT_EQ(media::decode_picture_file(bmp).error().text, "Choose a PNG, JPEG, GIF, or WebP image.");
  const std::string bmp_named_png = write_image(dir, "drawing2.png", solid(20, 20), "bmp");
  EXPECT_EQ(media::decode_picture_file(bmp_named_png).error().text, "Choose a PNG, JPEG, GIF, or WebP image.");
  // A header that promises more than 128 MiB of pixels is refused before any decoding.
  QImage wide(8000, 4200, QImage::Format_Mono);
  wide.fill(0);
  const std::string huge = write_image(dir, "huge.png", wide, "png");
  EXPECT_EQ(media::decode_picture_file(huge).error().text, "This image is too large to edit. Choose a smaller image.");
  EXPECT_FALSE(media::decode_picture_file(dir.filePath("missing.png").toStdString()));
}

TEST(PictureFiles, AJpegWithAnOrientationTagIsDecodedUpright) {
  QTemporaryDir dir;
  const std::string turned = write_image(dir, "turned.jpg", solid(300, 100), "jpeg", QImageIOHandler::TransformationRotate90);
  auto opened = media::decode_picture_file(turned);
  ASSERT_TRUE(opened) << opened.error().text;
  EXPECT_EQ(opened->picture->size(), QSize(100, 300));
}

TEST(PictureFiles, TheCropIsTheChosenSquareAtMost512PixelsAndNeverEnlarged) {
  struct Case {
    int width, height;
    double zoom, cx, cy;
    int side;  // of the uploaded square
    QColor centre;
  };
  // Left half red, right half blue: the crop's position shows in its colours.
  auto halves = [](int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < h; ++y)
      for (int x = w / 2; x < w; ++x) image.setPixelColor(x, y, Qt::blue);
    return image;
  };
  for (const Case& c : {Case{4000, 3000, 1.0, 2000, 1500, 512, Qt::blue}, Case{200, 100, 1.0, 100, 50, 100, Qt::blue},
                        Case{1000, 1000, 4.0, 125, 500, 250, Qt::red}, Case{1000, 1000, 4.0, 875, 500, 250, Qt::blue}}) {
    const QImage picture = halves(c.width, c.height);
    auto cut = media::crop_edited_picture(picture, c.width, c.height, c.zoom, c.cx, c.cy);
    ASSERT_TRUE(cut);
    const QImage png = decoded_png(cut->png);
    EXPECT_EQ(png.size(), QSize(c.side, c.side)) << c.width << "x" << c.height;
    EXPECT_EQ(png.pixelColor(c.side / 2 + 2, c.side / 2), QColor(c.centre)) << c.width << "x" << c.height;
  }
  // 4000 x 3000 at zoom 1: the square from x = 500 is red on its left edge, blue on its right.
  const QImage wide = halves(4000, 3000);
  const QImage square = decoded_png(media::crop_edited_picture(wide, 4000, 3000, 1, 2000, 1500)->png);
  EXPECT_EQ(square.pixelColor(3, 256), QColor(Qt::red));
  EXPECT_EQ(square.pixelColor(508, 256), QColor(Qt::blue));
}

TEST(PictureFiles, TheSavePromptProposesImageWithTheCachedExtension) {
  for (auto [path, name] : std::vector<std::pair<std::string, std::string>>{
           {"/c/abc", "image.png"}, {"/c/abc.webp", "image.webp"}, {"/c/abc.img", "image.img"}, {"/c/abc.", "image.png"}})
    EXPECT_EQ(media::suggested_image_name(path), name) << path;
}

TEST(PixelBuffers, FramesBecomeImagesOnlyWhenTheirBytesCoverThem) {
  const std::vector<std::uint8_t> rgba{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
  auto swapped = media::bgra_image_from_rgba(2, 2, std::span(rgba));
  ASSERT_TRUE(swapped);
  const std::vector<std::uint8_t> expected{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, 99};
  EXPECT_EQ(std::vector<std::uint8_t>(swapped->bytes.begin(), swapped->bytes.end()), expected);
  auto kept = media::bgra_image_from_bgra(2, 2, std::span(rgba));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->bytes.size(), 17);
  EXPECT_NE(kept->id, swapped->id);
  EXPECT_EQ(kept->image().pixelColor(0, 0), QColor(3, 2, 1, 4));
  EXPECT_FALSE(media::bgra_image_from_rgba(2, 2, std::span(rgba).first(15)));
  EXPECT_TRUE(media::bgra_image_from_rgba(0, 5, {}));
  EXPECT_FALSE(media::bgra_image_from_rgba(1, 1, {}));
  EXPECT_FALSE(media::bgra_image_from_rgba(0xFFFFFFFF, 0xFFFFFFFF, std::span(rgba)));
}

// The own screen share's preview: a frame larger than the box shrinks by the smallest whole factor
// that fits it (each pixel the mean of its square, red and blue swapped); a frame that fits, or one
// whose bytes do not cover it, is treated as bgra_image_from_rgba treats it.
TEST(PixelBuffers, FramesLargerThanTheBoxShrinkByAWholeFactor) {
  // 4 x 2: a red square of 2 x 2, then a square of blue and black.
  const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255,
                                       255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
  struct Case {
    std::uint32_t max_w, max_h, w, h;
  };
  for (const Case& c : {Case{2, 2, 2, 1}, Case{3, 8, 2, 1}, Case{1, 1, 1, 0}, Case{4, 2, 4, 2}, Case{100, 100, 4, 2}}) {
    auto fitted = media::bgra_image_from_rgba_fitted(4, 2, std::span(rgba), c.max_w, c.max_h);
    ASSERT_TRUE(fitted) << c.max_w << "x" << c.max_h;
    EXPECT_EQ(fitted->width, c.w) << c.max_w << "x" << c.max_h;
    EXPECT_EQ(fitted->height, c.h) << c.max_w << "x" << c.max_h;
  }
  const QImage halved = media::owning_image(*media::bgra_image_from_rgba_fitted(4, 2, std::span(rgba), 2, 2));
  EXPECT_EQ(halved.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(halved.pixelColor(1, 0), QColor(0, 0, 128));  // the mean of 255, 255, 0, 0, rounded
  const QImage whole = media::owning_image(*media::bgra_image_from_rgba_fitted(4, 2, std::span(rgba), 4, 2));
  EXPECT_EQ(whole.pixelColor(2, 1), QColor(0, 0, 255));
  EXPECT_FALSE(media::bgra_image_from_rgba_fitted(4, 2, std::span(rgba).first(31), 2, 2));
  EXPECT_FALSE(media::bgra_image_from_rgba_fitted(0xFFFFFFFF, 2, std::span(rgba), 960, 960));
}

// A moving picture's buffer serves the next picture of its size once no image shows it, and never
// while one does; an image that outlives its pool frees its buffer.
TEST(PixelBuffers, APictureBufferIsUsedAgainOnlyOnceNoImageHoldsIt) {
  const std::vector<std::uint8_t> white(8 * 4 * 4, 255), blue = [] {
    std::vector<std::uint8_t> b(8 * 4 * 4, 0);
    for (std::size_t i = 2; i < b.size(); i += 4) b[i] = b[i + 1] = 255;
    return b;
  }();
  auto pool = std::make_shared<media::PictureBufferPool>();
  const auto fitted = [&](const std::vector<std::uint8_t>& rgba, std::uint32_t box) {
    return media::owning_image(*media::bgra_image_from_rgba_fitted(8, 4, std::span(rgba), box, box, pool.get()), pool);
  };
  QImage first = fitted(white, 4);
  const uchar* first_bytes = first.constBits();
  const QImage second = fitted(blue, 4);
  EXPECT_NE(second.constBits(), first_bytes) << "a buffer was handed out while an image still showed it";
  EXPECT_EQ(first.pixelColor(0, 0), QColor(255, 255, 255));
  QImage copy = first;  // a copy of the image still holds the buffer
  first = QImage();
  const QImage third = fitted(white, 4);
  EXPECT_NE(third.constBits(), first_bytes);
  EXPECT_NE(third.constBits(), second.constBits());
  copy = QImage();
  const QImage again = fitted(blue, 4);
  EXPECT_EQ(again.constBits(), first_bytes) << "the buffer of an image no longer shown was not used again";
  EXPECT_EQ(again.pixelColor(0, 0), QColor(0, 0, 255));
  // Another size takes a buffer of its own; the camera's full-size path draws from the pool too.
  EXPECT_EQ(fitted(white, 8).size(), QSize(8, 4));
  const QImage camera = media::owning_image(*media::bgra_image_from_rgba(8, 4, std::span(blue), pool.get()), pool);
  EXPECT_EQ(camera.pixelColor(7, 3), QColor(0, 0, 255));
  QImage outliving = fitted(white, 4);
  pool.reset();
  outliving = QImage();  // no pool to go back to: freed
}

TEST(PictureEditorGeometry, TheCardAndTheCropSquareFollowTheWindow) {
  struct Case {
    double w, h, card, side;
  };
  for (const Case& c : {Case{400, 550, 320, 250}, Case{3000, 2000, 430, 260}, Case{260, 400, 180, 100}, Case{100, 100, 180, 100}}) {
    const media::CropGeometry g = media::crop_geometry(c.w, c.h);
    EXPECT_EQ(g.card_width, c.card) << c.w << "x" << c.h;
    EXPECT_EQ(g.side, c.side) << c.w << "x" << c.h;
  }
}

RootState editor_root(int width, int height) {
  RootState state;
  media::OpenedPicture opened;
  opened.chosen = true;
  auto picture = std::make_shared<const QImage>(solid(width, height));
  opened.decoded = media::DecodedPicture{picture, picture};
  RootUpdate u(state);
  media::report_image_editor_viewport(u, 1200, 900);
  media::open_picture_editor_result(u, std::nullopt, std::move(opened));
  return state;
}

TEST(PictureEditor, ZoomAndResetKeepTheSquareInsideThePicture) {
  RootState state = editor_root(1000, 500);
  RootUpdate u(state);
  auto& editor = *state.media.picture_editor;
  EXPECT_EQ(editor.crop.center, (PointF{500, 250}));
  media::on_avatar_zoom_changed(u, 9);  // the slider never gives more than 4
  EXPECT_EQ(editor.crop.zoom, 4);
  media::on_avatar_zoom_changed(u, 0.2);
  EXPECT_EQ(editor.crop.zoom, 1);
  editor.crop.center = {0, 0};
  media::clamp_crop_center(editor.crop);
  EXPECT_EQ(editor.crop.center, (PointF{250, 250}));
  media::on_avatar_zoom_changed(u, 2.5);
  EXPECT_EQ(build_picture_editor_snapshot(state).percent, "250%");
  media::on_avatar_zoom_changed(u, 1.23);
  EXPECT_EQ(build_picture_editor_snapshot(state).percent, "123%");
  media::reset_image_editor(u);
  EXPECT_EQ(editor.crop.zoom, 1);
  EXPECT_EQ(editor.crop.center, (PointF{500, 250}));
  EXPECT_EQ(build_picture_editor_snapshot(state).corner_radius, 9999);  // the own picture is round
}

TEST(PictureEditor, WhileUploadingNothingButTheOutcomeChangesIt) {
  RootState state = editor_root(800, 800);
  {
    RootUpdate apply(state);
    media::save_edited_picture(apply);
    ASSERT_EQ(apply.tasks.size(), 1u);
    RootUpdate again(state);
    media::save_edited_picture(again);
    EXPECT_TRUE(again.tasks.empty());  // a second Apply starts nothing
  }
  const PictureCrop before = state.media.picture_editor->crop;
  RootUpdate u(state);
  media::on_avatar_zoom_changed(u, 2);
  media::move_crop_by_key(u, media::CropDirection::Left, true);
  media::start_picture_drag(u, {0, 0});
  media::drag_picture(u, {50, 50}, true);
  media::reset_image_editor(u);
  media::discard_image_editor(u);
  ASSERT_TRUE(state.media.picture_editor);
  EXPECT_EQ(state.media.picture_editor->crop.center, before.center);
  EXPECT_EQ(state.media.picture_editor->crop.zoom, before.zoom);
  EXPECT_EQ(build_picture_editor_snapshot(state).apply_label, "Uploading…");
  // A failed (or timed-out) upload keeps the editor with its error, ready for another try.
  media::apply_picture_upload_result(u, std::nullopt, std::unexpected(Error("Upload timed out")));
  EXPECT_FALSE(state.media.picture_editor->busy);
  EXPECT_EQ(state.media.picture_editor->error, "Could not upload picture: Upload timed out");
  media::apply_picture_upload_result(u, std::nullopt, std::string("mxc://localhost/new"));
  EXPECT_FALSE(state.media.picture_editor);
  EXPECT_EQ(state.own_avatar_url, "mxc://localhost/new");
  EXPECT_EQ(state.status_text, "Profile picture updated");
}

TEST(PictureEditor, AnUnreadablePictureOpensNoEditor) {
  RootState state;
  RootUpdate u(state);
  media::OpenedPicture cancelled;
  media::open_picture_editor_result(u, std::nullopt, std::move(cancelled));
  EXPECT_FALSE(state.media.picture_editor);
  const std::string before = state.status_text;
  EXPECT_EQ(state.status_text, before);
  media::OpenedPicture broken;
  broken.chosen = true;
  broken.decoded = std::unexpected(Error("The image is empty."));
  media::open_picture_editor_result(u, std::nullopt, std::move(broken));
  EXPECT_FALSE(state.media.picture_editor);
  EXPECT_EQ(state.status_text, "Could not open picture: The image is empty.");
}

TEST(ImageViewer, ZoomingResetsThePanAndCentresOnceTheLayoutIsKnown) {
  RootState state;
  state.media.image_viewer = ImageViewerState{};
  RootUpdate u(state);
  auto& viewer = *state.media.image_viewer;
  viewer.scroll.offset = {-5, -5};
  media::toggle_image_viewer_zoom(u, true);
  EXPECT_TRUE(viewer.zoomed);
  EXPECT_EQ(viewer.scroll.offset, (PointF{0, 0}));
  media::report_image_viewer_range(u, {300, 100});
  EXPECT_EQ(viewer.scroll.offset, (PointF{-150, -50}));
  // Keys pan within the edges; a click that ended a pan does not zoom out.
  for (int i = 0; i < 10; ++i) media::pan_image_viewer_by_key(u, {-media::viewer_key_pan_step, 0});
  EXPECT_EQ(viewer.scroll.offset, (PointF{-300, -50}));
  viewer.dragged = true;
  media::toggle_image_viewer_zoom(u, true);
  EXPECT_TRUE(viewer.zoomed);
  media::toggle_image_viewer_zoom(u, false);
  EXPECT_FALSE(viewer.zoomed);
  EXPECT_EQ(viewer.scroll.offset, (PointF{0, 0}));
  EXPECT_FALSE(media::pan_image_viewer_by_key(u, {40, 0}));  // nothing pans while fitted
}

TEST(MediaSaving, OnlyTheMediasOwnCachedFileIsCopiedNeverItsThumbnail) {
  RootState state;
  auto cache = std::make_shared<ImageCache>();
  cache->files["$picture"] = "/cache/images/a1";
  cache->files["$thumbed"] = "/cache/images/b2";
  state.image_cache = cache;
  ChatMessage picture;
  picture.event_id = "$picture";
  picture.media_kind = "image";
  picture.media_source = MediaSource::plain("mxc://hs/a");
  // A picture's file is the homeserver's thumbnail of it; a sticker's is the sticker itself.
  EXPECT_EQ(media::cached_media_file(state, picture), std::nullopt);
  ChatMessage sticker = picture;
  sticker.media_kind = "sticker";
  EXPECT_EQ(media::cached_media_file(state, sticker), "/cache/images/a1");
  ChatMessage thumbed = picture;
  thumbed.event_id = "$thumbed";
  thumbed.attachment_info.thumbnail = MediaSource::plain("mxc://hs/thumb");
  EXPECT_EQ(media::cached_media_file(state, thumbed), std::nullopt);  // the file is the thumbnail's
  // "Video" is not "video": the image cache is asked, which has nothing for it.
  ChatMessage shouting = picture;
  shouting.event_id = "$video";
  shouting.media_kind = "Video";
  EXPECT_EQ(media::cached_media_file(state, shouting), std::nullopt);
  QTemporaryDir dir;
  const fs::path taken = fs::path(dir.path().toStdString()) / "taken";
  std::ofstream(taken) << "x";
  EXPECT_EQ(media::replace_rule_for(taken), ExistingFile::Replace);
  EXPECT_EQ(media::replace_rule_for(fs::path(dir.path().toStdString()) / "free"), ExistingFile::Keep);
}

TEST(ImageViewer, ATinyWindowStillGivesTheImageA40PixelBox) {
  RootState state;
  state.media.image_viewer = ImageViewerState{};
  RootUpdate u(state);
  media::report_image_viewer_viewport(u, 70, 120);
  const ImageViewerSnapshot s = build_image_viewer_snapshot(state);
  EXPECT_EQ(s.max_width, 40);
  EXPECT_EQ(s.max_height, 40);
  EXPECT_EQ(s.zoomed_width, 80);
}

}  // namespace
}  // namespace tovren::ui::media_layers_test
