// The main window's close: before the window goes, the active composer draft is stored and the
// drafts file written, the call is left and the queued usage events get a short chance to be sent.
// The window system asks the root whether it may close; the root answers at once and, when there is
// work to wait for, finishes the close itself. A failed drafts write keeps the window open, with the
// text still in the composer and the failure in the status line.
#pragma once

#include <chrono>
#include <string>

#include "ui/app/root_update.h"

namespace tovren::ui {

// How long the call leave and the usage flush may each hold the close: an unreachable server must
// not keep the window (and the process) alive.
inline constexpr std::chrono::milliseconds close_wait_bound{2000};

// The drafts write before closing failed: the window stays open, the close can be asked again.
void abandon_close(RootUpdate& update, const std::string& failure);

class Tovren;

// Opens the drafts store of the session, when it is still the root's (effect::OpenDraftsStore).
void open_session_drafts(Tovren& root, const SessionHandle& session);

}  // namespace tovren::ui
