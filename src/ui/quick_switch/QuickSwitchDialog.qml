pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "Jump to…": the query, the ranked rows (Up and Down move the highlight, Enter or a click opens
// a row) and the footer line, on a card centred with 45 % of the free height above it. A press
// beside the card closes it, as the close button and Escape do.
ModalDialogFrame {
    id: dialog
    required property QuickSwitchView view
    layerId: "quick-switch-backdrop"
    title: view.layerTitle
    closing: view.closing
    onBackdropClicked: view.dismiss()

    RaisedCenterColumn {
        id: position
        objectName: "quick-switch-position"

        Rectangle {
            id: card
            objectName: "quick-switch-dialog"
            width: Math.min(Theme.dialogWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height)
            radius: Theme.rem * 0.5
            color: Theme.panelBackground
            border.width: Theme.borderWidth
            border.color: Theme.separator
            clip: true
            // A press inside the card stays there.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            ColumnLayout {
                id: column
                anchors.fill: parent
                anchors.margins: Theme.rem * 1.25
                spacing: Theme.rem * 0.75

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "quick-switch-title"
                        Layout.fillWidth: true
                        text: dialog.view.title
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.25
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    PanelCloseButton {
                        objectName: "close-quick-switch"
                        label: dialog.view.closeLabel
                        onClicked: dialog.view.dismiss()
                    }
                }
                FormTextField {
                    objectName: "quick-switch-input"
                    Layout.fillWidth: true
                    input: dialog.view.queryInput
                    focus: true
                }
                ListView {
                    id: list
                    objectName: "quick-switch-results"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 0
                    Layout.preferredHeight: count === 0 ? empty.implicitHeight : Math.min(contentHeight, Theme.quickSwitchListHeight)
                    Layout.maximumHeight: Theme.quickSwitchListHeight
                    clip: true
                    spacing: Theme.rem * 0.25
                    boundsBehavior: Flickable.StopAtBounds
                    model: dialog.view.rows
                    // Each keystroke lists other rooms: their rows reuse the items of the last ones.
                    reuseItems: true
                    ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                    delegate: QuickSwitchResultRow {
                        width: list.width
                        onActivated: dialog.view.activate(index)
                    }
                    Text {
                        id: empty
                        objectName: "quick-switch-empty"
                        visible: list.count === 0
                        width: list.width
                        padding: Theme.rem
                        text: dialog.view.emptyText
                        wrapMode: Text.Wrap
                        color: Theme.mutedText
                        font.pixelSize: Theme.rem * 0.875
                        font.family: Theme.fontFamily
                    }
                    // The highlighted row stays in sight; a new query starts at the top.
                    function follow() {
                        if (count > 0) positionViewAtIndex(Math.min(dialog.view.highlighted, count - 1), ListView.Contain)
                    }
                    Connections {
                        target: dialog.view
                        function onRendered() { list.follow() }
                    }
                    Component.onCompleted: follow()
                }
                Text {
                    objectName: "quick-switch-footer"
                    Layout.fillWidth: true
                    text: dialog.view.footer
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.75
                    font.family: Theme.fontFamily
                }
            }
        }
    }
}
