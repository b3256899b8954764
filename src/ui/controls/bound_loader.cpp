#include "ui/controls/bound_loader.h"

#include <QQmlContext>
#include <QQmlExpression>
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

void BoundLoader::set_file(const QUrl& file) {
  if (file_ == file) return;
  file_ = file;
  if (file_component_) file_component_->deleteLater();
  file_component_ = nullptr;
  if (item_ && !component_) drop();
  refresh();
  emit fileChanged();
}

void BoundLoader::set_properties(const QJSValue& properties) {
  // Initial values: an item already made keeps its own.
  properties_ = properties;
  emit propertiesChanged();
}

void BoundLoader::componentComplete() {
  QQuickItem::componentComplete();
  refresh();
}

void BoundLoader::refresh() {
  if (!isComponentComplete()) return;
  const bool wanted = active_ && (component_ || !file_.isEmpty());
  if (wanted && !item_) make();
  else if (!wanted && item_) drop();
}

QQmlComponent* BoundLoader::maker() {
  if (component_) return component_;
  if (!file_component_) {
    QQmlContext* context = qmlContext(this);
    // Loaded at once: the file is in the program's resources, and its types are usually loaded
    // already by the time a second holder makes it.
    file_component_ = new QQmlComponent(qmlEngine(this), context->resolvedUrl(file_),
                                        QQmlComponent::PreferSynchronous, this);
  }
  return file_component_;
}

void BoundLoader::make() {
  QQmlComponent* component = maker();
  if (!component->isReady()) {
    qmlWarning(this) << component->errorString();
    return;
  }
  QQmlContext* context = component->creationContext();
  if (!context) context = qmlContext(this);
  QObject* made = component->beginCreate(context);
  auto* made_item = qobject_cast<QQuickItem*>(made);
  if (!made_item) {
    if (made) {
      component->completeCreate();
      delete made;
      qmlWarning(this) << "BoundLoader: the component makes no item";
    } else {
      qmlWarning(this) << component->errorString();
    }
    return;
  }
  QQmlEngine::setObjectOwnership(made_item, QQmlEngine::CppOwnership);
  made_item->setParent(this);
  made_item->setParentItem(this);
  if (component == file_component_) set_initial_properties(made_item);
  component->completeCreate();
  // The item may have turned this holder off while it completed.
  QQmlComponent* current = component_ ? component_.data() : file_component_.data();
  if (!active_ || current != component) {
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

void BoundLoader::set_initial_properties(QQuickItem* made) {
  // A function is called now, so that a holder that never makes its item evaluates none of it.
  const QJSValue values = properties_.isCallable() ? properties_.call() : properties_;
  if (!values.isObject()) return;
  QQmlEngine* engine = qmlEngine(this);
  if (property_setter_.isUndefined()) {
    QQmlExpression setter(qmlContext(this), this, QStringLiteral(R"((function (item, values) {
      for (const name in values) {
        const value = values[name]
        if (/^on[A-Z]/.test(name) && typeof value === "function")
          item[name[2].toLowerCase() + name.slice(3)].connect(value)
        else
          item[name] = value
      }
    }))"));
    property_setter_ = setter.evaluate().value<QJSValue>();
  }
  const QJSValue done = property_setter_.call({engine->toScriptValue(made), values});
  if (done.isError()) qmlWarning(this) << done.toString();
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
