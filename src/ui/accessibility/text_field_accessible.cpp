/*
 * Presents a Qt Quick text input to assistive technology by reading and writing the item's
 * properties by name and invoking its methods through the meta-object. Reads of the text go
 * through shown_text(), which applies the mask, so the value, text ranges, character count and hit
 * testing agree on one string. Edits check that the input is enabled and writable, change the
 * item, then end in edited() so the views follow. The one thing kept between calls is the cached
 * Accessible attached object; the rest is asked of the item each time.
 */
#include "ui/accessibility/text_field_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "ui/accessibility/control_accessibility.h"

namespace tovren::ui::accessibility {

namespace {

// TextInput's echo modes: Normal 0, NoEcho 1, Password 2, PasswordEchoOnEdit 3.
constexpr int kNormalEcho = 0;
constexpr int kNoEcho = 1;

// Invocation is by method name at run time, so a failed call is no compile error: `out` then stays
// empty and the caller sees empty text.
QString call_text(QObject* item, const char* method, int start, int end) {
  QString out;
  QMetaObject::invokeMethod(item, method, Q_RETURN_ARG(QString, out), Q_ARG(int, start), Q_ARG(int, end));
  return out;
}

}  // namespace

TextFieldAccessible::TextFieldAccessible(QQuickItem* item) : QAccessibleObject(item) {}

// inherits() also matches base classes by name, which is how TextField and TextArea are accepted
// through the types they derive from. Null gives false.
bool TextFieldAccessible::serves(const QObject* object) {
  return object && (object->inherits("QQuickTextInput") || object->inherits("QQuickTextEdit"));
}

// The cast holds because the constructor takes only a QQuickItem. QAccessibleObject's object()
// becomes null once the item is destroyed, and the methods here dereference it unchecked, so they
// may be called only while isValid() holds.
QQuickItem* TextFieldAccessible::item() const { return static_cast<QQuickItem*>(object()); }

bool TextFieldAccessible::masked() const {
  const QVariant echo = object()->property("echoMode");
  // TextEdit has no echoMode, so its property is invalid and it counts as unmasked.
  return echo.isValid() && echo.toInt() != kNormalEcho;
}

bool TextFieldAccessible::read_only() const { return object()->property("readOnly").toBool(); }

QString TextFieldAccessible::shown_text() const {
  QObject* input = object();
  const int length = input->property("length").toInt();
  if (masked()) {
    // Returns before a mask is built: with NoEcho even the number of typed characters stays
    // hidden.
    if (input->property("echoMode").toInt() == kNoEcho) return {};
    const QString mask = input->property("passwordCharacter").toString();
    // Only the first character of the mask string is repeated, to keep one mask character per
    // typed one: length 4 with "*" gives "****". Without a mask character a bullet stands in.
    return mask.isEmpty() ? QString(length, QChar(0x2022)) : mask.left(1).repeated(length);
  }
  // getText gives plain text, also of a rich-text edit.
  return call_text(input, "getText", 0, length);
}

QObject* TextFieldAccessible::attached() const {
  // The QPointer clears itself when the attached object is destroyed, and a lookup that found
  // nothing is not remembered, so either case leads to a new lookup on the next call.
  if (!attached_) attached_ = accessible_attached(object());
  // Qt Quick marks a masked input's attached object a password edit, and an attached object so
  // marked hides the name it holds; this node reports the masked state itself (state()), so the
  // mark is taken back whenever Qt Quick sets it again (an echo mode change, accessibility turned on).
  if (attached_ && attached_->property("passwordEdit").toBool()) attached_->setProperty("passwordEdit", false);
  return attached_;
}

QWindow* TextFieldAccessible::window() const { return item()->window(); }

QAccessibleInterface* TextFieldAccessible::parent() const { return parent_node(item()); }

QString TextFieldAccessible::text(QAccessible::Text t) const {
  switch (t) {
    case QAccessible::Name: {
      QString name;
      // Fetched through attached() rather than the cached pointer, since that call takes back the
      // password mark before the name is read.
      if (QObject* a = attached()) name = a->property("name").toString();
      return name.isEmpty() ? object()->property("placeholderText").toString() : name;
    }
    case QAccessible::Description:
      if (QObject* a = attached()) return a->property("description").toString();
      return {};
    case QAccessible::Value:
      return shown_text();
    default:
      return {};
  }
}

void TextFieldAccessible::setText(QAccessible::Text t, const QString& text) {
  if (t != QAccessible::Value) return;
  // The range comes from the input's own length, not characterCount(): with NoEcho the latter is 0
  // and the old text would stay in front of the new.
  replaceText(0, object()->property("length").toInt(), text);
}

QRect TextFieldAccessible::rect() const { return node_rect(item()); }

QAccessible::State TextFieldAccessible::state() const {
  QQuickItem* input = item();
  QAccessible::State state;
  state.invisible = node_invisible(input);
  state.disabled = !input->isEnabled();
  state.focusable = input->isEnabled();
  state.focused = input->hasActiveFocus();
  state.readOnly = read_only();
  state.editable = !read_only();
  state.multiLine = object()->inherits("QQuickTextEdit");
  state.passwordEdit = masked();
  state.selectableText = !masked();
  return state;
}

// The result is a bare void pointer and each base interface sits at its own address within the
// object, so every case must cast to its interface before returning.
void* TextFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
  switch (type) {
    case QAccessible::TextInterface:
      return static_cast<QAccessibleTextInterface*>(this);
    case QAccessible::EditableTextInterface:
      // Withheld from a read-only input. The edit methods check again, because a pointer fetched
      // earlier can outlast a change of readOnly and setText() gets to replaceText() without this
      // cast.
      return read_only() ? nullptr : static_cast<QAccessibleEditableTextInterface*>(this);
    case QAccessible::ActionInterface:
      return static_cast<QAccessibleActionInterface*>(this);
    default:
      return nullptr;
  }
}

void TextFieldAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  // Both offsets are already zero here, so an unknown index or an empty selection reports 0 to 0.
  if (selection_index != 0 || selectionCount() == 0) return;
  *start_offset = object()->property("selectionStart").toInt();
  *end_offset = object()->property("selectionEnd").toInt();
}

// An input has at most one selection, with index 0. Start 3 and end 7 count as one; 5 and 5 are
// just a caret and count as none.
int TextFieldAccessible::selectionCount() const {
  return object()->property("selectionStart").toInt() != object()->property("selectionEnd").toInt() ? 1 : 0;
}

// With a single selection to hold, adding one replaces the current one.
void TextFieldAccessible::addSelection(int start_offset, int end_offset) { setSelection(0, start_offset, end_offset); }

void TextFieldAccessible::removeSelection(int selection_index) {
  if (selection_index == 0) QMetaObject::invokeMethod(object(), "deselect");
}

void TextFieldAccessible::setSelection(int selection_index, int start_offset, int end_offset) {
  if (selection_index != 0) return;
  QMetaObject::invokeMethod(object(), "select", Q_ARG(int, start_offset), Q_ARG(int, end_offset));
}

int TextFieldAccessible::cursorPosition() const { return object()->property("cursorPosition").toInt(); }

void TextFieldAccessible::setCursorPosition(int position) { object()->setProperty("cursorPosition", position); }

// The end offset is exclusive: 1 to 3 of "hello" gives "el".
QString TextFieldAccessible::text(int start_offset, int end_offset) const {
  return shown_text().mid(start_offset, end_offset - start_offset);
}

int TextFieldAccessible::characterCount() const { return int(shown_text().size()); }

// positionToRectangle answers with the rectangle a caret would take at the offset, in item
// coordinates. It is mapped to the scene, then by the window to the screen; without a window there
// is no screen position and the result is empty.
QRect TextFieldAccessible::characterRect(int offset) const {
  QQuickItem* input = item();
  if (!input->window()) return {};
  QRectF box;
  QMetaObject::invokeMethod(input, "positionToRectangle", Q_RETURN_ARG(QRectF, box), Q_ARG(int, offset));
  const QRectF in_scene = input->mapRectToScene(box);
  return QRect(input->window()->mapToGlobal(in_scene.topLeft().toPoint()), in_scene.size().toSize());
}

int TextFieldAccessible::offsetAtPoint(const QPoint& point) const {
  const int count = characterCount();
  // The first match wins. Widening by one pixel lets a rectangle whose width rounded to zero still
  // contain a point.
  for (int offset = 0; offset < count; ++offset)
    if (characterRect(offset).adjusted(0, 0, 1, 0).contains(point)) return offset;
  return -1;
}

QString TextFieldAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
  // One run without attributes over the whole text.
  Q_UNUSED(offset);
  *start_offset = 0;
  *end_offset = characterCount();
  return {};
}

// Qt Quick emits textEdited for the user's own edits but not for insert or remove called from
// code, so it is emitted here by invoking the signal. The lookup first avoids a failed invocation
// on types without it.
void TextFieldAccessible::edited() {
  // As after typing: the views follow an input through its textEdited (TextEdit has none).
  if (object()->metaObject()->indexOfSignal("textEdited()") >= 0) QMetaObject::invokeMethod(object(), "textEdited");
}

void TextFieldAccessible::deleteText(int start_offset, int end_offset) {
  if (read_only() || !item()->isEnabled()) return;
  QMetaObject::invokeMethod(object(), "remove", Q_ARG(int, start_offset), Q_ARG(int, end_offset));
  edited();
}

void TextFieldAccessible::insertText(int offset, const QString& text) {
  if (read_only() || !item()->isEnabled()) return;
  QMetaObject::invokeMethod(object(), "insert", Q_ARG(int, offset), Q_ARG(QString, text));
  edited();
}

void TextFieldAccessible::replaceText(int start_offset, int end_offset, const QString& text) {
  // Checked before the first invocation, so a refused edit neither removes text nor emits
  // textEdited.
  if (read_only() || !item()->isEnabled()) return;
  QMetaObject::invokeMethod(object(), "remove", Q_ARG(int, start_offset), Q_ARG(int, end_offset));
  // Goes in at the start offset, which the removal leaves in place: replacing 1 to 3 of "hello"
  // with "XY" passes through "hlo" to "hXYlo". edited() follows once, after both steps, so its
  // listeners find the finished text.
  QMetaObject::invokeMethod(object(), "insert", Q_ARG(int, start_offset), Q_ARG(QString, text));
  edited();
}

QStringList TextFieldAccessible::actionNames() const {
  if (!item()->isEnabled()) return {};
  return {setFocusAction()};
}

void TextFieldAccessible::doAction(const QString& action_name) {
  // Enabled is tested again because the action list may have been read earlier. forceActiveFocus
  // also focuses the enclosing focus scopes, without which the input might not get active focus.
  if (action_name == setFocusAction() && item()->isEnabled()) item()->forceActiveFocus(Qt::OtherFocusReason);
}

}  // namespace tovren::ui::accessibility
