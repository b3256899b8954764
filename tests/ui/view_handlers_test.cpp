// The root's drag, switch, click and child-view handlers on a plain root state, the settings the
// switches save through a real root and file, and the shared view rules and derived lists.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/call/call_handlers.h"
#include "ui/app/derived_lists.h"
#include "ui/media/media_handlers.h"
#include "ui/members/members_handlers.h"
#include "ui/room/room_handlers.h"
#include "ui/root/tovren.h"
#include "ui/app/view_utilities.h"
#include "ui/search/search_handlers.h"
#include "ui/session_port/formatting.h"
#include "ui/settings/settings_handlers.h"
#include "ui/sidebar/sidebar_builder.h"

namespace tovren::ui::view_handlers_test {
namespace {

TEST(SearchPanelResize, TheSplitterWidensLeftwardsWithinTheWindowsLimits) {
  struct Case {
    // The panel sits to the right of the splitter, so its width grows by as much as the pointer
    // moves left: 400 with a move of -100 gives 500.
    float window, start_width, move_by;  // move_by < 0: the pointer moves left
    float width;
  };
  // The other rows end at a limit: -200 would give 600 but a 1200 window allows 480, and +100
  // would give 300 but 360 is the least. In the 1000 window the most and the least are both 360,
  // so the panel cannot be resized, and even a 2400 window stops at 640.
  for (const Case& c : {Case{1200, 400, -200, 480}, Case{1200, 400, 100, 360}, Case{1000, 360, -300, 360},
                        Case{1400, 400, -100, 500}, Case{2400, 400, -900, 640}}) {
    RootState state;
    state.search_panel.open = true;
    state.search_panel.width = c.start_width;
    RootUpdate u(state);
    // The press position serves only as the origin; the width follows the distance from it.
    search::start_search_panel_resize(u, 800);
    search::drag_search_panel_resize(u, 800 + c.move_by, true, c.window);
    EXPECT_EQ(state.search_panel.width, c.width) << c.window << " " << c.move_by;
    search::end_search_panel_resize(u);
    // Position 0 lies 800 to the left of the press, so a drag that was still active would jump to
    // the maximum width.
    search::drag_search_panel_resize(u, 0, true, c.window);  // released: moves change nothing
    EXPECT_EQ(state.search_panel.width, c.width);
  }
  EXPECT_EQ(search::search_panel_max_width(1000), 360);
  EXPECT_EQ(search::search_panel_max_width(1200), 480);
  EXPECT_EQ(search::search_panel_max_width(1400), 640);

  // A move with another button ends the drag; a closed panel never starts one.
  RootState state;
  // The width is left at its default here, which is the 420 expected below.
  state.search_panel.open = true;
  RootUpdate u(state);
  search::start_search_panel_resize(u, 500);
  // The `false` says that the button is not held. Applied as a drag, the 100 to the left would
  // have made the panel 520 wide, which a 1400 window allows.
  search::drag_search_panel_resize(u, 400, false, 1400);
  EXPECT_FALSE(state.search_panel.resize.dragging);
  EXPECT_EQ(state.search_panel.width, 420) << "a new panel's width, unchanged";
  state.search_panel.open = false;
  // The drag flag is already false from the step before, so it can only become true if this call
  // starts a drag on the closed panel.
  search::start_search_panel_resize(u, 500);
  EXPECT_FALSE(state.search_panel.resize.dragging);
}

// Scroll offsets are zero or negative: x runs from -100 to 0 and y from -50 to 0. Starting at
// (-20, -10) leaves room in both directions, so a pan can run into either edge.
RootState zoomed_viewer(bool zoomed) {
  RootState state;
  ImageViewerState viewer;
  viewer.zoomed = zoomed;
  viewer.scroll.max_offset = {100, 50};
  viewer.scroll.offset = {-20, -10};
  state.media.image_viewer = viewer;
  return state;
}

// A press only becomes a pan after a small distance, so that a shaky click still counts as a
// click. Moving 2 in each direction does nothing, moving 3 does: -20 + 3 = -17. After that the
// offset is the starting one plus the pointer's movement, held to the edges.
TEST(ImageViewerPan, AWobbleIsStillAClickAndPanningStopsAtTheEdges) {
  struct Case {
    bool zoomed;
    PointF to;  // from the press at (100, 100)
    bool moved;
    PointF offset;
  };
  // The third row moves by (-60, -40), giving -80 and a y of -50 at the limit; the fourth moves by
  // +300 each way and stops at 0. An image that is not zoomed has nothing to pan, whatever the
  // distance.
  for (const Case& c : {Case{true, {102, 98}, false, {-20, -10}}, Case{true, {103, 100}, true, {-17, -10}},
                        Case{true, {40, 60}, true, {-80, -50}}, Case{true, {400, 400}, true, {0, 0}},
                        Case{false, {40, 60}, false, {-20, -10}}}) {
    RootState state = zoomed_viewer(c.zoomed);
    RootUpdate u(state);
    media::start_image_viewer_pan(u, {100, 100});
    EXPECT_EQ(media::pan_image_viewer(u, c.to, true), c.moved) << c.to.x << "," << c.to.y;
    EXPECT_EQ(state.media.image_viewer->scroll.offset, c.offset) << c.to.x << "," << c.to.y;
    // The release after a pan is no click; the next press clears that again.
    EXPECT_EQ(state.media.image_viewer->dragged, c.moved);
    media::end_image_viewer_pan(u);
    // After the release there is no pan to continue, so even a move far from the press reports
    // false.
    EXPECT_FALSE(media::pan_image_viewer(u, {0, 0}, true));
    media::start_image_viewer_pan(u, {0, 0});
    EXPECT_FALSE(state.media.image_viewer->dragged);
  }
  // Once moved, even a small move follows the pointer; a move without the button ends the pan.
  RootState state = zoomed_viewer(true);
  RootUpdate u(state);
  media::start_image_viewer_pan(u, {100, 100});
  ASSERT_TRUE(media::pan_image_viewer(u, {90, 100}, true));
  // The pointer is now only 1 away from the press, which would be too little to start a pan, but
  // the threshold applies just once. The offset is counted from the press, not added up move by
  // move: -20 - 1 = -21.
  EXPECT_TRUE(media::pan_image_viewer(u, {99, 100}, true));
  EXPECT_EQ(state.media.image_viewer->scroll.offset, (PointF{-21, -10}));
  // A move without the button means the release was missed, for example outside the window, so the
  // pan ends here instead of sticking to the pointer.
  EXPECT_FALSE(media::pan_image_viewer(u, {50, 100}, false));
  EXPECT_FALSE(state.media.image_viewer->pan.panning);

  // Centring the zoomed image; a viewer that is not zoomed keeps its offset.
  media::center_zoomed_image(u);
  // Half of the scrollable range (100, 50), negated: (-50, -25).
  EXPECT_EQ(state.media.image_viewer->scroll.offset, (PointF{-50, -25}));
  RootState flat = zoomed_viewer(false);
  RootUpdate f(flat);
  media::center_zoomed_image(f);
  EXPECT_EQ(flat.media.image_viewer->scroll.offset, (PointF{-20, -10}));
  // With no viewer open the call has to return without creating one.
  RootState closed;
  RootUpdate none(closed);
  media::center_zoomed_image(none);
  EXPECT_FALSE(closed.media.image_viewer);
}

// With the 400x200 picture the shorter side divided by the zoom gives the square, 200 / 2 = 100.
// The centre must therefore stay 50 away from every edge: x from 50 to 350, y from 50 to 150.
RootState picture(double cx, double cy, bool busy = false) {
  RootState state;
  PictureEditorState editor;
  editor.crop = {400, 200, 2, {cx, cy}};  // side 100 image pixels
  editor.preview_side = 50;               // 2 image pixels per logical pixel
  editor.busy = busy;
  state.media.picture_editor = editor;
  return state;
}

// The user drags the picture under a fixed square, so the crop centre moves against the pointer,
// and twice as far because of the preview scale: 10 to the right is 20 to the left in the picture,
// 200 to 180.
TEST(PictureEditorCrop, DragsAndArrowKeysMoveTheSquareInsideThePicture) {
  struct Case {
    const char* what;
    double cx, cy;
    bool busy;
    // The two edge rows push outwards. 30 to the right from x = 50 would give -10, and 50 upwards
    // from y = 150 would give 250; both are held at the limit.
    PointF to;  // from a press at (10, 10)
    PointF center;
  };
  for (const Case& c : {Case{"right moves the square left", 200, 100, false, {20, 10}, {180, 100}},
                        Case{"down moves it up", 200, 100, false, {10, 30}, {200, 60}},
                        Case{"at the left edge it stays", 50, 100, false, {40, 10}, {50, 100}},
                        Case{"at the bottom edge it stays", 200, 150, false, {10, -40}, {200, 150}},
                        Case{"a save in progress holds it", 200, 100, true, {40, 40}, {200, 100}}}) {
    RootState state = picture(c.cx, c.cy, c.busy);
    RootUpdate u(state);
    // The press is taken for the busy row as well; the picture must stay put there because the
    // save is already working with this crop.
    media::start_picture_drag(u, {10, 10});
    media::drag_picture(u, c.to, true);
    EXPECT_EQ(state.media.picture_editor->crop.center, c.center) << c.what;
  }
  // A move without a press, or with another button, does not drag.
  RootState state = picture(200, 100);
  RootUpdate u(state);
  // Nothing was pressed yet, so the move has no origin to measure from.
  media::drag_picture(u, {30, 30}, true);
  EXPECT_EQ(state.media.picture_editor->crop.center, (PointF{200, 100}));
  media::start_picture_drag(u, {10, 10});
  media::drag_picture(u, {30, 30}, false);
  // The button is held again, but the move before ended the drag. Without a new press this one
  // must not resume it from the old origin.
  media::drag_picture(u, {50, 50}, true);
  EXPECT_EQ(state.media.picture_editor->crop.center, (PointF{200, 100}));

  // The keys move the picture as the pointer does, so the centre goes the other way: Up raises y.
  // A step is 8 image pixels, or 40 with Shift.
  struct Key {
    media::CropDirection direction;
    bool shift;
    PointF center;
  };
  for (const Key& k : {Key{media::CropDirection::Up, false, {200, 108}}, Key{media::CropDirection::Down, false, {200, 92}},
                       Key{media::CropDirection::Left, true, {240, 100}}, Key{media::CropDirection::Right, true, {160, 100}},
                       Key{media::CropDirection::Up, true, {200, 140}}}) {
    RootState keyed = picture(200, 100);
    RootUpdate ku(keyed);
    media::move_crop_by_key(ku, k.direction, k.shift);
    EXPECT_EQ(keyed.media.picture_editor->crop.center, k.center);
  }
  RootState edge = picture(200, 140);
  RootUpdate eu(edge);
  media::move_crop_by_key(eu, media::CropDirection::Up, true);  // 40 more would pass the edge
  // 140 + 40 = 180 is held at 150, so a key step that is too long goes as far as the edge instead
  // of being refused.
  EXPECT_EQ(edge.media.picture_editor->crop.center, (PointF{200, 150}));
  RootState busy = picture(200, 100, true);
  // Keys follow the same rule as the pointer while a save is running.
  RootUpdate bu(busy);
  media::move_crop_by_key(bu, media::CropDirection::Left, false);
  EXPECT_EQ(busy.media.picture_editor->crop.center, (PointF{200, 100}));
}

// Each switch is flipped away from its default on a fresh state. The test then looks at the value
// written, the request to save, and the number of effects for parts outside the state that have to
// hear of the change.
TEST(SettingsSwitches, EachSwitchWritesItsSettingAndAsksForOneSave) {
  struct Case {
    const char* what;
    std::function<void(RootUpdate&)> flip;
    // Several of these also check a neighbouring setting, so a handler that writes the wrong
    // field, or all of them, is caught.
    std::function<bool(const LiveSettings&)> holds;
    std::size_t effects;  // appearance, call controller or audio engine
  };
  using settings::SoundSwitch;
  using settings::VoiceProcessing;
  const Case cases[] = {
      {"high contrast", [](RootUpdate& u) { settings::set_high_contrast(u, true); },
       [](const LiveSettings& s) { return s.appearance.high_contrast; }, 1},
      {"reduce motion off is a choice", [](RootUpdate& u) { settings::set_reduce_motion(u, false); },
       [](const LiveSettings& s) { return s.appearance.reduce_motion == std::optional<bool>(false); }, 1},
      {"notifications", [](RootUpdate& u) { settings::set_desktop_notifications(u, false); },
       [](const LiveSettings& s) { return !s.desktop_notifications; }, 0},
      {"deafen sounds", [](RootUpdate& u) { settings::set_sound_switch(u, SoundSwitch::Deafen, false); },
       [](const LiveSettings& s) { return !s.sound_switches.deafen && s.sound_switches.mute; }, 1},
      {"push-to-talk sounds", [](RootUpdate& u) { settings::set_sound_switch(u, SoundSwitch::PushToTalk, false); },
       [](const LiveSettings& s) { return !s.sound_switches.push_to_talk && s.sound_switches.incoming_calls; }, 1},
      {"noise suppression", [](RootUpdate& u) { settings::set_voice_processing(u, VoiceProcessing::NoiseSuppression, true); },
       [](const LiveSettings& s) {
         // Each kind of voice processing is opted into separately: turning on noise suppression
         // must not bring echo cancellation with it.
         return s.media_preferences.noise_suppression_opt_in && !s.media_preferences.echo_cancellation_opt_in;
       }, 1},
  };
  for (const Case& c : cases) {
    RootState state;
    RootUpdate u(state);
    c.flip(u);
    EXPECT_TRUE(c.holds(state.settings)) << c.what;
    EXPECT_TRUE(u.settings_save) << c.what;
    // Zero is a real expectation too: the notification setting is only stored, and nothing else is
    // told.
    EXPECT_EQ(u.effects.size(), c.effects) << c.what;
  }
}

// Points the configuration directory at a temporary one for as long as the object lives. The
// variable belongs to the whole process, so it must be put back. Declare this before the root:
// locals are destroyed in reverse order, so the root is gone before the directory is removed and
// the variable restored.
struct TempConfig {
  QTemporaryDir dir;
  // Read by the member initialiser, which runs before the constructor body overwrites the
  // variable.
  QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  TempConfig() {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // The application's own subdirectory is created up front, so a missing file means that nothing
    // was saved, not that the directory was absent.
    QDir().mkpath(dir.filePath(QStringLiteral("tovren")));
  }
  ~TempConfig() {
    // `qgetenv` gives an empty array for a variable that was not set, so an empty value is put
    // back by unsetting it.
    if (previous.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", previous);
  }
  QString settings_path() const { return dir.filePath(QStringLiteral("tovren/settings.toml")); }
  // Returns an empty array while the file does not exist yet, so it can be polled before the first
  // save.
  QByteArray text() const {
    QFile file(settings_path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST(SettingsSwitches, FlipsReachTheSettingsFileWithTheLastValueAndTheDemoWritesNone) {
  {
    TempConfig config;
    // The last argument selects the demo; here it is false, so settings are really written.
    Tovren root(nullptr, nullptr, false);
    root.update([](RootUpdate& u) { settings::set_high_contrast(u, true); });
    root.update([](RootUpdate& u) { settings::set_sound_switch(u, settings::SoundSwitch::Messages, false); });
    // High contrast goes on, off and on again in quick succession. The file has to end with the
    // last value, not with one picked up on the way.
    root.update([](RootUpdate& u) { settings::set_high_contrast(u, false); });
    root.update([](RootUpdate& u) { settings::set_high_contrast(u, true); });
    // A running call takes the switch at once.
    EXPECT_FALSE(root.call_controller().with_state([](CallState& s) { return s.local_audio.sound_switches.messages; }));
    // The save is delayed and runs from the event loop, which this macro keeps turning while it
    // tries again for up to ten seconds. Reading the file just once here would come too early.
    QTRY_VERIFY_WITH_TIMEOUT(config.text().contains("high_contrast = true"), 10000);
    // Both settings must be found in the file, so a later flip does not drop an earlier one that
    // was still waiting to be saved.
    EXPECT_TRUE(config.text().contains("messages = false")) << config.text().toStdString();
  }
  // The first directory is already gone and the variable restored at the end of the block above,
  // so the demo gets an empty one and no file can be left over.
  TempConfig config;
  Tovren demo(nullptr, nullptr, true);
  demo.update([](RootUpdate& u) { settings::set_high_contrast(u, true); });
  EXPECT_TRUE(demo.state().settings.appearance.high_contrast);  // the running program follows
  QTest::qWait(700);                                            // past the save's debounce
  // The setting changed in memory, but the demo leaves no file behind.
  EXPECT_FALSE(QFile::exists(config.settings_path()));
}

// The viewer carries the number of the call attempt it was opened for. Its buttons work only while
// that is still the current attempt and the call is live; otherwise an old viewer could mute or
// leave a call it does not show.
TEST(CallViewerActions, OnlyTheViewersOwnLiveCallIsMutedDeafenedOrLeft) {
  CallSnapshot live;
  live.phase = CallPhase::Connected;
  // A default snapshot is not in a live phase, so it stands for a call that has ended although the
  // attempt numbers still match.
  CallSnapshot idle;
  struct Case {
    const char* what;
    call::CallViewerAction action;
    std::uint64_t viewer, current;
    // Points at one of the two snapshots above, which outlive the loop.
    const CallSnapshot* call;
    std::size_t effects;
    std::string status;
  };
  for (const Case& c : {Case{"mute", call::CallViewerAction::Mute, 3, 3, &live, 1, ""},
                        Case{"deafen", call::CallViewerAction::Deafen, 3, 3, &live, 1, ""},
                        Case{"leave", call::CallViewerAction::Leave, 3, 3, &live, 1, "Leaving call…"},
                        Case{"a replaced attempt", call::CallViewerAction::Mute, 2, 3, &live, 0, ""},
                        Case{"an ended call", call::CallViewerAction::Leave, 3, 3, &idle, 0, ""}}) {
    RootState state;
    // Cleared first, so that an empty text at the end means the handler wrote nothing. Only
    // leaving announces itself.
    state.status_text.clear();
    RootUpdate u(state);
    call::apply_call_viewer_action(u, c.action, c.viewer, c.current, *c.call);
    EXPECT_EQ(u.effects.size(), c.effects) << c.what;
    EXPECT_EQ(state.status_text, c.status) << c.what;
  }
}

TEST(PinnedLinks, ThePanelClosesAndOnlyWebAndMailLinksReachTheDesktop) {
  for (const auto& [link, opens] : std::initializer_list<std::pair<const char*, bool>>{
           {"https://example.org/page", true},
           {"http://example.org", true},
           {"mailto:someone@example.org", true},
           {"file:///etc/passwd", false},
           {"smb://host/share", false},
           {"x-custom:run", false},
           {"https://", false},
           {"not a link at all", false}}) {
    RootState state;
    // A room id in this field is what marks the pinned panel as open.
    state.room_header.pinned.room_id = "!room:x";
    RootUpdate u(state);
    room::open_pinned_message_link(u, link);
    // The panel closes for refused links too, so this does not depend on `opens`.
    EXPECT_FALSE(state.room_header.pinned.room_id) << link;
    EXPECT_EQ(u.effects.size(), opens ? 1u : 0u) << link;
    // The desktop's opener gets exactly the link of the message.
    if (opens && !u.effects.empty()) {
      // The emptiness check before this is needed because a failed EXPECT lets the test run on,
      // and `front()` on an empty list would be undefined.
      const auto* open = std::get_if<effect::OpenLink>(&u.effects.front());
      ASSERT_TRUE(open) << link;
      EXPECT_EQ(open->url, QUrl(QString::fromLatin1(link)));
    }
  }
}

TEST(ProfilePopup, CopyingTheLinkClosesThePopupAndTheBackdropDismissesIt) {
  RootState state;
  MemberSummary member;
  // The slash and the question mark are chosen because, left as they are, they would split the
  // link into a further path segment and a query.
  member.user_id = "@a/b?c:example.org";
  {
    RootUpdate u(state);
    members::toggle_profile_popup(u, member, 10, 10);
  }
  ASSERT_TRUE(state.layers.user_profile_popup);
  // A new update, so the effect counted below comes from the copy and not from opening the popup.
  RootUpdate u(state);
  members::copy_profile_link(u);
  EXPECT_FALSE(state.members.profile_popup);
  // The popup's data and its layer flag are separate and must go together; a flag left behind
  // would keep an empty layer open.
  EXPECT_FALSE(state.layers.user_profile_popup);
  EXPECT_EQ(state.status_text, "User link copied");
  ASSERT_EQ(u.effects.size(), 1u);
  // Reserved characters of the id are encoded, so the link names exactly this user.
  EXPECT_EQ(user_permalink(member.user_id), "https://matrix.to/#/@a%2Fb%3Fc:example.org");
  const auto* copied = std::get_if<effect::CopyText>(&u.effects.front());
  ASSERT_TRUE(copied) << "the link goes to the clipboard";
  EXPECT_EQ(copied->text, QStringLiteral("https://matrix.to/#/@a%2Fb%3Fc:example.org"));
  RootUpdate again(state);
  members::copy_profile_link(again);  // no popup: nothing
  EXPECT_TRUE(again.effects.empty());

  RootUpdate reopen(state);
  // The popup was closed by the copy, so this toggle opens it again, and the dismissal has
  // something to close.
  members::toggle_profile_popup(reopen, member, 0, 0);
  members::dismiss_profile_popup(reopen);
  EXPECT_FALSE(state.members.profile_popup);
  EXPECT_FALSE(state.layers.user_profile_popup);
}

// The child views' controls reach their families' handlers through the views' own events.
TEST(ChildViewEvents, SidebarAndUserWidgetControlsRunTheirHandlers) {
  // The demo root comes with sample rooms and a selected one, so the views can be driven without a
  // server.
  Tovren root(nullptr, nullptr, true);
  ChannelSidebar* sidebar = root.channel_sidebar();
  // A copy, because the next step changes the selected room while the menu actions below still
  // need this id.
  const std::string general = *root.state().selected_room_id;
  const QString id = QString::fromStdString(general);

  const std::string second = root.state().rooms.at(1).id;
  // Called on the view, but checked on the root's state: that is the whole path from the view's
  // signal to the handler.
  sidebar->openRoom(QString::fromStdString(second));
  EXPECT_EQ(root.state().selected_room_id, second);

  // The spies have to be attached before the controls are used, since they do not see earlier
  // signals.
  QSignalSpy links(&root, &Tovren::roomLinkCopyRequested);
  QSignalSpy refreshes(&root, &Tovren::spaceRefreshRequested);
  QSignalSpy leaves(&root, &Tovren::leaveRoomRequested);
  sidebar->toggleHeaderMenu();
  // Entries are chosen by their id text. Choosing one must also close the menu, which is why it is
  // toggled open again before the next choice.
  sidebar->chooseScopeMenuEntry(QStringLiteral("sidebar-scope-copy-link"));
  EXPECT_FALSE(root.state().sidebar.header_menu_open);
  sidebar->toggleHeaderMenu();
  sidebar->chooseScopeMenuEntry(QStringLiteral("sidebar-space-search"));
  EXPECT_FALSE(root.state().sidebar.header_menu_open);
  // The search panel opens for a signed-in account; the sample workspace has none to ask.
  EXPECT_EQ(root.state().search_panel.open, static_cast<bool>(root.state().session));
  EXPECT_TRUE(root.state().search_panel.scope_entries.empty());
  sidebar->toggleRoomMenu(id);
  // The room's id is part of the entry's id, so the view and this test have to build it in the
  // same way.
  sidebar->chooseRoomMenuEntry(id, QStringLiteral("room-") + id + QStringLiteral("-copy-link"));
  EXPECT_FALSE(root.state().sidebar.room_menu_id);
  // Asserted rather than expected, because the lines below index both recorded signals. The first
  // copy came from the scope menu and carries the space's id, the second from the room menu and
  // carries the room's.
  ASSERT_EQ(links.count(), 2);
  EXPECT_EQ(links.at(0).at(0).toString(), QString::fromStdString(root.state().scope.space_id));
  EXPECT_EQ(links.at(1).at(0).toString(), id);
  sidebar->toggleRoomMenu(id);
  sidebar->chooseRoomMenuEntry(id, QStringLiteral("room-") + id + QStringLiteral("-notifications"));
  // The notifications entry leads on to a popup for the room whose menu was used, not for the room
  // selected at the moment.
  EXPECT_EQ(root.state().sidebar.notification_popup_room, general);
  sidebar->retrySpaceHierarchy(QStringLiteral("!space:x"));
  ASSERT_EQ(refreshes.count(), 1);
  sidebar->leaveRoom(id);
  ASSERT_EQ(leaves.count(), 1);
  sidebar->showMentions();
  EXPECT_EQ(root.state().main_view, MainView::Mentions);
  sidebar->showInvites();
  EXPECT_EQ(root.state().main_view, MainView::Invitations);

  UserWidget* widget = root.user_widget();
  QSignalSpy devices(&root, &Tovren::deviceListRefreshRequested);
  QSignalSpy shares(&root, &Tovren::screenShareToggleRequested);
  // One field holds the open menu, so input and output cannot be open together: another kind
  // replaces it, the same kind again closes it.
  widget->toggleAudioMenu(DeviceMenu::Input);
  EXPECT_EQ(root.state().user_widget.open_device_menu, DeviceMenu::Input);
  widget->toggleAudioMenu(DeviceMenu::Output);  // switches the open menu
  EXPECT_EQ(root.state().user_widget.open_device_menu, DeviceMenu::Output);
  widget->toggleAudioMenu(DeviceMenu::Output);
  EXPECT_FALSE(root.state().user_widget.open_device_menu);
  EXPECT_EQ(devices.count(), 1);  // the refresh started by the first opening still runs
  widget->toggleScreenShare();
  EXPECT_EQ(shares.count(), 1);
}

// Pending, redacted and transaction id stay at their defaults, so without further changes this is
// a plain message the server has accepted.
ChatMessage message(const char* sender, const char* event_id, const char* type = "m.room.message") {
  ChatMessage m;
  m.sender = sender;
  m.event_id = event_id;
  m.event_type = type;
  return m;
}

// The search runs from the newest message, at the end of the list, to the oldest and stops at the
// first candidate of the user's own. The result holds whether that one can be edited and its
// index, so `{false, 0}` means found but not editable, unlike the default result for nothing
// found.
TEST(ViewUtilities, TheUpKeyEditsOnlyTheNewestOwnMessage) {
  ChatMessage redacted = message("@me:x", "$r");
  redacted.redacted = true;
  // The empty event id is that of a message the server has not confirmed; only a transaction id
  // can name it until then.
  ChatMessage pending_without_txn = message("@me:x", "");
  pending_without_txn.pending = true;
  ChatMessage pending_with_txn = pending_without_txn;
  pending_with_txn.transaction_id = "txn1";
  const ChatMessage own = message("@me:x", "$own");
  const ChatMessage other = message("@you:x", "$other");
  const ChatMessage reaction = message("@me:x", "$react", "m.reaction");
  struct Case {
    const char* what;
    std::vector<ChatMessage> messages;
    bool may_edit;
    EditableMessage result;
  };
  // Redacted messages and reactions are passed over, but an own message that cannot be edited yet
  // ends the search. Otherwise the Up key would quietly open an older message than the one the
  // user just sent.
  const Case cases[] = {
      {"none of mine", {other}, true, {}},
      {"the newest own message", {own, other}, true, {true, 0}},
      {"redacted and reactions are skipped", {own, redacted, reaction}, true, {true, 0}},
      {"no permission", {own}, false, {false, 0}},
      {"pending without a transaction id hides the older one", {own, pending_without_txn}, true, {false, 1}},
      {"pending with a transaction id", {own, pending_with_txn}, true, {true, 1}},
      {"a malformed event id", {message("@me:x", "no-sigil")}, true, {false, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(find_newest_own_editable_message(c.messages, "@me:x", c.may_edit), c.result) << c.what;
}

TEST(ViewUtilities, InviteSenderAndLocalFormatting) {
  RoomSummary room;
  EXPECT_FALSE(invite_sender_member(room));
  // Only the id is known at first, so it doubles as the name, with unknown presence, power level 0
  // and no avatar.
  room.invite_sender = "@host:x";
  auto stranger = invite_sender_member(room);
  ASSERT_TRUE(stranger);
  EXPECT_EQ(stranger->name, "@host:x");
  EXPECT_EQ(stranger->presence, MemberPresence::Unknown);
  EXPECT_EQ(stranger->power_level, 0);
  EXPECT_FALSE(stranger->avatar_url);
  // Once the sender is in the member list, name, avatar and power level are taken from there.
  room.members.push_back({MemberMembership::Joined, "@host:x", "Host", "mxc://x/a", MemberPresence::Online, 100});
  auto known = invite_sender_member(room);
  EXPECT_EQ(known->name, "Host");
  EXPECT_EQ(known->avatar_url, std::optional<std::string>("mxc://x/a"));
  EXPECT_EQ(known->power_level, 100);
  // A name that came with the invite goes before the one in the member list.
  room.invite_sender_name = "The Host";
  EXPECT_EQ(invite_sender_member(room)->name, "The Host");

  // Text without any markup gives no formatted body, so such a message can be sent as plain text
  // alone.
  EXPECT_FALSE(port::local_formatted_body("just words"));
  auto bold = port::local_formatted_body("**bold** <script>alert(1)</script>");
  ASSERT_TRUE(bold);
  EXPECT_NE(bold->find("<strong>bold</strong>"), std::string::npos) << *bold;
  // The check is that no script element survives; it holds whether the tag is escaped or removed.
  EXPECT_EQ(bold->find("<script"), std::string::npos) << *bold;
}

// The query is given in lower case while the name starts with a capital É, so a match needs
// Unicode lowering; lowering only ASCII letters would miss it. An empty query matches everyone.
TEST(DerivedLists, MentionsAndCallUsers) {
  const MemberSummary eva{MemberMembership::Joined, "@eva:x", "Éva", std::nullopt, MemberPresence::Online, 0};
  EXPECT_TRUE(member_matches_query(eva, "év"));   // Unicode lower-casing of the name
  EXPECT_TRUE(member_matches_query(eva, "@eva"));  // else the id
  EXPECT_TRUE(member_matches_query(eva, ""));
  EXPECT_FALSE(member_matches_query(eva, "bob"));

  // A call member is a user id with a device after the second colon. Two devices of "@a:x" count
  // as one user, and an entry without that form is kept whole instead of being dropped.
  auto users = users_in_call({"@a:x:DEVICE1", "@a:x:DEVICE2", "@b:y:D", "plain"});
  EXPECT_EQ(users, (std::unordered_set<std::string>{"@a:x", "@b:y", "plain"}));
}

// The first number of a rank is the kind of match, lower being better: whole shortcode, start of a
// shortcode, inside one, start of the name, inside the name. The second equals the length of the
// shortcode in these rows, or of the name if there is none: "love" gives 4, "Heart eyes" gives 10.
TEST(DerivedLists, EmojiRanksAddressesAndKeys) {
  struct Case {
    EmojiCandidate entry;
    const char* query;
    std::optional<EmojiRank> rank;
  };
  const Case cases[] = {
      {{"smile", {"smile"}}, "smile", EmojiRank{0, 5}},  // exact shortcode beats the name
      {{"grinning face", {"grinning"}}, "grin", EmojiRank{1, 8}},
      {{"big grin", {"biggrin"}}, "grin", EmojiRank{2, 7}},
      {{"Heart eyes", {}}, "heart", EmojiRank{3, 10}},  // ASCII lower-casing of the name
      {{"red heart", {"love"}}, "heart", EmojiRank{4, 4}},
      {{"Élan", {}}, "élan", std::nullopt},  // only ASCII letters are lowered
      {{"tree", {"pine"}}, "xyz", std::nullopt},
  };
  // No match is an empty optional rather than a poor rank, so such entries can be left out of the
  // list.
  for (const Case& c : cases) EXPECT_EQ(emoji_suggestion_rank(c.entry, c.query), c.rank) << c.entry.name;

  // Remembers what has been handed out across calls; it is passed in and added to, which is why
  // the second call below returns nothing.
  std::unordered_set<std::string> requested;
  auto first = image_addresses_to_fetch({"mxc://", "MXC://x/a", "https://x/a", "mxc://x/a", "mxc://x/a", "mxc://x/h"},
                                        {{"mxc://x/h", nullptr}}, requested);
  EXPECT_EQ(first, (std::vector<std::string>{"mxc://", "mxc://x/a"}));
  EXPECT_TRUE(image_addresses_to_fetch({"mxc://x/a"}, {}, requested).empty());  // handed out once

  // An empty entry is a shortcut that is not set, and there is nothing to bind for it.
  EXPECT_EQ(push_to_talk_keys_to_bind({"Ctrl + Space", "", "F9"}), (std::vector<std::string>{"Ctrl + Space", "F9"}));
}

TEST(DerivedLists, SidebarSectionsFollowTheScopeAndTheCachedHierarchy) {
  RootState state;
  auto add = [&](const char* id, RoomKind kind) {
    RoomSummary r;
    r.id = id;
    r.kind = kind;
    return r;
  };
  RoomSummary space = add("!space:x", RoomKind::Space);
  space.children = {"!text:x", "!voice:x", "!call:x"};
  state.replace_room_list({space, add("!text:x", RoomKind::Text), add("!voice:x", RoomKind::Voice),
                           add("!call:x", RoomKind::Text), add("!dm:x", RoomKind::Direct)});
  // These references point into the state's room list, so the list must not be replaced again
  // below; only the scope and the hierarchies change from here on.
  const RoomSummary& text = *state.room_by_id("!text:x");
  const RoomSummary& voice = *state.room_by_id("!voice:x");
  const RoomSummary& call_room = *state.room_by_id("!call:x");
  const RoomSummary& dm = *state.room_by_id("!dm:x");

  state.scope = {NavigationScope::Kind::Space, "!space:x"};
  // Without a cached hierarchy the joined room's own kind decides, so "!call:x" is not yet a voice
  // room.
  EXPECT_TRUE(listed_in_text_section(state, text));
  EXPECT_FALSE(listed_in_text_section(state, voice));
  EXPECT_TRUE(listed_in_voice_section(state, voice));
  EXPECT_FALSE(listed_in_voice_section(state, call_room));
  // The cached hierarchy lists its rooms itself and decides their kind.
  SpaceRoomSummary entry;
  entry.room_id = "!call:x";
  entry.kind = RoomKind::Voice;
  // From here the hierarchy says Voice for "!call:x" while the joined summary still says Text, and
  // the hierarchy wins.
  state.space_hierarchies["!space:x"] = {entry};
  EXPECT_FALSE(listed_in_text_section(state, call_room));
  EXPECT_TRUE(listed_in_text_section(state, text));
  EXPECT_TRUE(listed_in_voice_section(state, call_room));
  // The direct chat is not among the space's children, so it has no place in the space's voice
  // section.
  EXPECT_FALSE(listed_in_voice_section(state, dm));
}

// The sidebar draws each room in the section its rules give: a hierarchy's kind moves a room, a
// room the space's own hierarchy lists leaves the joined text rows, and a room both sections would
// take shows once.
TEST(DerivedLists, SidebarRowsTakeTheirSectionsFromTheRules) {
  // The rules are checked here through the finished snapshot, so the order of the rows and each
  // one appearing just once count as well.
  RootState state;
  auto add = [](const char* id, RoomKind kind) {
    RoomSummary r;
    r.id = id;
    r.name = id;
    r.kind = kind;
    return r;
  };
  auto entry = [](const char* id, RoomKind kind) {
    SpaceRoomSummary e;
    e.room_id = id;
    e.kind = kind;
    return e;
  };
  RoomSummary space = add("!space:x", RoomKind::Space);
  // The home, lobby and direct rooms are left out of the children on purpose, so they must turn up
  // under the other scopes and not under the space.
  space.children = {"!text:x", "!voice:x", "!call:x", "!listed:x", "!demoted:x", "!both:x"};
  state.replace_room_list({space, add("!text:x", RoomKind::Text), add("!voice:x", RoomKind::Voice),
                           add("!call:x", RoomKind::Text), add("!listed:x", RoomKind::Text),
                           add("!demoted:x", RoomKind::Voice), add("!both:x", RoomKind::Text),
                           add("!home:x", RoomKind::Text), add("!lobby:x", RoomKind::Voice), add("!dm:x", RoomKind::Direct)});
  // "!call:x" is raised from text to voice and "!demoted:x" lowered from voice to text, while
  // "!listed:x" keeps its kind but moves behind "!text:x" because the hierarchy lists it.
  state.space_hierarchies["!space:x"] = {entry("!call:x", RoomKind::Voice), entry("!listed:x", RoomKind::Text),
                                         entry("!demoted:x", RoomKind::Text)};
  // Another space's hierarchy calls this room a voice room, although the space being shown does
  // not list it. Both sections could claim it then, and the voice section is to have it.
  state.space_hierarchies["!other:x"] = {entry("!both:x", RoomKind::Voice)};

  using Rows = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    NavigationScope scope;
    Rows rows;
  };
  const Case cases[] = {
      {{NavigationScope::Kind::Space, "!space:x"},
       // The hierarchy's own text rooms (joined) follow the other text rows, in hierarchy order.
       {{"!text:x", "Text channels"}, {"!listed:x", "Text channels"}, {"!demoted:x", "Text channels"},
        {"!voice:x", "Voice channels"}, {"!call:x", "Voice channels"}, {"!both:x", "Voice channels"}}},
      {{NavigationScope::Kind::Home, ""}, {{"!home:x", "Text channels"}, {"!lobby:x", "Voice channels"}}},
      {{NavigationScope::Kind::Direct, ""}, {{"!dm:x", "Direct messages"}}},
  };
  for (const Case& c : cases) {
    state.scope = c.scope;
    Rows rows;
    // All rows go into one list, so a room drawn twice or in the wrong order makes the comparison
    // below fail.
    for (const ChannelRow& row : build_channel_sidebar_snapshot(state).all_rows()) {
      rows.emplace_back(row.room_id, row.section);
      if (row.section == "Voice channels") {
        // The kind in the row must follow the section: "!call:x" and "!both:x" are joined as text
        // rooms but have to be presented as voice rooms here.
        EXPECT_EQ(row.kind, RoomKind::Voice) << row.room_id;
      }
    }
    EXPECT_EQ(rows, c.rows) << static_cast<int>(c.scope.kind);
  }
}

// Every timeline starts empty and independent of the others: the thread pane's own view shows
// nothing until the root pushes its first snapshot.
TEST(TimelineConstruction, NewTimelinesStartEmptyAndIndependent) {
  Timeline first;
  Timeline second;
  EXPECT_EQ(first.messages()->rowCount(), 0);
  EXPECT_EQ(second.messages()->rowCount(), 0);
  // Building a timeline must not render anything on its own account.
  EXPECT_EQ(first.render_count(), 0);
  TimelineSnapshot one;
  // The snapshot shares an immutable list, so handing it to a timeline gives that timeline no way
  // to change the messages.
  one.messages = std::make_shared<const std::vector<ChatMessage>>(std::vector<ChatMessage>{message("@a:x", "$a")});
  // True reports that the snapshot changed something.
  EXPECT_TRUE(first.set_snapshot(one));
  // Asks only for more than zero, so the test does not depend on how many rows the model makes of
  // a single message.
  EXPECT_GT(first.messages()->rowCount(), 0);
  // The second timeline is still empty, so the two do not share a model.
  EXPECT_EQ(second.messages()->rowCount(), 0);
}

}  // namespace
}  // namespace tovren::ui::view_handlers_test
