#include "homeserver.h"
namespace ths {
void register_push(Homeserver&, Router&) {}
}  // namespace ths
namespace ths {
json Homeserver::default_push_rules(const std::string&) { return json::object(); }
json Homeserver::push_rules(const std::string&) { return json::object(); }
void Homeserver::record_notifications(const Event&) {}
}
