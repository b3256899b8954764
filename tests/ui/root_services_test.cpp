// The root view's construction road and subscriptions: the Enter handlers, the events of the region
// views, the tasks it starts (saved-account lock check, notification actions), quit and close, the
// appearance, and the pinned-message, thread-pane and call-viewer parts of the snapshot push.
#include <algorithm>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QQuickWindow>
#include <QWindow>

#include <gtest/gtest.h>
#include <httplib.h>

#include <semaphore>
#include <thread>

#include "accounts/identity.h"
#include "base/http.h"
#include "accounts/locks.h"
#include "ui/app/root_services.h"
#include "ui/members/members_handlers.h"
#include "ui/panes/mentions_inbox.h"
#include "ui/root/tovren.h"
#include "ui/sidebar/sidebar_handlers.h"
#include "root_fixtures.h"
#include "ui/composer/composer_drafts.h"
#include "ui/user_widget/user_widget_handlers.h"
#include "ui/theme/theme.h"

namespace tovren::ui::root_services_test {
namespace {

// A fresh home for one test: configuration, data and the home directory itself.
struct TempHome {
  // Declared first, so the directory exists before the constructor body uses its path and is
  // removed only after the destructor body has put the environment back.
  QTemporaryDir dir;
  // Member initialisers run before the constructor body, so these hold the values from before the
  // overrides.
  QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME"), config = qgetenv("XDG_CONFIG_HOME");
  TempHome() {
    // The environment belongs to the whole process. A test therefore makes its TempHome before the
    // root that reads these paths, and as locals are destroyed in reverse order, the root goes
    // first.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  }
  ~TempHome() {
    qputenv("HOME", home);
    // qgetenv gives an empty array for an unset variable, so an empty saved value is put back by
    // unsetting. Setting it to an empty string would leave the variable defined.
    data.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", data);
    config.isEmpty() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
  }
};

// The name equals the id, and what is not set here keeps the default of RoomSummary. Pins are kept
// in the order given, which the pinned-panel cases depend on.
RoomSummary room(const std::string& id, std::vector<std::string> pins = {}) {
  RoomSummary r;
  r.id = id;
  r.name = id;
  r.pinned_events = std::move(pins);
  return r;
}

TEST(RootEnter, VerificationNeedsASessionAndTheDirectorySearchTrimsItsTerm) {
  TempHome home;
  // The last argument chooses the demo. With false the root starts signed out and without rooms of
  // its own, so the test supplies what it needs.
  Tovren root(nullptr, nullptr, false);
  root.input(InputName::AccountPassword)->edited("secret");
  root.input(InputName::AccountPassword)->pressEnter(false);
  EXPECT_EQ(root.state().settings_window.security.verification_notice, "Connect before setting up verification");

  // The discover page's inputs: Enter submits the trimmed text; Enter in the server input browses
  // the trimmed name, adds it once and starts again from the first page with no search text.
  root.state().discover.since = "p24";
  root.input(InputName::DirectorySearch)->edited("  rust  ");
  // Typing only fills the pending text, spaces included; the query proper changes on Enter, where
  // "  rust  " becomes "rust".
  EXPECT_EQ(root.state().discover.pending_query, "  rust  ");
  root.input(InputName::DirectorySearch)->pressEnter(true);
  EXPECT_EQ(root.state().discover.query, "rust");
  // The page token "p24" planted above belongs to the earlier listing, so a new search has to drop
  // it or it would start in the middle of the results.
  EXPECT_FALSE(root.state().discover.since);
  root.input(InputName::DirectoryServer)->edited(" example.org ");
  root.input(InputName::DirectoryServer)->pressEnter(false);
  // The second Enter repeats the same server on purpose: the count below must stay at 1 instead of
  // growing to 2.
  root.input(InputName::DirectoryServer)->pressEnter(false);
  EXPECT_EQ(root.state().discover.selected_server, std::optional<std::string>("example.org"));
  EXPECT_EQ(std::count(root.state().discover.servers.begin(), root.state().discover.servers.end(), "example.org"), 1);
  // The input widget and the state each hold the search text, so both are checked; clearing one
  // alone would leave them apart.
  EXPECT_TRUE(root.input(InputName::DirectorySearch)->text().isEmpty());
  EXPECT_EQ(root.state().discover.query, "");
  // Without a session nothing is asked of a server.
  EXPECT_FALSE(root.state().discover.discover_loading);
  // The loading flag alone could also be false after a request had ended. A generation still at 0
  // after several Enters shows that none was begun.
  EXPECT_EQ(root.state().discover.discover_generation, 0u);
}

TEST(RootViewEvents, DeviceMenusAreExclusiveAndOneDeviceRefreshRunsAtATime) {
  Tovren root(nullptr, nullptr, true);
  QSignalSpy refreshes(&root, &Tovren::deviceListRefreshRequested);
  // Handlers take a RootUpdate, so the tests run them inside root.update() as the views' events
  // would, not on the bare state.
  auto toggle = [&](DeviceMenu menu) { root.update([&](RootUpdate& u) { user_widget::toggle_device_menu(u, menu); }); };
  toggle(DeviceMenu::Input);
  EXPECT_EQ(root.state().user_widget.open_device_menu, DeviceMenu::Input);
  toggle(DeviceMenu::Output);
  EXPECT_EQ(root.state().user_widget.open_device_menu, DeviceMenu::Output);
  EXPECT_EQ(refreshes.count(), 1);  // the first refresh is still running
  // Toggling the menu that is already open closes it, while toggling the other one, as above,
  // switches straight over.
  toggle(DeviceMenu::Output);
  EXPECT_FALSE(root.state().user_widget.open_device_menu);
  // Ends the refresh by hand. While this flag is set, opening a menu raises no new request, so the
  // next toggle can be the second one.
  root.state().voice_settings.devices_refreshing = false;
  toggle(DeviceMenu::Input);
  ASSERT_EQ(refreshes.count(), 2);
  // The signal carries the refresh's running number: the suppressed request used none up, so the
  // second signal says 2, not 3.
  EXPECT_EQ(refreshes.last().at(0).toULongLong(), 2u);
}

TEST(RootViewEvents, MemberProfileTogglesAndAvatarsAreAskedOnlyForTheShownSelectedRoom) {
  Tovren root(nullptr, nullptr, true);
  // at() throws when the demo list has fewer than two rows, so a changed demo fails the test
  // instead of reading past the end.
  const MemberRow member = root.member_list()->snapshot().rows.at(1);
  root.member_list()->openProfile(QString::fromStdString(member.user_id), 10, 20);
  EXPECT_TRUE(root.state().layers.user_profile_popup);
  EXPECT_EQ(root.topmost_layer(), QStringLiteral("user-profile-popup-layer"));
  // The same member a second time closes the popup; the position plays no part in that.
  root.member_list()->openProfile(QString::fromStdString(member.user_id), 10, 20);
  EXPECT_FALSE(root.state().members.profile_popup);

  QSignalSpy downloads(&root, &Tovren::avatarDownloadsRequested);
  const QString selected = QString::fromStdString(*root.state().selected_room_id);
  const QStringList sources{QStringLiteral("mxc://x/one"), QStringLiteral("mxc://x/two")};
  auto need = [&](const QString& room) {
    root.update([&](RootUpdate& u) { members::download_member_avatars(u, room.toStdString(), sources); });
  };
  need(QStringLiteral("!other:x"));
  EXPECT_EQ(downloads.count(), 0);
  // The same sources were refused just before for another room, so that refusal must not have
  // marked them as being loaded, or this request would raise no signal.
  need(selected);
  need(selected);  // already being loaded
  ASSERT_EQ(downloads.count(), 1);
  EXPECT_EQ(downloads.first().at(0).toStringList(), sources);
  root.room_header()->toggleMemberList();  // hidden: nothing is asked
  // A source not asked for before is used here, so the missing signal can only come from the
  // hidden list and not from the check for pictures already being loaded.
  root.update([&](RootUpdate& u) { members::download_member_avatars(u, selected.toStdString(), {QStringLiteral("mxc://x/three")}); });
  EXPECT_EQ(downloads.count(), 1);
}

// The member list asks for the pictures of the rows it laid out, and of no other member.
TEST(RootViewEvents, TheMemberListAsksOnlyForThePicturesOfTheRowsItLaidOut) {
  Tovren root(nullptr, nullptr, true);
  // A copy is edited and handed back through replace_room_list, so the state takes the new
  // pictures the way it takes any new room list.
  std::vector<RoomSummary> rooms = root.state().rooms;
  const std::string selected = *root.state().selected_room_id;
  // Points into the local copy, so it is valid only while that vector is not resized or
  // reassigned.
  RoomSummary* room = nullptr;
  for (RoomSummary& r : rooms)
    if (r.id == selected) room = &r;
  // An ASSERT, because the lines below dereference the pointer and index two members.
  ASSERT_TRUE(room && room->members.size() >= 2);
  room->members[0].avatar_url = "mxc://x/first";
  room->members[1].avatar_url = "mxc://x/second";
  const QString first = QString::fromStdString(room->members[0].user_id);
  root.update([&](RootUpdate& u) { u.state.replace_room_list(rooms); });
  ASSERT_TRUE(root.state().members.visible);
  // Made after the update, so a request raised by the update itself is not counted.
  QSignalSpy downloads(&root, &Tovren::avatarDownloadsRequested);
  // Asks for one known member and one who is not in the room. The second member also has a picture
  // but is not named, so exactly one address must come out.
  root.member_list()->requestAvatars({first, QStringLiteral("@nobody:x")});
  ASSERT_EQ(downloads.count(), 1);
  EXPECT_EQ(downloads.first().at(0).toStringList(), QStringList{QStringLiteral("mxc://x/first")});
}

TEST(RootViewEvents, SidebarMenusCopyTheRoomIdLeaveAndOpenNoLayerWithoutAView) {
  Tovren root(nullptr, nullptr, true);
  const std::string id = *root.state().selected_room_id;
  auto run = [&](const std::function<void(RootUpdate&)>& handler) { root.update(handler); };
  run([&](RootUpdate& u) { sidebar::toggle_room_menu(u, id); });
  EXPECT_EQ(root.state().sidebar.room_menu_id, id);
  run([&](RootUpdate& u) { sidebar::copy_room_id(u, id); });
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), id);
  EXPECT_EQ(root.state().status_text, "Room ID copied");
  EXPECT_EQ(root.layers()->status_text(), QStringLiteral("Room ID copied"));  // the window's status line
  // Copying also closes the menu it was chosen from.
  EXPECT_FALSE(root.state().sidebar.room_menu_id);

