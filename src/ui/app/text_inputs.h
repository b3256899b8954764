// The root view's text inputs and sliders. Each is a small C++ state object that QML fields bind
// to; the root keeps them for its whole life and subscribes to their changes.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovren::ui {

// The window's text inputs. Requests and lookups name an input by this; its text name (the key of
// its object names, "composer" for "composer-input") is `input_key`.
enum class InputName : std::uint8_t {
  RecoverySecret,
  AccountPassword,
  QuickSwitch,
  RoomInvite,
  RoomName,
  RoomTopic,
  RoomAlias,
  SettingsMemberSearch,
  MemberSearch,
  MemberInvite,
  PowerInvite,
  PowerKick,
  PowerBan,
  PowerRedact,
  PowerEventsDefault,
  PowerStateDefault,
  PowerUsersDefault,
  EventType,
  EventLevel,
  DisplayName,
  DeviceName,
  DevicePassword,
  SpaceInvitee,
  SpaceName,
  SpaceTopic,
  SpaceAddress,
  SpaceFounders,
  SpaceAlias,
  DirectorySearch,
  DirectoryServer,
  Composer,
  EmojiSearch,
  ThreadFilter,
  ThreadComposer,
};
// The last input stays last: the root keeps one slot per input, up to it.
inline constexpr std::size_t input_count = static_cast<std::size_t>(InputName::ThreadComposer) + 1;
// The input's text name, e.g. "composer", "account_password".
const char* input_key(InputName input);

class TextInputState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the root")
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString text READ text WRITE set_text NOTIFY textChanged)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(bool masked READ masked CONSTANT)
  Q_PROPERTY(int minRows READ min_rows CONSTANT)
  Q_PROPERTY(int maxRows READ max_rows CONSTANT)
  Q_PROPERTY(bool mentionHighlighter READ mention_highlighter CONSTANT)

 public:
  struct Options {
    QString placeholder;
    QString default_value;
    bool masked = false;  // a secret: shown as dots and never mirrored into the root
    int min_rows = 1;
    int max_rows = 1;
    bool mention_highlighter = false;
  };
  TextInputState(QString name, Options options, QObject* parent = nullptr);

  QString name() const { return name_; }
  QString text() const { return text_; }
  // A change from the field: a change event, also when the text is equal.
  void set_text(const QString& text);
  // Replaces the text from the root (a reset): no change event.
  void replace_text(const QString& text);
  // Takes a secret out of the field: returns its text and clears it.
  QString take_text();
  QString placeholder() const { return options_.placeholder; }
  bool masked() const { return options_.masked; }
  int min_rows() const { return options_.min_rows; }
  int max_rows() const { return options_.max_rows; }
  bool mention_highlighter() const { return options_.mention_highlighter; }

  Q_INVOKABLE void edited(const QString& text) { set_text(text); }
  Q_INVOKABLE void pressEnter(bool secondary) { emit enterPressed(secondary); }

 signals:
  void textChanged();        // what the field shows changed (for QML)
  void changeEvent();        // the user changed the text (what the root subscribes to)
  void enterPressed(bool secondary);

 private:
  QString name_;
  Options options_;
  QString text_;
};

class SliderState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the root")
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(double value READ value NOTIFY valueChanged)
  Q_PROPERTY(double minimum READ minimum CONSTANT)
  Q_PROPERTY(double maximum READ maximum CONSTANT)
  Q_PROPERTY(double step READ step CONSTANT)

 public:
  SliderState(QString name, double minimum, double maximum, double step, double value, QObject* parent = nullptr);

  QString name() const { return name_; }
  double value() const { return value_; }
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  double step() const { return step_; }

  // A value change from the user (a drag, a key); the root's handler decides what it becomes.
  Q_INVOKABLE void change(double value) { emit valueChangeRequested(value); }
  // Sets the shown value (from the root) without a change event.
  void set_value(double value);

 signals:
  void valueChanged();
  void valueChangeRequested(double value);

 private:
  QString name_;
  double minimum_, maximum_, step_, value_;
};

// Rounds to the nearest whole number, halves away from zero, limited to [low, high].
long long rounded_within(double value, long long low, long long high);

}  // namespace tovren::ui
