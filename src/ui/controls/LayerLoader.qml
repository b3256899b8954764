import QtQuick

// Makes a layer (a dialog, a window's page, a pane) from its QML file while `open`, with
// `properties` as the item's initial properties, and drops it when closed. Named by its file
// rather than by its type, the layer's types are loaded when it first opens: every type a file
// names is loaded before that file's first object is made, so a window naming all its layers
// would load them all before its first frame. `file` is resolved against the file that sets it.
Loader {
    property bool open: false
    property url file
    property var properties: ({})
    onOpenChanged: make()
    Component.onCompleted: make()
    function make() {
        if (!open) source = ""
        else if (status === Loader.Null) setSource(file, properties)
    }
}
