// Reading JSON from outside never throws: the Matrix sources carry none of nlohmann's throwing
// forms, every parser takes each member in each wrong shape, and bodies nested too deep are
// refused before they are parsed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "mx/api/auth.h"
#include "mx/api/directory.h"
#include "mx/api/keys.h"
#include "mx/api/media.h"
#include "mx/api/messages.h"
#include "mx/api/profile.h"
#include "mx/api/relations.h"
#include "mx/api/rooms.h"
#include "mx/events/encryption.h"
#include "mx/http/member_scan.h"
#include "mx/http/transport.h"
#include "mx/events/power_levels.h"
#include "mx/events/redaction.h"
#include "mx/events/relations.h"
#include "mx/room/room.h"

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// --- the source scan ---

struct Rule {
  const char* name;
  // Matched against the output of code_only, where the text between quotes is blank, so a pattern
  // can see that a string literal stands there but not which key it names.
  std::regex pattern;
  const char* also_on_line;  // the line must contain this too; nullptr: no condition
};

const std::vector<Rule>& rules() {
  // Built once, since compiling a regex is slow, and kept for the whole run, since broken_rules
  // hands out pointers into this list.
  static const std::vector<Rule> all = {
      {".value(\"key\", default) throws when the member has another type", std::regex(R"((?:\.|->)value\(\s*"[^"]*"\s*,)"), nullptr},
      {".at(\"key\") throws when the member is missing", std::regex(R"((?:\.|->)at\(\s*")"), nullptr},
      {"(...)[\"key\"].get<T>() asserts or throws on a missing or mistyped member",
       std::regex(R"(\)\[\s*"[^"]*"\s*\])"), "get<"},
  };
  return all;
}

// Lines that match a rule and are right all the same. Each entry says why; an entry that matches
// nothing any more fails the scan, so the list cannot go stale.
struct Allowed {
  // Compared for equality with the path relative to source_dir(), so it starts with
  // platform/matrix or src/matrix and must be spelled in full.
  const char* file;      // path below the source folder
  // Looked up in the original line, not the blanked one, so it may quote a key name or a comment.
  const char* fragment;  // text of the allowed line
  const char* reason;
};
// While this is empty no finding is excused. An entry needs a non-empty reason and must match a
// finding, or MatrixSourcesUseNoThrowingForms fails.
const std::vector<Allowed> allowed = {};

// The source with its comments and the contents of its string and character literals blanked
// (delimiters and line breaks kept), so that rules see code only.
std::string code_only(const std::string& src) {
  // A state machine over single characters: the state says what the current character belongs to,
  // and it carries over line breaks, so a block comment or raw string may span lines.
  enum class In { code, line_comment, block_comment, string, character, raw_string } in = In::code;
  std::string out;
  out.reserve(src.size());
  // The text that ends the raw string being read, set on entering raw_string and meaningful only
  // in that state.
  std::string raw_end;
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // Line breaks survive because the scan pairs line n of the blanked text with line n of the
  // original, for allowances and for the reported line number.
  auto blank = [&](char c) { out += c == '\n' ? '\n' : ' '; };
  for (std::size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    char next = i + 1 < src.size() ? src[i + 1] : '\0';
    switch (in) {
      case In::code:
        if (c == '/' && (next == '/' || next == '*')) {
          in = next == '/' ? In::line_comment : In::block_comment;
          out += "  ";
          ++i;
        } else if (c == 'R' && next == '"' && (i == 0 || !ident(src[i - 1])) && src.find('(', i + 2) != std::string::npos) {
          // At R"q( the delimiter runs from i + 2 up to the parenthesis, here q, which makes
          // raw_end )q". The opener is copied unchanged and i is left on the parenthesis, so
          // blanking starts with the first character of the contents.
          auto open = src.find('(', i + 2);
          raw_end = ")" + src.substr(i + 2, open - i - 2) + "\"";
          out.append(src, i, open - i + 1);
          i = open;
          in = In::raw_string;
        } else {
          // The opening quote only changes the state here; it is still copied below, because the
          // patterns look for the quotes around a key.
          if (c == '"') in = In::string;
          // A quote after a digit is a digit separator (1'000), not a character literal.
          if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(src[i - 1])))) in = In::character;
          out += c;
        }
        break;
      case In::line_comment:
        // The state changes before the line break is written, so the next line is read as code
        // again.
        if (c == '\n') in = In::code;
        blank(c);
        break;
      case In::block_comment:
        if (c == '*' && next == '/') {
          in = In::code;
          out += "  ";
          ++i;
        } else {
          blank(c);
        }
        break;
      case In::string:
      case In::character:
        if (c == '\\' && next != '\0') {
          out += "  ";
          ++i;
        } else if (c == (in == In::string ? '"' : '\'')) {
          out += c;
          in = In::code;
        } else {
          blank(c);
        }
        break;
      case In::raw_string:
        // The whole terminator has to match, so a quote or a )" inside R"q(...)q" does not end the
        // string.
        if (src.compare(i, raw_end.size(), raw_end) == 0) {
          out += raw_end;
          // Leaves i on the closing quote; the loop's own step then moves past it.
          i += raw_end.size() - 1;
          in = In::code;
        } else {
          blank(c);
        }
        break;
    }
  }
  return out;
}

// The rules a line of code breaks.
std::vector<const Rule*> broken_rules(const std::string& code_line) {
  // Holds a rule at most once per line, however many times the line breaks it, so counts made from
  // this are rules per line and not occurrences.
  std::vector<const Rule*> out;
  for (const auto& rule : rules()) {
    // The extra text may stand anywhere on the line. This is what lets (*entry)["url"] pass when
    // it is not followed by a get<.
    if (rule.also_on_line && code_line.find(rule.also_on_line) == std::string::npos) continue;
    if (std::regex_search(code_line, rule.pattern)) out.push_back(&rule);
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // A final line break adds no empty line: "a\nb\n" gives two lines, and an empty text gives none.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

fs::path source_dir() {
  // A variable that is set but empty counts as unset, so the path fixed at build time is used
  // instead of an empty one.
  if (const char* env = std::getenv("TOVREN_SOURCE_DIR"); env && *env) return env;
  return TOVREN_TEST_SOURCE_DIR;
}

}  // namespace

TEST(JsonReading, ScannerFindsTheThrowingFormsInCodeOnly) {
  struct Case {
    const char* source;
    // The sum over the snippet's lines of the rules broken on each. The snippet with both a
    // ["a\"b"] read and a .value( call breaks two rules on one line, hence 2.
    std::size_t hits;
  };
  // The snippets use the delimiter c because some of them contain )" or a raw string of their own,
  // which would end a plain R"( literal early.
  const Case cases[] = {
      {R"c(auto t = e.value("type", std::string());)c", 1},
      {R"c(auto n = c->value( "count" , 0);)c", 1},
      {R"c(auto k = keys.at("ed25519").get<std::string>();)c", 1},
      {R"c(auto u = (*entry)["url"].get<std::string>();)c", 1},
      {R"c(auto u = (*entry)["a\"b"].get<std::string>(); auto t = x.value("t", 1);)c", 2},
      // Not on JSON from outside, or not a throwing form, or not code:
      {R"c(auto t = json_string(e, "type");)c", 0},
      {R"c(body["limit"] = limit;)c", 0},
      {R"c(auto v = settings.value();)c", 0},
      {R"c(auto c = (*entry)["url"];)c", 0},
      {R"c(auto s = text.at(3);)c", 0},
      {R"c(// nlohmann's e.value("type", x) throws)c", 0},
      {R"c(/* keys.at("x") */ int a = 1'000; char q = '"'; auto b = x.at(a);)c", 0},
      {R"c(auto sql = R"q(x.value("x", 1) y.at("z"))q";)c", 0},
      {R"c(auto s = "e.value(\"type\", 1)"; auto t = "k.at(\"x\")";)c", 0},
  };
  for (const auto& c : cases) {
    std::size_t hits = 0;
    for (const auto& line : lines_of(code_only(c.source))) hits += broken_rules(line).size();
    EXPECT_EQ(hits, c.hits) << c.source;
  }
}

TEST(JsonReading, MatrixSourcesUseNoThrowingForms) {
  const fs::path root = source_dir();
  std::vector<std::string> findings;
  // Runs parallel to allowed, index by index, and is filled during the scan so that unused entries
  // can be reported after it.
  std::vector<bool> allowance_used(allowed.size(), false);
  for (const char* tree : {"platform/matrix", "src/matrix"}) {
    // Stops the test when a folder is missing; a wrong root would otherwise scan nothing and pass.
    ASSERT_TRUE(fs::is_directory(root / tree)) << (root / tree);
    for (const auto& entry : fs::recursive_directory_iterator(root / tree)) {
      auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      // The text is split twice, once as written and once blanked: rules run on the blanked lines,
      // allowances on the original ones.
      auto original = lines_of(text);
      auto code = lines_of(code_only(text));
      std::string relative = fs::relative(entry.path(), root).string();
      for (std::size_t n = 0; n < code.size(); ++n) {
        for (const Rule* rule : broken_rules(code[n])) {
          bool excused = false;
          for (std::size_t a = 0; a < allowed.size(); ++a) {
            if (relative == allowed[a].file && original[n].find(allowed[a].fragment) != std::string::npos) {
              // The loop goes on after a match, so that when two entries cover the same line both
              // are marked as used and neither is reported as stale.
              excused = allowance_used[a] = true;
            }
          }
          // Adds 1 because n counts from zero while editors count lines from one.
          if (!excused) findings.push_back(relative + ":" + std::to_string(n + 1) + ": " + rule->name);
        }
      }
    }
  }
  for (std::size_t a = 0; a < allowed.size(); ++a) {
    EXPECT_FALSE(std::string(allowed[a].reason).empty()) << allowed[a].file;
    EXPECT_TRUE(allowance_used[a]) << "stale allowance: " << allowed[a].file << ": " << allowed[a].fragment;
  }
  // Findings are collected into a single failure, so one run lists them together instead of
  // stopping at the first.
  std::string report;
  for (const auto& f : findings) report += f + "\n";
  EXPECT_TRUE(findings.empty()) << findings.size() << " reads of outside JSON can throw (use matrix/json_read.h):\n" << report;
}

namespace {

// Values of every JSON type, including the edges of numbers.
const std::vector<json>& hostile_values() {
  // Twelve values. 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not
  // a signed one, so a reader that converts without a range check would get a wrong number.
  static const std::vector<json> all = {nullptr, true, 0, -1, 1.5, json(18446744073709551615ULL), "", "text",
                                        json::array(), json::array({1, "x", json::object()}), json::object(),
                                        json{{"a", json::array()}}};
  return all;
}

// `sample` with one member (at any depth) or the whole value replaced by each hostile value.
std::vector<json> variants_of(const json& sample) {
  // With 12 hostile values and P places below the root this yields 12 * (P + 1) values. {"a":[5]}
  // has the places /a and /a/0, so it gives 36.
  std::vector<json> out;
  for (const auto& h : hostile_values()) out.push_back(h);
  std::vector<json::json_pointer> pointers;
  // A std::function rather than auto, because the lambda has to call itself by name.
  std::function<void(const json&, const json::json_pointer&)> walk = [&](const json& v, const json::json_pointer& at) {
    // The root has the empty pointer and is left out here, as replacing the whole value was
    // already done above.
    if (!at.empty()) pointers.push_back(at);
    if (v.is_object()) {
      for (const auto& [k, m] : v.items()) walk(m, at / k);
    } else if (v.is_array()) {
      for (std::size_t i = 0; i < v.size(); ++i) walk(v[i], at / i);
    }
  };
  walk(sample, json::json_pointer());
  for (const auto& p : pointers) {
    for (const auto& h : hostile_values()) {
      // Starts from a fresh copy for each replacement, so a variant differs from the sample in one
      // place. The pointers were collected from this same sample, so they resolve in the copy.
      json changed = sample;
      changed[p] = h;
      out.push_back(std::move(changed));
    }
  }
  return out;
}

// One event that carries the members of many event types at once: membership, message text,
// relation, redaction, power levels and room creation. variants_of can thus reach what the
// different readers look at from a single sample. A reader of a new member is covered only once
// that member is added here.
const json an_event = {
    {"type", "m.room.member"},
    {"event_id", "$e"},
    {"sender", "@a:s"},
    {"state_key", "@a:s"},
    {"origin_server_ts", 5},
    {"redacts", "$t"},
    {"content",
     {{"membership", "join"},
      {"displayname", "A"},
      {"avatar_url", "mxc://s/a"},
      {"body", "b"},
      {"formatted_body", "<b>b</b>"},
      {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$r"}, {"key", "k"}, {"is_falling_back", true},
                        {"m.in_reply_to", {{"event_id", "$p"}}}}},
      {"redacts", "$t"},
      {"third_party_invite", {{"signed", {{"token", "x"}}}}},
      {"users", {{"@a:s", 100}}},
      {"events", {{"m.room.name", 50}}},
      {"users_default", 0},
      {"ban", "50"},
      {"notifications", {{"room", 50}}},
      {"room_version", "12"},
      {"additional_creators", {"@b:s"}},
      {"creator", "@a:s"}}},
    {"unsigned", {{mx::decryption_facts_key, {{"sender_key", "k"}, {"device_id", "D"}, {"verified", true}, {"forwarded", false}}}}},
};

// The members of many different answers merged into one object, so the same variants can be given
// to each parser. It must stay below an_event, which it copies: objects at namespace scope in one
// file are initialized in the order they are defined.
const json an_answer = {
    {"m.homeserver", {{"base_url", "https://h.example"}}},
    {"versions", {"v1.1"}},
    {"flows", {{{"type", "m.login.password"}, {"stages", {"m.login.dummy"}}}}},
    {"session", "s"},
    {"completed", {"m.login.dummy"}},
    {"params", json::object()},
    {"user_id", "@a:s"},
    {"device_id", "D"},
    {"access_token", "t"},
    {"refresh_token", "r"},
    {"expires_in", 5},
    {"token_type", "Bearer"},
    {"matrix_server_name", "s"},
    {"devices", {{{"device_id", "D"}, {"display_name", "n"}, {"last_seen_ip", "1"}, {"last_seen_ts", 5}}}},
    {"chunk", {an_event}},
    {"state", {an_event}},
    {"event", an_event},
    {"events_before", {an_event}},
    {"events_after", {an_event}},
    {"next_batch", "n"},
    {"prev_batch", "p"},
    {"start", "s"},
    {"end", "e"},
    {"total_room_count_estimate", 3},
    {"results", {json::object()}},
    {"limited", true},
    {"one_time_key_counts", {{"signed_curve25519", 5}}},
    {"content_uri", "mxc://s/m"},
    {"displayname", "n"},
    {"avatar_url", "mxc://s/a"},
    {"event_id", "$e"},
    {"room_id", "!r:s"},
    {"joined_rooms", {"!r:s"}},
    {"rooms", {json::object()}},
    {"visibility", "public"},
    {"search_categories", {{"room_events", {{"results", json::array()}, {"count", 3}, {"next_batch", "n"}, {"highlights", {"w"}}}}}},
    {"errcode", "M_FORBIDDEN"},
    {"error", "no"},
    {"retry_after_ms", 5},
    {"soft_logout", true},
};

// Results are thrown away, as the caller checks for exceptions alone. Parsers that take text or a
// body get v.dump(), and json(v) passes a copy, so v is unchanged for the next parser. A new
// answer parser has to be added here to be covered.
void read_answer_everywhere(const json& v) {
  namespace api = mx::api;
  (void)api::parse_well_known(v);
  (void)api::parse_versions(v);
  (void)api::parse_login_response(v);
  (void)api::parse_refresh_response(v);
  (void)api::parse_openid_token(v);
  (void)api::parse_uia_challenge(v.dump());
  (void)api::parse_public_rooms(json(v));
  (void)api::parse_directory_visibility(v);
  (void)api::parse_upload(v);
  (void)api::parse_messages(json(v));
  (void)api::parse_context(json(v));
  (void)api::parse_profile(v);
  (void)api::parse_relations(json(v));
  (void)api::event_id_of(v);
  (void)api::room_id_of(v);
  (void)api::parse_members(json(v));
  (void)api::parse_hierarchy(json(v));
  (void)mx::http::decode_error(400, QByteArray::fromStdString(v.dump()), std::nullopt);
  (void)mx::http::Response{200, QByteArray::fromStdString(v.dump()), "application/json"}.json();
}

void read_event_everywhere(const json& v) {
  (void)mx::relation_of(v);
  (void)mx::redaction_target(v);
  (void)mx::redact_event(v, v).dump();
  // Operator [] on a const json must not be given a missing key, hence the contains check first.
  // Without content the whole value stands in for it, so the content readers still get a hostile
  // value. PowerLevels::from is called with its two arguments both ways round, which also feeds it
  // objects of the wrong kind.
  const json* content = v.is_object() && v.contains("content") ? &v["content"] : &v;
  (void)mx::PowerLevels::from(content, &v);
  (void)mx::PowerLevels::from(&v, content);
  (void)mx::members_from_state({v, *content});
  (void)mx::edit_content("$t", *content).dump();
  (void)mx::reply_content(*content, "$t").dump();
  (void)mx::thread_reply_content(*content, "$r", "$p").dump();
  // The same value fills both of the first two members, so whichever one an accessor reads, it
  // meets the hostile shape.
  mx::TimelineEvent e{v, v, {}};
  (void)e.event_id();
  (void)e.type();
  (void)e.sender();
  (void)e.origin_server_ts();
  (void)e.is_undecryptable();
  (void)mx::decryption_facts(e);
}

}  // namespace

TEST(JsonReading, EveryMemberInEveryWrongShapeIsReadWithoutThrowing) {
  // EXPECT_NO_THROW lets the loop continue after a failure, and the dumped value shows which
  // variant caused it.
  for (const auto& v : variants_of(an_answer)) EXPECT_NO_THROW(read_answer_everywhere(v)) << v.dump();
  for (const auto& v : variants_of(an_event)) EXPECT_NO_THROW(read_event_everywhere(v)) << v.dump();

  // A member of the wrong type counts as absent.
  auto e = mx::http::decode_error(500, R"({"errcode": 5, "error": "x", "retry_after_ms": "9"})", std::nullopt);
  // The numeric errcode is not turned into text or into an error of its own; the kind comes out as
  // plain http.
  EXPECT_EQ(e.kind, mx::ErrorKind::http);
  auto limited = mx::http::decode_error(429, R"({"errcode": "M_LIMIT_EXCEEDED", "retry_after_ms": "9", "soft_logout": 1})", 2000);
  // The text "9" is not converted to a number, so the 2000 passed as the last argument stands.
  EXPECT_EQ(limited.retry_after_ms, 2000);
  // The number 1 is not accepted as true.
  EXPECT_FALSE(limited.soft_logout);
  // The token is still returned although expires_in is text; the lifetime reads as 0, not 60.
  EXPECT_EQ(mx::api::parse_openid_token(json{{"access_token", "t"}, {"expires_in", "60"}})->expires_in, 0);
  auto levels = mx::PowerLevels::from(nullptr, nullptr);
  // The user's level is 2^64 - 1. Forced into a signed 64-bit integer it would wrap to -1; it is
  // expected to be dropped instead, leaving the user with users_default, 5.
  auto huge = json{{"users", {{"@a:s", 18446744073709551615ULL}}}, {"users_default", 5}};
  EXPECT_EQ(mx::PowerLevels::from(&huge, nullptr).user_level("@a:s"), 5) << "a level beyond 64 bits is no level";
  EXPECT_EQ(levels.user_level("@a:s"), 0);
  // The rel_type is unusable but the reply beside it is well formed, so the relation must still
  // come back, with an empty rel_type and the reply target kept.
  auto rel = mx::relation_of(json{{"content", {{"m.relates_to", {{"rel_type", 5}, {"m.in_reply_to", {{"event_id", "$p"}}}}}}}});
  ASSERT_TRUE(rel);
  EXPECT_EQ(rel->rel_type, "");
  EXPECT_EQ(rel->in_reply_to, "$p");
}

TEST(JsonReading, BodiesNestedTooDeepAreRefusedBeforeParsing) {
  auto parse = [](QByteArray body) { return mx::http::Response{200, std::move(body), "application/json"}.json(); };
  // Far beyond the bound of 256, and the brackets are balanced, so depth is the one reason to
  // refuse these bodies.
  const std::size_t deep = 100000;
  auto parsed = parse(QByteArray(deep, '[') + QByteArray(deep, ']'));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, mx::ErrorKind::parse);
  EXPECT_EQ(parsed.error().message, "the homeserver's answer nests deeper than 256 levels");
  QByteArray objects;
  // Builds {"a":{"a":...1...}}, valid JSON that nests through objects, to show that braces count
  // towards the depth as square brackets do.
  for (std::size_t i = 0; i < deep; ++i) objects += "{\"a\":";
  objects += "1" + QByteArray(deep, '}');
  EXPECT_FALSE(parse(objects));
  // An error answer that cannot be read still has to become an error, here of kind http.
  EXPECT_EQ(mx::http::decode_error(400, objects, std::nullopt).kind, mx::ErrorKind::http);
  EXPECT_FALSE(mx::api::parse_uia_challenge(objects.toStdString()));

  // The bound itself is allowed, and brackets inside strings do not count.
  const std::size_t bound = mx::max_json_nesting;
  EXPECT_TRUE(parse(QByteArray(bound, '[') + QByteArray(bound, ']')));
  // One level more than the bound is refused, which pins the limit exactly: max_json_nesting
  // passes and max_json_nesting + 1 does not.
  EXPECT_FALSE(parse(QByteArray(bound + 1, '[') + QByteArray(bound + 1, ']')));
  // The string holds 100000 brackets, then an escaped quote and one more bracket. A depth count
  // that took the escaped quote for the end of the string would go wrong after it.
  auto text = parse("{\"a\": \"" + QByteArray(deep, '[') + "\\\"[\"}");
  ASSERT_TRUE(text) << text.error().text();
  // The escape \" decodes to one character and the last bracket is another, so the length is
  // 100000 + 2.
  EXPECT_EQ((*text)["a"].get<std::string>().size(), deep + 2);
}

// The top-level string members of an answer read as its bytes come, in pieces of any size: a member
// of that name deeper down, inside a string or of another type is not it; escapes are decoded.
TEST(JsonReading, TopLevelStringsAreReadFromAnAnswerInPieces) {
  struct Case {
    const char* name;
    std::string text;
    // The decoded value expected for "end", or nullopt when the scan must not report that name.
    std::optional<std::string> end;
  };
  // "x\\" ends in an escaped backslash, so the quote after it does close the string. In the cut
  // short text the value has no closing quote, and the partial t-5 must not be reported.
  const std::vector<Case> cases = {
      {"after the chunk", R"({"chunk":[{"end":"inner","content":{"end":"deeper"}}],"end":"t-9","start":"t-1"})", "t-9"},
      {"before the chunk", R"({ "end" : "t-2" , "chunk" : [ ] })", "t-2"},
      {"escaped", R"({"chunk":["\"end\":\"fake\"", "x\\"],"end":"t\"3\u0041"})", "t\"3A"},
      {"a name inside a string", R"({"note":"\"end\":\"fake\"","start":"t-1"})", std::nullopt},
      {"a number", R"({"end":5,"start":"t-1"})", std::nullopt},
      {"an object", R"({"end":{"end":"inner"},"start":"t-1"})", std::nullopt},
      {"an array answer", R"(["end","t-4"])", std::nullopt},
      {"cut short", R"({"chunk":[{"body":"x"}],"end":"t-5)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, c.text.size()}) {
      // A new scanner for each piece size, because it carries its position in the text from one
      // feed to the next.
      mx::http::TopLevelStrings scan({"end"});
      // substr shortens the last piece to what is left, so the length need not be a multiple of
      // the piece size.
      for (std::size_t at = 0; at < c.text.size(); at += piece) scan.feed(std::string_view(c.text).substr(at, piece));
      const auto found = scan.found().find("end");
      // A name that was not found becomes nullopt, so found and missing values go through the same
      // comparison.
      EXPECT_EQ(found == scan.found().end() ? std::nullopt : std::optional(found->second), c.end) << "pieces of " << piece;
    }
  }
}
