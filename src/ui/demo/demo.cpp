/*
 * Draws, writes and assembles a complete sample workspace, then installs it in the root state. The
 * build makes rooms, member avatars, two picture files and one conversation per room. It can run
 * ahead on a thread of its own; seeding collects that result through started_build, or builds on
 * the spot when none was started. Rooms and conversations are paired by position in the room list,
 * so the order in which the build adds rooms decides which texts each one shows. Pictures are tied
 * to messages by string keys that both sides must spell alike.
 */
#include "ui/demo/demo.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <future>
#include <optional>

#include "ui/demo/stored_png.h"
#include "ui/navigation/conversation_navigation.h"

namespace tovren::ui::demo {

namespace {
// The position in this array is the member index used by the tables, user ids and avatar keys.
// Member 0 is the own user. Reordering the names changes who says what in every conversation.
constexpr std::array<const char*, 5> member_names = {"trout", "blobfish", "grouper", "eel", "largemouth bass"};
// Noon UTC in milliseconds, the time of message 0. The last thread reply's time in
// thread_root_message is derived from it by hand, so the two change together.
constexpr std::int64_t demo_noon_ms = 1789992000000;
const char* game_page = "https://summit-together.example/";

std::string room_id(const std::string& local) { return "!" + local + ":" + demo_server; }
std::string media_uri(const std::string& media) { return std::string("mxc://") + demo_server + "/" + media; }

// One line of a conversation: who speaks and what. The text pointers refer to string literals,
// which live as long as the program.
struct Entry {
  std::size_t member;
  const char* text;
};

// Twelve entries, so append_table gives them sequences 0 to 11 and the picture that follows in the
// main room takes 12. A longer table would run into the fixed numbers after it.
const std::vector<Entry>& table_a() {
  static const std::vector<Entry> entries = {
      {0, "Anyone around for a few games tonight?"},
      {2, "Yep! Finishing dinner, then I'm free."},
      {3, "Same. What are we playing?"},
      {4, "Something co-op. My competitive era lasted about twelve minutes."},
      {1, "A personal best."},
      {0, "Let's try Summit Together, that climbing game grouper found."},
      {2, "I'll put the details in game-night. No spoilers, but the tutorial nearly finished me."},
      {3, "Perfect. A team of highly qualified professionals."},
      {1, "Do we all need to finish the tutorial first?"},
      {4, "Only if you want to know what the buttons do."},
      {0, "Probably a good idea with this group."},
      {2, "Hopping into the lounge now. Let me find that screenshot."},
  };
  return entries;
}

// Keyed by position in the room list, in the order try_build_demo_workspace adds rooms. Position 1
// is absent because demo_room_messages composes it from table_a; 0, 5 and 8 are the spaces.
const std::map<std::size_t, std::vector<Entry>>& room_tables() {
  static const std::map<std::size_t, std::vector<Entry>> tables = {
      {2, {{2, "Tonight, 8pm. Bring something co-op and a questionable snack."}, {4, "I have both covered."},
           {1, "Does cereal count as a snack if it's in a mug?"}, {0, "Nobody here is qualified to stop you."}}},
      {3, {{3, "Made a place for sketches, photos and things you're working on."},
           {1, "I've been trying some landscape art for a little game."},
           {2, "Nice! I was playing with a low-poly mountain scene too."}}},
      {4, {{0, "Voice lounge. Drop in when you're around."}, {3, "I'll be here after dinner. Push-to-talk crew assemble."}}},
      {6, {{3, "The controller prototype finally has buttons that don't stick."}, {4, "Luxury. Mine still requires a firm handshake."},
           {2, "Bring it along on Sunday and we'll fix it."}, {0, "I'll bring the soldering iron. Has anyone got spare switches?"},
           {1, "A whole bag. I ordered ten and somehow received a hundred."}, {3, "Excellent. We're officially a parts supplier now."}}},
      {7, {{1, "Small victory: the desk lamp works!"}, {2, "Including the dimmer?"},
           {1, "Including the dimmer. Please ignore the enclosure made of cardboard."},
           {4, "That's what the 3D printer is for. Send me the measurements."}}},
      {9, {{0, "Welcome to Tovren! This is the place for questions, feedback and release news."},
           {2, "Just got push-to-talk working. Exactly what I was missing."},
           {3, "Try the voice settings from the little arrow next to your mic, too."},
           {1, "Found it. Much easier than digging through settings mid-call."}}},
      {10, {{4, "Small suggestion: a keyboard shortcut to jump straight to the voice channel."},
            {0, "Good idea. How would you want it to work if you're in more than one community?"},
            {4, "The channel I'm already connected to would make sense."},
            {3, "That would be useful when I've wandered off into another chat."}}},
      {11, {{4, "Made soup. Accidentally made enough for the whole street."}, {1, "That's meal prep if you believe in yourself."},
            {2, "Freeze half before you get tired of it on day three."}}},
  };
  return tables;
}

// Sequences restart at 0 for each table, so event ids such as "$demo-0" recur in different rooms.
// An event id identifies a message only together with its room.
void append_table(std::vector<ChatMessage>& out, const std::vector<Entry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back(make_demo_message(i, entries[i].member, entries[i].text));
}

ChatMessage picture_message(std::size_t position) {
  ChatMessage m = make_demo_message(
      12, 2, position == 1 ? "This is the first campsite in Summit Together. We should be able to make it this far."
                           : "Here's my mountain scene. Still figuring out the lighting.");
  // Replaces the "$demo-12" that make_demo_message assigned. The reply and the image file entry
  // refer to this id, so all three must match. The rooms at positions 1 and 3 both carry it and
  // share one picture file.
  m.event_id = "$demo-landscape";
  m.media_url = media_uri("mountains");
  m.media_kind = "image";
  m.media_filename = "mountains.png";
  m.media_encrypted = true;
  return m;
}

ChatMessage reply_message(std::size_t position) {
  ChatMessage m = make_demo_message(13, 3,
                                    position == 1 ? "That looks so peaceful. Give us ten minutes to ruin it."
                                                  : "Love those colours. The little tent is a nice touch.");
  m.reply_to = "$demo-landscape";
  return m;
}

ChatMessage game_link_message() {
  ChatMessage m = make_demo_message(14, 0, std::string("Here's the game if you still need it: ") + game_page);
  // The preview's image is filed under this id followed by ":link-preview:0", so changing the id
  // here means changing the key in the build as well.
  m.event_id = "$demo-guide";
  LinkPreview preview;
  // The same constant ends the message body, which keeps the preview's URL identical to the link
  // in the text.
  preview.matched_url = game_page;
  preview.title = "Summit Together";
  preview.description =
      "A co-op climbing adventure for up to five friends. Share a rope, find your footing and try not to take everyone "
      "with you.";
  preview.image_source = MediaSource::plain(media_uri("game-cover"));
  m.link_previews = std::vector<LinkPreview>{preview};
  return m;
}

ChatMessage thread_root_message() {
  ChatMessage m = make_demo_message(16, 0, "Who's hosting? My connection should be fine for five of us.");
  // These fields summarise what demo_thread_replies returns for "$demo-16": three replies, the
  // last being sequence 22 from member 3. Its time is noon plus 22 minutes: 1789992000000 + 22 *
  // 60000 = 1789993320000. Nothing computes them, so a changed reply has to be carried over here.
  m.thread.reply_count = 3;
  m.thread.latest_event = "$demo-22";
  m.thread.latest_sender = demo_member_user_id(3);
  m.thread.latest_timestamp = 1789993320000;
  m.thread.participants = {demo_member_user_id(1), demo_member_user_id(2), demo_member_user_id(3)};
  return m;
}

ChatMessage reactions_message() {
  ChatMessage m = make_demo_message(17, 4, "Calling it now: first person off the mountain buys the snacks.");
  ChatReaction laugh{"😂", {}, {}};
  std::size_t laughers[] = {0, 1, 3};
  // event_ids and senders run in parallel: entry i of one belongs to entry i of the other, so both
  // grow in the same pass.
  for (std::size_t i = 0; i < 3; ++i) {
    laugh.event_ids.push_back("$demo-reaction-laugh-" + std::to_string(i));
    laugh.senders.push_back(demo_member_user_id(laughers[i]));
  }
  ChatReaction thumb{"👍", {}, {}};
  std::size_t thumbs[] = {2, 3};
  for (std::size_t i = 0; i < 2; ++i) {
    thumb.event_ids.push_back("$demo-reaction-thumb-" + std::to_string(i));
    thumb.senders.push_back(demo_member_user_id(thumbs[i]));
  }
  m.reactions = {laugh, thumb};
  return m;
}

// The step of the build that failed, with its cause.
struct BuildFailure {
  const char* what;
  std::string cause;
};

// Ends the process with status 1. Because it does not return, take_demo_workspace can go on to use
// the built value without another check.
[[noreturn]] void fail(const BuildFailure& failure) {
  std::fprintf(stderr, "%s: %s\n", failure.what, failure.cause.c_str());
  std::exit(1);
}

// The built-in pictures are drawn rather than stored: a fish on a coloured disc for each member,
// two space emblems, the mountain scene and the game cover.
QImage fish_avatar(std::size_t index) {
  // One colour per member name, in the same order. The lookup below is unchecked, so index must
  // stay under 5, and a sixth member needs a sixth colour.
  static const std::array<QColor, 5> colours = {QColor(0xE0, 0x8E, 0x45), QColor(0xE8, 0x9B, 0xB5), QColor(0x5B, 0x8D, 0xD6),
                                                QColor(0x6F, 0xB5, 0x7C), QColor(0x9C, 0x7B, 0xD4)};
  QImage image(160, 160, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The centre sits up and left of the middle, which puts the light there. The lower right corner
  // is about 149 pixels away, beyond the radius of 130, and simply keeps the last colour.
  QRadialGradient back(60, 50, 130);
  back.setColorAt(0, colours[index].lighter(125));
  back.setColorAt(1, colours[index].darker(130));
  p.setBrush(back);
  p.setPen(Qt::NoPen);
  p.drawRect(0, 0, 160, 160);
  p.setBrush(QColor(255, 255, 255, 230));
  p.drawEllipse(QRectF(34, 52, 76, 56));
  QPainterPath tail;
  tail.moveTo(104, 80);
  tail.lineTo(134, 56);
  tail.lineTo(134, 104);
  tail.closeSubpath();
  p.drawPath(tail);
  p.setBrush(QColor(0x11, 0x12, 0x14));
  p.drawEllipse(QRectF(50, 70, 10, 10));
  return image;
}

QImage emblem(int size, QColor a, QColor b, bool waves) {
  QImage image(size, size, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size, size);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  // A new QImage has undefined pixels. This fill covers the whole area with opaque colours, so no
  // separate clearing is needed.
  p.fillRect(image.rect(), g);
  p.setPen(QPen(QColor(255, 255, 255, 200), size / 16.0));
  p.setBrush(Qt::NoBrush);
  if (waves) {
    for (int i = 0; i < 3; ++i) {
      QPainterPath path;
      // Three waves spaced by 15% of the size. For size 128 their baselines are at 44.8, 64 and
      // 83.2.
      double y = size * (0.35 + 0.15 * i);
      path.moveTo(size * 0.15, y);
      path.cubicTo(size * 0.35, y - size * 0.1, size * 0.55, y + size * 0.1, size * 0.85, y);
      p.drawPath(path);
    }
  } else {
    p.drawEllipse(QRectF(size * 0.25, size * 0.25, size * 0.5, size * 0.5));
    p.drawLine(QPointF(size * 0.5, size * 0.15), QPointF(size * 0.5, size * 0.85));
  }
  return image;
}

// The pictures' folder goes in the session's runtime folder (a tmpfs emptied when the session
// ends) where there is one: a demo ended by a signal (the session's end, `kill`) cannot remove its
// folder, and in the system's temporary folder each such start left some 3 MB behind for good.
QString demo_media_template() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // The location is empty when the platform offers none. In both templates QTemporaryDir replaces
  // the six X characters with random ones, so demos running side by side get separate folders.
  if (runtime.isEmpty()) return QDir::tempPath() + QStringLiteral("/Tovren-XXXXXX");
  return runtime + QStringLiteral("/tovren-demo-XXXXXX");
}

QImage mountains() {
  QImage image(960, 480, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 480);
  sky.setColorAt(0, QColor(0x2E, 0x3F, 0x7A));
  sky.setColorAt(0.6, QColor(0xE8, 0x9B, 0x7A));
  sky.setColorAt(1, QColor(0xF5, 0xC9, 0x8A));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xE9, 0xB0));
  p.drawEllipse(QPointF(700, 150), 46, 46);
  // Fills everything from the skyline down to the bottom edge: the path starts in the lower left
  // corner, follows the points and closes through the lower right one. Points should run from x =
  // 0 to x = 960, or the sides slope in from the corners.
  auto ridge = [&](QColor colour, std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.moveTo(0, 480);
    for (auto pt : points) path.lineTo(pt);
    path.lineTo(960, 480);
    path.closeSubpath();
    p.setBrush(colour);
    p.drawPath(path);
  };
  // Painted from back to front, each ridge over the one before. Changing the order would let the
  // distant range cover the nearer ones.
  ridge(QColor(0x5A, 0x4E, 0x7C), {{0, 300}, {160, 170}, {300, 260}, {470, 120}, {640, 270}, {800, 190}, {960, 280}});
  ridge(QColor(0x3B, 0x3A, 0x5E), {{0, 360}, {200, 260}, {380, 340}, {560, 230}, {760, 350}, {960, 300}});
  ridge(QColor(0x22, 0x2A, 0x3A), {{0, 420}, {260, 370}, {520, 410}, {760, 380}, {960, 420}});
  p.setBrush(QColor(0xE0, 0x6C, 0x4F));
  QPainterPath tent;
  tent.moveTo(430, 420);
  tent.lineTo(470, 370);
  tent.lineTo(510, 420);
  tent.closeSubpath();
  p.drawPath(tent);
  return image;
}

