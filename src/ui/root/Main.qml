import QtQuick
import QtQuick.Controls
import Tovren

// The main window. Its content is the root view's workspace, shown once the start-up has handed
// the root view to the window's `root` property.
ApplicationWindow {
    id: window
    property QtObject root: null
    title: "Tovren"
    color: Theme.mainBackground
    visible: false
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    Loader {
        anchors.fill: parent
        active: window.root !== null
        sourceComponent: Workspace { root: window.root }
    }
}
