import QtQuick
import Tovren

// Files dragged from the desktop over the conversation go to its composer's draft. The zone at the
// column's foot shows only while such a drag is over any part of the column.
DropArea {
    id: target
    objectName: "chat-file-drop"
    property ComposerView view: null  // the composer's view
    readonly property bool offered: view ? view.dropEnabled : false
    enabled: offered

    onEntered: drag => { drag.accepted = offered && drag.hasUrls }
    onDropped: drop => {
        if (!offered || !drop.hasUrls) return
        view.dropFiles(drop.urls)
        drop.accept(Qt.CopyAction)
    }

    Rectangle {
        id: zone
        objectName: "chat-file-drop-zone"
        visible: target.offered
        opacity: target.containsDrag ? 1 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Theme.spacingMPlus
        anchors.rightMargin: Theme.spacingMPlus
        anchors.bottomMargin: Theme.spacingM
        height: Theme.controlHeightHuge
        radius: Theme.radiusM
        color: Theme.accentTint
        border.width: Theme.borderWidth
        border.color: Theme.accent
        Row {
            anchors.centerIn: parent
            spacing: Theme.spacingM
            Icon { name: "plus"; size: Theme.iconSizeL; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "chat-file-drop-text"
                anchors.verticalCenter: parent.verticalCenter
                text: target.view ? target.view.dropText : ""
                color: Theme.text
                font.pixelSize: Theme.fontSizeM
                font.family: Theme.fontFamily
            }
        }
    }
}
