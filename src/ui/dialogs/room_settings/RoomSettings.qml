pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The room settings overlay: a sidebar with the room's picture, name, tabs and Leave button, and a
// main column with the chosen tab's page (General, Members or Permissions). Confirmations of
// irreversible and moderating actions are drawn above it.
ModalDialogFrame {
    id: dialog
    required property RoomSettingsView view
    layerId: "room-settings-overlay"
    title: view.subtitle
    closing: view.closing
    onBackdropClicked: view.close()

    readonly property color primary: Theme.text
    readonly property color muted: Theme.mutedText
    readonly property color cardBorder: Theme.border
    readonly property color cardBackground: Theme.panelBackground

    // The card's place: its set size at most, centred 1.5 rem inside the window.
    Item {
        anchors.centerIn: parent
        width: Math.min(Theme.roomSettingsWidth, parent.width - Theme.rem * 3)
        height: Math.min(Theme.roomSettingsHeight, parent.height - Theme.rem * 3)

        OverlayPanel {
            id: card
            objectName: "room-settings-card"
            anchors.margins: 0
            color: dialog.cardBackground
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            RowLayout {
                anchors.fill: parent
                spacing: 0

                // The sidebar.
                SettingsSidebarColumn {
                    objectName: "room-settings-sidebar"
                    Layout.fillHeight: true
                    Layout.preferredWidth: Theme.roomSettingsSidebarWidth
                    color: Theme.mainBackground
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.bottomMargin: Theme.rem * 0.75
                        spacing: Theme.rem * 0.5
                        Avatar { size: Theme.avatarSizeLPlus; circular: false; image: dialog.view.avatar; name: dialog.view.roomName }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: Theme.spacingXxs
                            Text {
                                objectName: "room-settings-room-name"
                                Layout.fillWidth: true
                                text: dialog.view.roomName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: dialog.primary
                                font.weight: Font.DemiBold
                                font.pixelSize: Theme.fontSize
                                font.family: Theme.fontFamily
                            }
                            Text {
                                text: dialog.view.subtitle
                                color: dialog.muted
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                        }
                    }
                    Repeater {
                        model: dialog.view.tabs
                        delegate: AbstractButton {
                            id: tabButton
                            required property string modelData
                            required property int index
                            readonly property bool selected: dialog.view.tab === index
                            objectName: "room-settings-tab-" + modelData
                            Layout.fillWidth: true
                            focusPolicy: Qt.TabFocus
                            hoverEnabled: true
                            Accessible.role: Accessible.PageTab
                            Accessible.name: modelData
                            topPadding: Theme.rem * 0.5
                            bottomPadding: Theme.rem * 0.5
                            leftPadding: Theme.rem * 0.75
                            background: Rectangle {
                                radius: Theme.rem * 0.375
                                color: tabButton.selected || tabButton.hovered ? Theme.inputBackground
                                                                              : "transparent"
                                border.width: tabButton.visualFocus ? Theme.focusRingWidth : 0
                                border.color: Theme.accent
                            }
                            contentItem: Text {
                                text: tabButton.modelData
                                color: tabButton.selected || tabButton.hovered ? dialog.primary : dialog.muted
                                font.weight: tabButton.selected ? Font.DemiBold : Font.Normal
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            onClicked: dialog.view.chooseTab(index)
                        }
                    }
                    Item { Layout.fillHeight: true }
                    Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: dialog.cardBorder }
                    SettingsAccentButton {
                        Layout.topMargin: Theme.rem * 0.5
                        label: dialog.view.leaveLabel
                        onClicked: dialog.view.leaveRoom()
                    }
                }

                // The main column.
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: Theme.controlHeightXxxl
                        Layout.leftMargin: Theme.rem * 1.25
                        Layout.rightMargin: Theme.rem * 0.75
                        Text {
                            objectName: "room-settings-title"
                            Layout.fillWidth: true
                            text: dialog.view.title
                            color: dialog.primary
                            font.weight: Font.DemiBold
                            font.pixelSize: Theme.fontSize
                            font.family: Theme.fontFamily
                        }
                        PanelCloseButton {
                            objectName: "close-room-settings"
                            label: "Close conversation settings"
                            onClicked: dialog.view.close()
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: Theme.hairline; color: dialog.cardBorder }
                    ScrollColumn {
                        objectName: "room-settings-content"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        padding: Theme.rem * 1.25
                        Item {
                            width: Math.min(Theme.dialogContentWidth, parent.width)
                            implicitHeight: dialog.view.tab === RoomSettingsView.General ? general.implicitHeight
                                          : dialog.view.tab === RoomSettingsView.Members ? members.implicitHeight
                                          : dialog.view.tab === RoomSettingsView.Permissions ? permissions.implicitHeight : notifications.implicitHeight
                            RoomSettingsGeneral { id: general; width: parent.width; visible: dialog.view.tab === 0; view: dialog.view }
                            RoomSettingsMembers { id: members; width: parent.width; visible: dialog.view.tab === 1; view: dialog.view }
                            RoomSettingsPermissions { id: permissions; width: parent.width; visible: dialog.view.tab === 2; view: dialog.view }
                            RoomSettingsNotifications { id: notifications; width: parent.width; visible: dialog.view.tab === 3; view: dialog.view }
                        }
                    }
                }
            }

            // A confirmation, above the whole card.
            Rectangle {
                objectName: "room-settings-confirm"
                anchors.fill: parent
                visible: dialog.view.confirmationOpen
                color: Theme.scrim
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
                Rectangle {
                    width: Theme.confirmationWidth
                    height: confirmColumn.implicitHeight + Theme.rem * 2.5
                    anchors.centerIn: parent
                    radius: Theme.rem * 0.5
                    color: Theme.mainBackground
                    border.width: Theme.borderWidth
                    border.color: dialog.cardBorder
                    ColumnLayout {
                        id: confirmColumn
                        anchors.fill: parent
                        anchors.margins: Theme.rem * 1.25
                        spacing: Theme.rem * 0.75
                        Text {
                            objectName: "room-settings-confirm-title"
                            text: dialog.view.confirmationTitle
                            color: dialog.primary
                            font.weight: Font.Bold
                            font.pixelSize: Theme.rem * 1.125
                            font.family: Theme.fontFamily
                        }
                        Text {
                            objectName: "room-settings-confirm-text"
                            Layout.fillWidth: true
                            text: dialog.view.confirmationText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: dialog.primary
                            font.pixelSize: Theme.rem * 0.875
                            font.family: Theme.fontFamily
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: Theme.rem * 0.5
                            TextButton {
                                objectName: "room-settings-confirm-cancel"
                                text: "Cancel"
                                onClicked: dialog.view.cancelConfirmation()
                            }
                            SettingsAccentButton {
                                objectName: "room-settings-confirm-ok"
                                label: "OK"
                                control: dialog.view.confirmationOk
                                onClicked: dialog.view.confirm()
                            }
                        }
                    }
                }
            }
        }
    }
}