  run([&](RootUpdate& u) { sidebar::open_notification_settings(u, id); });
  EXPECT_EQ(root.state().sidebar.notification_popup_room, id);
  run([](RootUpdate& u) { sidebar::toggle_header_menu(u); });
  EXPECT_TRUE(root.channel_sidebar()->header_menu_open());
  run([](RootUpdate& u) { sidebar::mark_all_read(u); });  // no session: only the header menu closes
  EXPECT_FALSE(root.state().sidebar.header_menu_open);

  QSignalSpy leaves(&root, &Tovren::leaveRoomRequested);
  // Leaving is only requested here: the handler raises a signal with the room id and sets a status
  // in the progressive form, and nothing in this test completes it.
  run([&](RootUpdate& u) { sidebar::leave_from_header(u, id); });
  ASSERT_EQ(leaves.count(), 1);
  EXPECT_EQ(leaves.first().at(0).toString().toStdString(), id);
  EXPECT_EQ(root.state().status_text, "Leaving general...");
  // None of the menus left a layer on the stack, so F6 and Escape keep their meaning.
  EXPECT_TRUE(root.topmost_layer().isEmpty());
}

TEST(RootSliders, VolumeChangesApplyTheLastValuesAndWaitForADeviceChange) {
  Tovren root(nullptr, nullptr, true);
  QSignalSpy applied(&root, &Tovren::mediaPreferencesChanged);
  root.state().media_change_in_progress = true;
  // The input slider moves twice with the output slider in between; the first value, 40.4, must
  // never be applied.
  root.slider("input_volume")->change(40.4);
  root.slider("output_volume")->change(150.5);
  root.slider("input_volume")->change(60.6);
  // qWait keeps the event loop running, so delayed work gets its chance to fire; a plain sleep
  // would make the count of 0 below prove nothing.
  QTest::qWait(400);
  EXPECT_EQ(applied.count(), 0);  // retried while the device change runs
  root.state().media_change_in_progress = false;
  // QSignalSpy::wait reports only signals that arrive during the wait. No events run between
  // clearing the flag and this call, so the signal cannot be missed.
  ASSERT_TRUE(applied.wait(2000));
  // Both sliders are applied by one signal, not by one signal each.
  EXPECT_EQ(applied.count(), 1);
  // Values are stored as rounded whole numbers: 60.6 gives 61 and 150.5 gives 151. The output
  // value also shows that a volume may go above 100.
  EXPECT_EQ(root.state().settings.media_preferences.input_volume, 61);
  EXPECT_EQ(root.state().settings.media_preferences.output_volume, 151);
  EXPECT_EQ(root.state().settings_save_generation, 0u);  // demo: never saved
}

TEST(RootQuit, CloseWaitsForAttachmentsAndTheUsageReportGoesOutOnce) {
  TempHome home;
  Tovren root(nullptr, nullptr, false);
  // The loopback address keeps the report on this machine, and the short time limit keeps the test
  // from waiting long for an answer.
  UsageReportConfig config{"http://127.0.0.1:9", "A-KEY", "1", "1", std::chrono::milliseconds(200)};
  root.state().usage_report = make_usage_report_handle(config);
  root.state().attachments_in_progress.insert("copy-1");
  // False means that the window must stay open for now.
  EXPECT_FALSE(root.handle_close_request());
  EXPECT_EQ(root.state().status_text, "Attachments are still being saved. Please close again when copying finishes.");
  // A close refused because of attachments must not use up the report handle, since the user may
  // go on working and close later.
  EXPECT_TRUE(root.state().usage_report);
  root.state().attachments_in_progress.clear();
  EXPECT_FALSE(root.handle_close_request());  // the close waits for the usage flush, within its bound
  // The handle leaves the state as soon as the flush starts, not when it ends. That is what keeps
  // the later close requests and the quit from reporting again.
  EXPECT_FALSE(root.state().usage_report);
  EXPECT_TRUE(root.state().window_close.close_in_progress);
  EXPECT_FALSE(root.handle_close_request());  // a second request while it waits starts nothing
  // The flush ends through the event loop, which qWaitFor keeps running. Once finished is set, the
  // next close request is accepted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return root.state().window_close.finished; }, 15000));
  EXPECT_TRUE(root.handle_close_request());
  root.handle_app_quit();  // finds no handle: nothing is reported a second time
  EXPECT_FALSE(root.state().usage_report);
}

TEST(RootQuit, TheWindowStaysOpenWhileAttachmentsAreCopied) {
  QQuickWindow window;
  window.show();
  // The window is declared before the root that gets its pointer, so it is destroyed after it.
  Tovren root(&window, nullptr, true);
  root.state().attachments_in_progress.insert("copy-1");
  // Goes through the real window, not handle_close_request(), and so also checks that the root is
  // connected to the window's close event.
  window.close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  root.state().attachments_in_progress.clear();
  window.close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

TEST(RootQuit, QuitStoresTheActiveDraft) {
  Tovren root(nullptr, nullptr, true);
  QSignalSpy stored(&root, &Tovren::draftStored);
  root.composer_input()->edited("half a thought");
  root.handle_app_quit();
  // At least one, because a draft may be stored more than once on the way; only the last signal
  // has to carry the final text.
  ASSERT_GE(stored.count(), 1);
  EXPECT_EQ(stored.last().at(0).toString().toStdString(), *root.state().selected_room_id);
  EXPECT_EQ(stored.last().at(1).toString(), QStringLiteral("half a thought"));
}

TEST(ComposerDrafts, TheComposerFollowsTheSelectionAndKeepsEachRoomsDraft) {
  RootState state;
  state.replace_room_list({room("!a:x"), room("!b:x")});
  state.selected_room_id = "!a:x";
  // follow_selection takes the text now in the composer. It returns the conversation that text was
  // stored for, if any, and the draft to show; no shown draft means that the composer is left as
  // it is.
  composer::ComposerFollow f = composer::follow_selection(state, "");
  EXPECT_FALSE(f.stored_conversation);
  EXPECT_EQ(f.shown_draft, "");  // the first room: an empty composer
  f = composer::follow_selection(state, "hello a");
  EXPECT_EQ(f.stored_conversation, "!a:x");
  EXPECT_FALSE(f.shown_draft);  // the same room: the text stays as typed

  state.room_header.pinned.room_id = "!a:x";
  state.selected_room_id = "!b:x";
  // The selection has already moved to "!b:x", but the text passed still belongs to "!a:x". The
  // function remembers the room it last followed and stores the text there, so call it after the
  // selection changes and before the composer's text does.
  f = composer::follow_selection(state, "hello a");
  EXPECT_EQ(f.stored_conversation, "!a:x");
  EXPECT_EQ(f.shown_draft, "");
  EXPECT_FALSE(state.room_header.pinned.room_id);  // the old conversation's panel closed with it

  state.selected_room_id = "!a:x";
  f = composer::follow_selection(state, "");
  EXPECT_EQ(f.shown_draft, "hello a");
  EXPECT_FALSE(state.timeline.drafts.by_room.contains("!b:x"));  // an empty text is no draft
  state.selected_room_id.reset();
  // The empty text is that of "!a:x", the room being left, so its stored "hello a" is erased. With
  // no room selected the composer is shown empty.
  f = composer::follow_selection(state, "");
  EXPECT_EQ(f.shown_draft, "");
  EXPECT_TRUE(state.timeline.drafts.by_room.empty());  // emptied: the draft goes
}

// The reply target belongs to its room's draft: it leaves with the room, comes back with it, and is
// in the store's draft beside that draft's attachments; a store opened later brings its saved one.
TEST(ComposerDrafts, TheReplyTargetStaysWithItsRoomsDraftAndTheStore) {
  RootState state;
  state.replace_room_list({room("!a:x"), room("!b:x")});
  // The path does not exist; the test looks at the store only through snapshot_drafts.
  auto store = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), DraftArchive{});
  PendingAttachment file{.path = "/nonexistent/x.png", .name = "x.png", .image = true, .dimensions = {}, .transaction_id = "tovren-1"};
  // Added before the composer takes the store over, so the draft of "!a:x" already has a part that
  // the composer's own saves must not drop.
  add_draft_attachments(*store, "!a:x", {file});
  composer::take_drafts_store(state.timeline.drafts, store);
  state.selected_room_id = "!a:x";
  // Makes "!a:x" the followed room. Without this call the later switch would have no room to store
  // the reply for.
  composer::follow_selection(state, "");
  ChatMessage loaded = text_message("$q", "@bob:x", "Tea or coffee?");
  // The reply target below has only id, sender and body. The display name is extra, so comparing
  // the saved reply with this message shows that the whole message was kept.
  loaded.sender_display_name = "Bob";
  state.timeline.replace_messages({loaded});
  state.reply_target = ReplyTarget{"$q", "@bob:x", "Tea or coffee?"};

