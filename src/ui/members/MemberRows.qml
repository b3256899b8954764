import QtQuick
import Tovren

// The member panel's list, typed: its section headings reach the member list view through
// `ListView.view` for their icons.
ListView {
    property MemberListView view: null
    section.delegate: Item {
        id: heading
        required property string section
        readonly property MemberRows list: ListView.view as MemberRows
        objectName: "member-section"
        width: heading.list ? heading.list.width : 0
        height: section.length > 0 ? 34 : 0
        visible: section.length > 0
        Row {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: Theme.rem * 0.5
            anchors.bottomMargin: Theme.rem * 0.25
            spacing: Theme.rem * 0.5
            Icon {
                objectName: "member-section-icon-" + name
                anchors.verticalCenter: parent.verticalCenter
                name: heading.list && heading.list.view ? heading.list.view.sectionIcon(heading.section) : ""
                size: 14
                color: Theme.mutedText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: heading.section
                color: Theme.mutedText
                font.pixelSize: Theme.rem * 0.75
                font.weight: Font.DemiBold
                font.family: Theme.fontFamily
            }
        }
    }
}
