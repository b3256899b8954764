/*
 * Builds what the call stage, the call bar and the pop-out viewer draw from the root state and the
 * call. The stage gathers tiles in order of importance, screens, the user, participants, then
 * other members, so that the cap of 16 cuts from the least important end. A set of user ids shared
 * by these steps keeps a person from getting two tiles. The status line is worked out separately
 * from the tiles.
 */
#include "ui/call/call_builder.h"

#include <QString>

#include <algorithm>
#include <set>

#include "ui/avatar/generated_avatar.h"
#include "ui/app/derived_lists.h"
#include "ui/app/room_rules.h"

namespace tovren::ui {

CallStageSnapshot build_call_stage_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call) {
  // The room is a by-value copy, so setting its effective kind here leaves the caller's room alone
  // while the checks below all use it.
  room.kind = effective_room_kind(root, room);
  CallStageSnapshot s;
  s.in_call = call.phase != CallPhase::Idle && call.call_room_id == room.id;
  bool voice = room.kind == RoomKind::Voice;
  // Past this point a room that is not a voice channel is the one the user is in a call in; the
  // member tiles further down rely on that.
  if (!voice && !s.in_call) return s;

  std::string own_name = root.own_display_name;
  if (QString::fromStdString(own_name).trimmed().isEmpty()) {
    const std::string& id = root.own_user_id;
    auto colon = id.find(':');
    // A blank display name falls back to the local part of the user id: "@ann:host" has its colon
    // at 4, so substr(1, 3) gives "ann". An id with no colon, or with nothing before it as in
    // "@:host", is used whole.
    own_name = id.size() > 1 && colon != std::string::npos && colon > 1 ? id.substr(1, colon - 1) : id;
  }
  AvatarHandle own_avatar = loaded_image(root, root.own_avatar_url);
  auto member_of = [&](const std::string& id) -> const MemberSummary* {
    for (const auto& m : room.members)
      if (m.user_id == id) return &m;
    return nullptr;
  };
  auto name_of = [&](const std::string& id) {
    const MemberSummary* m = member_of(id);
    // Someone missing from the member list, or listed without a name, is shown by user id.
    return m && !m->name.empty() ? m->name : id;
  };
  const CallVideoState& video = root.call_video;
  const auto video_of = [](const VideoImage& image) { return std::make_shared<const VideoSource>(VideoSource{image}); };
  // A participant's remote frame: identities are "user id:device id", the first device with one wins.
  const auto remote_of = [](const std::map<std::string, VideoImage>& images, const std::string& user_id) -> VideoImage {
    for (const auto& [identity, image] : images) {
      // A user id contains a colon itself, so the split is at the last one: "@ann:host:DEV" splits
      // at 9 into "@ann:host" and "DEV". The map is sorted by identity, which decides the device
      // that comes first.
      const auto colon = identity.rfind(':');
      if (colon != std::string::npos && identity.compare(0, colon, user_id) == 0 && colon == user_id.size()) return image;
    }
    return nullptr;
  };
  const auto add_screen = [&](const std::string& key, const std::string& name, const VideoImage& image) {
    CallTile tile;
    tile.element_id = "screen-" + key;
    tile.name = name + "'s screen";
    tile.media = video_of(image);
    tile.joined = true;
    s.tiles.push_back(std::move(tile));
  };
  // The shared screens lead the stage, then the people. The frames are the current call's, so
  // another room's stage shows none of them.
  if (s.in_call) {
    if (call.screen_sharing && video.screen_share) add_screen(root.own_user_id, own_name, video.screen_share);
    for (const auto& [identity, image] : video.remote_screen_shares) {
      // An entry without a frame yet gets no tile.
      if (!image) continue;
      const auto colon = identity.rfind(':');
      add_screen(identity, name_of(colon == std::string::npos ? identity : identity.substr(0, colon)), image);
    }
  }
  std::set<std::string> shown;
  const std::unordered_set<std::string> speaking_users = users_in_call(call.speaking_identities);
  if (s.in_call) {
    CallTile own;
    own.element_id = "participant-" + root.own_user_id;
    own.name = own_name + " (you)";
    own.media = TileAvatar{avatar::name_initial(own_name), own_avatar, root.own_user_id};
    // The avatar set above stays until the camera has a frame, so a camera that was just turned on
    // does not leave an empty tile.
    if (call.camera_on && video.camera) own.media = video_of(video.camera);
    own.active = call.speaking;
    own.joined = true;
    own.muted = call.effective_mute;
    s.tiles.push_back(std::move(own));
    // Keeps the participant loop from drawing the user a second time. Outside the call this is not
    // done, so the user's own id can appear there as an ordinary participant.
    shown.insert(root.own_user_id);
  }
  // In the call, a member counts as connected only once their media are in the room the call's
  // media connection joined: a membership alone (a call on another focus, a peer still
  // connecting) is no one the user can hear.
  const std::unordered_set<std::string> media_users = users_in_call(call.media_room_identities);
  std::size_t others_connected = 0;
  for (const auto& id : room.participant_ids) {
    // The insert fails for an id already drawn, which skips duplicates and, in the call, the user.
    if (!shown.insert(id).second) continue;
    CallTile tile;
    tile.element_id = "participant-" + id;
    tile.name = name_of(id);
    const MemberSummary* m = member_of(id);
    tile.media = TileAvatar{avatar::name_initial(tile.name), m ? loaded_image(root, m->avatar_url) : nullptr, id};
    if (s.in_call) {
      if (VideoImage camera = remote_of(video.remote_cameras, id)) tile.media = video_of(camera);
    }
    tile.active = speaking_users.count(id) > 0;
    // Outside the call there is no media room to compare with, so each listed participant counts
    // as joined.
    tile.joined = !s.in_call || media_users.count(id) > 0;
    tile.connecting = !tile.joined;
    if (s.in_call && tile.joined) ++others_connected;
    s.tiles.push_back(std::move(tile));
  }
  if (!voice) {
    for (const auto& m : room.members) {
      // Members not in the call fill only the places left: with 14 tiles so far, at most two are
      // added. They keep joined and connecting false, which draws them as waiting.
      if (s.tiles.size() >= 16) break;
      if (m.user_id == root.own_user_id || !shown.insert(m.user_id).second) continue;
      CallTile tile;
      tile.element_id = "participant-" + m.user_id;
      tile.name = m.name.empty() ? m.user_id : m.name;
      tile.media = TileAvatar{avatar::name_initial(tile.name), loaded_image(root, m.avatar_url), m.user_id};
      s.tiles.push_back(std::move(tile));
    }
  }
  // Screens and participants are added without a limit above, so they can pass 16. The people were
  // counted before this cut, so the status can say "20 connected" over 16 tiles.
  if (s.tiles.size() > 16) s.tiles.resize(16);

  // The 1 is the user, who is not in others_connected. With two others listed and one of them in
  // the media room, the count is 2, not 3.
  std::size_t count = s.in_call ? 1 + others_connected : room.participant_ids.size();
  if (s.in_call && call.reconnecting) {
    s.status_text = "Reconnecting…";
  } else if (s.in_call && (voice || count > 1)) {
    s.status_text = std::to_string(count) + " connected";
  } else if (s.in_call) {
    s.status_text = room.kind == RoomKind::Direct ? "Ringing…" : "Waiting for others to join…";
  } else if (count > 0) {
    s.status_text = std::to_string(count) + " in this channel";
  } else {
    s.status_text = "No one is here yet";
  }
  return s;
}

