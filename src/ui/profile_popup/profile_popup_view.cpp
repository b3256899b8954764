/*
 * Connects the popup's QML calls to the handlers. Each action is wrapped in a lambda given to run,
 * which supplies the RootUpdate, so the view changes no state of its own; what the user then sees
 * comes back through set_snapshot.
 */
#include "ui/profile_popup/profile_popup_view.h"

#include "ui/avatar/avatar_items.h"
#include "ui/members/members_handlers.h"
#include "ui/profile_popup/profile_popup_builder.h"
#include "ui/profile_popup/profile_popup_handlers.h"

namespace tovren::ui {

bool ProfilePopupView::set_snapshot(ProfilePopupSnapshot next, RenderCause cause) {
  return apply_snapshot(snapshot_, std::move(next), cause, [](const ProfilePopupSnapshot&) {});
}

// An invalid QVariant tells QML there is no picture, so the generated tile can be drawn.
QVariant ProfilePopupView::avatar() const { return snapshot_.avatar ? avatar::avatar_variant(snapshot_.avatar) : QVariant(); }

QPointF ProfilePopupView::cardPlace(double x, double y, double w, double h) const {
  const profile_popup::CardPlace place = profile_popup::card_place(x, y, w, h);
  return {place.left, place.top};
}

void ProfilePopupView::message() {
  // The id is captured by value from the snapshot, so the chat goes to the person drawn when the
  // button was pressed.
  run([id = snapshot_.user_id](RootUpdate& u) { profile_popup::start_direct_chat(u, id); });
}
void ProfilePopupView::copyLink() {
  run([](RootUpdate& u) { members::copy_profile_link(u); });
}
void ProfilePopupView::verify() {
  run([](RootUpdate& u) { profile_popup::show_device_verification_hint(u); });
}
void ProfilePopupView::invite() {
  // The person and room are read from the root state inside the handler, not from the snapshot.
  run([](RootUpdate& u) { profile_popup::invite_shown_member(u); });
}
void ProfilePopupView::kick() {
  // Opens the question; nobody is removed until confirm runs.
  run([](RootUpdate& u) { profile_popup::ask_kick(u); });
}
void ProfilePopupView::ban() {
  run([](RootUpdate& u) { profile_popup::ask_ban(u); });
}
void ProfilePopupView::unban() {
  run([](RootUpdate& u) { profile_popup::unban_shown_member(u); });
}
void ProfilePopupView::confirm() {
  run([](RootUpdate& u) { profile_popup::confirm(u); });
}
void ProfilePopupView::cancelConfirm() {
  run([](RootUpdate& u) { profile_popup::cancel_confirmation(u); });
}
void ProfilePopupView::acknowledgeIdentity() {
  run([](RootUpdate& u) { profile_popup::acknowledge_identity_change(u); });
}
void ProfilePopupView::dismiss() {
  run([](RootUpdate& u) { profile_popup::dismiss(u); });
}

}  // namespace tovren::ui
