#include "ui/controls/bound_loader.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>

namespace tovren::ui {

BoundLoader::BoundLoader(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemIsFocusScope); }

BoundLoader::~BoundLoader() {
  QObject::disconnect(width_followed_);
  QObject::disconnect(height_followed_);
}

void BoundLoader::set_active(bool on) {
  if (active_ == on) return;
  active_ = on;
  refresh();
  emit activeChanged();
}

void BoundLoader::set_source_component(QQmlComponent* component) {
  if (component_ == component) return;
  component_ = component;
  // A new component replaces the item made from the old one.
  if (item_) drop();
  refresh();
  emit sourceComponentChanged();
}

void BoundLoader::componentComplete() {
  QQuickItem::componentComplete();
  refresh();
}

void BoundLoader::refresh() {
  if (!isComponentComplete()) return;
  const bool wanted = active_ && component_;
  if (wanted && !item_) make();
  else if (!wanted && item_) drop();
}

void BoundLoader::make() {
  QQmlContext* context = component_->creationContext();
  if (!context) context = qmlContext(this);
  QObject* made = component_->beginCreate(context);
  auto* made_item = qobject_cast<QQuickItem*>(made);
  if (!made_item) {
    if (made) {
      component_->completeCreate();
      delete made;
      qmlWarning(this) << "BoundLoader: the component makes no item";
    } else {
      qmlWarning(this) << component_->errorString();
    }
    return;
  }
  QQmlEngine::setObjectOwnership(made_item, QQmlEngine::CppOwnership);
  made_item->setParent(this);
  made_item->setParentItem(this);
  component_->completeCreate();
  // The item may have turned this holder off while it completed.
  if (!active_ || !component_) {
    made_item->setParentItem(nullptr);
    made_item->deleteLater();
    return;
  }
  item_ = made_item;
  width_followed_ = connect(made_item, &QQuickItem::widthChanged, this, &BoundLoader::follow_item_size);
  height_followed_ = connect(made_item, &QQuickItem::heightChanged, this, &BoundLoader::follow_item_size);
  follow_item_size();
  fit_item();
  emit itemChanged();
  emit loaded();
}

void BoundLoader::drop() {
  QQuickItem* gone = item_;
  QObject::disconnect(width_followed_);
  QObject::disconnect(height_followed_);
  item_ = nullptr;
  setImplicitSize(0, 0);
  emit itemChanged();
  // Dropped once the code running now is done with it: a binding of the item itself may have
  // turned the holder off.
  gone->setParentItem(nullptr);
  gone->deleteLater();
}

void BoundLoader::follow_item_size() {
  if (item_) setImplicitSize(item_->width(), item_->height());
}

void BoundLoader::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  if (new_geometry.size() != old_geometry.size()) fit_item();
}

// While this item's size follows the item's, both are the same and nothing changes.
void BoundLoader::fit_item() {
  if (!item_) return;
  if (width() > 0 && item_->width() != width()) item_->setWidth(width());
  if (height() > 0 && item_->height() != height()) item_->setHeight(height());
}

RowPart::RowPart(QQuickItem* parent) : BoundLoader(parent) {
  set_active(false);
  setVisible(false);
  connect(this, &BoundLoader::loaded, this, [this] {
    if (!ahead_) made_ = true;
  });
}

void RowPart::set_wanted(bool on) {
  if (wanted_ == on) return;
  wanted_ = on;
  follow();
  emit wantedChanged();
}

void RowPart::set_ahead(bool on) {
  if (ahead_ == on) return;
  ahead_ = on;
  follow();
  emit aheadChanged();
}

void RowPart::follow() {
  set_active(wanted_ || made_ || ahead_);
  setVisible(wanted_);
}

}  // namespace tovren::ui
