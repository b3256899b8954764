import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The microphone's or the speaker's split button: the toggle (mute or deafen) and the chevron of
// its quick audio menu, drawn from the view's AudioControl for the kind.
Item {
    id: group
    property string groupId: ""
    property string toggleId: ""
    property string chevronId: ""
    property string toggleLabel: ""
    property string chevronLabel: ""
    property string icon: ""
    property string chevronIcon: "chevron-down"
    property bool active: false
    property bool menuOpen: false
    signal toggled()
    signal chevronClicked()
    objectName: groupId
    implicitWidth: Theme.audioControlWidth
    implicitHeight: Theme.controlHeight
    readonly property bool pointerOn: toggle.hovered || chevron.hovered
    readonly property color activeRed: Theme.danger

    AbstractButton {
        id: toggle
        objectName: group.toggleId
        readonly property bool active: group.active
        readonly property string label: group.toggleLabel
        x: 0
        width: Theme.controlHeight
        height: Theme.controlHeight
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: group.toggleLabel
        onClicked: group.toggled()
        background: Rectangle {
            radius: Theme.rem * 0.375
            color: toggle.hovered ? (group.active ? Theme.dangerButton : Theme.secondaryButton)
                                  : group.pointerOn ? (group.active ? group.activeRed : Theme.highlightBackground)
                                                    : (group.active ? group.activeRed : "transparent")
            // Only the left corners are round: the right half is covered square.
            Rectangle { anchors.right: parent.right; width: parent.radius; height: parent.height; color: parent.color }
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: group.icon
                size: Theme.iconSizeM
                color: group.active ? Theme.railBackground : Theme.text
            }
        }
        LazyTooltip { text: group.toggleLabel; above: true; shown: toggle.hovered }
    }
    AbstractButton {
        id: chevron
        objectName: group.chevronId
        property bool keepsPopupsOpen: true  // its menu's opener
        readonly property bool active: group.menuOpen
        readonly property string label: group.chevronLabel
        x: Theme.spacingXxxl
        width: Theme.iconSizeM
        height: Theme.controlHeight
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: group.chevronLabel
        onClicked: group.chevronClicked()
        readonly property bool lit: group.menuOpen || hovered
        background: Rectangle {
            radius: Theme.rem * 0.375
            color: chevron.lit ? (group.active ? Theme.dangerButton : Theme.secondaryButton)
                               : group.pointerOn ? (group.active ? group.activeRed : Theme.highlightBackground)
                                                 : (group.active ? group.activeRed : "transparent")
            Rectangle { anchors.left: parent.left; width: parent.radius; height: parent.height; color: parent.color }
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: group.chevronIcon
                size: Theme.iconSizeXxs
                color: group.active ? Theme.railBackground
                                            : chevron.lit ? Theme.text
                                                          : Theme.mutedText
            }
        }
        LazyTooltip { text: group.chevronLabel; above: true; shown: chevron.hovered }
    }
}
