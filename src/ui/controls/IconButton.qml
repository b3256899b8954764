import QtQuick
import QtQuick.Controls.Basic
import Tovren

// A square icon button; a click does not move keyboard focus. Its objectName is its element id and
// its accessible name is its label: by default the control label of that id and its active state.
// With `controlLook` it is an icon control button, whose colours and tooltip side follow from the
// id. A button whose feature is not built yet is disabled and its tooltip gives `unavailable`;
// `hint`, when set, is the tooltip of a working button in place of its label.
AbstractButton {
    id: button
    property string iconName: ""
    property bool active: false
    property string label: Labels.controlButton(objectName, active)
    property string unavailable: ""
    property string hint: ""
    readonly property string tooltip: !enabled && unavailable.length > 0 ? unavailable : (hint.length > 0 ? hint : label)
    property bool controlLook: false
    readonly property iconButtonItem look: Labels.iconButton(objectName, active, Theme.highContrast)
    property color iconColor: Theme.mutedText
    property int iconSize: Theme.iconSize
    // The icon's opacity, and whether it brightens under the pointer.
    property real iconOpacity: 1
    property bool hoverLit: true
    implicitWidth: Theme.controlHeight
    implicitHeight: Theme.controlHeight
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: tooltip === label ? "" : tooltip
    hoverEnabled: true
    background: Rectangle {
        radius: button.controlLook ? Theme.rem * 0.375 : Theme.radiusM
        color: button.controlLook
               ? (button.hovered ? button.look.hover : (button.look.hasBackground ? button.look.background : "transparent"))
               : (button.active ? Theme.selectedBackground : (button.hovered ? Theme.hoverBackground : "transparent"))
        border.width: button.visualFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: button.iconSize
            opacity: button.iconOpacity
            color: button.controlLook ? button.look.icon : (button.hovered && button.hoverLit ? Theme.text : button.iconColor)
        }
    }
    LazyTooltip {
        text: button.tooltip
        above: button.controlLook && button.look.above
        shown: button.hovered
    }
}
