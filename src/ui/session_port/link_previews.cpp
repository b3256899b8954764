/*
 * Looks up link previews and senders' preview pictures in the account's cache, and makes or
 * downloads what is missing. A cache hit ends the request early; a miss goes on to generation or
 * download, then to storing the result. File work is packed into lambdas that own copies of their
 * inputs and run through `in_background`, so nothing they use depends on the waiting coroutine.
 * Requests that take a session hand it back in the Outcome with generation 0, and it is moved
 * there only after its last use.
 */
#include "ui/session_port/link_previews.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "link_preview/preview_image.h"
#include "matrix/media/media_tasks.h"
#include "matrix/send/link_preview_bundle.h"
#include "matrix/session/link_preview_gate.h"
#include "base/files.h"
#include "matrix/session/matrix_task.h"
#include "ui/media_cache/cached_images.h"
#include "ui/session_port/media.h"

namespace tovren::ui::port {
namespace fs = std::filesystem;
using link_previews::LoadedPreview;
using Loaded = Result<std::optional<LoadedPreview>>;

namespace {

// File work off the UI thread.
template <class F>
QCoro::Task<std::invoke_result_t<F&>> in_background(F work) {
  // `run` takes over the callable and executes it on Qt's global thread pool; the coroutine is
  // suspended until the future finishes.
  co_return co_await QtConcurrent::run(std::move(work));
}

matrix::GeneratedLinkPreview for_sending(link_preview::GeneratedPreview p) {
  matrix::GeneratedLinkPreview out{std::move(p.matched_url), std::move(p.canonical_url), std::move(p.title), std::move(p.description), {}};
  if (p.image) out.image = matrix::GeneratedPreviewImage{std::move(p.image->bytes), std::move(p.image->mime_type), p.image->width, p.image->height};
  return out;
}

QCoro::Task<Result<std::optional<matrix::GeneratedLinkPreview>>> generate_for_sending(std::string text) {
  auto generated = co_await link_preview::generate_link_preview(std::move(text));
  // Three results stay distinct: an error, success with nothing to preview, and a preview. The
  // double dereference below unwraps first the Result, then the optional.
  if (!generated) co_return std::unexpected(generated.error());
  if (!*generated) co_return std::optional<matrix::GeneratedLinkPreview>{};
  co_return std::optional(for_sending(std::move(**generated)));
}

}  // namespace

void install_link_preview_services() {
  // Must stay a reference: assigning to a copy would leave the services that the send path reads
  // unchanged.
  matrix::LinkPreviewServices& services = matrix::link_preview_services();
  services.find_first_web_url = [](const std::string& text) { return link_preview::find_first_web_url(text); };
  services.generate_link_preview = generate_for_sending;
}

// The parameters are taken by value because the coroutine suspends several times and still needs
// them afterwards.
QCoro::Task<Loaded> load_link_preview_with(std::optional<fs::path> account_dir, std::string url, PreviewGenerator generate) {
  std::optional<fs::path> metadata;
  if (account_dir) {
    // `metadata` is set only with an account folder, so it also decides at the end whether the
    // preview is saved.
    metadata = link_previews::link_preview_dir(*account_dir) / (link_previews::link_preview_digest(url) + ".json");
    auto read = [path = *metadata] { return link_previews::read_cached_link_preview(path); };
    if (auto cached = co_await in_background(std::move(read))) co_return std::optional(std::move(*cached));
  }
  auto generated = co_await generate(url);
  if (!generated) co_return std::unexpected(generated.error());
  // A page without a preview is not recorded, so asking for the same URL again runs `generate`
  // again.
  if (!*generated) co_return std::optional<LoadedPreview>{};
  link_preview::GeneratedPreview& made = **generated;
  // The preview keeps the requested URL, which is also the one its metadata file name is derived
  // from. `made` refers into `generated`, whose picture is still read below.
  LoadedPreview preview{url, std::move(made.title), std::move(made.description), std::nullopt, std::nullopt};
  // Without a disk cache the picture has nowhere to live: the card shows the texts only.
  if (made.image && account_dir) {
    auto store = [dir = *account_dir, bytes = made.image->bytes, mime = made.image->mime_type, url] {
      return link_previews::store_link_preview_image(dir, bytes, mime, url);
    };
    auto stored = co_await in_background(std::move(store));
    // A picture that cannot be stored fails the whole load before any metadata is written, so no
    // saved entry lacks a picture its page had.
    if (!stored) co_return std::unexpected(stored.error());
    preview.image = stored->string();
    preview.dimensions = std::pair(made.image->width, made.image->height);
  }
  // Checked after the picture step because that decides whether there is one: a page offering only
  // a picture gives nothing when there is no account folder.
  if (!preview.title && !preview.description && !preview.image) co_return std::optional<LoadedPreview>{};
  if (metadata) {
    // `preview` is copied since it is returned below. The job's result is not looked at; it yields
    // no error for the caller.
    auto save = [path = *metadata, preview] {
      link_previews::save_link_preview_metadata(path, preview);
      return true;
    };
    co_await in_background(std::move(save));
  }
  co_return std::optional(std::move(preview));
}

QCoro::Task<Outcome<Loaded>> load_link_preview(SessionHandle session, std::string url) {
  if (!session) co_return Outcome<Loaded>{{}, 0, fail("no session")};
  // This lambda is a coroutine that reads `session` from its closure after suspending, so the
  // closure must outlive it. It does: the std::function is moved into the `generate` parameter of
  // `load_link_preview_with`, which awaits the call.
  PreviewGenerator generate = [session](std::string link) -> QCoro::Task<Result<std::optional<link_preview::GeneratedPreview>>> {
    auto gated = [link]() {
      return matrix::generate_link_preview_gated(link, [](std::string text) { return link_preview::generate_link_preview(std::move(text)); });
    };
    co_return co_await matrix::run_matrix_task(*session->runtime, "link preview task failed", std::move(gated));
  };
  Loaded loaded = co_await load_link_preview_with(session_media_dir(session), std::move(url), std::move(generate));
  co_return Outcome<Loaded>{std::move(session), 0, std::move(loaded)};
}

// A missing session or account folder is no error here: the caller gets an empty set.
QCoro::Task<Outcome<link_previews::LoadedPreviews>> read_link_preview_cache(SessionHandle session) {
  link_previews::LoadedPreviews loaded;
  std::optional<fs::path> account_dir;
  if (session) account_dir = session_media_dir(session);
  if (account_dir) {
    // A named job: GCC 12 mishandles a lambda temporary inside the awaited expression.
    auto read = [dir = *account_dir] { return link_previews::load_link_preview_cache(dir); };
    loaded = co_await in_background(std::move(read));
  }
  co_return Outcome<link_previews::LoadedPreviews>{std::move(session), 0, std::move(loaded)};
}

std::string cache_file_stem(const std::string& key) {
  std::string stem = key;
  for (char& c : stem)
    if (c == ':' || c == '/') c = '_';
  return stem;
}

QCoro::Task<Outcome<Result<fs::path>>> fetch_sender_preview_image(SessionHandle session, MediaSource source, std::string key) {
  using Stored = Result<fs::path>;
  if (!session) co_return Outcome<Stored>{{}, 0, fail("no session")};
  const auto account_dir = session_media_dir(session);
  if (!account_dir) co_return Outcome<Stored>{std::move(session), 0, fail("no disk cache")};
  const fs::path dir = link_previews::link_preview_dir(*account_dir);
  const std::string stem = cache_file_stem(key);
  // The search goes by stem alone, as the extension depends on the normalised picture's type,
  // unknown before the download.
  auto find = [dir, stem] { return media_cache::find_cached_preview_image(dir, stem); };
  if (auto cached = co_await in_background(std::move(find))) co_return Outcome<Stored>{std::move(session), 0, std::move(*cached)};
  auto downloaded = co_await matrix::download_media(session, source);
  if (!downloaded) co_return Outcome<Stored>{std::move(session), 0, std::unexpected(downloaded.error())};
  // Normalising, creating the folder and writing form one background job, each step returning its
  // own error. The explicit return type is needed because the lambda returns both errors and a
  // path.
  auto store = [dir, stem, bytes = std::move(downloaded->bytes)]() -> Stored {
    auto image = link_preview::normalize_preview_image(bytes);
    if (!image) return std::unexpected(image.error());
    // The extension follows the type after normalising, not the one the sender's server declared.
    const fs::path path = dir / (stem + "." + link_previews::link_preview_image_extension(image->mime_type));
    if (auto made = create_private_directories(dir); !made) return std::unexpected(made.error());
    if (auto written = write_cache_file_atomically(path, std::span<const char>(image->bytes.constData(), static_cast<std::size_t>(image->bytes.size()))); !written)
      return std::unexpected(written.error());
    return path;
  };
  Stored stored = co_await in_background(std::move(store));
  co_return Outcome<Stored>{std::move(session), 0, std::move(stored)};
}

}  // namespace tovren::ui::port
