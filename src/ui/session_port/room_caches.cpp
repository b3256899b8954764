/*
 * Reads an account's cached room lists and navigation at start, loads a space's rooms from the
 * homeserver, and writes such rooms to a cache file. The early read is started from an account
 * name, before a session is needed; the later take works out its place from the session. That take
 * and the ordinary load both end in read_of, so they give the same shape of result.
 */
#include "ui/session_port/room_caches.h"

#include "base/files.h"
#include "matrix/rooms/cached_start_read.h"
#include "matrix/rooms/space_hierarchy.h"
#include "matrix/rooms/space_hierarchy_cache.h"
#include "matrix/session/matrix_task.h"
#include "settings/live_settings.h"
#include "ui/session_port/navigation_store.h"

namespace tovren::ui {

namespace {

CachedRoomListRead read_of(matrix::CachedRoomLists lists) {
  CachedRoomListRead read;
  read.rooms = std::move(lists.rooms);
  read.space_hierarchies = std::move(lists.space_hierarchies);
  // These bytes are parsed as the saved navigation. If they do not parse, navigation stays empty
  // while rooms and hierarchies are kept.
  if (lists.extra_bytes) {
    if (auto state = parse_navigation_state(*lists.extra_bytes)) read.navigation = std::move(*state);
  }
  return read;
}

}  // namespace

QCoro::Task<Outcome<CachedRoomListRead>> load_cached_room_list_read(SessionHandle session, std::uint64_t generation,
                                                                   std::optional<std::filesystem::path> navigation_file) {
  CachedRoomListRead read;
  // Without a session the read stays empty and is still returned with its generation, so the
  // caller gets an empty answer, not an error.
  if (session) read = read_of(co_await matrix::load_cached_room_lists(session, std::move(navigation_file)));
  co_return Outcome<CachedRoomListRead>{std::move(session), generation, std::move(read)};
}

std::optional<CachedRoomListRead> take_finished_cached_room_list_read(const SessionHandle& session) {
  if (!session) return std::nullopt;
  // This captures the session by reference, so it is good only for the length of this call.
  auto place = [&] { return matrix::cached_read_place(session, navigation_state_path(session)); };
  auto lists = matrix::take_finished_early_cached_read(place);
  if (!lists) return std::nullopt;
  return read_of(std::move(*lists));
}

void start_early_cached_room_list_read(std::function<std::optional<std::string>()> account_to_read) {
  matrix::start_early_cached_read([account_to_read = std::move(account_to_read)]() -> std::optional<matrix::CachedReadPlace> {
    std::optional<std::string> account = account_to_read();
    auto media = media_cache_dir();
    // An empty account must stop here: joined to the media folder it would name the folder itself,
    // not one account's part of it.
    if (!account || account->empty() || !media) return std::nullopt;
    // The paths load_cached_room_list_read reads for a session of that account.
    return matrix::CachedReadPlace{*media / *account, navigation_file_path(*account, settings_file_path())};
  });
}

std::optional<std::filesystem::path> navigation_state_path(const SessionHandle& session) {
  if (!session) return std::nullopt;
  return navigation_file_path(matrix::session_account_id(*session), settings_file_path());
}

QCoro::Task<Result<std::vector<SpaceRoomSummary>>> load_space_rooms(SessionHandle session, std::string space_id, bool skip_pages,
                                                                    SpacePageApply apply) {
  if (!session) co_return fail("no session");
  auto [sender, receiver] = matrix::make_channel<std::vector<SpaceRoomSummary>>();
  co_return co_await matrix::load_space_hierarchy(std::move(session), std::move(space_id), std::move(sender), std::move(receiver),
                                                  skip_pages, std::move(apply));
}

namespace {

// Parameters come by value because the coroutine's frame must own them while it is suspended on
// the pool's work.
QCoro::Task<void> write_on_pool(std::shared_ptr<mx::Runtime> runtime, std::filesystem::path path, std::vector<SpaceRoomSummary> rooms) {
  auto work = [path, rooms = std::move(rooms)]() -> Status { return matrix::write_space_hierarchy_file(path, rooms); };
  // Only the cache of the hierarchy: one not written is fetched from the homeserver again.
  if (runtime) {
    (void)co_await matrix::run_blocking(*runtime, std::move(work));
  } else {
    // With no runtime there is no pool to use, so the file is written on the calling thread.
    work();
  }
}

}  // namespace

QCoro::Task<void> write_space_rooms_cache(SessionHandle session, std::string space_id, std::vector<SpaceRoomSummary> rooms) {
  if (!session) co_return;
  auto path = matrix::space_hierarchy_cache_path(matrix::session_account_id(*session), space_id);
  if (!path) co_return;
  co_await write_on_pool(session->runtime->shared(), std::move(*path), std::move(rooms));
}

}  // namespace tovren::ui
