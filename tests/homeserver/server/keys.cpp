#include "homeserver.h"
namespace ths {
void register_keys(Homeserver&, Router&) {}
}  // namespace ths
namespace ths {
void Homeserver::mark_device_list_changed(const std::string& user_id) {
  db.run("INSERT OR REPLACE INTO device_list_changes (user_id, pos) VALUES (?,?)", user_id, next_pos());
}
}
