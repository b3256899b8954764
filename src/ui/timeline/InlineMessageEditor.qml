pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tovren

// The correction of a message drawn in its row: the text field, the editor's error, and the hint
// line with "cancel" and "save". Enter saves, Shift+Enter breaks the line, Escape cancels.
ColumnLayout {
    id: editor
    property TimelineView view: null
    property int rowIndex: -1
    readonly property bool saving: view ? view.inlineEditSaving : false
    readonly property color hintColour: Theme.mutedText
    spacing: Theme.rem * 0.25

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: input.implicitHeight + Theme.spacingL
        radius: Theme.rem * 0.375
        color: Theme.inputBackground
        border.width: Theme.borderWidth
        border.color: Theme.strongBorder
        TextArea {
            id: input
            objectName: "inline-edit-input"
            x: Theme.spacingS
            y: Theme.spacingS
            width: parent.width - Theme.spacingL
            wrapMode: TextEdit.Wrap
            enabled: !editor.saving
            placeholderText: "Edit message"
            placeholderTextColor: Theme.mutedText
            color: Theme.text
            font.pixelSize: Theme.fontSize
            font.family: Theme.fontFamily
            background: null
            text: editor.view ? editor.view.inlineEditText : ""
            Accessible.name: "Edit message"
            Keys.onReturnPressed: event => editor.enterPressed(event)
            Keys.onEnterPressed: event => editor.enterPressed(event)
            Keys.onEscapePressed: event => {
                event.accepted = true
                if (editor.view) editor.view.cancelInlineEdit()
            }
            // The editor is made when it opens, which may be a frame after the request for its
            // focus went out: it takes the keyboard itself, so no keystroke of the correction is lost.
            Component.onCompleted: forceActiveFocus(Qt.OtherFocusReason)
        }
    }
    Text {
        objectName: "inline-edit-error"
        visible: text.length > 0
        Layout.fillWidth: true
        text: editor.view ? editor.view.inlineEditError : ""
        wrapMode: Text.Wrap
        color: Theme.failureText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    Row {
        spacing: Theme.rem * 0.25
        Text { text: "escape to"; color: editor.hintColour; font.pixelSize: Theme.rem * 0.75; font.family: Theme.fontFamily }
        HintButton {
            objectName: "cancel-inline-edit-" + editor.rowIndex
            label: "cancel"
            onClicked: if (editor.view) editor.view.cancelInlineEdit()
        }
        Text { text: "· enter to"; color: editor.hintColour; font.pixelSize: Theme.rem * 0.75; font.family: Theme.fontFamily }
        HintButton {
            objectName: "save-inline-edit-" + editor.rowIndex
            label: editor.saving ? "Saving…" : "save"
            onClicked: editor.save()
        }
        Text { text: "· shift+enter for a new line"; color: editor.hintColour; font.pixelSize: Theme.rem * 0.75; font.family: Theme.fontFamily }
    }

    component HintButton: AbstractButton {
        id: hint
        property string label: ""
        enabled: !editor.saving
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        implicitWidth: hintText.implicitWidth
        implicitHeight: hintText.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: label
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        background: null
        contentItem: hintText
        Text {
            id: hintText
            text: hint.label
            color: Theme.link
            font.pixelSize: Theme.rem * 0.75
            font.underline: hint.hovered
            font.family: Theme.fontFamily
        }
    }

    function save() {
        if (editor.view && !editor.saving) editor.view.submitInlineEdit(input.text)
    }
    function enterPressed(event) {
        if (event.modifiers & (Qt.ShiftModifier | Qt.ControlModifier)) {
            // A plain newline, as the composer's.
            input.remove(input.selectionStart, input.selectionEnd)
            input.insert(input.cursorPosition, "\n")
            event.accepted = true
            return
        }
        event.accepted = true
        editor.save()
    }
}
