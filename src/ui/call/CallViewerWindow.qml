pragma ComponentBehavior: Bound
import QtQuick
import Tovren

// The pop-out call viewer's window: the viewer, once the root has handed it its view.
Window {
    id: window
    property CallViewerView view: null
    color: Theme.viewerBackground
    visible: false

    BoundLoader {
        anchors.fill: parent
        active: window.view !== null
        focus: true
        sourceComponent: CallViewer { view: window.view }
    }
}
