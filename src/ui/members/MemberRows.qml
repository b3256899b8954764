import QtQuick
import Tovren

// The member panel's list, typed: its rows and section headings reach the member list view and
// the panel's colour through `ListView.view`.
ListView {
    id: rows
    property MemberListView view: null
    property color ground
    // Rows laid out ask for their members' avatars, together once the layout settles; shown again,
    // the list asks for those of the rows it kept.
    function rowLaidOut() { avatarAsk.start() }
    Timer { id: avatarAsk; interval: 0; onTriggered: rows.askAvatars() }
    function askAvatars() {
        if (!view || !visible) return
        const ids = []
        const made = contentItem.children
        for (let i = 0; i < made.length; ++i)
            if (made[i].userId !== undefined && !made[i].pooled) ids.push(made[i].userId)
        if (ids.length > 0) view.requestAvatars(ids)
    }
    onVisibleChanged: if (visible) rowLaidOut()
}
