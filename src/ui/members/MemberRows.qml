import QtQuick
import Tovren

// The member panel's list, typed: its rows and section headings reach the member list view and
// the panel's colour through `ListView.view`.
ListView {
    property MemberListView view: null
    property color ground
}
