// The renderer choice's probe: only a render node ("renderD<n>") of /dev/dri counts as a GPU; a
// display-only card node, other entries or a missing folder do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/root/main_window.h"

namespace {

namespace fs = std::filesystem;

TEST(Renderer, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> entries;  // a name ending in "/" is a folder
    bool render_node;
  };
  const std::vector<Case> cases{
      {{}, false},
      {{"card0"}, false},
      {{"by-path/", "card0", "card1"}, false},
      {{"render"}, false},
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  const fs::path root = fs::temp_directory_path() / ("tovren-renderer-" + std::to_string(std::random_device{}()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path dri = root / std::to_string(i);
    fs::create_directories(dri);
    for (const std::string& entry : cases[i].entries) {
      if (entry.ends_with('/')) fs::create_directories(dri / entry.substr(0, entry.size() - 1));
      else std::ofstream(dri / entry).put('\0');
    }
    EXPECT_EQ(tovren::ui::has_render_node(dri), cases[i].render_node) << "case " << i;
  }
  EXPECT_FALSE(tovren::ui::has_render_node(root / "missing"));
  fs::remove_all(root);
}

}  // namespace
