// The name a file is shown and saved under.
#pragma once

#include <optional>
#include <string>

namespace tovren::ui {

// The name a file card shows and a save proposes: the last part of the name after "/" or "\",
// control characters and " * : < > ? | as "_", leading and trailing full stops and spaces removed,
// "attachment" for nothing left, and a leading "_" before a reserved device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, the digit also as a superscript one to three) before the first full stop.
std::string attachment_display_name(const std::optional<std::string>& file_name);

}  // namespace tovren::ui
