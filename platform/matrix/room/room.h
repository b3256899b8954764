// A room as the state store knows it: membership, state, members, power levels and the room
// name rules. Reads are synchronous SQLite work; run them on the pool.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "mx/base/error.h"
#include "mx/events/encryption.h"
#include "mx/events/power_levels.h"
#include "mx/store/stores.h"

namespace mx {

struct Member {
  std::string user_id;
  std::string membership;    // "join", "invite", "leave", "ban", "knock"
  std::string display_name;  // as the member event gives it; may be empty
  std::string avatar_url;
  std::string name;          // the name to show (display name, disambiguated; else the user id)
  bool operator==(const Member&) const = default;
};

class Room {
 public:
  Room(std::shared_ptr<store::Stores> stores, store::RoomRecord record, std::string own_user_id)
      : stores_(std::move(stores)), record_(std::move(record)), own_user_id_(std::move(own_user_id)) {}

  [[nodiscard]] const std::string& id() const { return record_.room_id; }
  [[nodiscard]] store::Membership membership() const { return record_.membership; }
  [[nodiscard]] const store::RoomRecord& record() const { return record_; }

  Result<std::optional<nlohmann::json>> state_event(const std::string& type, const std::string& state_key = "") const;
  Result<std::vector<nlohmann::json>> state_events(const std::string& type) const;
  // The content of a state event, or an empty object.
  Result<nlohmann::json> state_content(const std::string& type, const std::string& state_key = "") const;

  Result<std::string> name() const;
  Result<std::string> topic() const;
  Result<std::string> canonical_alias() const;
  Result<std::string> avatar_url() const;
  // From the stored state alone: encrypted once any "m.room.encryption" event is stored, whatever
  // its content (an empty, redacted or unknown one does not turn encryption off); not encrypted
  // when the room's state is stored without one; unknown before its state is.
  Result<RoomEncryption> encryption() const;
  // encryption() is encrypted.
  Result<bool> is_encrypted() const;
  Result<bool> is_space() const;
  Result<std::vector<Member>> members() const;  // every member event, joined and invited first
  Result<PowerLevels> power_levels() const;
  // The name rules: name, canonical alias, heroes (from the summary, else the other members).
  Result<std::string> display_name() const;
  // For an invited room: its stripped state.
  Result<std::vector<nlohmann::json>> invite_state() const;

 private:
  std::shared_ptr<store::Stores> stores_;
  store::RoomRecord record_;
  std::string own_user_id_;
};

// Members from "m.room.member" state events with disambiguated names.
std::vector<Member> members_from_state(const std::vector<nlohmann::json>& member_events);

}  // namespace mx