  // Leaving the room keeps its reply (the loaded message whole) with its attachment; the next room
  // has none.
  state.selected_room_id = "!b:x";
  composer::follow_selection(state, "");
  EXPECT_FALSE(state.reply_target);
  // A copy of the draft at this moment; later changes to the store do not show in it, so it is
  // taken again after the reply is cancelled.
  ComposerDraft saved = snapshot_drafts(*store).drafts.at("!a:x");
  ASSERT_TRUE(saved.reply);
  EXPECT_EQ(*saved.reply, loaded);
  EXPECT_EQ(saved.attachments, std::vector<PendingAttachment>{file});
  // The draft exists although its text is empty: a reply or an attachment is enough to keep it.
  EXPECT_EQ(saved.body, "");

  // Coming back brings the reply target; cancelling it keeps the draft's other parts.
  state.timeline.replace_messages({});
  state.selected_room_id = "!a:x";
  // The timeline was emptied just before, so the reply target can only be rebuilt from the stored
  // draft, not found among the loaded messages.
  composer::follow_selection(state, "");
  EXPECT_EQ(state.reply_target, (ReplyTarget{"$q", "@bob:x", "Tea or coffee?"}));
  // Saves the composer's text and reply for the selected room without a change of room.
  composer::keep_active_draft(state, "soon");
  EXPECT_EQ(snapshot_drafts(*store).drafts.at("!a:x").reply, loaded) << "kept whole after its row left the page";
  state.reply_target.reset();
  // Text and reply are both gone now, but the attachment still holds the draft in the store.
  composer::keep_active_draft(state, "");
  saved = snapshot_drafts(*store).drafts.at("!a:x");
  EXPECT_FALSE(saved.reply);
  EXPECT_EQ(saved.attachments.size(), 1u);

