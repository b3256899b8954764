// Makes one item from `sourceComponent` while `active`, as a Loader does, for components that use
// the ids around them (`pragma ComponentBehavior: Bound`): a Loader makes its item in a context of
// its own, which a bound component refuses, so the item is made in the context the component was
// declared in. As with a Loader: it is a focus scope; it takes the item's size unless its own size
// is set (anchors, a layout, width and height), and then the item takes its size.
// With `file` in place of `sourceComponent` the item is made from that QML file (resolved against
// the document that holds this holder), so the file's types load when the item is first made
// rather than before the holder's own document makes its first object. `properties` are then the
// item's initial properties, set before it completes: a `Qt.binding(...)` among them stays a live
// binding, and a function under a handler's name (`onChosen`) is connected to that signal. Given
// as a function returning them (`properties: () => ({ ... })`), they are evaluated only when the
// item is made: a message row's holders mostly never make theirs.
// One plain item: a message row holds some fifteen of them and the window's buttons one each for
// their tooltips, where the same holder written in QML made a repeater and half a dozen bindings
// for every one.
#pragma once

#include <QJSValue>
#include <QPointer>
#include <QUrl>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tovren::ui {

class BoundLoader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool active READ active WRITE set_active NOTIFY activeChanged FINAL)
  Q_PROPERTY(QQmlComponent* sourceComponent READ source_component WRITE set_source_component NOTIFY
                 sourceComponentChanged FINAL)
  Q_PROPERTY(QUrl file READ file WRITE set_file NOTIFY fileChanged FINAL)
  Q_PROPERTY(QJSValue properties READ properties WRITE set_properties NOTIFY propertiesChanged FINAL)
  Q_PROPERTY(QQuickItem* item READ item NOTIFY itemChanged FINAL)

 public:
  explicit BoundLoader(QQuickItem* parent = nullptr);
  ~BoundLoader() override;

  bool active() const { return active_; }
  void set_active(bool on);
  QQmlComponent* source_component() const { return component_; }
  void set_source_component(QQmlComponent* component);
  QUrl file() const { return file_; }
  void set_file(const QUrl& file);
  QJSValue properties() const { return properties_; }
  void set_properties(const QJSValue& properties);
  QQuickItem* item() const { return item_; }

 signals:
  void activeChanged();
  void sourceComponentChanged();
  void fileChanged();
  void propertiesChanged();
  void itemChanged();
  // The item is made and sized.
  void loaded();

 protected:
  void componentComplete() override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  // Makes, replaces or drops the item to match `active` and the component.
  void refresh();
  void make();
  // The component the item is made from: `sourceComponent`, or the one made from `file`.
  QQmlComponent* maker();
  void set_initial_properties(QQuickItem* made);
  void drop();
  void follow_item_size();
  void fit_item();

  bool active_ = true;
  QPointer<QQmlComponent> component_;
  QUrl file_;
  QJSValue properties_;
  QPointer<QQmlComponent> file_component_;
  // Sets `properties` on an item from a function of this holder's document, so that bindings
  // among them are made in that document.
  QJSValue property_setter_;
  QPointer<QQuickItem> item_;
  QMetaObject::Connection width_followed_;
  QMetaObject::Connection height_followed_;
};

// A part of a message row that only some messages show (a reply quote, reactions, the edit mark).
// Made the first time its row shows it and then kept, hidden, while the list hands the row to
// messages without it: scrolling gives rows to new messages all the time, and making and dropping
// the part on every hand-over cost more than the rest of the row. With `ahead` it is made, hidden,
// before its row first shows it.
class RowPart : public tovren::ui::BoundLoader {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool wanted READ wanted WRITE set_wanted NOTIFY wantedChanged FINAL)
  Q_PROPERTY(bool ahead READ ahead WRITE set_ahead NOTIFY aheadChanged FINAL)

 public:
  explicit RowPart(QQuickItem* parent = nullptr);

  bool wanted() const { return wanted_; }
  void set_wanted(bool on);
  bool ahead() const { return ahead_; }
  void set_ahead(bool on);

 signals:
  void wantedChanged();
  void aheadChanged();

 private:
  void follow();

  bool wanted_ = false;
  bool ahead_ = false;
  bool made_ = false;
};

}  // namespace tovren::ui
