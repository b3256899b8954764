// Applying a sync response to the stores, without any I/O: the response comes in, the stores are
// updated, and what the event handlers must see comes out. The event cache is written first (with
// the batch it applied), the state store last together with the new since token, each in one
// transaction. A crash between the two leaves the old since token, so the response is fetched and
// applied again, which stores nothing twice (events are keyed by event id).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mx/api/sync.h"
#include "mx/events/encryption.h"
#include "mx/events/events.h"
#include "mx/store/stores.h"
#include "mx/sync/handlers.h"

namespace mx::sync {

// A room's timeline events of one response, oldest first, as received (decrypted where they
// could be). The handlers get each one as a TimelineEvent, parsed as they run, so that a large
// response's events are never all held parsed at once.
struct RoomTimeline {
  std::string room_id;
  std::vector<ReceivedEvent> events;
};

struct SyncChanges {
  std::string next_batch;
  std::shared_ptr<const ReceivedBody> body;  // what the timeline events point into
  std::vector<RoomTimeline> timeline;        // joined and left rooms, in response order
  std::vector<std::pair<std::string, std::vector<std::string>>> typing;
  std::vector<nlohmann::json> presence;
  std::vector<std::pair<std::string, nlohmann::json>> receipts;
  std::vector<std::pair<std::string, nlohmann::json>> invite_state;
  std::vector<nlohmann::json> to_device;
  std::vector<ToDeviceMessage> to_device_messages;  // the same events, with how each arrived
  std::vector<std::pair<std::string, nlohmann::json>> account_data;
  std::vector<std::string> echoes_replaced;  // transaction ids whose local echo the server's event replaced
  std::vector<std::pair<std::string, std::string>> member_changes;  // (room id, user id) of each member event stored
  std::vector<std::string> limited_rooms;  // rooms whose timeline was limited (a gap before it)
  std::vector<std::string> encryption_rooms;  // rooms an "m.room.encryption" state event was stored for
};

struct ApplyOptions {
  RoomEventDecryptor* decryptor = nullptr;
  SyncCryptoHooks* crypto = nullptr;
  std::string own_user_id;
  // Runs inside the state store's transaction, after the response's member events were written:
  // a member list fetched meanwhile must not overwrite them with its older view.
  std::function<void(const std::vector<std::pair<std::string, std::string>>& member_changes,
                     const std::vector<std::string>& limited_rooms)>
      member_events_stored;
};

// Decrypts an "m.room.encrypted" event through the decryptor (when there is one); any other
// event is returned as it is.
TimelineEvent to_timeline_event(const std::string& room_id, nlohmann::json event, RoomEventDecryptor* decryptor);
// A received event as the handlers see it.
TimelineEvent to_timeline_event(const ReceivedEvent& event);

Result<SyncChanges> apply_sync_response(store::Stores& stores, api::SyncResponse&& response, const ApplyOptions& options);
// Parses the answer's text (see parse_sync_response_text) and applies it. A large answer whose
// rooms come in the order of their ids has its timelines written to the event cache as each room
// is read, while the rest is still being read, in the transaction the rest of the answer is then
// written in: what is stored, and when it commits, is what parsing it whole and then applying it
// would store. An answer refused halfway stores nothing.
Result<SyncChanges> apply_sync_text(store::Stores& stores, std::string text, const ApplyOptions& options);

// Runs the registered handlers over the changes of one applied response.
void dispatch(const EventHandlers& handlers, const SyncChanges& changes);

}  // namespace mx::sync
