// The effects the root carries out (app/effects.h), by group: Tovren::carry_out hands each effect to
// the one group that takes it, and an effect no group takes does not build.
#pragma once

#include "ui/app/effects.h"

namespace tovren::ui {

class Tovren;

// The window, its text inputs, the composer's draft, the clipboard, the desktop and the program
// (window_effects.cpp).
struct WindowEffects {
  Tovren& root;
  void operator()(effect::OpenLink& e) const;
  void operator()(effect::CopyText& e) const;
  void operator()(effect::ReplaceInputText& e) const;
  void operator()(effect::DiscardSecret& e) const;
  void operator()(effect::InsertText& e) const;
  void operator()(effect::DownloadAvatars& e) const;
  void operator()(effect::ApplyAppearance& e) const;
  void operator()(effect::StepAfter& e) const;
  void operator()(effect::DispatchAction& e) const;
  void operator()(effect::FocusAfterLayerClose& e) const;
  void operator()(effect::SaveDraft& e) const;
  void operator()(effect::EndOwnTyping& e) const;
  void operator()(effect::KeepComposerDraft& e) const;
  void operator()(effect::DismissEmojiSuggestions& e) const;
  void operator()(effect::OpenDraftsStore& e) const;
  void operator()(effect::CloseWindow& e) const;
  void operator()(effect::RestartApplication& e) const;
  void operator()(effect::ReportFirstWorkspaceFrame& e) const;
};

// The call, the media devices and push-to-talk (call_effects.cpp).
struct CallEffects {
  Tovren& root;
  void operator()(effect::Call& e) const;
  void operator()(effect::JoinVoiceChannel& e) const;
  void operator()(effect::OpenCallViewer& e) const;
  void operator()(effect::CallViewerRequest& e) const;
  void operator()(effect::DismissCallError& e) const;
  void operator()(effect::OpenRoomPermissions& e) const;
  void operator()(effect::CallFailurePressed& e) const;
  void operator()(effect::ConnectSessionCalls& e) const;
  void operator()(effect::DisconnectSessionCalls& e) const;
  void operator()(effect::RefreshDevices& e) const;
  void operator()(effect::MediaPreferencesChanged& e) const;
  void operator()(effect::EndDeviceTests& e) const;
  void operator()(effect::SetCallSounds& e) const;
  void operator()(effect::PressPushToTalk& e) const;
  void operator()(effect::PushToTalkReleaseTone& e) const;
  void operator()(effect::LetGoPushToTalk& e) const;
  void operator()(effect::RebindPushToTalk& e) const;
};

// Work that leaves the step: the services' requests, work of its own, the root's work on itself,
// the session's loops, and another family's handler run as a step of its own (step_effects.cpp).
struct StepEffects {
  Tovren& root;
  void operator()(effect::RoomRequest& e) const;
  void operator()(effect::StartWork& e) const;
  void operator()(effect::OnRoot& e) const;
  void operator()(effect::StartSessionLoops& e) const;
  void operator()(effect::HighlightMessage& e) const;
  void operator()(effect::ShowNewestMessages& e) const;
  void operator()(effect::OpenMessageLink& e) const;
  void operator()(effect::OpenSenderProfile& e) const;
  void operator()(effect::OpenRoomSettings& e) const;
  void operator()(effect::SetMessagePin& e) const;
  void operator()(effect::OpenUserProfile& e) const;
  void operator()(effect::OpenAddSpaceMenu& e) const;
  void operator()(effect::LeaveRoom& e) const;
  void operator()(effect::RequestDeviceVerification& e) const;
  void operator()(effect::OpenEncryptionSettings& e) const;
};

}  // namespace tovren::ui
