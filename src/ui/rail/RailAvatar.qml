import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A space or direct chat in the rail: its picture with the marker, badge and voice mark. Entering
// and leaving the picture reports the hover, so the rail's floating label follows the pointer.
AbstractButton {
    id: item
    property string label: ""
    property var picture: undefined
    property bool isCurrent: false
    property bool showUnread: false
    property bool pointerOn: false  // the snapshot's hover flag
    property real tooltipY: 0
    // The voice mark: its element id, accessible label and tooltip (no label: no mark), its look.
    property string voiceId: ""
    property string voiceLabel: ""
    property string voiceTooltip: ""
    property bool ownCall: false
    // The badge: its element id, its count, and whether it is drawn for a count of 0 too.
    property string badgeId: ""
    property real badge: 0
    property bool alwaysBadge: false
    signal activated()
    signal hoverReported(bool inside)
    width: Theme.railWidth
    height: Theme.controlHeightXxl
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    // A screen reader reads a button, not what is drawn in it: the badge's count follows the name.
    Accessible.description: badgePill.visible && item.badge > 0 ? badgePill.text : ""
    Accessible.selected: isCurrent
    onClicked: item.activated()
    onHoveredChanged: item.hoverReported(hovered)

    RailMarker {
        x: 0
        itemId: item.objectName
        selected: item.isCurrent
        unread: item.showUnread
        hovered: item.pointerOn
    }
    Avatar {
        id: picture
        anchors.centerIn: parent
        size: Theme.avatarSizeL
        circular: !(item.isCurrent || item.hovered)
        image: item.picture
        name: item.label
    }
    UnreadBadge {
        id: badgePill
        objectName: item.badgeId
        visible: item.alwaysBadge || item.badge > 0
        count: item.badge
        anchors.right: picture.right
        anchors.bottom: picture.bottom
        anchors.rightMargin: -Theme.spacingXs
        anchors.bottomMargin: -Theme.spacingXxs
        // Takes the press, so it never reaches the button under it.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: item.activated()
        }
    }
    AbstractButton {
        id: voiceMark
        objectName: item.voiceId
        visible: item.voiceLabel.length > 0
        anchors.right: picture.right
        anchors.top: picture.top
        anchors.topMargin: -Theme.spacingXs
        width: Theme.iconSizeL
        height: Theme.iconSizeL
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: item.voiceLabel
        onClicked: item.activated()
        background: Rectangle {
            radius: Theme.radiusXlPlus
            color: Theme.tooltipBackground
        }
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: Theme.iconSizeM
                height: Theme.iconSizeM
                radius: Theme.radiusLPlus
                color: item.ownCall ? Theme.accent : Theme.deepBackground
                Icon {
                    anchors.centerIn: parent
                    name: "speaker"
                    size: Theme.iconSizeXxsPlus
                    color: item.ownCall ? Theme.railBackground : Theme.strongText
                }
            }
        }
        LazyTooltip { text: item.voiceTooltip; shown: voiceMark.hovered }
        MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; acceptedButtons: Qt.NoButton }
    }
}
