#include "ui/sign_in/session_rejected.h"

namespace tovren::ui {

// The connection banner already shows "Sign-in required"; what else follows belongs to the sign-in family.
void apply_session_rejected(RootUpdate&) {}

}  // namespace tovren::ui
