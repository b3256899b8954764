import QtQuick
import QtQuick.Layouts
import Tovren

// The result line under a card of the security section; no line while it is empty.
SettingsText {
    Layout.fillWidth: true
    visible: text.length > 0
    textFormat: Text.PlainText
}
