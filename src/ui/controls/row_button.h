// The press surface of a sidebar row: a left click released over it, or the Space key while it
// holds the focus, activates it; it knows when the pointer is over it and draws its focus ring only
// for focus reached from the keyboard, as a button does. One plain item: a space can hold
// thousands of rooms and a frame makes a row's items for every row it shows, where a full button
// control costs several times as much.
#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class RowButton : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
  Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
  Q_PROPERTY(bool visualFocus READ visual_focus NOTIFY visualFocusChanged)

 public:
  explicit RowButton(QQuickItem* parent = nullptr);

  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  bool visual_focus() const { return visual_focus_; }

 signals:
  void clicked();
  void hoveredChanged();
  void pressedChanged();
  void visualFocusChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void hoverEnterEvent(QHoverEvent* event) override;
  void hoverMoveEvent(QHoverEvent* event) override;
  void hoverLeaveEvent(QHoverEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void itemChange(ItemChange change, const ItemChangeData& data) override;

 private:
  void set_hovered(bool on);
  void set_pressed(bool on);
  void set_visual_focus(bool on);

  bool hovered_ = false;
  bool pressed_ = false;
  bool key_pressed_ = false;
  bool visual_focus_ = false;
};

}  // namespace tovren::ui
