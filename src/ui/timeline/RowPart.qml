import QtQuick

// A part of a message row that only some messages show (a reply quote, reactions, the edit mark).
// Made the first time its row shows it and then kept, hidden, while the list hands the row to
// messages without it: scrolling gives rows to new messages all the time, and making and dropping
// the part on every hand-over cost more than the rest of the row.
Loader {
    property bool wanted: false
    property bool made: false
    active: wanted || made
    visible: wanted
    onLoaded: made = true
}