  // A reply alone is a draft; a store opened after the composer's own reply keeps the composer's.
  RootState fresh;
  fresh.replace_room_list({room("!a:x"), room("!b:x")});
  DraftArchive archive;
  ChatMessage older = text_message("$old", "@amy:x", "Earlier");
  archive.drafts["!b:x"] = ComposerDraft{.body = "", .attachments = {}, .reply = older, .thread_root = std::nullopt};
  // This room gets a draft from the composer too, while "!b:x" above exists only in the archive,
  // so the merge is tried with and without a conflict.
  archive.drafts["!a:x"] = ComposerDraft{.body = "saved text", .attachments = {}, .reply = older, .thread_root = std::nullopt};
  auto later = std::make_shared<DraftStore>(std::filesystem::path("/nonexistent"), archive);
  fresh.selected_room_id = "!a:x";
  composer::follow_selection(fresh, "");
  fresh.reply_target = ReplyTarget{"$new", "@bob:x", "Newer"};
  // Saved while no store has been taken over yet, so the draft waits in the composer's own state
  // until the next call.
  composer::keep_active_draft(fresh, "typed first");
  // For "!a:x" the composer's draft wins with both its text and its reply, so "saved text" and
  // "$old" are dropped there. The archive's draft for "!b:x" stays.
  composer::take_drafts_store(fresh.timeline.drafts, later);
  const DraftArchive merged = snapshot_drafts(*later);
  EXPECT_EQ(merged.drafts.at("!a:x").body, "typed first");
  ASSERT_TRUE(merged.drafts.at("!a:x").reply);
  // Only the id is compared: "$new" was never loaded into a timeline, so there is no whole message
  // to match.
  EXPECT_EQ(merged.drafts.at("!a:x").reply->event_id, "$new");
  fresh.selected_room_id = "!b:x";
  // The text passed is still that of "!a:x"; the reply for "!b:x" then comes from the merged
  // store, cut down to id, sender and body.
  composer::follow_selection(fresh, "typed first");
  EXPECT_EQ(fresh.reply_target, (ReplyTarget{"$old", "@amy:x", "Earlier"}));
}