CallBarSnapshot build_call_bar_snapshot(const RootState& root, RoomSummary room, const CallSnapshot& call,
                                        const std::optional<CallError>& error, bool call_chat_hidden) {
  CallBarSnapshot s;
  const bool in_a_call = call.phase != CallPhase::Idle;
  s.in_this_call = in_a_call && call.call_room_id == room.id;
  s.in_another_call = in_a_call && !s.in_this_call;
  // The bar stands with the room's call stage: a voice channel's, or the call the user is in; and
  // in a direct chat whose call someone else is in, so that the user can join them.
  const RoomKind kind = effective_room_kind(root, room);
  // The user's own id does not count, so a direct chat that lists only the user gets no join bar.
  const bool others_in_call = std::any_of(room.participant_ids.begin(), room.participant_ids.end(),
                                          [&](const std::string& id) { return id != root.own_user_id; });
  s.voice_channel = kind == RoomKind::Voice;
  s.shown = s.voice_channel || s.in_this_call || (kind == RoomKind::Direct && others_in_call);
  // A hidden bar leaves the remaining fields at their defaults, so changes to them do not make its
  // snapshot differ.
  if (!s.shown) return s;
  s.chat_hidden = call_chat_hidden;
  s.room_id = room.id;
  s.muted = call.effective_mute;
  s.deafened = call.deafened;
  s.camera_on = call.camera_on && call.phase == CallPhase::Connected;
  s.screen_sharing = call.screen_sharing && call.phase == CallPhase::Connected;
  // A share that is still starting shows as its cancel control.
  s.screen_share_starting = call.screen_share_starting && call.phase == CallPhase::Connected;
  // Being in this room's call hides an older failure of it; being in another room's call does not.
  if (!s.in_this_call && error && error->room_id == room.id)
    s.failure = CallJoinFailure{"Could not join " + error->room_name, error->message, error->call_id, error->permission_denied};
  return s;
}

CallViewerSnapshot build_call_viewer_snapshot(const CallSnapshot& call) {
  return {call.effective_mute, call.deafened, call.media_problem};
}

}  // namespace tovren::ui
