pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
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

    // The screen: sign-in, restoring or the workspace.
    BoundLoader {
        anchors.fill: parent
        active: window.root !== null
        sourceComponent: !window.root ? null : window.root.layers.screen === WindowScreen.SignIn ? signInScreen
                         : window.root.layers.screen === WindowScreen.Restoring ? restoringScreen : workspaceScreen
    }
    Component { id: workspaceScreen; Workspace { root: window.root } }
    Component { id: signInScreen; SignIn { auth: window.root.signIn } }
    Component { id: restoringScreen; Restoring { phase: window.root.layers.loadingPhase } }

    // The settings window, over the workspace or the sign-in screen.
    BoundLoader {
        anchors.fill: parent
        active: window.root !== null && window.root.settingsWindow.open
        sourceComponent: SettingsWindow { view: window.root.settingsWindow; pttView: window.root.pttSettings; voiceView: window.root.voiceSettings }
    }
    // The picture editor, above the settings window whose account page opens it.
    BoundLoader {
        anchors.fill: parent
        active: window.root !== null && window.root.pictureEditor.open
        sourceComponent: PictureEditor { view: window.root.pictureEditor }
    }

    // The verification dialog, above the settings window whose device list starts it.
    BoundLoader {
        anchors.fill: parent
        active: window.root !== null && window.root.verificationDialog.open
        sourceComponent: VerificationDialog { view: window.root.verificationDialog }
    }

    // The error notice paints above every screen.
    BoundLoader {
        anchors { top: parent.top; right: parent.right; margins: Theme.spacingXl }
        active: window.root !== null
        sourceComponent: ErrorNotice { view: window.root.errorNotice }
    }
}