TEST(RootTasks, ANotificationTargetOpensItsConversationOnlyOutsideTheDemo) {
  Tovren demo(nullptr, nullptr, true);
  EXPECT_FALSE(demo.notification_action_sender().send({"!x:y", std::nullopt}));  // no receiver in the demo

  TempHome home;
  Tovren root(nullptr, nullptr, false);
  // The target room is in the list, so a missing room cannot be the reason that it does not open.
  root.state().replace_room_list({room("!a:x"), room("!b:x")});
  // Signed out, no account's room opens: the window says whose it is.
  ASSERT_TRUE(root.notification_action_sender().send({std::string(64, 'a'), "!b:x"}));
  // The action is handled through the event loop after send() has returned, so the result has to
  // be waited for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.state().status_text == panes::other_account_notification_text; }, 5000))
      << root.state().status_text;
  EXPECT_EQ(root.state().pending_notice, panes::other_account_notification_text);
  EXPECT_NE(root.state().selected_room_id, "!b:x");
}

TEST(RootTasks, SavedAccountsHeldByAnotherProcessAreMarkedAndUnmarked) {
  TempHome home;
  auto accounts = accounts_data_dir();
  ASSERT_TRUE(accounts);
  // The final false says that the account has no session, and the list names no active account, so
  // the root has nothing to restore and the test sees only the lock check.
  SavedAccount account{account_identifier("https://x.org", "@a:x.org"), "https://x.org", "@a:x.org", "store", false};
  AccountList list;
  list.accounts = {account};
  std::filesystem::create_directories(*accounts);
  // Written before the root is made, because the root reads the saved accounts when it starts.
  ASSERT_TRUE(save_account_list(*accounts, list));

  Tovren root(nullptr, nullptr, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !root.state().loading_saved_accounts; }, 5000));
  EXPECT_EQ(root.state().saved_accounts, list);
  EXPECT_TRUE(root.state().accounts_open_elsewhere.empty());
  {
    // Stands in for the other process. The lock is taken by user id, while the set of accounts
    // open elsewhere holds account ids, so the check has to map one to the other.
    auto lock = lock_account_data(*app_data_dir(), account_lock_kind, account.user_id);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.state().accounts_open_elsewhere.contains(account.id); }, 5000));
  }
  // Leaving the block has released the lock. Nothing tells the root so, and it must look again by
  // itself to take the mark off.
  EXPECT_TRUE(QTest::qWaitFor([&] { return root.state().accounts_open_elsewhere.empty(); }, 5000));
}