QImage game_cover() {
  QImage image(800, 400, QImage::Format_ARGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 800, 400);
  g.setColorAt(0, QColor(0x1D, 0x6F, 0x5C));
  g.setColorAt(1, QColor(0x0E, 0x2A, 0x3F));
  p.fillRect(image.rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF2, 0xF2, 0xF2));
  QPainterPath peak;
  peak.moveTo(120, 360);
  peak.lineTo(400, 70);
  peak.lineTo(680, 360);
  peak.closeSubpath();
  p.drawPath(peak);
  p.setBrush(QColor(0x57, 0xC7, 0xA1));
  // Drawn after the peak to hide its flat foot: the top edge of this shape lies at y = 330 or
  // higher up, while the peak ends at 360.
  QPainterPath base;
  base.moveTo(0, 400);
  base.lineTo(0, 320);
  base.lineTo(260, 260);
  base.lineTo(520, 330);
  base.lineTo(800, 280);
  base.lineTo(800, 400);
  base.closeSubpath();
  p.drawPath(base);
  return image;
}
}  // namespace

// at() throws std::out_of_range for an index of 5 or more, here and in the other functions that
// look names up with it.
std::string demo_member_name(std::size_t index) { return member_names.at(index); }

std::string demo_member_user_id(std::size_t index) {
  std::string local = member_names.at(index);
  // User ids get hyphens where the display name has spaces: "largemouth bass" becomes
  // "largemouth-bass" in the id and stays as it is in the member's name.
  for (char& c : local)
    if (c == ' ') c = '-';
  return "@" + local + ":" + demo_server;
}

