import QtQuick
import QtQuick.Controls

// The main window. Its content is the root view's workspace.
ApplicationWindow {
    id: window
    title: "Tovren"
    color: "#1e1f22"
    visible: false

    Item {
        id: workspace
        objectName: "tovren-root"
        property string keyContext: "Tovren"
        anchors.fill: parent
        focus: true

        Label {
            anchors.centerIn: parent
            text: "Tovren"
            color: "#dbdee1"
            font.pixelSize: 24
        }
    }
}
