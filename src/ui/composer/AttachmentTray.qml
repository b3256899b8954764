pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The files waiting in the draft, one card each in draft order, scrolled sideways when they do not
// fit. A picture shows its copy; any other file the download sign.
Rectangle {
    id: tray
    objectName: "pending-attachments"
    property ComposerView view: null  // the composer's view
    readonly property var cards: view ? view.attachments : []
    visible: cards.length > 0
    height: visible ? Theme.attachmentTrayHeight : 0
    radius: Theme.radiusM
    color: Theme.inputBackground
    // The top corners are round, the bottom ones square where the next band joins.
    Rectangle { width: parent.width; height: parent.radius; anchors.bottom: parent.bottom; color: parent.color }

    ListView {
        id: list
        objectName: "pending-attachments-list"
        anchors.fill: parent
        anchors.margins: Theme.spacingM
        orientation: ListView.Horizontal
        spacing: Theme.spacingM
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: tray.cards
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
        delegate: Rectangle {
            id: card
            required property attachmentCardItem modelData
            objectName: "pending-attachment-" + modelData.index
            width: Theme.attachmentCardWidth
            height: list.height
            radius: Theme.radiusM
            clip: true
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.strongBorder
            Accessible.role: Accessible.Grouping
            Accessible.name: modelData.name
            TextTooltip { text: card.modelData.name }

            Column {
                x: Theme.spacingM
                y: Theme.spacingM
                width: parent.width - Theme.spacingXl
                spacing: Theme.spacingM
                Rectangle {
                    width: parent.width
                    height: Theme.attachmentPreviewHeight
                    radius: Theme.radiusM
                    color: Theme.inputBackground
                    Image {
                        objectName: "pending-attachment-preview-" + card.modelData.index
                        visible: card.modelData.image
                        anchors.fill: parent
                        source: card.modelData.image ? card.modelData.source : ""
                        sourceSize.width: Theme.attachmentThumbnailWidth
                        sourceSize.height: Theme.attachmentThumbnailHeight
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                    }
                    Icon {
                        objectName: "pending-attachment-file-" + card.modelData.index
                        visible: !card.modelData.image
                        anchors.centerIn: parent
                        name: "download"
                        size: Theme.iconSizeDisplay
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
                    font.pixelSize: Theme.fontSizeM
                    font.family: Theme.fontFamily
                }
            }
            AbstractButton {
                id: remove
                objectName: "remove-attachment-" + card.modelData.index
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: Theme.spacingXs
                width: Theme.controlHeight
                height: Theme.controlHeight
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Remove attachment"
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TextTooltip { text: "Remove attachment" }
                background: Rectangle { radius: Theme.radiusM; color: remove.hovered ? Theme.tileHover : Theme.controlBackground }
                contentItem: Item { Icon { anchors.centerIn: parent; name: "trash"; size: Theme.iconSize; color: Theme.errorText } }
                onClicked: if (tray.view) tray.view.removeAttachment(card.modelData.index)
            }
        }
    }
}