// The link between a member or message and its picture: the build stores the prepared avatar under
// this key, and avatar_url fields carry the same string.
std::string demo_avatar_key(std::size_t index) { return "demo:fish-" + std::to_string(index); }

std::vector<MemberSummary> demo_members() {
  std::vector<MemberSummary> members;
  for (std::size_t i = 0; i < member_names.size(); ++i) {
    MemberSummary m;
    m.membership = MemberMembership::Joined;
    m.user_id = demo_member_user_id(i);
    m.name = member_names[i];
    m.avatar_url = demo_avatar_key(i);
    m.presence = MemberPresence::Online;
    members.push_back(m);
  }
  return members;
}

ChatMessage new_text_message(std::string sender, std::string body) {
  ChatMessage m;
  m.sender = std::move(sender);
  m.body = std::move(body);
  m.event_type = "m.room.message";
  return m;
}

// The sequence fixes both id and time, so messages appended with rising sequences are also in time
// order. Sequence 16 becomes "$demo-16" at 1789992000000 + 960000 = 1789992960000. The timestamp
// is stored as text, unlike the thread summary's number.
ChatMessage make_demo_message(std::uint64_t sequence, std::size_t member, std::string body) {
  ChatMessage m = new_text_message(demo_member_user_id(member), std::move(body));
  m.event_id = "$demo-" + std::to_string(sequence);
  m.sender_display_name = member_names.at(member);
  m.sender_avatar_url = demo_avatar_key(member);
  m.timestamp = std::to_string(demo_noon_ms + static_cast<std::int64_t>(sequence) * 60000);
  return m;
}

