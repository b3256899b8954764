// What the composer's keys and buttons do: Enter sends the text (as a reply while a reply target
// is set), the reply bar's cancel drops the target, and Up in an empty composer opens the editor
// on the user's newest message they may correct.
#pragma once

#include <string>

#include "records/records.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

// Sends the composer's text (with the conversation's stored attachments) into the selected room
// as an outbox entry and empties the composer; a text of white space alone stays where it is. A
// refused send stays in the outbox as the one copy of the text, shown as a "Not sent" row.
void send_composer_message(RootUpdate& u, const std::string& text);
// The reply bar's cancel.
void cancel_reply(RootUpdate& u);

// The newest message of the main timeline the user may correct; none when the newest own text
// message may not be corrected.
const ChatMessage* find_last_editable_own_message(const RootState& state);
// Up in the composer: true when it opened the editor (the key is then used up). Only an empty
// composer (white space counts as text) and no open editor. The thread pane's composer (run in
// its bracket) opens the newest own message of its thread instead.
bool edit_last_own_message(RootUpdate& u, const std::string& composer_text);

}  // namespace composer
}  // namespace tovren::ui
