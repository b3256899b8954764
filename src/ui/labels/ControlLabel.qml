import QtQuick
import QtQuick.Layouts
import Tovren

// The text inside a labelled button: one line, never wrapping, cut with an ellipsis when the button
// is too narrow, its line height keeping the font's ascenders and descenders inside the button.
Text {
    id: label
    FontMetrics { id: metrics; font: label.font }
    Layout.minimumWidth: 0
    wrapMode: Text.NoWrap
    maximumLineCount: 1
    elide: Text.ElideRight
    clip: true
    lineHeightMode: Text.FixedHeight
    lineHeight: Labels.lineHeight(font.pixelSize > 0 ? font.pixelSize : metrics.height, metrics.ascent, metrics.descent)
    verticalAlignment: Text.AlignVCenter
    font.family: Theme.fontFamily
}