std::vector<ChatMessage> demo_thread_replies(const std::string& root_id, std::size_t position) {
  // The root is the message with sequence 16, which demo_room_messages puts at position 1 alone.
  // Any other root or position gets an empty list, which seeding takes to mean there is no thread
  // to store.
  if (root_id != "$demo-16" || position != 1) return {};
  // Hides the outer Entry inside this function and adds an explicit sequence, since these replies
  // are numbered from 20 and not from their place in the list.
  struct Entry {
    std::uint64_t sequence;
    std::size_t member;
    const char* text;
  };
  const Entry entries[] = {
      {20, 2, "Go for it. Pick the friends-only lobby and send us the code."},
      {21, 4, "Can we drop in after it starts? Mine's still downloading."},
      {22, 3, "Yep, you can join at the campsite. We'll wait there."},
  };
  std::vector<ChatMessage> out;
  for (const Entry& e : entries) {
    ChatMessage reply = make_demo_message(e.sequence, e.member, e.text);
    reply.thread.root = root_id;
    out.push_back(std::move(reply));
  }
  return out;
}

// Sequences may skip but keep rising within a room: position 2 has table entries 0 to 3, then 14
// and 15; position 3 has 0 to 2, then 12 and 13.
std::vector<ChatMessage> demo_room_messages(std::size_t position) {
  std::vector<ChatMessage> out;
  switch (position) {
    case 1:
      append_table(out, table_a());
      out.push_back(picture_message(1));
      out.push_back(reply_message(1));
      out.push_back(game_link_message());
      out.push_back(make_demo_message(15, 1, "Downloading it now. I'm in the lounge while it finishes."));
      out.push_back(thread_root_message());
      out.push_back(reactions_message());
      return out;
    case 2:
      append_table(out, room_tables().at(2));
      out.push_back(game_link_message());
      out.push_back(make_demo_message(15, 1, "Downloading it now. I'm in the lounge while it finishes."));
      return out;
    case 3:
      append_table(out, room_tables().at(3));
      out.push_back(picture_message(3));
      out.push_back(reply_message(3));
      return out;
    default:
      // Positions without a table of their own fall back to table_a. In the built workspace those
      // are the spaces at 0, 5 and 8.
      if (auto found = room_tables().find(position); found != room_tables().end()) {
        append_table(out, found->second);
      } else {
        append_table(out, table_a());
      }
      return out;
  }
}

