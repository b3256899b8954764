/*
 * Holds the values behind text inputs and sliders and tells listeners about changes through Qt
 * signals. Each setter stores the new value before it emits, so a slot that reads the object back
 * sees the current one. The text setters differ in which signals they send, and that decides who
 * hears of a change. Input names map to fixed string keys, and a separate helper turns a double
 * into a bounded integer.
 */
#include "ui/app/text_inputs.h"

#include <cmath>

namespace tovren::ui {

const char* input_key(InputName input) {
  switch (input) {
    case InputName::RecoverySecret: return "recovery_secret";
    case InputName::AccountPassword: return "account_password";
    case InputName::QuickSwitch: return "quick_switch";
    case InputName::RoomInvite: return "room_invite";
    case InputName::RoomName: return "room_name";
    case InputName::RoomTopic: return "room_topic";
    case InputName::RoomAlias: return "room_alias";
    case InputName::SettingsMemberSearch: return "settings_member_search";
    case InputName::MemberSearch: return "member_search";
    case InputName::MemberInvite: return "member_invite";
    case InputName::PowerInvite: return "power_invite";
    case InputName::PowerKick: return "power_kick";
    case InputName::PowerBan: return "power_ban";
    case InputName::PowerRedact: return "power_redact";
    case InputName::PowerEventsDefault: return "power_events_default";
    case InputName::PowerStateDefault: return "power_state_default";
    case InputName::PowerUsersDefault: return "power_users_default";
    case InputName::EventType: return "event_type";
    case InputName::EventLevel: return "event_level";
    case InputName::DisplayName: return "display_name";
    case InputName::DeviceName: return "device_name";
    case InputName::DevicePassword: return "device_password";
    case InputName::SpaceInvitee: return "space_invitee";
    case InputName::SpaceName: return "space_name";
    case InputName::SpaceTopic: return "space_topic";
    case InputName::SpaceAddress: return "space_address";
    case InputName::SpaceFounders: return "space_founders";
    case InputName::SpaceAlias: return "space_alias";
    case InputName::DirectorySearch: return "directory_search";
    case InputName::DirectoryServer: return "directory_server";
    case InputName::Composer: return "composer";
    case InputName::EmojiSearch: return "emoji_search";
    case InputName::ThreadFilter: return "thread_filter";
    case InputName::ThreadComposer: return "thread_composer";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new name lacks a key.
  return "";
}

// The starting text is read from the member options_, since the parameter has been moved from;
// options_ must therefore stay declared before text_ in the class.
TextInputState::TextInputState(QString name, Options options, QObject* parent)
    : QObject(parent), name_(std::move(name)), options_(std::move(options)), text_(options_.default_value) {}

// changeEvent is emitted even when the text is the same, and after textChanged when it differs.
void TextInputState::set_text(const QString& text) {
  bool differs = text_ != text;
  text_ = text;
  if (differs) emit textChanged();
  emit changeEvent();
}

// Sends no changeEvent, so listeners to that signal do not hear of a text set this way.
void TextInputState::replace_text(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit textChanged();
}

// The copy is taken before the clear, so the caller gets the text while the input is left empty;
// textChanged is emitted even if it was empty already.
QString TextInputState::take_text() {
  QString secret = text_;
  text_.clear();
  emit textChanged();
  return secret;
}

SliderState::SliderState(QString name, double minimum, double maximum, double step, double value, QObject* parent)
    : QObject(parent), name_(std::move(name)), minimum_(minimum), maximum_(maximum), step_(step), value_(value) {}

// An equal value returns early, which stops two objects that update each other from signalling
// endlessly.
void SliderState::set_value(double value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

// Within 0 to 100, 2.5 gives 3, -0.5 rounds to -1 and gives 0, and 100.5 rounds to 101 and gives
// 100.
long long rounded_within(double value, long long low, long long high) {
  // NaN compares false with both limits, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return low;
  double r = std::round(value);  // halves away from zero
  // The limits are compared as doubles before the cast, because converting a double too large for
  // the integer type is undefined; infinities end here as well.
  if (r < static_cast<double>(low)) return low;
  if (r > static_cast<double>(high)) return high;
  return static_cast<long long>(r);
}

}  // namespace tovren::ui
