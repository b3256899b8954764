import QtQuick
import Tovren

// A part of a message row that only some messages show (a reply quote, reactions, the edit mark).
// Made the first time its row shows it and then kept, hidden, while the list hands the row to
// messages without it: scrolling gives rows to new messages all the time, and making and dropping
// the part on every hand-over cost more than the rest of the row. With `ahead` it is made, hidden,
// before its row first shows it.
BoundLoader {
    property bool wanted: false
    property bool ahead: false
    property bool made: false
    active: wanted || made || ahead
    visible: wanted
    onLoaded: if (!ahead) made = true
}
