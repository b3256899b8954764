// The incoming-call layer: a card over the workspace while another member's call rings here, with
// who calls, in which conversation, whether it is a video call, and "Answer" and "Reject" (a
// direct chat) or "Ignore" (any other conversation).
#pragma once

#include <string>

#include "call/call_controller.h"
#include "ui/app/root_state.h"
#include "ui/regions/region_view.h"

namespace tovren::ui {

struct IncomingCallSnapshot {
  bool shown = false;
  std::string room_id;
  std::string caller_name;
  std::string room_name;
  std::string room_initial;
  bool video = false;
  bool direct = false;

  bool operator==(const IncomingCallSnapshot&) const = default;
};

IncomingCallSnapshot build_incoming_call_snapshot(const RootState& root, const CallSnapshot& call);

class IncomingCallView : public RegionView {
  Q_OBJECT
  QML_NAMED_ELEMENT(IncomingCallView)
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool shown READ shown NOTIFY rendered)
  Q_PROPERTY(QString callerName READ caller_name NOTIFY rendered)
  Q_PROPERTY(QString roomName READ room_name NOTIFY rendered)
  Q_PROPERTY(QString roomInitial READ room_initial NOTIFY rendered)
  Q_PROPERTY(QString kindText READ kind_text NOTIFY rendered)
  Q_PROPERTY(QString answerIcon READ answer_icon NOTIFY rendered)
  Q_PROPERTY(QString declineText READ decline_text NOTIFY rendered)

 public:
  using RegionView::RegionView;

  bool set_snapshot(IncomingCallSnapshot next, RenderCause cause = RenderCause::UserAction) {
    return apply_snapshot(snapshot_, std::move(next), cause, [](const IncomingCallSnapshot&) {});
  }
  const IncomingCallSnapshot& snapshot() const { return snapshot_; }

  bool shown() const { return snapshot_.shown; }
  QString caller_name() const { return QString::fromStdString(snapshot_.caller_name); }
  QString room_name() const { return QString::fromStdString(snapshot_.room_name); }
  QString room_initial() const { return QString::fromStdString(snapshot_.room_initial); }
  QString kind_text() const { return snapshot_.video ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming call"); }
  QString answer_icon() const { return snapshot_.video ? QStringLiteral("camera") : QStringLiteral("call"); }
  QString decline_text() const { return snapshot_.direct ? QStringLiteral("Reject") : QStringLiteral("Ignore"); }

  // "answer-call": opens the call's conversation and joins its call.
  Q_INVOKABLE void answer();
  // "decline-call": the call stops ringing (declined to the caller in a direct chat).
  Q_INVOKABLE void decline();

 private:
  IncomingCallSnapshot snapshot_;
};

}  // namespace tovren::ui
