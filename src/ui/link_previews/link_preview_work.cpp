/*
 * Starts background jobs for the link previews of the shown messages and folds their results back
 * into the root state. schedule_link_preview_work walks the messages, leaves out work already
 * done, running or failed, and marks each new key as in flight before its job starts; the matching
 * apply function clears that mark and stores the result or records the failure. The state carries
 * its session's pointer, and a page or picture result arriving under another session is dropped.
 * Loaded records and the image cache are replaced by changed copies, so a holder of the old
 * pointer keeps an unchanged one.
 */
#include "ui/link_previews/link_preview_work.h"

#include <set>
#include <utility>
#include <vector>

#include "link_preview/preview_generation.h"
#include "base/logging.h"
#include "ui/link_previews/link_preview_bound.h"
#include "ui/link_previews/link_preview_cards.h"
#include "ui/regions/picture_files.h"
#include "ui/app/root_state.h"
#include "ui/app/root_update.h"
#include "ui/session_port/link_previews.h"

namespace tovren::ui::link_previews {
namespace {

auto log() { return log_target("tovren::link_preview"); }

// The shown messages: the open room's timeline, then the thread pane's.
template <class F>
void for_each_shown(const RootState& root, F f) {
  // The timeline's list may be null. A message present in both lists is passed to `f` twice, so
  // callers must tolerate repeats.
  if (root.timeline.messages)
    for (const ChatMessage& m : *root.timeline.messages) f(m);
  for (const ChatMessage& m : root.timeline.thread_pane.messages) f(m);
}

// Holds the loaded records to their bound, keeping those the shown messages draw.
void bound_previews_keeping_shown(RootState& root) {
  // The URLs are extracted the same way as for scheduling, so they compare equal to the keys of
  // the loaded records.
  std::set<std::string> shown;
  for_each_shown(root, [&](const ChatMessage& m) {
    if (auto url = link_preview::find_first_web_url(link_preview::message_link_text(m.body, m.formatted_body))) shown.insert(*url);
  });
  bound_loaded_previews(root.link_previews, [&](const std::string& url) { return shown.contains(url); });
}

// The event id becomes part of the picture's cache key, so it has to be the final one: "local:7"
// is refused even when the message is no longer marked pending.
bool sendable_event(const ChatMessage& m) { return !m.event_id.empty() && !m.event_id.starts_with("local:") && !m.pending; }

// Holds copies, so the requests do not depend on the messages once the walk is over.
struct ImageRequest {
  std::string key;
  MediaSource source;
};

}  // namespace

// Page and picture jobs share the in-flight and failed sets; the prefix keeps page keys apart from
// picture keys, which begin with an event id.
std::string preview_work_key(const std::string& url) { return "link:" + url; }

std::optional<std::string> preview_url_for_message(const ChatMessage& message) {
  if (message.pending || message.redacted) return std::nullopt;
  auto url = link_preview::find_first_web_url(link_preview::message_link_text(message.body, message.formatted_body));
  if (!url) return std::nullopt;
  if (!message.link_previews) return url;
  if (link_preview::is_gif_link(*url)) return url;
  return std::nullopt;
}

void schedule_link_preview_work(RootUpdate& u) {
  RootState& root = u.state;
  if (!root.session) return;
  LinkPreviewsState& state = root.link_previews;
  // A new session starts with empty maps and sets; outcomes of the old one are dropped on arrival.
  if (state.session != root.session.get()) state = LinkPreviewsState{root.session.get()};
  const auto& image_paths = root.image_cache->files;
  // A failed key stays excluded until the state is replaced for another session. Without that
  // check, a picture that cannot be fetched would be requested again on the next pass.
  auto should_schedule = [&](const std::string& key) {
    return !image_paths.contains(key) && !state.failed_media_keys.contains(key) && !state.media_keys_in_flight.contains(key);
  };

  // In an encrypted room the cards come from the senders' bundles alone: a page fetched here would
  // tell its site who read the message, and when.
  const RoomSummary* room = root.selected_room();
  const bool fetch_pages = room && !room->encrypted;
  std::vector<ImageRequest> images;
  std::set<std::string> urls;
  for_each_shown(root, [&](const ChatMessage& m) {
    if (!sendable_event(m) || m.redacted) return;
    if (m.link_previews)
      for (std::size_t i = 0; i < m.link_previews->size(); ++i) {
        const LinkPreview& entry = (*m.link_previews)[i];
        if (!entry.image_source) continue;
        // The position counts every entry of the sender's list, also those without a picture: if
        // only the second entry of "$e" has one, its key is "$e:link-preview:1". Counting pictures
        // alone would give a key that no longer matches the entry's place.
        std::string key = sender_preview_image_key(m.event_id, i);
        if (should_schedule(key)) images.push_back({std::move(key), *entry.image_source});
      }
    // The senders' pictures are collected before this exit, so encrypted rooms still get them.
    if (!fetch_pages) return;
    if (auto url = preview_url_for_message(m)) urls.insert(*url);
  });

  if (!images.empty()) log()->debug("link preview: scheduling image cache work images={}", images.size());
  // No key was marked during the walk, so a message shown in both lists can have queued the same
  // picture twice; the insert below lets just the first one start.
  for (ImageRequest& request : images) {
    if (!state.media_keys_in_flight.insert(request.key).second) continue;  // listed twice
    log()->debug("link preview: image cache work started key={}", request.key);
    // The closures own the session, source and key, because they run after this call and its
    // request list are gone.
    u.start("link_preview_image",
            [session = root.session, source = request.source, key = request.key] { return port::fetch_sender_preview_image(session, source, key); },
            [key = request.key](RootUpdate& next, Result<std::filesystem::path>&& outcome, std::uint64_t) {
              apply_preview_image_result(next, key, std::move(outcome));
            });
  }
  for (const std::string& url : urls) {
    const std::string key = preview_work_key(url);
    // Loaded records are keyed by the bare URL, the two sets by the prefixed key.
    if (state.loaded_previews->contains(url) || state.media_keys_in_flight.contains(key) || state.failed_media_keys.contains(key)) continue;
    state.media_keys_in_flight.insert(key);
    u.start("link_preview_load", [session = root.session, url] { return port::load_link_preview(session, url); },
            [key, url](RootUpdate& next, Result<std::optional<LoadedPreview>>&& outcome, std::uint64_t) {
              // An error, or a page that gave no preview, skips the cut and is passed on as it is.
              if (outcome && *outcome) **outcome = cut_to_card(std::move(**outcome));
              apply_link_preview_result(next, key, url, std::move(outcome));
            });
  }
}

void load_cached_link_previews(RootUpdate& u) {
  if (!u.state.session) return;
  u.start("link_preview_cache", [session = u.state.session] { return port::read_link_preview_cache(session); },
          [](RootUpdate& next, LoadedPreviews&& cached, std::uint64_t) {
            for (auto& [url, preview] : cached) preview = cut_to_card(std::move(preview));
            apply_cached_link_previews(next, std::move(cached));
          });
}

void apply_cached_link_previews(RootUpdate& u, LoadedPreviews cached) {
  RootState& root = u.state;
  if (!root.session || cached.empty()) return;
  LinkPreviewsState& state = root.link_previews;
  // Tying the state to the session here matters at start-up: otherwise the next scheduling pass
  // would see a foreign session and wipe the records just read.
  if (state.session != root.session.get()) state = LinkPreviewsState{root.session.get()};
  auto loaded = std::make_shared<LoadedPreviews>(std::move(cached));
  // With A and B in the cache and B and C in memory, the result holds A from the cache, and B and
  // C from memory.
  for (const auto& [url, preview] : *state.loaded_previews) loaded->insert_or_assign(url, preview);
  state.loaded_previews = std::move(loaded);
  bound_previews_keeping_shown(root);
}

void apply_link_preview_result(RootUpdate& u, const std::string& key, const std::string& url,
                               Result<std::optional<LoadedPreview>> outcome) {
  LinkPreviewsState& state = u.state.link_previews;
  // This check precedes the erase because the new session may have the same key in flight, and
  // clearing its mark would let a second job start.
  if (state.session != u.state.session.get()) return;
  state.media_keys_in_flight.erase(key);
  if (outcome && *outcome) {
    auto loaded = std::make_shared<LoadedPreviews>(*state.loaded_previews);
    loaded->insert_or_assign(url, std::move(**outcome));
    state.loaded_previews = std::move(loaded);
    // The URL is now in neither set, so a record the bound drops can be loaded again when a shown
    // message needs it.
    bound_previews_keeping_shown(u.state);
  } else {
    // A job that succeeded without finding a preview counts as failed too, which keeps the page
    // from being fetched again and again.
    state.failed_media_keys.insert(key);
  }
}

void apply_preview_image_result(RootUpdate& u, const std::string& key, Result<std::filesystem::path> outcome) {
  RootState& root = u.state;
  LinkPreviewsState& state = root.link_previews;
  if (state.session != root.session.get()) return;
  state.media_keys_in_flight.erase(key);
  if (!outcome) {
    log()->debug("link preview: image cache work failed key={} error={}", key, outcome.error().text);
    state.failed_media_keys.insert(key);
    return;
  }
  log()->debug("link preview: image loaded into UI cache key={}", key);
  auto cache = std::make_shared<ImageCache>(*root.image_cache);
  // The views point into the messages' own event ids, so the set must not outlive this call or a
  // change to those lists.
  std::set<std::string_view> shown_ids;
  for_each_shown(root, [&](const ChatMessage& m) { shown_ids.insert(m.event_id); });
  keep_picture_file(*cache, key, outcome->string(), [&](const std::string& held) { return shown_ids.contains(picture_key_event_id(held)); });
  root.image_cache = std::move(cache);
}

}  // namespace tovren::ui::link_previews
