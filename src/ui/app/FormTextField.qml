import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The single-line text field of the dialogs and settings pages, bound to a text input of the root
// (`input`); masked fields hide what is typed. Its height follows the user's text size.
TextField {
    id: field
    property TextInputState input: null
    property bool masked: input ? input.masked : false
    implicitWidth: parent ? parent.width : Theme.formFieldWidth
    width: parent ? parent.width : implicitWidth
    height: FormRules.fieldHeight
    implicitHeight: FormRules.fieldHeight
    echoMode: masked ? TextInput.Password : TextInput.Normal
    placeholderText: input ? input.placeholder : ""
    placeholderTextColor: Theme.mutedText
    color: Theme.text
    selectByMouse: true
    leftPadding: Theme.spacingMPlus
    rightPadding: Theme.spacingMPlus
    font.pixelSize: Theme.fontSize
    font.family: Theme.fontFamily
    Accessible.name: placeholderText
    text: input ? input.text : ""
    onTextEdited: if (input && input.text !== text) input.edited(text)
    background: Rectangle {
        radius: Theme.rem * 0.375
        color: Theme.inputBackground
        border.width: field.activeFocus ? Theme.focusRingWidth : 0
        border.color: Theme.accent
    }
}
