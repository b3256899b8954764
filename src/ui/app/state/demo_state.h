// The root's hold on what the built-in sample workspace put on disk, and the replies of its sample thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"

class QTemporaryDir;

namespace tovren::ui::demo {

struct DemoState {
  // The two pictures' folder; removed when the state lets go (the root ends or a new seeding).
  std::shared_ptr<QTemporaryDir> media_dir;
  // The sample threads' replies, by room id and the event id of the thread's first message (the
  // same sample message stands in several rooms; only one copy starts a thread).
  std::map<std::pair<std::string, std::string>, std::vector<ChatMessage>> thread_replies;
};

}  // namespace tovren::ui::demo
