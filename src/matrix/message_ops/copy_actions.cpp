/*
 * Puts a message's text or link on the system clipboard, then confirms it through the notifier; an
 * empty notifier is skipped, since calling an empty std::function throws std::bad_function_call.
 */
#include "matrix/message_ops/copy_actions.h"

#include <QClipboard>
#include <QString>

namespace tovren::matrix {

void copy_message_text(const std::string& text, QClipboard& clipboard, const WindowNotifier& notify) {
  clipboard.setText(QString::fromStdString(text));
  if (notify) notify("Message text copied");
}

void copy_message_link(const std::optional<std::string>& link, QClipboard& clipboard, const WindowNotifier& notify) {
  if (!link) return;
  clipboard.setText(QString::fromStdString(*link));
  if (notify) notify("Message link copied");
}

}  // namespace tovren::matrix
