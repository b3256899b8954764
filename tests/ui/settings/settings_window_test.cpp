// The settings window on the root state: where each opening lands, the keyboard entry points and
// the layers that keep them shut, the tabs, the close that returns to the room view, and the My
// Account page's display-name change.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "root_fixtures.h"
#include "ui/layers/layer_dismissal.h"
#include "ui/settings/settings_handlers.h"
#include "ui/settings/settings_window_handlers.h"
#include "ui/settings/settings_window_snapshot.h"

namespace tovren::ui {
namespace settings_window_test {

// The star marks the selected tab, so comparing one vector checks presence, order and selection
// together, for example settings-tab-About* when the About page is open.
std::vector<std::string> tab_ids(const SettingsWindowSnapshot& s) {
  std::vector<std::string> out;
  for (const SettingsTab& tab : s.tabs) out.push_back(tab.element_id + (tab.selected ? "*" : ""));
  return out;
}

TEST(SettingsWindow, OpensOnItsFirstPageEveryTimeAndNeverInTheDemo) {
  OpenRoomRoot root({});
  root.state.user_widget.open_device_menu = DeviceMenu::Input;
  {
    RootUpdate u(root.state);
    settings::open_media_settings(u);
  }
  EXPECT_EQ(root.state.main_view, MainView::Settings);
  EXPECT_EQ(root.state.settings_window.settings_page, settings::opening_page());
  EXPECT_FALSE(root.state.user_widget.open_device_menu) << "opening closes the audio menu";
  {
    RootUpdate u(root.state);
    // Moving to About first gives the later check its meaning: a page kept from the last visit
    // would show up there as About.
    settings::select_settings_page(u, SettingsPage::About);
    settings::close_settings_window(u);
    EXPECT_EQ(root.state.main_view, MainView::Conversation) << "closing returns to the room that was open";
    EXPECT_EQ(root.state.selected_room_id, std::optional<std::string>("!a:x"));
    settings::open_media_settings(u);
  }
  EXPECT_EQ(root.state.settings_window.settings_page, settings::opening_page()) << "the last visit's page is not kept";

  RootState demo;
  demo.demo_mode = true;
  RootUpdate u(demo);
  settings::open_media_settings(u);
  EXPECT_NE(demo.main_view, MainView::Settings);
  EXPECT_FALSE(build_settings_window_snapshot(demo).open);
}

TEST(SettingsWindow, KeyboardEntryPointsOpenOnlyWhenNothingElseIsOnTop) {
  struct Case {
    const char* what;
    // already_open puts the window on the Sounds page before the key press, shortcuts tells F1
    // from Ctrl+, and window_free says that no other layer is in the way.
    bool already_open;
    bool shortcuts;
    bool window_free;
    bool opens;
    std::optional<SettingsPage> page;  // the page afterwards, when the window shows
  };
  // Sounds is neither the opening page nor Accessibility, so the rows can tell apart a page left
  // alone, one reset and one selected. A row without a page skips the page check, as its window
  // stays shut.
  const Case cases[] = {
      {"Ctrl+, opens", false, false, true, true, settings::opening_page()},
      {"Ctrl+, leaves an open window on its page", true, false, true, true, SettingsPage::Sounds},
      {"F1 opens on Accessibility", false, true, true, true, SettingsPage::Accessibility},
      {"F1 in the open window selects Accessibility", true, true, true, true, SettingsPage::Accessibility},
      {"Ctrl+, under another layer", false, false, false, false, std::nullopt},
      {"F1 under another layer", false, true, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignedInRoot root;
    if (c.already_open) {
      root.state.main_view = MainView::Settings;
      root.state.settings_window.settings_page = SettingsPage::Sounds;
    }
    RootUpdate u(root.state);
    settings::open_settings_from_keyboard(u, c.shortcuts, c.window_free);
    EXPECT_EQ(root.state.main_view == MainView::Settings, c.opens);
    if (c.page) {
      EXPECT_EQ(root.state.settings_window.settings_page, *c.page);
    }
  }
}

TEST(SettingsWindow, ReopeningDuringTheExitKeepsTheWindow) {
  SignedInRoot root;
  // Motion must be on for this part: with it reduced, the close would be immediate and leave no
  // closing entry to look up.
  root.state.system_reduce_motion = false;
  RootUpdate u(root.state);
  settings::open_media_settings(u);
  settings::dismiss_settings_window(u);
  ASSERT_TRUE(root.state.overlays.closing.contains("settings-overlay"));
  EXPECT_TRUE(build_settings_window_snapshot(root.state).closing);
  // The number is copied now because reopening erases the entry. It identifies this particular
  // close, and finishing with it later plays the part of a timer that fires after the window has
  // been opened again.
  const std::uint64_t generation = root.state.overlays.closing.find("settings-overlay")->second;
  settings::open_media_settings(u);
  EXPECT_FALSE(root.state.overlays.closing.contains("settings-overlay"));
  finish_layer_close(u, "settings-overlay", generation);
  EXPECT_EQ(root.state.main_view, MainView::Settings) << "the late timer of the first close does nothing";

  // The preference set here outranks the system value, which is still false.
  root.state.settings.appearance.reduce_motion = true;
  settings::dismiss_settings_window(u);
  EXPECT_NE(root.state.main_view, MainView::Settings) << "with reduced motion the close is immediate";
}

TEST(SettingsWindow, SidebarFollowsTheSessionAndTheSelectedPage) {
  SignedInRoot root;
  root.state.own_user_id = "@alice:x";
  // Å takes two bytes in UTF-8, so the expected initial shows that a whole character is taken and
  // not just the first byte.
  root.state.own_display_name = "Ålice";
  root.state.main_view = MainView::Settings;
  root.state.settings_window.settings_page = SettingsPage::About;
  SettingsWindowSnapshot s = build_settings_window_snapshot(root.state);
  std::vector<std::string> expected;
  // The full sidebar order is listed here and then filtered by settings_page_shown, so the
  // comparison holds whichever pages that function leaves out.
  for (auto [page, id] : std::initializer_list<std::pair<SettingsPage, const char*>>{
           {SettingsPage::MyAccount, "settings-tab-My Account"},
           {SettingsPage::Devices, "settings-tab-Devices"},
           {SettingsPage::DataPrivacy, "settings-tab-Data & Privacy"},
           {SettingsPage::Notifications, "settings-tab-Notifications"},
           {SettingsPage::VoiceVideo, "settings-tab-Voice & Video"},
           {SettingsPage::Sounds, "settings-tab-Sounds"},
           {SettingsPage::Appearance, "settings-tab-Appearance"},
           {SettingsPage::Accessibility, "settings-tab-Accessibility"},
           {SettingsPage::About, "settings-tab-About*"}})
    if (settings_page_shown(page)) expected.push_back(id);
  EXPECT_EQ(tab_ids(s), expected);
  EXPECT_EQ(s.title, "About");
  EXPECT_EQ(s.name_line, "Ålice");
  EXPECT_EQ(s.avatar_initial, "Å");
  EXPECT_EQ(s.account_button_label, "Sign Out");
  EXPECT_TRUE(s.switch_account_enabled);
  root.state.auth.transition_busy = true;
  EXPECT_FALSE(build_settings_window_snapshot(root.state).switch_account_enabled) << "no switch while a transition runs";

  // Without a name the initial falls back to a question mark, but the account page still gets the
  // empty string.
  root.state.own_display_name.clear();
  root.state.settings_window.settings_page = SettingsPage::MyAccount;
  s = build_settings_window_snapshot(root.state);
  EXPECT_EQ(s.avatar_initial, "?");
  EXPECT_EQ(s.account.display_name, "") << "an empty name is shown as it is";
  EXPECT_EQ(s.account.user_id, "@alice:x");
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
  // line starts with that text. The version in between is left open.
  EXPECT_EQ(s.account.version_line.rfind("Tovren ", 0), 0u);
  EXPECT_TRUE(s.account.version_line.ends_with(" (release)"));

  // A default root has no session. My Account and Data & Privacy then report that they need one,
  // while Sounds does not.
  RootState signed_out;
  signed_out.main_view = MainView::Settings;
  for (SettingsPage page : {SettingsPage::MyAccount, SettingsPage::DataPrivacy, SettingsPage::Sounds}) {
    signed_out.settings_window.settings_page = page;
    s = build_settings_window_snapshot(signed_out);
    EXPECT_EQ(s.name_line, "Not signed in");
    EXPECT_EQ(s.account_button_label, "Sign In");
    EXPECT_EQ(s.page_needs_session, page != SettingsPage::Sounds);
  }
}

TEST(SettingsWindow, SignInFromTheSidebarClosesTheWindowOnTheSignInForm) {
  RootState root;
  // Reduced motion makes the button's close take effect at once. With an exit animation the main
  // view would still be Settings when it is checked.
  root.settings.appearance.reduce_motion = true;
  root.main_view = MainView::Settings;
  root.auth.busy = false;  // the start-up has finished
  // Starting in the create form shows that the button also switches the form to signing in.
  root.auth.create_mode = true;
  RootUpdate u(root);
  settings::press_settings_account_button(u);
  EXPECT_NE(root.main_view, MainView::Settings);
  EXPECT_FALSE(root.auth.create_mode);
}

TEST(SettingsWindow, DisplayNameIsTrimmedAndABlankOneIsRefused) {
  struct Case {
    std::string typed;
    std::optional<std::string> sent;
    std::string status;
  };
  // The blank check looks at the trimmed text: spaces and a tab count as no name, so no task is
  // queued and the saving state stays off. Alice B with spaces around it is accepted, which queues
  // one task and turns the saving state on.
  const Case cases[] = {
      {"", std::nullopt, "Enter a display name first."},
      {"   \t ", std::nullopt, "Enter a display name first."},
      {"  Alice B  ", "Alice B", "Saving display name…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SignedInRoot root;
    root.state.settings_window.display_name_text = c.typed;
    RootUpdate u(root.state);
    settings::save_display_name(u);
    EXPECT_EQ(root.state.status_text, c.status);
    EXPECT_EQ(u.tasks.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(root.state.settings_window.display_name_saving, c.sent.has_value());
  }
  RootState signed_out;
  // The name itself is valid, so it is the missing session that stops the save.
  signed_out.settings_window.display_name_text = "Alice";
  RootUpdate u(signed_out);
  settings::save_display_name(u);
  EXPECT_TRUE(u.tasks.empty()) << "without a session nothing is sent";
}

TEST(SettingsWindow, DisplayNameResultUpdatesTheNameOrSaysWhyNot) {
  SignedInRoot root;
  root.state.own_display_name = "Old";
  root.state.settings_window.display_name_saving = true;
  RootUpdate u(root.state);
  // The requested name travels with the result in both calls. On failure it must not reach
  // own_display_name, and the failure comes first so that Old is still there to be kept.
  settings::apply_display_name_result(u, "New", std::unexpected(Error("M_FORBIDDEN: Profile changes are disabled")));
  EXPECT_EQ(root.state.status_text, "Could not update display name: M_FORBIDDEN: Profile changes are disabled");
  EXPECT_EQ(root.state.own_display_name, "Old");
  EXPECT_FALSE(root.state.settings_window.display_name_saving) << "a failure ends the saving state too";
  settings::apply_display_name_result(u, "New", {});
  EXPECT_EQ(root.state.status_text, "Display name updated");
  EXPECT_EQ(root.state.own_display_name, "New");
}

TEST(SettingsPreferences, TextSizeStepsStayWithinTheirLimitsAndEachChangeIsSaved) {
  struct Case {
    std::uint16_t from;
    int step;
    int to;
  };
  // The range is 80 to 160 and each step is clamped to it: 80 - 10 = 70 becomes 80, 160 + 10 = 170
  // becomes 160, and 85 - 10 = 75 becomes 80, so a step that overshoots still moves to the limit
  // and is not refused.
  for (const Case& c : {Case{80, -10, 80}, Case{150, 10, 160}, Case{160, 10, 160}, Case{100, -10, 90}, Case{85, -10, 80}}) {
    SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.step));
    SignedInRoot root;
    root.state.settings.appearance.text_percent = c.from;
    root.state.main_view = MainView::Settings;
    RootUpdate u(root.state);
    settings::change_text_size(u, c.step);
    EXPECT_EQ(root.state.settings.appearance.text_percent, c.to);
    // This holds for the two cases already at a limit as well: the save and the appearance effect
    // are asked for even though the percentage stays the same.
    EXPECT_TRUE(u.settings_save);
    EXPECT_EQ(u.effects.size(), 1u) << "the appearance is applied at once";
    EXPECT_EQ(build_settings_window_snapshot(root.state).preferences.text_percent, c.to);
  }
}

TEST(SettingsPreferences, ResetReturnsAllFourDisplayPreferencesAndReduceMotionFollowsTheSystemAgain) {
  SignedInRoot root;
  root.state.main_view = MainView::Settings;
  root.state.system_reduce_motion = true;
  // The last value is an explicit false, which is not the same as unset. The system asks for
  // reduced motion here, so the two disagree and the snapshot must follow the explicit choice.
  root.state.settings.appearance = {140, Density::Compact, true, false};
  EXPECT_FALSE(build_settings_window_snapshot(root.state).preferences.reduce_motion) << "the choice wins over the system";
  RootUpdate u(root.state);
  settings::reset_display_preferences(u);
  EXPECT_EQ(root.state.settings.appearance, AppearancePreferences{});
  // The optional must be empty and not false, otherwise the system's setting would stay overridden
  // after a reset.
  EXPECT_FALSE(root.state.settings.appearance.reduce_motion.has_value());
  PreferencesSnapshot p = build_settings_window_snapshot(root.state).preferences;
  EXPECT_EQ(p.text_percent, 100);
  EXPECT_FALSE(p.compact);
  EXPECT_FALSE(p.high_contrast);
  EXPECT_TRUE(p.reduce_motion) << "unset again, it shows the system's state";
  EXPECT_TRUE(u.settings_save);
  settings::set_conversation_density(u, Density::Compact);
  EXPECT_TRUE(build_settings_window_snapshot(root.state).preferences.compact);
}

TEST(SettingsPreferences, ManageSoundsSelectsTheSoundsTab) {
  SignedInRoot root;
  root.state.main_view = MainView::Settings;
  root.state.settings_window.settings_page = SettingsPage::Notifications;
  RootUpdate u(root.state);
  settings::select_settings_page(u, SettingsPage::Sounds);
  const SettingsWindowSnapshot s = build_settings_window_snapshot(root.state);
  EXPECT_EQ(s.title, "Sounds");
  // Coming from Notifications, this covers both halves of the change: Sounds gains the mark and no
  // other tab keeps it.
  for (const SettingsTab& tab : s.tabs) EXPECT_EQ(tab.selected, tab.page == SettingsPage::Sounds) << tab.label;
}

TEST(SettingsDevices, CardsFollowTheLoadedListWithAFallbackForThisDevice) {
  using D = port::OwnDevice;
  struct Case {
    const char* what;
    bool loading;
    std::optional<std::string> error;
    std::vector<D> devices;
    std::string this_name;
    // Device ids in list order with this device taken out: B, ME, A gives B, A, with no sorting.
    std::vector<std::string> others;
    bool none_other;
  };
  // none_other is true only when a list came through without error and holds no other device: the
  // loading and failed rows leave it false though their others are empty too. A list that lacks
  // this device falls back to the name This device, or to Loading this device… during a load.
  const Case cases[] = {
      {"before the first load", true, std::nullopt, {}, "Loading this device…", {}, false},
      {"a list without this device", false, std::nullopt, {{"OTHER", "Phone", "07 Mar 2025, 14:05", true, false}}, "This device",
       {"OTHER"}, false},
      {"only this device", false, std::nullopt, {{"ME", "Laptop", std::nullopt, false, true}}, "Laptop", {}, true},
      {"a failed load keeps the list and says nothing of others", false, "Could not load devices: M_UNKNOWN",
       {{"ME", "Laptop", std::nullopt, false, true}}, "Laptop", {}, false},
      {"others in list order", false, std::nullopt,
       {{"B", "Unnamed device", std::nullopt, false, false}, {"ME", "Laptop", std::nullopt, true, true}, {"A", "", std::nullopt, true, false}},
       "Laptop", {"B", "A"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsWindowState w;
    w.devices_loading = c.loading;
    w.devices_error = c.error;
    w.own_devices = c.devices;
    DevicesSnapshot s = build_devices_snapshot(w, "Verified", "ME");
    EXPECT_EQ(s.this_device.display_name, c.this_name);
    EXPECT_EQ(s.this_device.button_label, "Sign out");
    std::vector<std::string> others;
    for (const DeviceCard& d : s.other_devices) {
      others.push_back(d.device_id);
      EXPECT_EQ(d.button_label, "Verify") << "a verified device still offers Verify";
    }
    EXPECT_EQ(others, c.others);
    EXPECT_EQ(s.none_other, c.none_other);
    EXPECT_EQ(s.refresh_label, c.loading ? "Refreshing…" : "Refresh");
  }
  SettingsWindowState before;
  // With no list yet, the card is made from the arguments: the id is the one passed in, and there
  // is no activity time to show.
  DeviceCard fallback = build_devices_snapshot(before, "Verified", "ME").this_device;
  EXPECT_EQ(fallback.id_line, "Device ID: ME");
  EXPECT_EQ(fallback.last_active_line, "Last active: unavailable");
  EXPECT_TRUE(fallback.verified) << "the fallback card takes this session's verification";
}

TEST(SettingsDevices, ThisDevicesMarkIsTheEncryptionStatusesAndOtherDevicesKeepTheirOwn) {
  struct Case {
    const char* what;
    bool listed_verified;  // as the last device list said
    std::string state;     // the encryption status read since
    bool shown;
  };
  // In the two middle rows the list and the status disagree, once each way, and the status wins.
  // An empty state counts as not verified, even when the list says otherwise.
  const Case cases[] = {
      {"no cross-signing yet", false, "Unknown", false},
      {"set up since the list was read", false, "Verified", true},
      {"the account's keys no longer vouch for it", true, "Unverified", false},
      {"before the first status load", true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsWindowState w;
    // The phone is listed as verified in every row and must stay so, since the status passed in
    // speaks only for this device.
    w.own_devices = {{"ME", "Laptop", std::nullopt, c.listed_verified, true}, {"PHONE", "Phone", std::nullopt, true, false}};
    DevicesSnapshot s = build_devices_snapshot(w, c.state, "ME");
    EXPECT_EQ(s.this_device.verified, c.shown);
    ASSERT_EQ(s.other_devices.size(), 1u);
    EXPECT_TRUE(s.other_devices[0].verified);
  }
}

TEST(SettingsDevices, OpeningStartsOneLoadAndItsResultReplacesTheListOrSaysWhyNot) {
  SignedInRoot root;
  {
    RootUpdate u(root.state);
    settings::open_media_settings(u);
    // Opening lands on the Devices page and starts its load by itself, which is why one task is
    // there before Refresh is called.
    EXPECT_EQ(u.tasks.size(), 1u);
    EXPECT_TRUE(root.state.settings_window.devices_loading);
    settings::refresh_devices(u);
    EXPECT_EQ(u.tasks.size(), 1u) << "Refresh while a load runs starts no second one";
    EXPECT_EQ(root.state.settings_window.settings_page, SettingsPage::Devices);
  }
  // The load from the block above still counts as running, as no result has been applied. A list
  // of one device is put in place so that keeping it and replacing it look different.
  root.state.settings_window.own_devices = {{"ME", "Laptop", std::nullopt, false, true}};
  RootUpdate u(root.state);
  // The overview carries two separate results, the device list and the encryption status, and each
  // failure goes to its own place: devices_error and encryption_status.problem.
  settings::apply_security_overview(u, {std::unexpected(Error("M_UNKNOWN_TOKEN")), std::unexpected(Error("offline"))});
  EXPECT_FALSE(root.state.settings_window.devices_loading);
  EXPECT_EQ(root.state.settings_window.devices_error, std::optional<std::string>("Could not load devices: M_UNKNOWN_TOKEN"));
  EXPECT_EQ(root.state.settings_window.own_devices.size(), 1u) << "a failed list keeps the old one";
  EXPECT_EQ(root.state.encryption_status.problem, std::optional<std::string>("Could not check encryption: offline"));
  settings::refresh_devices(u);
  EXPECT_FALSE(root.state.settings_window.devices_error) << "a new load clears the old failure";
  // An empty list is a success and replaces the old one, unlike the failure above, which kept it.
  settings::apply_security_overview(u, {std::vector<port::OwnDevice>{}, EncryptionStatus{"Verified"}});
  EXPECT_TRUE(root.state.settings_window.own_devices.empty());
  EXPECT_EQ(root.state.encryption_status.verification_state, "Verified");
}

TEST(SettingsDataPrivacy, AMarkerThatCannotBeWrittenIsShownAndNothingRestarts) {
  QTemporaryDir dir;
  // A regular file is put where a directory would be needed, so nothing can be created beneath it,
  // whatever rights the test runs with.
  const QString blocker = dir.filePath(QStringLiteral("file"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The variable belongs to the whole process, so its value is kept and put back right after the
  // handler, before the checks, to keep the blocked path from later tests.
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/data")).toUtf8());
  SignedInRoot root;
  root.state.main_view = MainView::Settings;
  root.state.settings_window.settings_page = SettingsPage::DataPrivacy;
  EXPECT_EQ(build_settings_window_snapshot(root.state).cache_clear_status, "") << "no result line before a click";
  RootUpdate u(root.state);
  settings::clear_cache_and_restart(u);
  qputenv("XDG_DATA_HOME", saved);
  // Only the prefix is compared, because the rest gives the reason for the failure and its wording
  // is not what this test is about.
  EXPECT_EQ(root.state.settings_window.cache_clear_status.rfind("Could not clear the cache: ", 0), 0u)
      << root.state.settings_window.cache_clear_status;
  EXPECT_EQ(root.state.status_text, root.state.settings_window.cache_clear_status);
  EXPECT_TRUE(u.effects.empty()) << "no restart after a failure";
}

TEST(SettingsPreferences, WebsiteButtonNamesTheHost) {
  // Scheme, path and query are dropped: the label keeps the host and nothing else of the address.
  EXPECT_EQ(website_button_label("https://tovren.example.org/download?x=1"), "Visit tovren.example.org");
}

}  // namespace settings_window_test
}  // namespace tovren::ui
