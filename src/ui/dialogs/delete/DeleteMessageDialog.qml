import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "Delete message?": the room and the sender, the message's media, the message, the warning that it
// cannot be undone, then "Cancel" and "Delete". A failed deletion keeps the dialog open with its reason.
ModalDialogFrame {
    id: dialog
    required property DeleteMessageView view
    layerId: "message-editor-overlay"
    title: "Delete message?"
    closing: view.closing
    onBackdropClicked: view.cancelMessageDelete()

    Item {
        objectName: "message-editor-dialog"
        anchors.fill: parent
        anchors.margins: Theme.rem * 1.5

        Rectangle {
            objectName: "message-editor-content"
            width: Math.min(Theme.dialogWidth, parent.width * 0.9)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height * 0.85)
            x: (parent.width - width) / 2
            y: (parent.height - height) * 0.45
            radius: Theme.rem * 0.5
            color: Theme.panelBackground
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.25
                spacing: Theme.rem * 0.75
                Text {
                    text: dialog.title
                    color: Theme.text
                    font.pixelSize: Theme.rem * 1.25
                    font.weight: Font.Bold
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "message-editor-context"
                    Layout.fillWidth: true
                    text: dialog.view.deleteMessageContext
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                // The message's picture, video or file with its download.
                AttachmentPreview {
                    Layout.fillWidth: true
                    preview: dialog.view.deleteMessagePreview
                    onOpenPictureRequested: (eventId) => dialog.view.openPreviewPicture(eventId)
                    onRetryRequested: (eventId) => dialog.view.retryPreview(eventId)
                    onPlayRequested: (eventId) => dialog.view.playPreviewVideo(eventId)
                    onSaveRequested: (eventId) => dialog.view.savePreviewVideo(eventId)
                    onDownloadRequested: (eventId) => dialog.view.downloadAttachment(eventId)
                }
                Text {
                    Layout.fillWidth: true
                    text: "This removes the message for everyone in the room. This cannot be undone."
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "message-editor-body"
                    Layout.fillWidth: true
                    text: dialog.view.deleteMessageBody
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.rem
                    font.family: Theme.fontFamily
                }
                Text {
                    objectName: "message-editor-error"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: dialog.view.deleteMessageError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.failureText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: Theme.rem * 0.5
                    Repeater {
                        model: [{ id: "cancel-message-edit", label: "Cancel", destructive: false, busy: dialog.view.deleteMessageBusy },
                                { id: "save-message-edit", label: dialog.view.deleteMessageBusy ? "Saving…" : "Delete", destructive: true,
                                  busy: dialog.view.deleteMessageBusy }]
                        delegate: AbstractButton {
                            id: button
                            required property var modelData
                            objectName: modelData.id
                            text: modelData.label
                            // While the deletion is on its way neither button acts.
                            enabled: !modelData.busy
                            implicitWidth: label.implicitWidth + Theme.rem * 2
                            implicitHeight: Theme.controlHeightMl
                            focusPolicy: Qt.TabFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            onClicked: modelData.destructive ? dialog.view.confirmMessageDelete() : dialog.view.cancelMessageDelete()
                            Keys.onReturnPressed: clicked()
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            background: Rectangle {
                                radius: Theme.rem * 0.375
                                color: button.modelData.destructive ? (button.hovered ? Theme.dangerButton : Theme.dangerFill)
                                                                    : (button.hovered ? Theme.secondaryButtonHover : Theme.secondaryButton)
                                opacity: button.enabled ? 1 : 0.6
                                border.width: button.visualFocus ? Theme.focusRingWidth : 0
                                border.color: Theme.text
                            }
                            contentItem: label
                            Text {
                                id: label
                                text: button.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: Theme.strongText
                                font.pixelSize: Theme.rem * 0.875
                                font.weight: Font.DemiBold
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                }
            }
        }
    }
}
