pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tovren

// The files waiting in the draft, one card each in draft order, scrolled sideways when they do not
// fit. A picture shows its copy; any other file the download sign.
Rectangle {
    id: tray
    objectName: "pending-attachments"
    property ComposerView view: null  // the composer's view
    readonly property var cards: view ? view.attachments : []
    visible: cards.length > 0
    height: visible ? 234 : 0
    radius: 6
    color: Theme.inputBackground
    // The top corners are round, the bottom ones square where the next band joins.
    Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }

    ListView {
        id: list
        objectName: "pending-attachments-list"
        anchors.fill: parent
        anchors.margins: 8
        orientation: ListView.Horizontal
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: tray.cards
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "pending-attachment-" + modelData.index
            width: 216
            height: list.height
            radius: 6
            clip: true
            color: Theme.panelBackground
            border.width: 1
            border.color: Theme.strongBorder
            Accessible.role: Accessible.Grouping
            Accessible.name: modelData.name
            TextTooltip { text: card.modelData.name }

            Column {
                x: 8
                y: 8
                width: parent.width - 16
                spacing: 8
                Rectangle {
                    width: parent.width
                    height: 176
                    radius: 6
                    color: Theme.inputBackground
                    Image {
                        objectName: "pending-attachment-preview-" + card.modelData.index
                        visible: card.modelData.image
                        anchors.fill: parent
                        source: card.modelData.image ? card.modelData.source : ""
                        sourceSize.width: 400
                        sourceSize.height: 352
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                    }
                    Icon {
                        objectName: "pending-attachment-file-" + card.modelData.index
                        visible: !card.modelData.image
                        anchors.centerIn: parent
                        name: "download"
                        size: 40
                        color: Theme.mutedText
                    }
                }
                Text {
                    objectName: "pending-attachment-name-" + card.modelData.index
                    width: parent.width
                    text: card.modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.pixelSize: 14
                    font.family: Theme.fontFamily
                }
            }
            AbstractButton {
                id: remove
                objectName: "remove-attachment-" + card.modelData.index
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 4
                width: 32
                height: 32
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Remove attachment"
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TextTooltip { text: "Remove attachment" }
                background: Rectangle { radius: 6; color: remove.hovered ? Theme.tileHover : Theme.controlBackground }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "trash"; size: 20; color: Theme.errorText } }
                onClicked: if (tray.view) tray.view.removeAttachment(card.modelData.index)
            }
        }
    }
}
