pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The channel notification popup: a floating side panel near the window's top right with the
// room's notification level picker. A click inside it stops there.
Item {
    id: popup
    required property NotificationPopupView view
    objectName: "channel-notifications-popup"
    // A press here leaves the transient popups open (a press elsewhere closes them).
    property bool keepsPopupsOpen: true
    visible: view.open
    readonly property color primaryText: Theme.text
    readonly property color mutedText: Theme.mutedText

    SidePanelFrame {
        anchors.fill: parent
        SidePanelHeader {
            title: popup.view.title
            iconName: "bell"
            PanelCloseButton {
                objectName: "close-notifications"
                label: popup.view.closeLabel
                onClicked: popup.view.close()
            }
        }
        ColumnLayout {
            objectName: "notification-level-picker"
            Layout.fillWidth: true
            Layout.margins: Theme.rem * 0.75
            spacing: Theme.spacingXxs
            Repeater {
                model: popup.view.options
                delegate: AbstractButton {
                    id: option
                    required property levelChoiceItem modelData
                    required property int index
                    objectName: modelData.id
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Theme.controlHeightL, labels.implicitHeight + Theme.spacingL)
                    enabled: !popup.view.saving
                    opacity: popup.view.saving ? 0.5 : 1
                    hoverEnabled: !popup.view.saving
                    focusPolicy: Qt.TabFocus
                    checkable: false
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.label
                    Accessible.checked: modelData.selected
                    Accessible.selected: modelData.selected
                    readonly property bool selected: modelData.selected
                    onClicked: popup.view.chooseOption(index)
                    background: Rectangle {
                        radius: Theme.rem * 0.25
                        color: option.hovered ? Theme.highlightBackground : "transparent"
                        border.width: option.visualFocus ? Theme.focusRingWidth : 0
                        border.color: Theme.accent
                    }
                    contentItem: contentRow
                    RowLayout {
                        id: contentRow
                        spacing: Theme.spacingM
                        ColumnLayout {
                            id: labels
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1  // the rest of the row, so every mark sits at its right end
                            Layout.leftMargin: Theme.spacingM
                            spacing: 0
                            Text {
                                text: option.modelData.label
                                color: popup.primaryText
                                font.pixelSize: Theme.rem * 0.875
                                font.family: Theme.fontFamily
                            }
                            Text {
                                visible: option.modelData.detail.length > 0
                                text: option.modelData.detail
                                color: popup.mutedText
                                font.pixelSize: Theme.rem * 0.75
                                font.family: Theme.fontFamily
                            }
                        }
                        Rectangle {
                            Layout.rightMargin: Theme.spacingM
                            width: Theme.iconSize
                            height: Theme.iconSize
                            radius: Theme.radiusXl
                            border.width: Theme.borderWidth
                            border.color: option.selected ? Theme.accent : popup.mutedText
                            color: option.selected ? Theme.accent : "transparent"
                            Rectangle {
                                visible: option.selected
                                anchors.centerIn: parent
                                width: Theme.spacingSPlus
                                height: Theme.spacingSPlus
                                radius: width / 2
                                color: Theme.strongText
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "notification-level-saving"
                visible: popup.view.saving
                text: popup.view.savingText
                color: popup.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
            Text {
                objectName: "notification-level-error"
                visible: popup.view.error.length > 0
                Layout.fillWidth: true
                text: popup.view.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.failureText
                font.pixelSize: Theme.rem * 0.75
                font.family: Theme.fontFamily
            }
        }
        Item { Layout.fillHeight: true }
    }
}
