/*
 * Runs the picture editor from file choice to upload. A chosen file is decoded off the UI thread
 * and becomes the editor state; zoom, reset and viewport reports then adjust that state, and
 * saving cuts the crop and uploads it. The busy flag spans the upload and blocks edits and
 * discarding until apply_picture_upload_result closes the editor or unlocks it. A room id marks a
 * room's picture; without one it is the user's own.
 */
#include "ui/media/picture_editor_handlers.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

#include "ui/window_avatars/avatar_cache.h"
#include "ui/composer/file_chooser.h"
#include "ui/media/media_handlers.h"
#include "ui/session_port/media_saving.h"

namespace tovren::ui::media {

namespace {

// The prompt, then the decode on the blocking pool (never on the UI thread).
QCoro::Task<Outcome<OpenedPicture>> open_picture_task(SessionHandle session) {
  ChosenFiles chosen = co_await choose_files(QStringLiteral("Choose picture"), false);
  OpenedPicture opened;
  // A dismissed and a failed prompt both leave chosen false, and open_picture_editor_result then
  // does nothing.
  if (chosen.outcome != ChosenFiles::Outcome::Chosen || chosen.paths.empty()) co_return Outcome<OpenedPicture>{std::move(session), 0, std::move(opened)};
  opened.chosen = true;
  // Named first: g++ 12 destroys a capturing lambda twice when it is written inside the awaited call.
  auto decode = [path = chosen.paths.front()] { return decode_picture_file(path); };
  QFuture<Result<DecodedPicture>> decoding = QtConcurrent::run(std::move(decode));
  opened.decoded = co_await decoding;
  co_return Outcome<OpenedPicture>{std::move(session), 0, std::move(opened)};
}

// Cut on the blocking pool, then the upload on the session's runtime.
QCoro::Task<Outcome<Result<std::string>>> upload_edited_picture(SessionHandle session, std::optional<std::string> room_id,
                                                               std::shared_ptr<const QImage> picture, PictureCrop crop) {
  // The captured shared pointer keeps the image alive for the pool thread, even if the editor goes
  // away meanwhile.
  auto crop_job = [picture, crop] {
    return crop_edited_picture(*picture, crop.width, crop.height, crop.zoom, crop.center.x, crop.center.y);
  };
  QFuture<Result<PictureBytes>> cutting = QtConcurrent::run(std::move(crop_job));
  Result<PictureBytes> cut = co_await cutting;
  // The cutting error travels as the inner Result, so it reaches apply_picture_upload_result just
  // as a failed upload does.
  if (!cut) co_return Outcome<Result<std::string>>{std::move(session), 0, std::unexpected(cut.error())};
  if (room_id) co_return co_await port::set_room_avatar(std::move(session), *room_id, std::move(cut->png));
  co_return co_await port::upload_profile_picture(std::move(session), std::move(cut->png));
}

// The pointer refers into the optional in the root state; do not use it after close_editor.
PictureEditorState* open_editor(RootUpdate& u) {
  auto& editor = u.state.media.picture_editor;
  return editor ? &*editor : nullptr;
}

// The state and the layer flag must change together, as they are set together on opening.
void close_editor(RootState& s) {
  s.media.picture_editor.reset();
  s.layers.image_editor = false;
}

}  // namespace

CropGeometry crop_geometry(double viewport_width, double viewport_height) {
  // A viewport of 1000 by 540 gives a card of 430 and a side of min(360, 240, 260) = 240. A very
  // small one ends at 180 and 100.
  const double cw = std::clamp(viewport_width - 80, 180.0, 430.0);
  const double side = std::min({cw - 70, std::max(viewport_height - 300, 100.0), 260.0});
  return {cw, side};
}

void choose_picture_file(RootUpdate& u, std::optional<std::string> room_id) {
  if (!u.state.session) return;
  u.start("choose_picture_file", [session = u.state.session] { return open_picture_task(session); },
          [room_id](RootUpdate& next, OpenedPicture&& opened, std::uint64_t) {
            open_picture_editor_result(next, room_id, std::move(opened));
          });
}

void open_picture_editor_result(RootUpdate& u, std::optional<std::string> room_id, OpenedPicture opened) {
  if (!opened.chosen) return;
  RootState& s = u.state;
  // A failed decode only sets the status text; an editor that is already open keeps its picture.
  if (!opened.decoded) {
    s.status_text = "Could not open picture: " + opened.decoded.error().full_text();
    return;
  }
  PictureEditorState editor;
  editor.target_room_id = std::move(room_id);
  editor.picture = std::move(opened.decoded->picture);
  editor.preview = std::move(opened.decoded->preview);
  // The upload uses the session the editor was opened with, not whichever is current when the user
  // saves.
  editor.session = s.session;
  editor.crop.width = editor.picture->width();
  editor.crop.height = editor.picture->height();
  editor.crop.zoom = 1;
  // The crop starts as the largest centred square: for 800 by 600 the centre is (400, 300) and the
  // side 600.
  editor.crop.center = {editor.crop.width / 2, editor.crop.height / 2};
  // The card keeps the size of the window it opened in until the view reports another.
  if (s.media.picture_editor) {
    editor.viewport_width = s.media.picture_editor->viewport_width;
    editor.viewport_height = s.media.picture_editor->viewport_height;
  } else {
    editor.viewport_width = s.media.viewport_width;
    editor.viewport_height = s.media.viewport_height;
  }
  // Needed before the first drag, since crop_scale gives 0 while preview_side is 0.
  editor.preview_side = crop_geometry(editor.viewport_width, editor.viewport_height).side;
  s.media.picture_editor = std::move(editor);
  s.layers.image_editor = true;
}

void on_avatar_zoom_changed(RootUpdate& u, double value) {
  PictureEditorState* editor = open_editor(u);
  if (!editor || editor->busy) return;
  editor->crop.zoom = std::clamp(value, 1.0, 4.0);
  // Zooming out enlarges the square, so a centre that fitted may no longer do so. For 800 by 600,
  // an x of 150 is valid at zoom 2 but becomes 300 at zoom 1.
  clamp_crop_center(editor->crop);
}

void reset_image_editor(RootUpdate& u) {
  PictureEditorState* editor = open_editor(u);
  if (!editor || editor->busy || !editor->picture) return;
  editor->crop.zoom = 1;
  editor->crop.width = editor->picture->width();
  editor->crop.height = editor->picture->height();
  editor->crop.center = {editor->crop.width / 2, editor->crop.height / 2};
  editor->dragging = false;
}

void discard_image_editor(RootUpdate& u) {
  PictureEditorState* editor = open_editor(u);
  // Refused during an upload, so that a failure still finds the editor to show its error in.
  if (!editor || editor->busy) return;
  close_editor(u.state);
}

void report_image_editor_viewport(RootUpdate& u, double width, double height) {
  // Stored even with no editor open: the viewer's box is computed from it, and the next editor
  // starts with it.
  u.state.media.viewport_width = width;
  u.state.media.viewport_height = height;
  if (PictureEditorState* editor = open_editor(u)) {
    editor->viewport_width = width;
    editor->viewport_height = height;
    // Must follow each viewport change, or drags would use a scale that differs from the drawn
    // square.
    editor->preview_side = crop_geometry(width, height).side;
  }
}

void save_edited_picture(RootUpdate& u) {
  PictureEditorState* editor = open_editor(u);
  if (!editor || editor->busy || !editor->picture) return;
  // Set before the task starts, so a second save or an edit is turned away at once.
  editor->busy = true;
  editor->error.reset();
  editor->dragging = false;
  u.start("upload_edited_picture",
          [session = editor->session, room_id = editor->target_room_id, picture = editor->picture, crop = editor->crop] {
            return upload_edited_picture(session, room_id, picture, crop);
          },
          [room_id = editor->target_room_id](RootUpdate& next, Result<std::string>&& uploaded, std::uint64_t) {
            apply_picture_upload_result(next, room_id, std::move(uploaded));
          });
}

void apply_picture_upload_result(RootUpdate& u, std::optional<std::string> room_id, Result<std::string> uploaded) {
  RootState& s = u.state;
  if (!uploaded) {
    // A closed editor shows nothing; an open one keeps its picture, zoom and position for another try.
    if (PictureEditorState* editor = open_editor(u)) {
      // Clearing busy lets the user edit, retry or discard again.
      editor->busy = false;
      editor->error = "Could not upload picture: " + uploaded.error().full_text();
    }
    return;
  }
  close_editor(s);
  // A room's picture needs only the status text here; the returned string is used for the user's
  // own avatar.
  if (room_id) {
    s.status_text = "Room picture updated";
    return;
  }
  s.own_avatar_url = *uploaded;
  s.status_text = "Profile picture updated";
  // Comes after own_avatar_url is set, so the scheduling sees the new address.
  avatar::schedule_avatar_downloads(u);
}

}  // namespace tovren::ui::media
