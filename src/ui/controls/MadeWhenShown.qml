import QtQuick

// A pane or page that stays hidden until the user first goes to it, made then instead of with the
// workspace: making every such view up front costs the workspace's first frame. Once made it stays,
// hidden again when left, so what it holds (its scroll place, typed text) is kept as before.
BoundLoader {
    property bool shown: false
    active: false
    visible: shown
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
