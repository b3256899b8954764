// The accessibility node of a text input (TextField, TextInput, TextArea, TextEdit), in place of Qt
// Quick's own: an editable text node whose text a screen reader can read, move through and edit
// (AT-SPI's Text and EditableText), named by its Accessible.name, else by its placeholder.
//
// A masked input (a password or recovery key: echo mode other than Normal) is a password text node
// that gives out no text: its value and its text are one mask character per typed character (none
// for NoEcho), and a copy from it copies those. Revealed (echo mode Normal), it reads as any input.
// Qt Quick's own node of a masked input gives out the typed text and hides the input's name.
#pragma once

#include <QAccessibleObject>
#include <QPointer>

class QQuickItem;

namespace tovren::ui::accessibility {

class TextFieldAccessible : public QAccessibleObject,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface,
                            public QAccessibleActionInterface {
 public:
  explicit TextFieldAccessible(QQuickItem* item);

  // Whether the object is a text input this node serves.
  static bool serves(const QObject* object);

  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text t, const QString& text) override;
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::EditableText; }
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  int selectionCount() const override;
  void addSelection(int start_offset, int end_offset) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start_offset, int end_offset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int start_offset, int end_offset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start_offset, int* end_offset) const override;

  // QAccessibleEditableTextInterface: edits as typing makes them (the input's textEdited follows).
  void deleteText(int start_offset, int end_offset) override;
  void insertText(int offset, const QString& text) override;
  void replaceText(int start_offset, int end_offset, const QString& text) override;

  // QAccessibleActionInterface: SetFocus only, as Qt Quick's node of an input.
  QStringList actionNames() const override;
  void doAction(const QString& action_name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QQuickItem* item() const;
  bool masked() const;
  bool read_only() const;
  // What the node gives out: the text, or for a masked input its mask.
  QString shown_text() const;
  // The item's Accessible attached object, once it has one; keeps a masked input's name readable.
  QObject* attached() const;
  void edited();

  mutable QPointer<QObject> attached_;
};

}  // namespace tovren::ui::accessibility
