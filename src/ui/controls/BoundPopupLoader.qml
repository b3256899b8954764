import QtQuick
import QtQuick.Templates as T
import QtQml.Models

// Makes one popup (a menu) from `sourceComponent` while `active`, for components that use the ids
// around them (`pragma ComponentBehavior: Bound`), which Qt 6.4's Loader refuses to make. Once the
// popup has closed it is dropped, after its closing has run to its end.
Instantiator {
    id: maker
    property Component sourceComponent: null
    readonly property T.Popup item: object as T.Popup
    property Timer dropper: Timer { interval: 0; onTriggered: maker.active = false }
    active: false
    delegate: sourceComponent
    onObjectAdded: (index, made) => (made as T.Popup).closed.connect(maker.dropper.start)
}
