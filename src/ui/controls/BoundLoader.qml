import QtQuick

// Makes one item from `sourceComponent` while `active`, as a Loader does, for components that use
// the ids around them (`pragma ComponentBehavior: Bound`): a Loader makes its item in a context of its
// own, which a bound component refuses, while a Repeater makes it in the context the component was
// declared in. As with a Loader: it is a focus scope; it takes the item's size unless its own size is
// set (anchors, a layout, width and height), and then the item takes its size.
FocusScope {
    id: holder
    property bool active: true
    property Component sourceComponent: null
    readonly property Item item: maker.made
    signal loaded()
    implicitWidth: item ? item.width : 0
    implicitHeight: item ? item.height : 0
    onWidthChanged: fitItem()
    onHeightChanged: fitItem()
    // While this item's size follows the item's, both are the same and nothing changes.
    function fitItem() {
        if (!item) return
        if (width > 0 && item.width !== width) item.width = width
        if (height > 0 && item.height !== height) item.height = height
    }

    Repeater {
        id: maker
        property Item made: null
        model: holder.active && holder.sourceComponent ? 1 : 0
        delegate: holder.sourceComponent
        onItemAdded: (index, item) => {
            made = item
            holder.fitItem()
            holder.loaded()
        }
        onItemRemoved: (index, item) => { if (made === item) made = null }
    }
}
