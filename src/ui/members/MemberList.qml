import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// The member panel: its header with the member count and close button, the filter and sort
// pickers, and the members (grouped online and offline by role and presence), with typing badges.
Rectangle {
    id: panel
    required property QtObject view
    color: Theme.sidebarBackground
    implicitWidth: 240

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SidePanelHeader {
            title: panel.view.title
            iconName: "members"
            PanelCloseButton {
                objectName: "close-members"
                label: panel.view.closeLabel
                onClicked: panel.view.closePanel()
            }
        }
        Row {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.topMargin: 8
            spacing: 6
            OptionPicker {
                objectName: "members-filter"
                label: panel.view.filterLabel
                accessibleLabel: panel.view.filterPickerLabel
                entries: panel.view.filterEntries
                onChosen: (index) => {
                    panel.view.chooseFilter(index)
                    list.positionViewAtBeginning()
                }
            }
            OptionPicker {
                objectName: "members-sort"
                label: panel.view.sortLabel
                accessibleLabel: panel.view.sortPickerLabel
                entries: panel.view.sortEntries
                onChosen: (index) => {
                    panel.view.chooseSort(index)
                    list.positionViewAtBeginning()
                }
            }
        }

        ListView {
            id: list
            objectName: "member-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 4
            clip: true
            model: panel.view.members
            boundsBehavior: Flickable.StopAtBounds
            section.property: "section"
            section.delegate: Text {
                required property string section
                width: ListView.view.width
                height: section.length > 0 ? 34 : 0
                visible: section.length > 0
                leftPadding: 16
                verticalAlignment: Text.AlignBottom
                bottomPadding: 6
                text: section.toUpperCase()
                color: Theme.mutedText
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.6
                font.family: Theme.fontFamily
            }
            delegate: AbstractButton {
                id: member
                required property string userId
                required property string name
                required property var avatar
                required property bool online
                required property bool typing
                objectName: "member-" + userId
                width: ListView.view.width
                height: 44
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                opacity: online ? 1 : 0.45
                Accessible.role: Accessible.Button
                Accessible.name: name
                // The profile opens beside where the click landed.
                onClicked: {
                    var at = member.mapToItem(null, member.pressX, member.pressY)
                    panel.view.openProfile(userId, at.x, at.y)
                }
                background: Rectangle {
                    x: 8
                    width: parent.width - 16
                    radius: 6
                    color: member.hovered ? Theme.hoverBackground : "transparent"
                }
                contentItem: Item {
                    Item {
                        id: avatarBox
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        Avatar { anchors.fill: parent; size: 32; image: member.avatar; name: member.name }
                        Rectangle {
                            visible: member.online && !member.typing
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: -2
                            width: 14
                            height: 14
                            radius: 7
                            color: Theme.online
                            border.width: 3
                            border.color: panel.color
                        }
                        // Made only while the member types: a badge is a dozen items.
                        Loader {
                            anchors.fill: parent
                            active: member.typing
                            sourceComponent: Item { TypingBadge {} }
                        }
                    }
                    Text {
                        anchors.left: avatarBox.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: member.name
                        elide: Text.ElideRight
                        color: member.hovered ? Theme.strongText : Theme.text
                        font.pixelSize: Theme.fontSize * 0.95
                        font.weight: Font.Medium
                        font.family: Theme.fontFamily
                    }
                }
            }
        }
    }
}
