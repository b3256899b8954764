import QtQuick

// Makes one item from `sourceComponent` while `active`, as a Loader does, for components that use
// the ids around them (`pragma ComponentBehavior: Bound`): a Loader makes its item in a context of its
// own, which a bound component refuses, while a Repeater makes it in the context the component was
// declared in. It is a focus scope, as a Loader is. As with a Loader, the item takes this item's size when that is set from outside
// (anchors, a layout), and this item takes the item's implicit size otherwise.
FocusScope {
    id: holder
    property bool active: true
    property Component sourceComponent: null
    readonly property Item item: maker.made
    signal loaded()
    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0

    Repeater {
        id: maker
        property Item made: null
        model: holder.active && holder.sourceComponent ? 1 : 0
        delegate: holder.sourceComponent
        onItemAdded: (index, item) => {
            item.width = Qt.binding(() => holder.width)
            item.height = Qt.binding(() => holder.height)
            made = item
            holder.loaded()
        }
        onItemRemoved: (index, item) => { if (made === item) made = null }
    }
}