TEST(RootTasks, TheReleaseCheckAtStartSetsTheRailsUpdateFlag) {
  TempHome home;
  const std::string own(40, 'a'), newer(40, 'b');
  httplib::Server server;
  // Answers for whatever platform the check asks about: the captured part of the path goes back as
  // the platform in the reply.
  server.Get(R"(/latest-(.+)\.json)", [&](const httplib::Request& req, httplib::Response& res) {
    // Newer on both counts: timestamp 200 against the own build time of 100, and a different
    // commit.
    res.set_content("{\"platform\":\"" + std::string(req.matches[1]) + "\",\"timestamp\":200,\"commit\":\"" + newer + "\"}",
                    "application/json");
  });
  // One request per connection and a short read timeout, so an idle kept-alive connection does not
  // hold up stop() and join() at the end.
  server.set_keep_alive_max_count(1);
  server.set_read_timeout(1, 0);
  // Bound here and not in the thread, so the port, chosen by the system, is known before the
  // address is put together.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto client = ImageHttpClient::create();
  ASSERT_TRUE(client);
  ImageHttpClient::set_application_client(*client);
  UpdateCheckConfig config;
  config.base_url = "http://127.0.0.1:" + std::to_string(port);
  config.own_revision = own;
  config.own_build_time = 100;
  // The check runs at start, so the client and this configuration must both be in place before the
  // root is made.
  override_update_check_config(config);
  {
    Tovren root(nullptr, nullptr, false);
    // Looks at the rail's own snapshot first, so the test fails if the flag reaches the state but
    // is never pushed to the view.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.server_rail()->snapshot().update_available; }, 10000));
    EXPECT_TRUE(root.state().rail.update_available);
  }
  // The override and the client are shared by the whole process. They are reset for later tests,
  // and only after the block has destroyed the root that used them.
  override_update_check_config(std::nullopt);
  ImageHttpClient::set_application_client(nullptr);
  // stop() has to come before join(), because the thread's listening call returns only once the
  // server is stopped.
  server.stop();
  serving.join();
}

TEST(RootTasks, ThePushToTalkServiceStartsWithoutHoldingUpTheWindow) {
  TempHome home;
  // Starts at 0, so the service's start blocks until the test releases it. The starter shares
  // ownership because it may still be running on another thread.
  auto release = std::make_shared<std::binary_semaphore>(0);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  auto recorder = std::make_shared<std::atomic<bool>>(false);
  RootServices services;
  services.start_push_to_talk_service = [release, flag](tovren::ptt::PttEventSender) -> std::optional<StopFlag> {
    // Reports only once the test lets it: a constructor waiting here would time it out.
    if (!release->try_acquire_for(std::chrono::seconds(5))) return std::nullopt;
    return flag;
  };
  services.start_mouse_button_recorder = [recorder](tovren::ptt::RecorderSender) -> Result<StopFlag> { return recorder; };
  services.default_directory_servers = [] { return std::vector<std::string>{"matrix.org", "example.org"}; };
  // Installed before the root is made, since its constructor takes its starters from here.
  install_root_services(services);
  {
    Tovren root(nullptr, nullptr, false);
    // Still empty although the constructor has returned, so the start did not hold it up. The
    // mouse recorder, whose starter answers at once, is already there.
    EXPECT_FALSE(root.state().ptt.service_worker);
    EXPECT_EQ(root.state().ptt.mouse_recorder_worker, recorder);
    EXPECT_EQ(root.state().discover.servers.size(), 2u);
    release->release();
    // Compares pointers: the state must hold the very flag the starter returned, or setting it
    // would stop nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.state().ptt.service_worker == flag; }, 5000));

    StopFlag next = std::make_shared<std::atomic<bool>>(false);
    // Sets the old flag, which is the worker's sign to stop, and puts the new one in its place.
    replace_worker(root.state().ptt.service_worker, next);
    EXPECT_TRUE(flag->load());  // the replaced worker is told to stop
    EXPECT_FALSE(next->load());
  }
  Tovren demo(nullptr, nullptr, true);  // the demo starts no service
  EXPECT_FALSE(demo.state().ptt.mouse_recorder_worker);
  // Process-wide as well, so the test's starters are removed for the tests that follow.
  install_root_services({});
}

