import QtQuick
import Tovren

// The white pill at the left edge of a rail item, 8 pixels outside the item: its height tells
// whether the item is selected, hovered or unread, and grows or shrinks to it in 140 milliseconds.
// Place it in the item's box; it centres itself vertically.
Rectangle {
    id: marker
    property string itemId: ""
    property bool selected: false
    property bool unread: false
    property bool hovered: false
    readonly property railIndicatorItem indicator: Labels.railIndicator(itemId, selected, unread, hovered)
    readonly property string animationId: indicator.animationId
    x: -Theme.spacingM
    anchors.verticalCenter: parent.verticalCenter
    width: Theme.railMarkerWidth
    radius: Theme.radiusXs
    color: Theme.strongText
    visible: indicator.drawn
    height: indicator.drawn ? indicator.to : 0

    // A new state starts the animation again from the state's own start height.
    onAnimationIdChanged: {
        grow.stop()
        if (!indicator.drawn) return
        if (Theme.reduceMotion) { height = Qt.binding(() => indicator.to); return }
        grow.from = indicator.from
        grow.to = indicator.to
        grow.start()
    }
    NumberAnimation {
        id: grow
        target: marker
        property: "height"
        duration: Theme.transitionDuration
        easing.type: Easing.OutQuint
        onStopped: marker.height = Qt.binding(() => marker.indicator.drawn ? marker.indicator.to : 0)
    }
}
