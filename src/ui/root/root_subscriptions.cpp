// The root view's subscriptions: what typing, Enter, the sliders and the events of the region views
// do to the root state. Work of services that live elsewhere (sign-in, directory search, room and
// call operations, avatar downloads) leaves through the root's request signals.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTimer>

#include "settings/settings_saver.h"
#include "ui/root/snapshot_builders.h"
#include "ui/root/tovren.h"

namespace tovren::ui {

namespace {
SignInField field_of_input(const QString& name) {
  if (name == QLatin1String("username")) return SignInField::Username;
  if (name == QLatin1String("password")) return SignInField::Password;
  if (name == QLatin1String("password_confirmation")) return SignInField::PasswordConfirmation;
  if (name == QLatin1String("registration_token")) return SignInField::RegistrationToken;
  return SignInField::None;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

constexpr int kVolumeDelayMs = 120;
}  // namespace

void Tovren::subscribe() {
  // Changes: the server text resets the server check only when it really changed; the other
  // fields are mirrored (secrets never) and clear a field error of their own field.
  for (TextInputState* in : inputs_) {
    const QString name = in->name();
    if (name == QLatin1String("homeserver")) {
      connect(in, &TextInputState::changeEvent, this, [this, in] { handle_homeserver_change(in->text().toStdString()); });
      continue;
    }
    if (name == QLatin1String("quick_switch")) {
      connect(in, &TextInputState::changeEvent, this, [this, in] {
        state_.quick_switch.query = in->text().toStdString();
        // The candidate filter belongs to the quick switcher, which connects to this signal.
        emit quickSwitchQueryChanged(in->text());
        state_.quick_switch.highlighted = 0;
        emit changed();
      });
      continue;
    }
    const SignInField field = field_of_input(name);
    const bool mirrored = in->property("mirrored").toBool();
    connect(in, &TextInputState::changeEvent, this, [this, in, name, field, mirrored] {
      if (mirrored) state_.text_mirrors[name.toStdString()] = in->text().toStdString();
      if (field != SignInField::None && state_.sign_in.error_field == field) {
        state_.sign_in.error_field = SignInField::None;
        state_.sign_in.error_text.clear();
      }
      emit changed();
    });
  }

  // Enter: both values of the secondary flag act alike.
  connect(input("account_password"), &TextInputState::enterPressed, this, [this] { start_verification_setup(); });
  for (const char* name : {"homeserver", "username", "password"})
    connect(input(QString::fromLatin1(name)), &TextInputState::enterPressed, this, [this] { submit_sign_in_form(); });
  connect(input("directory_search"), &TextInputState::enterPressed, this, [this] { start_directory_search(); });
  connect(input("directory_server"), &TextInputState::enterPressed, this, [this] { browse_directory_server(); });
  for (const char* name : {"password_confirmation", "registration_token"}) {
    connect(input(QString::fromLatin1(name)), &TextInputState::enterPressed, this, [this] {
      if (state_.sign_in.registering) submit_registration_form();
    });
  }

  // Sliders.
  volume_timer_ = new QTimer(this);
  volume_timer_->setSingleShot(true);
  volume_timer_->setInterval(kVolumeDelayMs);
  connect(volume_timer_, &QTimer::timeout, this, &Tovren::apply_volume_sliders);
  for (const char* name : {"input_volume", "output_volume"}) {
    SliderState* s = slider(QString::fromLatin1(name));
    connect(s, &SliderState::valueChangeRequested, this, [this, s](double v) {
      s->set_value(v);
      emit changed();
      volume_timer_->start();  // a restart replaces the waiting change
    });
  }
  connect(slider("ptt_release_delay"), &SliderState::valueChangeRequested, this, [this](double v) {
    state_.settings.ptt_release_delay_ms = static_cast<std::uint64_t>(rounded_within(v, 0, kMaxPttReleaseDelayMs));
    slider("ptt_release_delay")->set_value(static_cast<double>(state_.settings.ptt_release_delay_ms));
    schedule_settings_save();
    emit changed();
  });
  connect(slider("silence_threshold"), &SliderState::valueChangeRequested, this, &Tovren::handle_silence_slider);
  connect(slider("voice_hold"), &SliderState::valueChangeRequested, this, [this](double v) {
    state_.settings.voice_hold_ms = static_cast<std::uint64_t>(rounded_within(v, 0, kMaxVoiceHoldMs));
    slider("voice_hold")->set_value(static_cast<double>(state_.settings.voice_hold_ms));
    apply_voice_settings_to_call();
    schedule_settings_save();
  });
  connect(slider("activation_threshold"), &SliderState::valueChangeRequested, this, &Tovren::handle_activation_slider);

  // Region views.
  connect(member_list_, &member_list::MemberList::openMemberProfile, this, &Tovren::toggle_user_profile_popup);
  connect(member_list_, &member_list::MemberList::memberAvatarsNeeded, this, &Tovren::download_member_avatars);
  connect(member_list_, &member_list::MemberList::closeMemberPanel, this, [this] {
    state_.member_list_visible = false;
    focus_composer();
    push_region_snapshots();
  });
  connect(server_rail_, &ServerRail::event, this, &Tovren::handle_server_rail_event);
  connect(user_widget_, &UserWidget::event, this, &Tovren::handle_user_widget_event);
  connect(channel_sidebar_, &ChannelSidebar::event, this, &Tovren::handle_channel_sidebar_event);
}

void Tovren::handle_homeserver_change(const std::string& text) {
  SignInForm& form = state_.sign_in;
  if (text != form.homeserver) {
    form.homeserver = text;
    state_.text_mirrors["homeserver"] = text;
    ++form.homeserver_generation;  // a check of the previous server that answers later is ignored
    form.checking_server = false;
    form.server_checked = false;
    form.registration_flows.reset();
    form.error_field = SignInField::None;
    form.error_text.clear();
  }
  emit changed();
}

void Tovren::submit_sign_in_form() {
  if (state_.sign_in.busy) return;
  // The password is read here and cleared at once; it never stays in the root state.
  const QString password = take_secret(QStringLiteral("password"));
  emit signInSubmitted(QString::fromStdString(state_.sign_in.homeserver),
                       QString::fromStdString(state_.text_mirrors["username"]), password);
}

void Tovren::submit_registration_form() {
  if (state_.sign_in.busy) return;
  const QString password = take_secret(QStringLiteral("password"));
  const QString confirmation = take_secret(QStringLiteral("password_confirmation"));
  emit registrationSubmitted(QString::fromStdString(state_.sign_in.homeserver),
                             QString::fromStdString(state_.text_mirrors["username"]), password, confirmation,
                             QString::fromStdString(state_.text_mirrors["registration_token"]));
}

void Tovren::start_verification_setup() {
  if (!state_.session) {
    take_secret(QStringLiteral("account_password"));
    state_.status_text = "Connect before setting up verification";
    push_region_snapshots();
    return;
  }
  emit verificationSetupRequested(take_secret(QStringLiteral("account_password")));
}

void Tovren::start_directory_search() {
  DirectoryState& directory = state_.directory;
  directory.active_term = trimmed(state_.text_mirrors["directory_search"]);
  directory.room_results.clear();
  directory.space_results.clear();
  directory.server_results.clear();
  directory.searching = true;
  ++directory.generation;
  emit directorySearchRequested(QString::fromStdString(directory.active_term), QString::fromStdString(directory.server),
                                directory.generation);
  push_region_snapshots();
}

void Tovren::browse_directory_server() {
  state_.directory.server = trimmed(input("directory_server")->text().toStdString());
  start_directory_search();
}

void Tovren::apply_volume_sliders() {
  // A device change being applied now: try again a moment later.
  if (state_.media_change_in_progress) {
    volume_timer_->start();
    return;
  }
  MediaPreferences& media = state_.settings.media_preferences;
  media.input_volume = static_cast<std::uint16_t>(rounded_within(slider("input_volume")->value(), 0, 65535));
  media.output_volume = static_cast<std::uint16_t>(rounded_within(slider("output_volume")->value(), 0, 65535));
  // The audio engine takes the new volumes from here.
  emit mediaPreferencesChanged();
  schedule_settings_save();
}

void Tovren::handle_silence_slider(double value) {
  auto v = rounded_within(value, 0, 255);
  auto activation = static_cast<long long>(state_.settings.voice_activation_threshold);
  state_.settings.voice_silence_threshold = static_cast<std::uint8_t>(activation == 0 ? 0 : std::min(v, activation - 1));
  apply_voice_settings_to_call();
  slider("silence_threshold")->set_value(state_.settings.voice_silence_threshold);
  schedule_settings_save();
  emit changed();
}

void Tovren::handle_activation_slider(double value) {
  auto v = rounded_within(value, 0, 255);
  auto floor = std::min<long long>(static_cast<long long>(state_.settings.voice_silence_threshold) + 1, 255);
  state_.settings.voice_activation_threshold = static_cast<std::uint8_t>(std::max(v, floor));
  slider("activation_threshold")->set_value(state_.settings.voice_activation_threshold);
  apply_voice_settings_to_call();
  schedule_settings_save();
  emit changed();
}

void Tovren::toggle_user_profile_popup(const MemberSummary& member, double x, double y) {
  if (state_.user_profile_popup && state_.user_profile_popup->member.user_id == member.user_id) {
    state_.user_profile_popup.reset();
    state_.layers.user_profile_popup = false;
  } else {
    state_.user_profile_popup = UserProfilePopup{member, x, y};
    state_.layers.user_profile_popup = true;
    if (member.avatar_url) request_avatar_downloads({QString::fromStdString(*member.avatar_url)});
  }
  push_region_snapshots();
}

void Tovren::download_member_avatars(const QString& room_id, const QStringList& sources) {
  const RoomSummary* room = state_.selected_room();
  if (!state_.member_list_visible || !room || room->id != room_id.toStdString()) return;
  request_avatar_downloads(sources);
}

void Tovren::request_avatar_downloads(const QStringList& sources) {
  QStringList wanted;
  for (const QString& source : sources) {
    const std::string key = source.toStdString();
    if (state_.loaded_images->contains(key) || avatar_downloads_running_.contains(key)) continue;
    avatar_downloads_running_.insert(key);
    wanted << source;
  }
  // The avatar downloads connect here and report each finished one through `avatar_download_finished`.
  if (!wanted.isEmpty()) emit avatarDownloadsRequested(wanted);
}

void Tovren::avatar_download_finished(const QString& source) { avatar_downloads_running_.erase(source.toStdString()); }

void Tovren::focus_composer() {
  if (!window_) return;
  if (auto* composer = window_->contentItem()->findChild<QQuickItem*>(QStringLiteral("composer-input")))
    composer->forceActiveFocus(Qt::OtherFocusReason);
}

void Tovren::open_space_dialog(int mode, std::optional<std::string> space_id) {
  state_.layers.space_dialog_mode = mode;
  state_.space_dialog_space = std::move(space_id);
  push_region_snapshots();
}

void Tovren::show_main_view(MainView view) {
  state_.main_view = view;
  push_region_snapshots();
}

void Tovren::start_leave_room(const std::string& room_id) {
  const RoomSummary* room = state_.room_by_id(room_id);
  state_.status_text = "Leaving " + (room ? room_display_name(state_, *room) : room_id) + "...";
  emit leaveRoomRequested(QString::fromStdString(room_id));
  push_region_snapshots();
}

void Tovren::handle_server_rail_event(const ServerRailEvent& event) {
  using K = ServerRailEvent::Kind;
  switch (event.kind) {
    case K::OpenMentions: show_main_view(MainView::Mentions); return;
    case K::SelectScope: select_scope(QString::fromStdString(event.id)); return;
    case K::OpenDirectMessage:
      state_.scope = {NavigationScope::Kind::Direct, {}};
      open_room(QString::fromStdString(event.id));
      return;
    case K::OpenAddSpaceMenu: open_space_dialog(0, std::nullopt); return;
    case K::OpenRoomDirectory:
      state_.main_view = MainView::Directory;
      start_directory_search();
      return;
    case K::OpenSettings: show_main_view(MainView::Settings); return;
    case K::SpaceMenu:
      if (event.open) {
        state_.open_space_menu = OpenSpaceMenu{event.id, event.x, event.y};
        server_rail_->set_open_space_menu(event.id);
      } else if (state_.open_space_menu && state_.open_space_menu->space_id == event.id) {
        state_.open_space_menu.reset();
        server_rail_->set_open_space_menu(std::nullopt);
      }
      emit changed();
      return;
  }
}

void Tovren::handle_user_widget_event(const UserWidgetEvent& event) {
  using K = UserWidgetEvent::Kind;
  switch (event.kind) {
    case K::LeaveCall: {
      CallSnapshot call = current_call_snapshot();
      if (call.phase == CallPhase::Idle) return;
      const RoomSummary* room = call.call_room_id ? state_.room_by_id(*call.call_room_id) : nullptr;
      const std::string name = room ? room_display_name(state_, *room) : std::string();
      state_.status_text = "Leaving " + (name.empty() ? std::string("call") : name) + "…";
      push_region_snapshots();
      emit leaveCallRequested();
      return;
    }
    case K::ToggleCamera:
      if (!state_.demo_mode) emit cameraToggleRequested();
      return;
    case K::ToggleScreenShare: emit screenShareToggleRequested(); return;
    case K::ToggleMute:
      call_controller_->with_state([](CallState& s) {
        if (!s.local_audio.deafened) s.local_audio.muted = !s.local_audio.muted;
        return 0;
      });
      push_region_snapshots();
      return;
    case K::ToggleDeafen:
      call_controller_->with_state([](CallState& s) {
        s.local_audio.deafened = !s.local_audio.deafened;
        return 0;
      });
      push_region_snapshots();
      return;
    case K::ToggleDeviceMenu:
      if (state_.open_device_menu == event.menu) {
        state_.open_device_menu.reset();
      } else {
        state_.open_device_menu = event.menu;
        if (!state_.device_refresh_running) {
          state_.device_refresh_running = true;
          ++state_.device_refresh_generation;
          emit deviceListRefreshRequested(state_.device_refresh_generation);
        }
      }
      push_region_snapshots();
      return;
    case K::OpenSettings: show_main_view(MainView::Settings); return;
  }
}

void Tovren::handle_channel_sidebar_event(const ChannelSidebarEvent& event) {
  using K = ChannelSidebarEvent::Kind;
  auto push_sidebar = [this] { channel_sidebar_->set_snapshot(build_channel_sidebar_snapshot(state_)); };
  const QString room = QString::fromStdString(event.room_id);
  switch (event.kind) {
    case K::SelectRoom: open_room(room); return;
    case K::OpenRoomById:
      if (state_.room_by_id(event.room_id)) {
        state_.previewed_room_id.reset();
        open_room(room);
      } else {
        state_.previewed_room_id = event.room_id;
        state_.main_view = MainView::Conversation;
        push_region_snapshots();
      }
      return;
    case K::ToggleHeaderMenu:
      state_.header_menu_open = !state_.header_menu_open;
      push_sidebar();
      return;
    case K::ToggleRoomMenu:
      if (state_.room_menu_id == event.room_id) state_.room_menu_id.reset();
      else state_.room_menu_id = event.room_id;
      push_sidebar();
      return;
    case K::MarkAllRead: {
      state_.header_menu_open = false;
      if (!state_.session) {
        push_sidebar();
        return;
      }
      ScopeIndex index(state_);
      QStringList marked;
      for (RoomSummary& r : state_.rooms) {
        if (!index.in_scope(state_.scope, r)) continue;
        r.unread = r.notifications = r.highlights = 0;
        r.marked_unread = false;
        marked << QString::fromStdString(r.id);
      }
      push_region_snapshots();
      emit readReceiptsRequested(marked);
      return;
    }
    case K::InviteToSpace:
      state_.header_menu_open = false;
      open_space_dialog(7, event.space_id.empty() ? event.room_id : event.space_id);
      return;
    case K::CopyLinkHeader:
      state_.header_menu_open = false;
      push_sidebar();
      emit roomLinkCopyRequested(room);
      return;
    case K::CopyLinkRoom:
      state_.room_menu_id.reset();
      push_sidebar();
      emit roomLinkCopyRequested(room);
      return;
    case K::CopyRoomId:
      if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(room);
      state_.room_menu_id.reset();
      state_.status_text = "Room ID copied";
      push_region_snapshots();
      return;
    case K::RoomSettings:
      state_.room_menu_id.reset();
      state_.room_settings_room = event.room_id;
      state_.layers.room_settings = true;
      push_region_snapshots();
      return;
    case K::NotificationSettings:
      state_.room_menu_id.reset();
      state_.notification_popup_room = event.room_id;
      push_region_snapshots();
      return;
    case K::LeaveHeader:
      state_.header_menu_open = false;
      start_leave_room(event.room_id);
      return;
    case K::Leave: start_leave_room(event.room_id); return;
    case K::RemoveFromSpace:
      if (!state_.session) return;
      state_.room_menu_id.reset();
      state_.status_text = "Removing room from space...";
      push_region_snapshots();
      emit removeFromSpaceRequested(room, QString::fromStdString(event.space_id));
      return;
    case K::CreateRoom:
      open_space_dialog(3, event.space_id.empty() ? std::nullopt : std::optional(event.space_id));
      return;
    case K::AddExistingRoom: open_space_dialog(4, event.space_id); return;
    case K::JoinByAddress: open_space_dialog(5, std::nullopt); return;
    case K::StartChat: open_space_dialog(6, std::nullopt); return;
    case K::ShowInvitations: show_main_view(MainView::Invitations); return;
    case K::ShowMentions: show_main_view(MainView::Mentions); return;
    case K::SearchMessages:
      state_.header_menu_open = false;
      push_sidebar();
      emit messageSearchRequested(room);  // empty: the whole account, with the panel's filters kept
      return;
    case K::QuickSwitcher: toggle_quick_switch(); return;
    case K::RefreshSpace: emit spaceRefreshRequested(QString::fromStdString(event.space_id)); return;
    case K::ReloadRooms: emit cachedRoomsReloadRequested(); return;
  }
}

void Tovren::toggle_quick_switch() {
  state_.layers.quick_switcher = !state_.layers.quick_switcher;
  if (state_.layers.quick_switcher && window_) {
    if (auto* field = window_->contentItem()->findChild<QQuickItem*>(QStringLiteral("quick-switch-input")))
      field->forceActiveFocus(Qt::OtherFocusReason);
  }
  emit changed();
}

}  // namespace tovren::ui