TEST(RootTasks, OnlyASingleActiveAccountWithASessionIsRestored) {
  SavedAccount with{"a", "https://x", "@a:x", "s", true}, without{"b", "https://x", "@b:x", "s", false};
  struct Case {
    const char* what;
    AccountList list;
    bool restored;
  };
  // One case meets every condition and the others break one each. In the last, "a" is active and
  // has a session, but a second account with a session is enough to restore neither.
  const Case cases[] = {
      {"one active with a session", {1, "a", {with}}, true},
      {"one without a session", {1, "b", {without}}, false},
      {"one with a session, not active", {1, std::nullopt, {with}}, false},
      {"two with sessions", {1, "a", {with, SavedAccount{"c", "https://x", "@c:x", "s", true}}}, false},
  };
  // The function returns a pointer, null when no account qualifies; only its presence is compared
  // here.
  for (const Case& c : cases) EXPECT_EQ(single_restorable_account(c.list) != nullptr, c.restored) << c.what;
}

TEST(RootAppearance, ContrastTextSizeAndReducedMotionReachThePaletteAndTheTheme) {
  Tovren root(nullptr, nullptr, true);
  const QColor base_window = QGuiApplication::palette().color(QPalette::Window);
  // A reference into the state: changes made through it show nowhere until
  // apply_appearance_settings() is called.
  auto& appearance = root.state().settings.appearance;
  appearance.high_contrast = true;
  appearance.text_percent = 50;
  appearance.density = Density::Compact;
  root.state().system_reduce_motion = true;
  root.apply_appearance_settings();
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor(QRgb(0x000000)));
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight), QColor(QRgb(0x57C7A1)));
  // The setting itself is corrected, not only the size shown: 50 becomes 80 here, and 300 becomes
  // 160 below.
  EXPECT_EQ(appearance.text_percent, 80);
  // 12.8 is 80 percent of 16; without the lower limit, 50 percent would give 8.
  EXPECT_DOUBLE_EQ(Theme::instance()->rem(), 12.8);
  EXPECT_TRUE(Theme::instance()->compact());
  EXPECT_TRUE(Theme::instance()->reduce_motion());  // unset: the system's choice
  appearance.reduce_motion = false;
  appearance.high_contrast = false;
  appearance.text_percent = 300;
  appearance.density = Density::Comfortable;
  root.apply_appearance_settings();
  // Turning high contrast off has to bring back the palette from before, so the root must not lose
  // it when it applies the contrast colours.
  EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), base_window);
  EXPECT_EQ(appearance.text_percent, 160);
  // The user's explicit false wins over the system's wish, which is still true here.
  EXPECT_FALSE(Theme::instance()->reduce_motion());
  // The application palette and the theme outlive this root, so the normal text size is put back
  // for later tests.
  appearance.text_percent = 100;
  root.apply_appearance_settings();
}

TEST(RootAppearance, TheDesktopsAnimationSwitchIsTheSystemReducedMotion) {
  TempHome home;
  // A fresh configuration directory has no settings file, and a missing file counts as no wish for
  // reduced motion.
  EXPECT_FALSE(system_prefers_reduced_motion());
  // QFile does not create directories, so the path must exist before the file is opened for
  // writing.
  QDir().mkpath(home.dir.path() + "/config/gtk-3.0");
  QFile file(home.dir.path() + "/config/gtk-3.0/settings.ini");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The sense is reversed: animations switched off means that reduced motion is preferred.
  file.write("[Settings]\ngtk-enable-animations=false\n");
  // Closing writes out the buffered text; the check below reads the file by its path and could
  // otherwise find it empty.
  file.close();
  EXPECT_TRUE(system_prefers_reduced_motion());
}

TEST(RootSnapshots, APinnedPanelReloadsWhenTheRoomsPinsDiffer) {
  struct Case {
    const char* what;
    std::optional<std::string> panel_room;
    std::vector<std::string> panel, pins;
    bool stale;
  };
  // The panel lists pins newest first, the room in its own order, so the room's list is reversed
  // before comparing: pins $1, $2 match a panel of $2, $1. A panel of another room, or none, is
  // not stale whatever its contents.
  const Case cases[] = {
      {"same pins, newest first", "!r:x", {"$2", "$1"}, {"$1", "$2"}, false},
      {"a pin added", "!r:x", {"$1"}, {"$1", "$2"}, true},
      {"same ids in the room's order", "!r:x", {"$1", "$2"}, {"$1", "$2"}, true},
      {"panel of another room", "!o:x", {}, {"$1"}, false},
      {"no panel", std::nullopt, {}, {"$1"}, false},
  };
  for (const Case& c : cases) {
    PinnedPanelState panel{c.panel_room, c.panel, 0};
    EXPECT_EQ(pinned_panel_is_stale(panel, room("!r:x", c.pins)), c.stale) << c.what;
  }
}

