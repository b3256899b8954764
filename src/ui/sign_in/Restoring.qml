pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Tovren

// The restoring screen: shown while the saved accounts load and the saved session reopens.
Rectangle {
    id: restoring
    objectName: "restoring-screen"
    property int phase: 0
    color: Theme.splashBackground

    Rectangle {
        anchors.centerIn: parent
        width: 300
        height: column.implicitHeight + 64
        radius: 8
        color: Theme.splashPanel
        border.color: Theme.fixedRaised
        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: 16
            Row {
                objectName: "restoring-dots"
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Repeater {
                    model: 3
                    Rectangle { required property int index; width: 10; height: 10; radius: 5; color: Theme.accent; opacity: index === restoring.phase ? 1.0 : 0.3 }
                }
            }
            Text { Layout.alignment: Qt.AlignHCenter; text: "Restoring your session"; color: Theme.fixedText; font.pixelSize: 16; font.weight: Font.DemiBold }
            Text { Layout.alignment: Qt.AlignHCenter; text: "Connecting to Matrix…"; color: Theme.fixedMutedText; font.pixelSize: 14 }
        }
    }
}
