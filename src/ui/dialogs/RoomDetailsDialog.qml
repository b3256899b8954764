import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "About this conversation": the full name and topic of a room in a modal card, placed a little
// above the middle. A press beside the card, its close button or Escape closes it.
ModalDialogFrame {
    id: dialog
    required property LayerStackView view
    layerId: "room-details-overlay"
    title: view.roomDetailsTitle
    closing: Array.from(view.closingLayers).includes(layerId)
    onBackdropClicked: view.dismissRoomDetails()

    RaisedCenterColumn {
        objectName: "room-details-backdrop"

        Rectangle {
            id: card
            objectName: "room-details-card"
            width: Math.min(Theme.dialogWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height)
            radius: Theme.rem * 0.5
            color: Theme.panelBackground
            // A press inside the card stays there.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.25
                spacing: Theme.rem
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: dialog.view.roomDetailsCaption
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    PanelCloseButton {
                        objectName: "close-room-details"
                        label: dialog.view.roomDetailsCloseLabel
                        onClicked: dialog.view.dismissRoomDetails()
                    }
                }
                ScrollView {
                    objectName: "room-details-content"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 0
                    implicitHeight: details.implicitHeight
                    contentWidth: availableWidth
                    ColumnLayout {
                        id: details
                        width: parent.width
                        spacing: Theme.rem
                        Text {
                            objectName: "room-details-name"
                            Layout.fillWidth: true
                            text: dialog.view.roomDetailsName
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.text
                            font.pixelSize: Theme.rem * 1.25
                            font.weight: Font.Bold
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "room-details-topic"
                            Layout.fillWidth: true
                            text: dialog.view.roomDetailsTopic
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.text
                            font.pixelSize: Theme.rem
                            font.family: Theme.fontFamily
                        }
                    }
                }
            }
        }
    }
}
