import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovren

// The three columns: the space rail, the channel sidebar with the user widget, the conversation,
// and the member panel.
Item {
    id: workspace
    required property QtObject root
    objectName: "tovren-root"
    property string keyContext: "Tovren"
    focus: true

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ServerRail {
            Layout.fillHeight: true
            Layout.preferredWidth: 72
            view: workspace.root.serverRail
        }
        ColumnLayout {
            Layout.fillHeight: true
            Layout.fillWidth: false
            Layout.preferredWidth: 240
            Layout.maximumWidth: 240
            spacing: 0
            ChannelSidebar {
                Layout.fillWidth: true
                Layout.fillHeight: true
                view: workspace.root.channelSidebar
            }
            UserWidget {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                view: workspace.root.userWidget
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.mainBackground

            // The connection banner pushes the main area down instead of covering it.
            ConnectionBanner {
                id: connectionBanner
                anchors.top: parent.top
                width: parent.width
                view: workspace.root.connectionBanner
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: connectionBanner.implicitHeight
                spacing: 0
                visible: workspace.root.mainView === 1

                Rectangle {
                    objectName: "room-header"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 48
                    color: Theme.mainBackground
                    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        spacing: 8
                        Icon {
                            name: workspace.root.timeline.isVoiceChannel ? "speaker" : "hash"
                            size: 22
                            color: Theme.mutedText
                        }
                        Text {
                            text: workspace.root.timeline.roomTitle
                            color: Theme.strongText
                            font.pixelSize: Theme.fontSize
                            font.weight: Font.Bold
                            font.family: Theme.fontFamily
                        }
                        Rectangle {
                            visible: workspace.root.roomTopic.length > 0
                            width: 1
                            height: 24
                            color: Theme.border
                        }
                        Text {
                            Layout.fillWidth: true
                            text: workspace.root.roomTopic
                            elide: Text.ElideRight
                            color: Theme.mutedText
                            font.pixelSize: 14
                            font.family: Theme.fontFamily
                        }
                        IconButton { objectName: "open-threads"; iconName: "threads"; label: "Threads" }
                        IconButton { objectName: "open-pins"; iconName: "pin"; label: "Pinned messages" }
                        IconButton {
                            objectName: "toggle-member-list"
                            iconName: "members"
                            label: "Member list"
                            active: workspace.root.memberList.visible
                            onClicked: workspace.root.toggle_member_list()
                        }
                        Rectangle {
                            Layout.preferredWidth: 160
                            Layout.preferredHeight: 28
                            radius: 6
                            color: Theme.railBackground
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 8
                                Text {
                                    Layout.fillWidth: true
                                    text: "Search"
                                    color: Theme.mutedText
                                    font.pixelSize: 13
                                    font.family: Theme.fontFamily
                                }
                                Icon { name: "search"; size: 14; color: Theme.mutedText }
                            }
                        }
                    }
                }
                CallStage {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    view: workspace.root.callStage
                }
                Timeline {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    view: workspace.root.timeline
                }
                Composer {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    Layout.topMargin: 4
                    input: workspace.root.composerInput
                    roomTitle: workspace.root.timeline.roomTitle
                }
                Text {
                    objectName: "status-line"
                    visible: workspace.root.statusText.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.bottomMargin: 6
                    text: workspace.root.statusText
                    elide: Text.ElideRight
                    color: Theme.mutedText
                    font.pixelSize: 12
                    font.family: Theme.fontFamily
                }
            }
            Text {
                visible: workspace.root.mainView !== 1
                anchors.centerIn: parent
                text: workspace.root.statusText.length > 0 ? workspace.root.statusText : "Pick a conversation to get started"
                color: Theme.mutedText
                font.pixelSize: Theme.fontSize
                font.family: Theme.fontFamily
            }
        }
        MemberList {
            visible: workspace.root.memberList.visible
            Layout.fillHeight: true
            Layout.fillWidth: false
            Layout.preferredWidth: 240
            Layout.maximumWidth: 240
            view: workspace.root.memberList
        }
    }
}
