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
        width: Theme.restoringCardWidth
        height: column.implicitHeight + 2 * Theme.spacingXxxl
        radius: Theme.radiusL
        color: Theme.splashPanel
        border.color: Theme.fixedRaised
        ColumnLayout {
            id: column
            anchors.centerIn: parent
            spacing: Theme.spacingXl
            Row {
                objectName: "restoring-dots"
                Layout.alignment: Qt.AlignHCenter
                spacing: Theme.spacingM
                Repeater {
                    model: 3
                    Rectangle { required property int index; width: Theme.spacingMPlus; height: Theme.spacingMPlus; radius: Theme.radiusSPlus; color: Theme.accent; opacity: index === restoring.phase ? 1.0 : 0.3 }
                }
            }
            Text { Layout.alignment: Qt.AlignHCenter; text: "Restoring your session"; color: Theme.fixedText; font.pixelSize: Theme.fontSizeL; font.weight: Font.DemiBold }
            Text { Layout.alignment: Qt.AlignHCenter; text: "Connecting to Matrix…"; color: Theme.fixedMutedText; font.pixelSize: Theme.fontSizeM }
        }
    }
}
