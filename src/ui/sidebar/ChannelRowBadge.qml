import QtQuick
import Tovren

// A sidebar row's mention badge, made while the row has a count to show; its holder in the row
// reads as the badge (its text and accessible name).
UnreadBadge {
    required property SidebarRowItem row
    count: row.badge
    Accessible.ignored: true
}
