// The session port's side of link previews: installing the preview generator into the send path,
// the previews this device makes of links in received messages (read from the account's cache while
// fresh, else generated on the session's runtime within the process-wide gate and stored), and the
// pictures of the senders' previews (downloaded through the session, normalised, kept as files).
// Without a disk cache nothing is written: previews are kept in memory only, without their picture.
#pragma once

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "link_preview/preview_generation.h"
#include "records/records.h"
#include "ui/media_cache/link_preview_cache.h"
#include "ui/session_port/session_port.h"

namespace tovren::ui::port {

// Gives the send path its link finder and generator (once, at start-up).
void install_link_preview_services();

using PreviewGenerator = std::function<QCoro::Task<Result<std::optional<link_preview::GeneratedPreview>>>(std::string url)>;
// The load of one URL given its account folder (none: no disk cache) and how to generate, with the
// cache's file work run by `blocking`. Nothing: the page has nothing to show.
QCoro::Task<Result<std::optional<link_previews::LoadedPreview>>> load_link_preview_with(
    std::optional<std::filesystem::path> account_dir, std::string url, PreviewGenerator generate);

QCoro::Task<Outcome<Result<std::optional<link_previews::LoadedPreview>>>> load_link_preview(SessionHandle session, std::string url);

// Every fresh preview of the session's account folder by URL, read off the UI thread at start;
// empty without a disk cache.
QCoro::Task<Outcome<link_previews::LoadedPreviews>> read_link_preview_cache(SessionHandle session);

// "<image key with ':' and '/' as '_'>".
std::string cache_file_stem(const std::string& key);
// A sender preview's picture: "<account folder>/link-previews-v2/<stem>.<gif|png|jpg>".
QCoro::Task<Outcome<Result<std::filesystem::path>>> fetch_sender_preview_image(SessionHandle session, MediaSource source, std::string key);

}  // namespace tovren::ui::port
