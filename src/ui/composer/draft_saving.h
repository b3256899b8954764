// The composer's text as the open conversation's draft: kept in the drafts store as the user types,
// and the drafts file written after a pause.
#pragma once

namespace tovren::ui {
class RootAccess;
}

namespace tovren::ui::composer {

// The composer's text is kept as the open conversation's draft in the store, and a debounced save
// of the drafts file is started. Nothing before the store is loaded.
void schedule_draft_save(RootAccess& root);
// Subscribes the debounced save to the user's changes of the composer.
void watch_composer_drafts(RootAccess& root);

}  // namespace tovren::ui::composer
