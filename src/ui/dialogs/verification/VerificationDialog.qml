pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "Device verification": where the verification stands, the emoji to compare and the one or two
// actions that make sense now. Escape and the backdrop leave it open; only its buttons close it.
ModalDialogFrame {
    id: dialog
    required property VerificationDialogView view
    layerId: "verification-layer"
    title: "Device verification"
    closing: view.closing

    readonly property color stageColor: view.success ? Theme.accent
                                      : view.failure ? Theme.errorText
                                      : Theme.mutedText

    // The leading action wears the accent; `look` gives a refusing one its own colour.
    component KitButton: TextButton {
        required property string label
        objectName: "button-" + label
        text: label
        look: Theme.Primary
        enabled: dialog.view.actionsEnabled
        implicitWidth: implicitContentWidth + Theme.rem * 2
        implicitHeight: Theme.controlHeightM
        focusPolicy: Qt.StrongFocus
        // A hidden button takes no key; the focus it held goes to a button the dialog shows.
        Keys.onReturnPressed: if (visible && enabled) clicked()
        Keys.onSpacePressed: if (visible && enabled) clicked()
        onVisibleChanged: if (!visible && activeFocus && footerButton.visible) footerButton.forceActiveFocus()
    }

    Item {
        objectName: "verification-dialog"
        anchors.fill: parent
        anchors.margins: Theme.rem * 1.5

        Rectangle {
            objectName: "verification-dialog-card"
            width: Math.min(Theme.verificationDialogWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height)
            x: (parent.width - width) / 2
            y: (parent.height - height) / 2
            radius: Theme.rem * 0.75
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.border
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Flickable {
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.25
                contentHeight: column.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }

                ColumnLayout {
                    id: column
                    width: parent.width
                    spacing: Theme.rem * 0.75
                    Text {
                        text: dialog.title
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.125
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    Text {
                        objectName: "verification-stage"
                        Layout.fillWidth: true
                        text: dialog.view.stageText
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: dialog.stageColor
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                    KitButton {
                        visible: dialog.view.acceptShown
                        label: "Accept"
                        onClicked: dialog.view.runAction("accept")
                    }
                    Rectangle {
                        objectName: "verification-emoji-grid"
                        visible: dialog.view.compareShown
                        Layout.fillWidth: true
                        implicitHeight: grid.implicitHeight + Theme.rem * 2
                        radius: Theme.rem * 0.5
                        color: Theme.inputBackground
                        Flow {
                            id: grid
                            x: Theme.rem + Math.max(0, (parent.width - Theme.rem * 2 - implicitRowWidth) / 2)
                            y: Theme.rem
                            width: parent.width - Theme.rem * 2 - Math.max(0, (parent.width - Theme.rem * 2 - implicitRowWidth) / 2)
                            spacing: Theme.rem * 0.5
                            // The widest full row, so the tiles sit in the middle of the grid.
                            readonly property real tileStep: 72 + Theme.rem * 0.5
                            readonly property int perRow: Math.max(1, Math.floor((parent.width - Theme.rem * 2 + Theme.rem * 0.5) / tileStep))
                            readonly property real implicitRowWidth: Math.min(perRow, dialog.view.emojis.length) * tileStep - Theme.rem * 0.5
                            Repeater {
                                model: dialog.view.emojis
                                delegate: Column {
                                    required property sasEmojiItem modelData
                                    required property int index
                                    objectName: "sas-emoji-" + index
                                    width: Theme.sasEmojiWidth
                                    spacing: Theme.rem * 0.25
                                    bottomPadding: Theme.rem * 0.25
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.description
                                    Text {
                                        objectName: "sas-emoji-symbol-" + parent.index
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: parent.modelData.symbol
                                        font.family: "Noto Color Emoji"
                                        font.pixelSize: Theme.rem * 1.875
                                        lineHeight: Theme.sasEmojiLineHeight
                                        lineHeightMode: Text.FixedHeight
                                    }
                                    Text {
                                        objectName: "sas-emoji-description-" + parent.index
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: parent.modelData.description
                                        wrapMode: Text.Wrap
                                        color: Theme.mutedText
                                        font.pixelSize: Theme.rem * 0.75
                                        font.family: Theme.fontFamily
                                    }
                                }
                            }
                        }
                    }
                    RowLayout {
                        visible: dialog.view.compareShown
                        spacing: Theme.rem * 0.5
                        KitButton { label: "They match"; onClicked: dialog.view.runAction("confirm") }
                        KitButton { label: "They don't match"; look: Theme.Danger; onClicked: dialog.view.runAction("mismatch") }
                    }
                    Text {
                        objectName: "verification-message"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: dialog.view.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.75
                        font.family: Theme.fontFamily
                    }
                    KitButton {
                        id: footerButton
                        label: dialog.view.footerLabel
                        look: dialog.view.footerCancels ? Theme.Neutral : Theme.Primary
                        enabled: dialog.view.actionsEnabled && !dialog.view.closing
                        onClicked: dialog.view.pressFooter()
                    }
                }
            }
        }
    }
}
