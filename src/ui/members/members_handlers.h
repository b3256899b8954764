// What the member panel's events do: closing it, a member's profile popup and its avatars.
#pragma once

#include <QStringList>

#include <string>

#include "records/records.h"
#include "ui/root/root_update.h"

namespace tovren::ui::members {

void close_panel(RootUpdate& u);
// A second click on the same member closes the popup; another member's opens it at (x, y).
void toggle_profile_popup(RootUpdate& u, const MemberSummary& member, double x, double y);
// Avatars the panel's rows need, asked for only while the panel shows that room.
// The popup's backdrop: the popup closes.
void dismiss_profile_popup(RootUpdate& u);
// "profile-copy-link": the shown user's permalink goes to the clipboard and the popup closes.
void copy_profile_link(RootUpdate& u);
void download_member_avatars(RootUpdate& u, const std::string& room_id, const QStringList& sources);

}  // namespace tovren::ui::members
