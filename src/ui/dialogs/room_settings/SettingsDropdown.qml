import QtQuick
import Tovren

// A dropdown of the settings pages over entries {value, label, checked}; `picked` gives the value.
// A disabled one still says why under the pointer.
OptionPicker {
    id: choice
    property controlState control
    readonly property string tooltip: control.tooltip
    signal picked(string value)
    enabled: control.enabled
    opacity: enabled ? 1 : 0.5
    onChosen: (index) => choice.picked(entries[index].value)
    HoverHandler { id: choiceHover }
    LazyTooltip { text: choice.control.tooltip; shown: choiceHover.hovered }
}
