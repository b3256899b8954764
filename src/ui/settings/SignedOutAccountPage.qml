import QtQuick
import QtQuick.Layouts
import Tovren

// The account pages without a session: what signing in gives, and the way to the sign-in form.
ColumnLayout {
    id: page
    required property SettingsWindowView view
    spacing: Theme.rem * 0.75
    Text {
        text: page.view.title
        color: Theme.text
        font.pixelSize: Theme.rem * 1.5
        font.weight: Font.Bold
        font.family: Theme.fontFamily
    }
    Text {
        Layout.fillWidth: true
        Layout.maximumWidth: Theme.settingsPageWidth
        wrapMode: Text.Wrap
        text: "Sign in to manage your Matrix account, devices, encryption, and room data. Voice and notification preferences are available before sign-in."
        color: Theme.mutedText
        font.pixelSize: Theme.rem * 0.875
        font.family: Theme.fontFamily
    }
    SettingsActionButton {
        text: "Sign in"
        onClicked: page.view.pressAccountButton()
    }
}
