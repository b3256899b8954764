import QtQuick

// Makes one item from `sourceComponent` while `active`, as a Loader does, for components that use
// the ids around them (`pragma ComponentBehavior: Bound`): a Loader makes its item in a context of its
// own, which a bound component refuses, while a Repeater makes it in the context the component was
// declared in. It is a focus scope, as a Loader is. With `sizesItem` the item takes this item's size
// (a Loader whose size is set: anchors, a layout) and this item's implicit size is the item's;
// without it, this item takes the item's own size.
FocusScope {
    id: holder
    property bool active: true
    property Component sourceComponent: null
    property bool sizesItem: true
    readonly property Item item: maker.made
    signal loaded()
    implicitWidth: !item ? 0 : sizesItem ? item.implicitWidth : item.width
    implicitHeight: !item ? 0 : sizesItem ? item.implicitHeight : item.height

    Repeater {
        id: maker
        property Item made: null
        model: holder.active && holder.sourceComponent ? 1 : 0
        delegate: holder.sourceComponent
        onItemAdded: (index, item) => {
            if (holder.sizesItem) {
                item.width = Qt.binding(() => holder.width)
                item.height = Qt.binding(() => holder.height)
            }
            made = item
            holder.loaded()
        }
        onItemRemoved: (index, item) => { if (made === item) made = null }
    }
}
