// What the composer's keys and buttons do: Enter sends the text (as a reply while a reply target
// is set), the reply bar's cancel drops the target, and Up in an empty composer opens the editor
// on the user's newest message they may correct.
#pragma once

#include <string>

#include "records/records.h"
#include "ui/session_port/composer_sends.h"

namespace tovren::ui {

class RootUpdate;
struct RootState;

namespace composer {

// Sends the composer's text into the selected room and empties the composer; a text of white
// space alone stays where it is.
void send_composer_message(RootUpdate& u, const std::string& text);
// The send's outcome: a failure gives the text (and the reply target) back to an empty composer.
void apply_sent_message(RootUpdate& u, port::SentMessage sent);
// The reply bar's cancel.
void cancel_reply(RootUpdate& u);

// The newest message of the main timeline the user may correct; none when the newest own text
// message may not be corrected.
const ChatMessage* find_last_editable_own_message(const RootState& state);
// Up in the composer: true when it opened the editor (the key is then used up). Only an empty
// composer (white space counts as text) and no open editor.
bool edit_last_own_message(RootUpdate& u, const std::string& composer_text);

}  // namespace composer
}  // namespace tovren::ui
