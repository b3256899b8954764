#include "homeserver.h"
namespace ths {
void register_search(Homeserver&, Router&) {}
}  // namespace ths
