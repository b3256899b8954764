pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tovren

// The main window. Its content is the root view's workspace, shown once the start-up has handed
// the root view to the window's `root` property.
ApplicationWindow {
    id: window
    property RootView root: null
    title: "Tovren"
    color: Theme.mainBackground
    visible: false
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    // The screen: sign-in, restoring or the workspace. The sign-in screen is made from its file:
    // a start into the workspace loads none of its types.
    BoundLoader {
        anchors.fill: parent
        active: window.root !== null && window.root.layers.screen !== WindowScreen.SignIn
        sourceComponent: !window.root ? null : window.root.layers.screen === WindowScreen.Restoring ? restoringScreen : workspaceScreen
    }
    Component { id: workspaceScreen; Workspace { root: window.root } }
    Component { id: restoringScreen; Restoring { phase: window.root.layers.loadingPhase } }
    LayerLoader {
        anchors.fill: parent
        open: window.root !== null && window.root.layers.screen === WindowScreen.SignIn
        file: "../sign_in/SignIn.qml"
        properties: window.root ? { auth: window.root.signIn } : {}
    }

    // The settings window, over the workspace or the sign-in screen. This and the layers below are
    // made from their files, so that their types load when they first open, not before the first frame.
    LayerLoader {
        anchors.fill: parent
        open: window.root !== null && window.root.settingsWindow.open
        file: "../settings/SettingsWindow.qml"
        properties: window.root ? { view: window.root.settingsWindow, pttView: window.root.pttSettings, voiceView: window.root.voiceSettings } : {}
    }
    // The picture editor, above the settings window whose account page opens it.
    LayerLoader {
        anchors.fill: parent
        open: window.root !== null && window.root.pictureEditor.open
        file: "../media/PictureEditor.qml"
        properties: window.root ? { view: window.root.pictureEditor } : {}
    }

    // The verification dialog, above the settings window whose device list starts it.
    LayerLoader {
        anchors.fill: parent
        open: window.root !== null && window.root.verificationDialog.open
        file: "../dialogs/verification/VerificationDialog.qml"
        properties: window.root ? { view: window.root.verificationDialog } : {}
    }

    // The error notice paints above every screen. Made when a notice first shows, then kept: most
    // runs show none.
    BoundLoader {
        anchors { top: parent.top; right: parent.right; margins: Theme.spacingXl }
        readonly property bool wanted: window.root !== null
                                       && (window.root.errorNotice.text.length > 0 || window.root.errorNotice.title.length > 0)
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: if (wanted) active = true
        file: "../banners/ErrorNotice.qml"
        properties: () => ({ view: Qt.binding(() => window.root.errorNotice) })
    }
}
