// Escape closes one thing per press: the topmost open layer, popup, menu or pending composer
// state, in a fixed order.
#pragma once

#include "ui/app/root_update.h"

namespace tovren::ui {

// What Escape must know beyond the root state.
struct EscapeContext {
  bool kit_modal_open = false;  // a kit dialog or drawer closes its own layer
  bool ringing_call = false;    // the incoming-call layer takes no Escape
  bool emoji_completion_open = false;  // Emoji: the composer's ":name" completion shows
};

// Closes the first open thing of the order; returns whether the key was used (the caller then
// stops it).
bool dismiss_topmost_overlay(RootUpdate& u, const EscapeContext& context);

}  // namespace tovren::ui
