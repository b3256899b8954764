import QtQuick
import QtQuick.Controls
import Tovren

// The main window. Its content is the root view's workspace, shown once the start-up has handed
// the root view to the window's `root` property.
ApplicationWindow {
    id: window
    property QtObject root: null
    title: "Tovren"
    color: Theme.mainBackground
    visible: false
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    // The screen: sign-in (0), restoring (1) or the workspace (2).
    Loader {
        anchors.fill: parent
        active: window.root !== null
        sourceComponent: !window.root ? null : window.root.screen === 0 ? signInScreen
                         : window.root.screen === 1 ? restoringScreen : workspaceScreen
    }
    Component { id: workspaceScreen; Workspace { root: window.root } }
    Component { id: signInScreen; SignIn { auth: window.root.signIn } }
    Component { id: restoringScreen; Restoring { phase: window.root.loadingPhase } }
}
