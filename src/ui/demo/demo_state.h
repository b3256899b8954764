// The root's hold on what the built-in sample workspace put on disk.
#pragma once

#include <memory>

class QTemporaryDir;

namespace tovren::ui::demo {

struct DemoState {
  // The two pictures' folder; removed when the state lets go (the root ends or a new seeding).
  std::shared_ptr<QTemporaryDir> media_dir;
};

}  // namespace tovren::ui::demo
