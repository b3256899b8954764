// The message row's "Copy Text" and "Copy Message Link": the text goes to the system clipboard as
// plain text and a short notification confirms it in the window.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QClipboard;

namespace tovren::matrix {

// Shows a notification text in the window's notification area.
using WindowNotifier = std::function<void(const std::string& message)>;

void copy_message_text(const std::string& text, QClipboard& clipboard, const WindowNotifier& notify);
// Does nothing (clipboard untouched, no notification) without a link.
void copy_message_link(const std::optional<std::string>& link, QClipboard& clipboard, const WindowNotifier& notify);

}  // namespace tovren::matrix
