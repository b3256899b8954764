pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// "Add a Space": the chooser in front of the space tasks, creating a space or joining one by its
// address. Each row opens the dialog in its mode.
ModalDialogFrame {
    id: menu
    required property SpaceDialogView view
    layerId: "add-space-menu-layer"
    title: view.title
    closing: view.menuClosing
    onBackdropClicked: view.dismiss()

    RaisedCenterColumn {
        objectName: "add-space-dismiss"

        Rectangle {
            objectName: "add-space-menu"
            width: Math.min(Theme.addSpaceMenuWidth, parent.width)
            height: Math.min(column.implicitHeight + Theme.rem * 2.5, parent.height)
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
                        text: menu.view.title
                        color: Theme.text
                        font.pixelSize: Theme.rem * 1.25
                        font.weight: Font.Bold
                        font.family: Theme.fontFamily
                    }
                    PanelCloseButton {
                        objectName: "close-add-space"
                        label: "Close add a space"
                        onClicked: menu.view.dismiss()
                    }
                }
                Text {
                    Layout.fillWidth: true
                    text: menu.view.description
                    wrapMode: Text.Wrap
                    color: Theme.mutedText
                    font.pixelSize: Theme.rem * 0.875
                    font.family: Theme.fontFamily
                }
                Repeater {
                    model: menu.view.menuOptions
                    delegate: AbstractButton {
                        id: option
                        required property spaceMenuOptionItem modelData
                        objectName: modelData.elementId
                        Layout.fillWidth: true
                        padding: Theme.rem * 0.75
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        focusPolicy: Qt.TabFocus
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title
                        Accessible.description: modelData.description
                        onClicked: menu.view.openMode(modelData.mode)
                        Keys.onReturnPressed: menu.view.openMode(modelData.mode)
                        Keys.onEnterPressed: menu.view.openMode(modelData.mode)
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        background: Rectangle {
                            radius: Theme.rem * 0.375
                            color: option.hovered ? Theme.inputBackground : "transparent"
                            border.width: option.visualFocus ? Theme.focusRingWidth : Theme.borderWidth
                            border.color: option.visualFocus ? Theme.accent : Theme.border
                        }
                        contentItem: optionRow
                        RowLayout {
                            id: optionRow
                            spacing: Theme.rem * 0.75
                            Icon {
                                name: option.modelData.icon
                                size: Theme.iconSizeXl
                                color: Theme.accent
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: Theme.spacingXxs
                                Text {
                                    Layout.fillWidth: true
                                    text: option.modelData.title
                                    color: Theme.text
                                    font.weight: Font.DemiBold
                                    font.pixelSize: Theme.rem
                                    font.family: Theme.fontFamily
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: option.modelData.description
                                    wrapMode: Text.Wrap
                                    color: Theme.mutedText
                                    font.pixelSize: Theme.rem * 0.875
                                    font.family: Theme.fontFamily
                                }
                            }
                            Icon {
                                name: "chevron-right"
                                size: Theme.iconSizeS
                                color: Theme.mutedText
                            }
                        }
                    }
                }
            }
        }
    }
}