TEST(RootSnapshots, TheThreadMarkerFeedsOnlyTheMainTimelineAndTheThreadPaneGetsItsFields) {
  Tovren root(nullptr, nullptr, true);
  Timeline& thread_view = *root.thread_timeline();
  // The pane's state is filled in by hand, so no thread has to be loaded.
  root.state().timeline.thread_pane.thread_root = "$root";
  root.state().timeline.thread_pane.older_token = "t1";
  root.state().timeline.thread_pane.undecryptable_count = 3;
  root.push_region_snapshots();
  EXPECT_EQ(thread_view.snapshot().thread_root, "$root");
  // Follows from the token "t1": having a token for older replies is what says that there are
  // more.
  EXPECT_TRUE(thread_view.snapshot().has_older);
  EXPECT_EQ(thread_view.snapshot().undecryptable_count, 3u);
  // The main timeline takes its thread root from the action marker, which is not set yet, and not
  // from the open pane.
  EXPECT_FALSE(root.timeline()->snapshot().thread_root);

  root.state().timeline.thread_pane.action_marker = "$root";
  root.state().timeline.thread_pane.load_error = "Could not load replies";
  // Counted before the push, so the comparison below shows whether the push drew these views
  // again.
  const int sidebar = root.channel_sidebar()->render_count(), thread = thread_view.render_count();
  root.state().sidebar.header_menu_open = true;  // would change the sidebar
  root.push_region_snapshots();
  EXPECT_EQ(root.timeline()->snapshot().thread_root, "$root");
  EXPECT_EQ(root.timeline()->snapshot().load_error, "Could not load replies");
  // The composer follows the marker too, so what is written next belongs to the thread.
  EXPECT_EQ(root.state().timeline.composer_thread_root, "$root");
  EXPECT_EQ(root.channel_sidebar()->render_count(), sidebar);
  // The marker and the load error went to the main timeline alone; the thread pane must not be
  // drawn again for them.
  EXPECT_EQ(thread_view.render_count(), thread);
}

// "Pop out call" opens nothing without a call, and a window that cannot be made (here: a root
// without a QML engine) is said on the status line and leaves no record.
TEST(RootSnapshots, ThePopOutCallViewerOpensOnlyForACallAndSaysWhyItCouldNot) {
  Tovren root(nullptr, nullptr, true);
  // Cleared so that the empty text checked below means that nothing was reported, not that an
  // older message was missing.
  root.state().status_text.clear();
  root.open_call_viewer();
  EXPECT_FALSE(root.call_viewer_open());
  EXPECT_EQ(root.state().status_text, "");
  const std::string room_id = *root.state().selected_room_id;
  // Puts the controller into a connected call without making one, so only the missing QML engine
  // can stop the viewer.
  root.call_controller().set_call_room_for_test(std::pair{room_id, std::string("General")}, CallPhase::Connected);
  root.open_call_viewer();
  EXPECT_FALSE(root.call_viewer_open());
  EXPECT_EQ(root.state().status_text, "Could not open call viewer: the window has no QML engine");
  // A call whose room has left the list opens nothing either.
  root.state().status_text.clear();
  root.call_controller().set_call_room_for_test(std::pair{std::string("!gone:demo.tovren.invalid"), std::string("Gone")},
                                                CallPhase::Connected);
  root.open_call_viewer();
  EXPECT_EQ(root.state().status_text, "");
}

TEST(RootSnapshots, ThePopOutCallViewerFollowsItsCallAndClosesWhenItEnds) {
  Tovren root(nullptr, nullptr, true);
  const std::string room_id = *root.state().selected_room_id;
  root.call_controller().set_call_room_for_test(std::pair{room_id, std::string("General")}, CallPhase::Connected);
  QWindow window;
  window.show();
  CallStage stage;
  call_presentation::CallViewer viewer;
  // Hands over a ready window and its views, which takes the place of the QML engine this root
  // does not have.
  root.attach_call_viewer(&window, &stage, &viewer);
  ASSERT_TRUE(root.call_viewer_open());
  // Already filled in before the first push below, so attaching brings the stage up to date by
  // itself.
  EXPECT_TRUE(stage.snapshot().in_call);
  root.call_controller().with_state([](CallState& s) {
    s.local_audio.muted = true;
    return 0;
  });
  // Changing the call's state does not by itself reach the viewer here; the push carries the muted
  // flag over.
  root.push_region_snapshots();
  EXPECT_TRUE(viewer.muted());
  root.call_controller().set_call_room_for_test(std::nullopt, CallPhase::Idle);
  // The same push notices that the call is gone, forgets the viewer and closes its window. The
  // window is a local of the test, so it may be hidden but not deleted.
  root.push_region_snapshots();
  EXPECT_FALSE(root.call_viewer_open());
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace tovren::ui::root_services_test
