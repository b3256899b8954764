import QtQuick
import Tovren

// An on/off switch with its place in the accessibility tree and in keyboard navigation. It keeps no
// value: `toggled(value)` asks the caller for the new one.
Item {
    id: control
    property string accessibleLabel: ""
    property bool checked: false
    property bool disabled: false
    property string caption: ""
    property string tooltip: ""
    signal toggled(bool value)

    implicitWidth: Math.max(Theme.controlHeightXl, row.implicitWidth + Theme.spacingM)
    implicitHeight: Math.max(Theme.controlHeightS, row.implicitHeight)
    activeFocusOnTab: !disabled
    opacity: disabled ? 0.55 : 1
    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleLabel
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.description: disabled ? "Currently unavailable" : ""
    // A screen reader's Toggle and Press: called by name, so each is offered once (a handler on
    // the attached Accessible would list it a second time beside the role's own).
    function accessibleToggleAction() { control.activate() }
    function accessiblePressAction() { control.activate() }

    function activate() {
        if (!disabled) control.toggled(!checked)
    }
    Keys.onSpacePressed: activate()
    Keys.onReturnPressed: activate()

    Rectangle {
        anchors.fill: parent
        radius: Theme.rem * 0.375
        color: "transparent"
        border.width: control.activeFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    Row {
        id: row
        x: Theme.spacingXs
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.rem * 0.5
        Rectangle {
            id: track
            width: Theme.switchTrackWidth
            height: Theme.switchTrackHeight
            radius: height / 2
            border.width: Theme.borderWidth
            border.color: Theme.border
            color: control.checked ? Theme.accent : Theme.inputBackground
            Rectangle {
                width: Theme.switchKnobSize
                height: Theme.switchKnobSize
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: control.checked ? parent.width - width - Theme.spacingXxs : Theme.spacingXxs
                color: control.checked ? Theme.railBackground : Theme.text
                Behavior on x { NumberAnimation { duration: Theme.reduceMotion ? 0 : Theme.transitionDuration } }
            }
        }
        Text {
            visible: control.caption.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.caption
            color: Theme.text
            font.pixelSize: Theme.rem * 0.875
            font.family: Theme.fontFamily
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: !control.disabled
        hoverEnabled: true
        cursorShape: control.disabled ? Qt.ArrowCursor : Qt.PointingHandCursor
        // A click toggles without moving keyboard focus.
        onClicked: control.activate()
    }
    LazyTooltip { text: control.tooltip; shown: hoverArea.hovered }
    HoverHandler { id: hoverArea }
}
