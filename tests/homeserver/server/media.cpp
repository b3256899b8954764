#include "homeserver.h"
namespace ths {
void register_media(Homeserver&, Router&) {}
}  // namespace ths
