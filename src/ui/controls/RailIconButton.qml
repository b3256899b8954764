import QtQuick
import QtQuick.Controls
import Tovren

// A square button of the space rail.
AbstractButton {
    id: button
    property string iconName: ""
    property string label: ""
    property string unavailable: ""
    readonly property string tooltip: !enabled && unavailable.length > 0 ? unavailable : label
    property bool selected: false
    // The marker's item id ("home", "direct", "discover", "add-space") and whether it has activity.
    property string markerId: objectName
    property bool unread: false
    // The count of its badge (drawn when not 0) and what a click on the badge does.
    property real badgeCount: 0
    property string badgeId: ""
    signal badgeClicked()
    width: Theme.controlHeightL
    height: Theme.controlHeightL
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: tooltip === label ? "" : tooltip
    Accessible.selected: selected
    background: Rectangle {
        radius: Theme.rem * 0.5
        color: button.selected ? Theme.accent : (button.hovered ? Theme.highlightBackground : Theme.controlBackground)
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
        Behavior on color { ColorAnimation { duration: Theme.reduceMotion ? 0 : Theme.transitionDuration } }
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            size: Theme.iconSizeXl
            name: button.iconName
            color: button.selected ? Theme.onAccent : Theme.text
        }
    }
    RailMarker {
        // The rail's own edge: this 40-pixel button sits centred in the 72-pixel rail.
        x: -Theme.spacingXl
        itemId: button.markerId
        selected: button.selected
        unread: button.unread
        hovered: button.hovered
    }
    UnreadBadge {
        objectName: button.badgeId
        visible: button.badgeCount > 0
        count: button.badgeCount
        anchors.right: parent.right
        anchors.rightMargin: -Theme.spacingSPlus
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -Theme.spacingXxs
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: button.badgeClicked()
        }
    }
    LazyTooltip { text: button.tooltip; shown: button.hovered }
}
