#include "ui/regions/picture_files.h"

namespace tovren::ui {

std::string_view picture_key_event_id(std::string_view key) { return key.substr(0, key.find(":link-preview:")); }

void keep_picture_file(ImageCache& cache, const std::string& key, std::string path,
                       const std::function<bool(const std::string& key)>& shown) {
  cache.files.insert_or_assign(key, std::move(path));
  for (const bool going_shown : {false, true}) {
    for (auto it = cache.files.begin(); it != cache.files.end() && cache.files.size() > max_picture_files;) {
      if (it->first != key && shown(it->first) == going_shown) it = cache.files.erase(it);
      else ++it;
    }
  }
}

}  // namespace tovren::ui
