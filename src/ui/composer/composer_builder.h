// The composer's snapshot from the root state.
#pragma once

#include "ui/composer/composer_snapshot.h"

namespace tovren::ui {

struct RootState;

ComposerSnapshot build_composer_snapshot(const RootState& root);

}  // namespace tovren::ui
