import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "Join with Address": a room id, an alias or a matrix.to link, joined with the Join button or
// Enter. A failed join is shown in the card, which stays open while a join runs.
ModalDialogFrame {
    id: dialog
    required property JoinDialogView view
    layerId: "space-dialog-overlay"
    title: view.title
    closing: view.closing
    onBackdropClicked: view.dismiss()

    Item {
        objectName: "space-dialog-dismiss"
        anchors.fill: parent
        anchors.margins: Theme.rem * 1.5

        Rectangle {
            id: card
            objectName: "space-dialog-card"
            width: Math.min(Theme.dialogWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height)
            x: (parent.width - width) / 2
            y: (parent.height - height) * 0.45
            radius: Theme.rem * 0.5
            color: Theme.mainBackground
            border.width: Theme.borderWidth
            border.color: Theme.separator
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
                        text: dialog.view.title
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.25
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    PanelCloseButton {
                        objectName: "close-space-dialog"
                        label: dialog.view.closeLabel
                        onClicked: dialog.view.dismiss()
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.view.description
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                FormTextField {
                    id: address
                    objectName: "space-address"
                    Layout.fillWidth: true
                    input: dialog.view.addressInput
                    focus: true
                    Keys.onReturnPressed: dialog.view.submit()
                    Keys.onEnterPressed: dialog.view.submit()
                }
                Text {
                    objectName: "space-dialog-error"
                    visible: dialog.view.error.length > 0
                    Layout.fillWidth: true
                    text: dialog.view.error
                    // The homeserver's words: never read as markup.
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.failureText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                AbstractButton {
                    id: submit
                    objectName: "space-dialog-submit"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.controlHeightXxl
                    focusPolicy: Qt.TabFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: dialog.view.submitLabel
                    onClicked: dialog.view.submit()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    background: Rectangle {
                        radius: Theme.rem * 0.375
                        color: Theme.accent
                        border.width: submit.visualFocus ? Theme.focusRingWidth : 0
                        border.color: Theme.text
                    }
                    contentItem: Text {
                        text: dialog.view.submitLabel
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.railBackground
                        font.pixelSize: Theme.rem
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
