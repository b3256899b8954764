import QtQuick
import QtQuick.Controls
import Tovren

// A fixed item of the rail (home, direct messages, discover, add-space): the 40-pixel button in a
// full-width box, the marker pill whose flags come from the snapshot, and the badge. Entering and
// leaving the button reports the hover, so the rail's floating label follows the pointer.
Item {
    id: item
    property string buttonId: ""
    property string iconName: ""
    property string label: ""
    property string railLabel: ""  // the rail's floating label while the pointer is on it
    property real tooltipY: 0
    property string unavailable: ""
    property bool selected: false
    property bool unread: false
    property bool hovered: false
    property string markerId: ""
    property string badgeId: ""
    property real badgeCount: 0
    signal clicked()
    signal badgeClicked()
    signal hoverChanged(bool inside)
    width: parent ? parent.width : Theme.railWidth
    height: Theme.controlHeightL

    RailMarker {
        x: 0
        itemId: item.markerId
        selected: item.selected
        unread: item.unread
        hovered: item.hovered
    }
    AbstractButton {
        id: button
        objectName: item.buttonId
        anchors.centerIn: parent
        width: Theme.controlHeightL
        height: Theme.controlHeightL
        enabled: item.unavailable.length === 0
        // The not-available reason while disabled, else its accessible label.
        readonly property string tooltip: item.unavailable.length > 0 ? item.unavailable : item.label
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: item.label
        Accessible.description: item.unavailable
        Accessible.selected: item.selected
        onHoveredChanged: item.hoverChanged(hovered)
        onClicked: item.clicked()
        background: Rectangle {
            radius: Theme.rem * 0.5
            color: item.selected ? Theme.accent : (button.hovered ? Theme.highlightBackground : Theme.controlBackground)
            border.width: button.visualFocus ? Theme.focusRingWidth : 0
            border.color: Theme.accent
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                size: Theme.iconSizeXl
                name: item.iconName
                color: item.selected ? Theme.railBackground : Theme.text
            }
        }
        // A disabled button gets no hover, so its not-available text is its own bubble.
        LazyTooltip { text: item.unavailable; shown: hoverArea.containsMouse }
        MouseArea { id: hoverArea; anchors.fill: parent; enabled: !button.enabled; hoverEnabled: true; acceptedButtons: Qt.NoButton }
    }
    UnreadBadge {
        objectName: item.badgeId
        visible: item.badgeId.length > 0 && item.badgeCount > 0
        count: item.badgeCount
        anchors.right: button.right
        anchors.rightMargin: -Theme.spacingSPlus
        anchors.bottom: button.bottom
        anchors.bottomMargin: -Theme.spacingXxs
        // Takes the press, so it never reaches the button under it.
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: item.badgeClicked()
        }
    }
}
