/*
 * Saves media in two started tasks: ask_and_save shows the prompt, and its result handler starts
 * the write, whose result ends in the status text. A SaveJob travels by value through both, so
 * neither depends on the message or viewer that began the save. The two public save functions
 * differ only in how they fill that job. Nothing starts without a session.
 */
#include "ui/media/media_saving.h"

#include <QCryptographicHash>

#include <system_error>
#include <utility>

#include "ui/composer/file_chooser.h"
#include "ui/media/picture_files.h"
#include "ui/session_port/media.h"
#include "ui/session_port/media_saving.h"
#include "ui/labels/file_names.h"

namespace tovren::ui::media {

namespace {

struct PromptAnswer {
  ChosenFiles chosen;
  ExistingFile existing = ExistingFile::Keep;
};

// Takes folder and name by value because the coroutine goes on after the caller has returned.
QCoro::Task<Outcome<PromptAnswer>> ask_destination(SessionHandle session, std::filesystem::path folder, std::string name) {
  ChosenFiles chosen = co_await choose_save_path(QStringLiteral("Save As"), std::move(folder), QString::fromStdString(name));
  PromptAnswer answer{std::move(chosen)};
  // The replace rule is fixed as soon as the prompt returns; without a chosen path it stays Keep.
  if (!answer.chosen.paths.empty()) answer.existing = replace_rule_for(answer.chosen.paths.front());
  co_return Outcome<PromptAnswer>{std::move(session), 0, std::move(answer)};
}

// What the write step needs beside the destination.
struct SaveJob {
  // Either may be empty: a viewed image has no source, and a message's picture often has no cached
  // file of its own.
  std::optional<std::filesystem::path> cached;
  std::optional<MediaSource> source;
  std::string name;
  bool viewed_image = false;  // the viewer's own copy: its own texts
};

void apply_saved(RootUpdate& u, const SaveJob& job, const Result<port::SavedFile>& saved) {
  if (saved) {
    u.state.status_text = (job.viewed_image ? "Saved " : "Media saved to ") + saved->destination.string();
    return;
  }
  u.state.status_text = (job.viewed_image ? "Could not save image: " : "Media download failed: ") + saved.error().full_text();
  // A failure is also raised as a notice; a success changes the status text alone.
  u.state.pending_notice = u.state.status_text;
}

void start_write(RootUpdate& u, SaveJob job, std::filesystem::path destination, ExistingFile existing) {
  u.start("save_media_file",
          [session = u.state.session, job, destination, existing] {
            // Cached file and source go along together, and the captured copies keep them alive
            // while the task runs.
            return port::save_media_file(session, job.cached, job.source, destination, existing);
          },
          [job](RootUpdate& next, Result<port::SavedFile>&& saved, std::uint64_t) { apply_saved(next, job, saved); });
}

void ask_and_save(RootUpdate& u, SaveJob job) {
  u.start("save_media_prompt",
          [session = u.state.session, name = job.name] { return ask_destination(session, save_start_folder(), name); },
          [job](RootUpdate& next, PromptAnswer&& answer, std::uint64_t) {
            switch (answer.chosen.outcome) {
              case ChosenFiles::Outcome::Failed:
                next.state.status_text = "Could not open Save As: " + answer.chosen.error;
                return;
              // Dismissing the prompt is no error, so the state stays as it was.
              case ChosenFiles::Outcome::Dismissed: return;
              case ChosenFiles::Outcome::Chosen: break;
            }
            // Set before the write starts, so that the outcome later replaces it. The viewer's
            // image comes from a cached file and gets no download text.
            if (!job.viewed_image) next.state.status_text = "Downloading " + job.name + "...";
            start_write(next, job, answer.chosen.paths.front(), answer.existing);
          });
}

}  // namespace

std::optional<std::string> cached_media_file(const RootState& root, const ChatMessage& message) {
  if (message.media_kind && *message.media_kind == "video") {
    auto dir = port::session_media_dir(root.session);
    if (!dir) return std::nullopt;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(message.event_id), QCryptographicHash::Sha256).toHex();
    // The hex SHA-256 of the event id gives a fixed 64-character name without characters special
    // to a path. The path is derived, not looked up, so getting one does not prove that the file
    // exists.
    return (*dir / "videos" / digest.toStdString()).string();
  }
  // The image cache keeps a thumbnail's file for a picture: the sender's, else the homeserver's.
  // Only a sticker's file is the media itself.
  if (message.attachment_info.thumbnail || !root.image_cache || !message.media_kind || *message.media_kind != "sticker")
    return std::nullopt;
  auto found = root.image_cache->files.find(message.event_id);
  if (found == root.image_cache->files.end()) return std::nullopt;
  return found->second;
}

ExistingFile replace_rule_for(const std::filesystem::path& chosen) {
  std::error_code ec;
  // The error_code overload does not throw for a failed query; it returns false, which leads to
  // Keep.
  return std::filesystem::exists(chosen, ec) ? ExistingFile::Replace : ExistingFile::Keep;
}

void save_message_media(RootUpdate& u, const ChatMessage& message) {
  // The source is required even when a cached file is found.
  if (!u.state.session || !message.media_source) return;
  SaveJob job;
  if (auto cached = cached_media_file(u.state, message)) job.cached = std::filesystem::path(*cached);
  job.source = message.media_source;
  job.name = attachment_display_name(message.media_filename);
  ask_and_save(u, std::move(job));
}

void save_viewed_image(RootUpdate& u, const std::string& cached_path) {
  if (!u.state.session) return;
  SaveJob job;
  // No source is set, so the cached file is all the write step gets.
  job.cached = std::filesystem::path(cached_path);
  job.name = suggested_image_name(cached_path);
  job.viewed_image = true;
  ask_and_save(u, std::move(job));
}

}  // namespace tovren::ui::media