RoomSummary build_demo_room(const std::string& id, RoomKind kind, std::vector<std::string> children) {
  RoomSummary room;
  room.id = id;
  room.name = id;
  room.kind = kind;
  // Spaces only group other rooms here: they are left unencrypted and without a parent. Other
  // kinds start under "reef", which the build replaces with the actual parent.
  room.encrypted = kind != RoomKind::Space;
  room.room_version = "1";
  room.membership = "join";
  room.join_rule = "invite";
  room.history_visibility = "shared";
  room.children = std::move(children);
  if (kind != RoomKind::Space) room.parents = {room_id("reef")};
  room.notification_inherited = true;
  return room;
}

namespace {

// The build without ending the process, so that a build on another thread hands its failure to
// the window's thread.
std::expected<DemoWorkspace, BuildFailure> try_build_demo_workspace() {
  // The workspace is local until it is returned, so a build on another thread shares no
  // half-filled state. If a later step fails, dropping it also releases media_dir, which removes
  // the folder and any picture already written.
  DemoWorkspace ws;
  std::vector<MemberSummary> members = demo_members();
  ws.own_user = members[0];
  for (std::size_t i = 0; i < members.size(); ++i) ws.images[demo_avatar_key(i)] = avatar::prepare_avatar_image(fish_avatar(i));

  // Takes short local names and turns them into full ids. It returns the room's index instead of a
  // reference, because a later push_back may move the vector's elements. The order of the calls is
  // the room position that demo_room_messages and selected_room rely on.
  auto add = [&](const std::string& local, RoomKind kind, const char* name, const char* topic,
                 std::vector<std::string> children = {}, const char* parent = "reef") {
    std::vector<std::string> ids;
    for (const auto& c : children) ids.push_back(room_id(c));
    RoomSummary room = build_demo_room(room_id(local), kind, ids);
    room.name = name;
    room.topic = topic;
    if (kind != RoomKind::Space) {
      room.members = members;
      room.parents = {room_id(parent)};
    }
    ws.rooms.push_back(std::move(room));
    return ws.rooms.size() - 1;
  };
  std::size_t reef = add("reef", RoomKind::Space, "The Reef", "", {"general", "games", "creative", "lounge"});
  ws.rooms[reef].avatar_url = "demo:fish-2";
  std::size_t general = add("general", RoomKind::Text, "general", "Good company, questionable fish puns.");
  ws.rooms[general].pinned_events = {"$demo-5"};
  add("games", RoomKind::Text, "game-night", "One more round.");
  add("creative", RoomKind::Text, "show-and-tell", "Made something? We'd love to see it.");
  std::size_t lounge = add("lounge", RoomKind::Voice, "lounge", "Drop in and say hello.");
  // The count, the names and the ids describe the same three members in the same order, the ones
  // present_demo_call also puts in the call.
  ws.rooms[lounge].participants = 3;
  ws.rooms[lounge].participant_names = {"blobfish", "grouper", "eel"};
  ws.rooms[lounge].participant_ids = {demo_member_user_id(1), demo_member_user_id(2), demo_member_user_id(3)};
  std::size_t workshop = add("workshop", RoomKind::Space, "Deep Sea Workshop", "", {"workbench", "projects"});
  ws.rooms[workshop].avatar_url = "demo:workshop";
  add("workbench", RoomKind::Text, "workbench", "Making things, breaking things, fixing things.", {}, "workshop");
  add("projects", RoomKind::Text, "projects", "Works in progress welcome.", {}, "workshop");
  std::size_t tovren = add("tovren", RoomKind::Space, "Tovren", "", {"tovren-general", "tovren-feedback"});
  ws.rooms[tovren].avatar_url = "demo:tovren";
  add("tovren-general", RoomKind::Text, "general", "A place to talk about Tovren.", {}, "tovren");
  add("tovren-feedback", RoomKind::Text, "feedback", "Bug reports, ideas and small improvements.", {}, "tovren");
  ws.images["demo:workshop"] = avatar::prepare_avatar_image(emblem(160, QColor(0x2B, 0x6C, 0xB0), QColor(0x14, 0x2E, 0x52), false));
  ws.images["demo:tovren"] = avatar::prepare_avatar_image(emblem(128, QColor(0x57, 0xC7, 0xA1), QColor(0x1D, 0x5E, 0x4B), true));
  // Added last, so the room lands at position 11, where its table is. Adding it beside the other
  // reef rooms would shift the later positions and give those rooms each other's conversations.
  ws.rooms[reef].children.push_back(room_id("off-topic"));
  add("off-topic", RoomKind::Text, "off-topic", "Everything that doesn't fit anywhere else.");

  struct Counters {
    const char* local;
    std::uint64_t unread, notifications, highlights;
  };
  // Matched by id, not by position, so these numbers survive a change in room order. In each row
  // highlights do not exceed notifications, nor notifications unread.
  for (const Counters& c : {Counters{"games", 4, 4, 2}, Counters{"creative", 3, 3, 0}, Counters{"workbench", 6, 6, 0},
                            Counters{"tovren-feedback", 2, 2, 1}}) {
    for (auto& room : ws.rooms) {
      if (room.id != room_id(c.local)) continue;
      room.unread = c.unread;
      room.notifications = c.notifications;
      room.highlights = c.highlights;
    }
  }

  ws.media_dir = std::make_shared<QTemporaryDir>(demo_media_template());
  // Written unpacked (the files last as long as the process): packing them took the demo's
  // workspace longer to build than the window's types to load.
  if (!ws.media_dir->isValid())
    return std::unexpected(BuildFailure{"create demo media directory", ws.media_dir->errorString().toStdString()});
  QString mountains_path = ws.media_dir->filePath(QStringLiteral("mountains.png"));
  if (!write_stored_png(mountains(), mountains_path))
    return std::unexpected(BuildFailure{"write bundled demo image", mountains_path.toStdString()});
  // Keyed by the event id that picture_message sets, so one file serves both rooms showing the
  // picture.
  ws.image_files["$demo-landscape"] = mountains_path.toStdString();
  QString cover_path = ws.media_dir->filePath(QStringLiteral("game-cover.png"));
  if (!write_stored_png(game_cover(), cover_path))
    return std::unexpected(BuildFailure{"write bundled demo game cover", cover_path.toStdString()});
  ws.image_files["$demo-guide:link-preview:0"] = cover_path.toStdString();
  // Here position turns into identity: the texts are picked by index and stored by room id, which
  // is how seeding finds them.
  for (std::size_t i = 0; i < ws.rooms.size(); ++i) ws.conversations[ws.rooms[i].id] = demo_room_messages(i);
  ws.current_space = room_id("reef");
  ws.selected_room = 1;
  return ws;
}

// Holds the pending build, and is empty when none was started or the last was taken. It has no
// lock, so starting and taking belong on one thread. A future from std::async waits when
// destroyed, so a build nobody takes is still finished before the process exits.
std::optional<std::future<std::expected<DemoWorkspace, BuildFailure>>>& started_build() {
  static std::optional<std::future<std::expected<DemoWorkspace, BuildFailure>>> build;
  return build;
}

// The started build's workspace, or a new one.
DemoWorkspace take_demo_workspace() {
  std::optional<std::future<std::expected<DemoWorkspace, BuildFailure>>> build = std::move(started_build());
  // Moving from an optional leaves it engaged around an emptied future. Without the reset,
  // start_building_demo_workspace would think a build was pending, and the next take would call
  // get() on a future with no result.
  started_build().reset();
  // get() blocks until the other thread is done. Both branches give the same kind of result, so a
  // failure is reported in one place, on the calling thread.
  auto built = build ? build->get() : try_build_demo_workspace();
  if (!built) fail(built.error());
  // Moves the workspace out of the expected; returning the dereferenced value as it is would copy
  // every room, image and conversation.
  return std::move(*built);
}

}  // namespace

