// One room of a sync answer as the processors see it: what it brought, gathered from its section
// of the answer (joined, left, invited or knocked), pointing into the answer for what is written as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mx/api/sync.h"
#include "mx/store/stores.h"

namespace mx::sync::processors {

struct RoomWork {
  std::string room_id;
  store::Membership membership;
  std::vector<api::StateEvent>* state = nullptr;
  std::vector<ReceivedEvent> timeline;
  bool limited = false;
  std::optional<std::string> prev_batch;
  std::vector<nlohmann::json>* account_data = nullptr;
  const nlohmann::json* summary = nullptr;
  std::optional<std::int64_t> notification_count;
  std::optional<std::int64_t> highlight_count;
  std::vector<nlohmann::json>* stripped = nullptr;
  bool written_early = false;  // its timeline went to the event cache while the answer was read
};

}  // namespace mx::sync::processors
