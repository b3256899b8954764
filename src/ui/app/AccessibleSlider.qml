import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The kit's slider inside a wrapper that is a tab stop and an accessibility node, and that moves
// the value from the keyboard. `sliderState` is a slider state of the root view.
FocusScope {
    id: wrapper
    property string label: ""
    property SliderState sliderState: null
    readonly property real value: sliderState ? sliderState.value : 0
    readonly property real minimum: sliderState ? sliderState.minimum : 0
    readonly property real maximum: sliderState ? sliderState.maximum : 1
    readonly property real step: sliderState ? sliderState.step : 1

    activeFocusOnTab: true
    implicitWidth: Theme.sliderWidth
    implicitHeight: slider.implicitHeight + Theme.rem * 0.5
    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: "Use arrow keys to adjust; Home and End select the limits"
    // A screen reader's Increase and Decrease: called by name, so each is offered once (a handler
    // on the attached Accessible would list it a second time beside the slider role's own).
    function accessibleIncreaseAction() { if (sliderState) sliderState.change(UiRules.sliderStepUp(value, step, maximum)) }
    function accessibleDecreaseAction() { if (sliderState) sliderState.change(UiRules.sliderStepDown(value, step, minimum)) }

    Keys.onPressed: (event) => {
        const next = UiRules.sliderKeyValue(event.key, event.modifiers, value, minimum, maximum, step)
        if (next === undefined || !sliderState) return
        sliderState.change(next)
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.rem * 0.375
        color: "transparent"
        border.width: wrapper.activeFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
    Slider {
        id: slider
        anchors.fill: parent
        anchors.margins: Theme.rem * 0.25
        focusPolicy: Qt.NoFocus
        from: wrapper.minimum
        to: wrapper.maximum
        stepSize: wrapper.step
        value: wrapper.value
        onMoved: if (wrapper.sliderState) wrapper.sliderState.change(value)
    }
}