void start_building_demo_workspace() {
  // A second call while a build is pending does nothing, so no second picture folder is made.
  if (started_build()) return;
  // The explicit policy matters: the default one may put the work off until get(), and then
  // nothing would overlap.
  started_build() = std::async(std::launch::async, &try_build_demo_workspace);
}

void seed_demo_workspace(RootUpdate& update) {
  RootState& state = update.state;
  DemoWorkspace ws = take_demo_workspace();
  state.auth.busy = false;
  state.loading_saved_accounts = false;
  state.loops.startup.room_list_loaded = true;
  state.loops.connection_status.reset();
  state.status_text.clear();
  state.own_user_id = ws.own_user.user_id;
  state.own_display_name = ws.own_user.name;
  state.own_avatar_url = ws.own_user.avatar_url;
  state.own_presence = MemberPresence::Online;
  // The maps are shared with the views: a copy of each gets the entries.
  auto images = std::make_shared<LoadedImages>(*state.loaded_images);
  for (auto& [key, image] : ws.images) (*images)[key] = image;
  state.loaded_images = images;
  auto cache = std::make_shared<ImageCache>(*state.image_cache);
  for (auto& [key, path] : ws.image_files) cache->files[key] = path;
  state.image_cache = cache;
  // Must come before the thread loop below, which walks state.rooms. That loop passes its index to
  // demo_thread_replies, which answers for position 1 alone, so it relies on the list keeping the
  // build's order.
  state.replace_room_list(std::move(ws.rooms));
  // The pages are emplaced further down, and emplace on a map keeps an entry that already exists.
  // Without clearing, a second seeding would leave old pages in place.
  state.timeline.local_pages.clear();
  state.demo.thread_replies.clear();
  for (std::size_t position = 0; position < state.rooms.size(); ++position) {
    const std::string& id = state.rooms[position].id;
    const auto conversation = ws.conversations.find(id);
    if (conversation == ws.conversations.end()) continue;
    for (const ChatMessage& m : conversation->second) {
      std::vector<ChatMessage> replies = demo_thread_replies(m.event_id, position);
      // The key pairs room id with event id, because event ids repeat between rooms.
      if (!replies.empty()) state.demo.thread_replies[{id, m.event_id}] = std::move(replies);
    }
  }
  // Moves the messages out, so it has to follow the loop above, which still reads them to find
  // thread roots.
  for (auto& [id, messages] : ws.conversations) state.timeline.local_pages.emplace(id, std::move(messages));
  // The image cache now holds paths into this folder, so the state has to keep it for as long as
  // those paths are in use.
  state.demo.media_dir = std::move(ws.media_dir);
  state.scope = {NavigationScope::Kind::Space, ws.current_space};
  state.members.visible = true;
  // selected_room is an index into the list installed above; 1 is "general".
  navigation::select_room_at(update, ws.selected_room);
}

// Overwrites a snapshot that is idle, names no room or is already in the lounge; only an active
// call elsewhere is left untouched.
void present_demo_call(CallSnapshot& call) {
  // A call the controller holds in another room than the lounge is drawn as it is.
  if (call.phase != CallPhase::Idle && call.call_room_id && *call.call_room_id != room_id("lounge")) return;
  call.call_room_id = room_id("lounge");
  call.call_room_name = "lounge";
  call.phase = CallPhase::Connected;
  call.push_to_talk_held = false;
  call.speaking = false;
  call.participant_identities = {demo_member_name(2) + ":DEMO"};
  // Members 1, 2 and 3 are the lounge's participants in the built workspace; a change to one list
  // needs the same change in the other.
  for (std::size_t i : {1, 2, 3}) call.media_room_identities.push_back(demo_member_user_id(i) + ":DEMO");
}

}  // namespace tovren::ui::demo
