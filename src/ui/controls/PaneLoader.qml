import QtQuick

// A pane or page made from its file (as a LayerLoader makes a layer) the first time the user goes
// to it, and kept, hidden, when left, so what it holds (its scroll place, typed text) stays.
LayerLoader {
    property bool shown: false
    visible: shown
    onShownChanged: if (shown) open = true
    Component.onCompleted: if (shown) open = true
}
