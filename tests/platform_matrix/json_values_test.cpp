// The fast JSON object reader against nlohmann/json's own parse: for every text, either both read
// the same value (same types of numbers included) or both refuse it. Number spellings the same
// through the sync answer's reader: in a timeline event (as handlers and the event cache give it
// back), a state event (and the state store), to-device and account data content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mx/api/json_values.h"
#include "mx/api/sync.h"
#include "mx/base/json_read.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"
#include "support.h"

namespace {

using json = nlohmann::json;

// nlohmann/json's parse as the stores used it: a refused text, a non-object or a too deep one
// reads as nothing.
std::optional<json> reference(std::string_view text) {
  auto value = mx::json_parse_bounded(text);
  if (!value.is_object()) return std::nullopt;
  return value;
}

// Equal values whose numbers are also of the same kinds (json's == compares 1 and 1u as equal).
bool same(const json& a, const json& b) { return a == b && a.dump() == b.dump() && a.type() == b.type() && [&] {
  if (!a.is_structured()) return true;
  if (a.size() != b.size()) return false;
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end(); ++ia, ++ib) {
    if (a.is_object() && ia.key() != ib.key()) return false;
    if (!same(*ia, *ib)) return false;
  }
  return true;
}(); }

TEST(JsonValues, ObjectsReadAsNlohmannParsesThem) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a stored event", R"({"type":"m.room.member","state_key":"@a:x","sender":"@a:x","content":{"membership":"join","displayname":"A"},"event_id":"$e"})"},
      {"a repeated key keeps its last value", R"({"a":1,"b":{"c":2},"a":[3],"b":"d"})"},
      {"numbers of each kind", R"({"u":0,"p":9223372036854775807,"big":18446744073709551615,"n":-9223372036854775808,"f":1.5,"e":1e3,"z":-0,"neg":-1})"},
      {"integers past 64 bits", R"({"a":18446744073709551616,"b":-9223372036854775809,"c":123456789012345678901234567890})"},
      {"floats at the edges", R"({"a":1.7976931348623157e308,"b":5e-324,"c":0.1,"d":-0.0})"},
      {"a number too large", R"({"a":1e400})"},
      {"escapes and surrogate pairs", R"({"a":"\"\\\/\b\f\n\r\t","b":"\u00e9\u4e2d","c":"\ud83d\ude00"})"},
      {"a lone surrogate", R"({"a":"\ud800"})"},
      {"a low surrogate first", R"({"a":"\udc00\ud800"})"},
      {"raw UTF-8", "{\"a\":\"\xc3\xa9\xf0\x9f\x98\x80\"}"},
      {"invalid UTF-8", "{\"a\":\"\xc3\x28\"}"},
      {"an overlong encoding", "{\"a\":\"\xc0\xaf\"}"},
      {"a control character in a string", "{\"a\":\"x\ty\"}"},
      {"a byte order mark", "\xEF\xBB\xBF{\"a\":1}"},
      {"white space around", " \n\t{ \"a\" : [ 1 , 2 ] }\r\n "},
      {"text after the object", R"({"a":1} x)"},
      {"a second object after it", R"({"a":1}{"b":2})"},
      {"a trailing comma", R"({"a":1,})"},
      {"an unclosed object", R"({"a":{"b":1})"},
      {"single quotes", R"({'a':1})"},
      {"literals", R"({"t":true,"f":false,"n":null,"x":[null,true]})"},
      {"a misspelt literal", R"({"t":tru})"},
      {"leading zeros", R"({"a":01})"},
      {"an empty key and empty values", R"({"":{},"b":[],"c":""})"},
      {"nesting at the bound", "{\"a\":" + std::string(255, '[') + std::string(255, ']') + "}"},
      {"nesting past the bound", "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}"},
      {"an array", "[1,2]"},
      {"a string", R"("text")"},
      {"a number", "7"},
      {"nothing", ""},
      {"white space alone", "  "},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    auto expected = reference(text);
    auto read = mx::api::parse_json_object(text);
    ASSERT_EQ(read.has_value(), expected.has_value()) << (expected ? expected->dump() : "refused");
    if (expected) {
      EXPECT_TRUE(same(*read, *expected)) << read->dump() << " against " << expected->dump();
    }
  }
}

// Number spellings, each read as a member of an object: the value nlohmann/json reads (its kind
// included) or a refusal when nlohmann/json refuses it.
const std::vector<std::string>& number_spellings() {
  static const std::vector<std::string> all = {
      // integers of each kind and at the 64-bit edges
      "0", "-0", "7", "-7", "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
      "18446744073709551615", "18446744073709551616", "123456789012345678901234567890", "-123456789012345678901234567890",
      // long decimals, more digits than 19, and decimals a double cannot hold exactly
      "3.14159265358979323846", "2.718281828459045235360287471352662497757", "0.1000000000000000055511151231257827021181583404541015625",
      "0.1", "-0.0", "1.5", "100000000000000000000000.5", "0.000000000000000000000000000000000000001234567890123456789",
      "9007199254740993", "9007199254740993.0", "1.00000000000000011102230246251565404236316680908203125",
      "1.7976931348623157e308", "1.7976931348623158e308", "2.2250738585072014e-308", "4.9406564584124654e-324", "5e-324", "2.4e-324",
      // exponents
      "1e3", "1E3", "1e+3", "1e-3", "-1E-3", "0e0", "0.0e-0", "1e0000000000000000000001", "1e-400", "-1e-400",
      // out of a double's range: refused
      "1e400", "-1e400", "1.8e308",
      // not JSON numbers
      "+1", ".5", "1.", "01", "-01", "00", "-", "1e", "1e+", "1.e3", "--1", "0x10", "Infinity", "-Infinity", "NaN", "1_000", "1 2",
      "1.5.3", "1e3e3", "١", "1\f"};
  return all;
}

TEST(JsonValues, NumbersOfEverySpellingReadAsNlohmannReadsThem) {
  for (const auto& spelling : number_spellings()) {
    for (const std::string& text : {"{\"n\":" + spelling + "}", "{\"a\":[" + spelling + ", " + spelling + "],\"b\":{\"c\": " + spelling + " }}"}) {
      SCOPED_TRACE(text);
      auto expected = reference(text);
      auto read = mx::api::parse_json_object(text);
      ASSERT_EQ(read.has_value(), expected.has_value()) << (expected ? expected->dump() : "refused") << " against " << (read ? read->dump() : "refused");
      if (expected) {
        EXPECT_TRUE(same(*read, *expected)) << read->dump(-1) << " against " << expected->dump(-1);
      }
    }
  }
}

TEST(JsonValues, NumbersOfEverySpellingKeepTheirValueThroughTheSyncAnswer) {
  mx_test::TempDir dir;
  auto stores = mx::store::Stores::open(dir.path(), mx::store::random_store_key()).value();
  int n = 0;
  for (const auto& spelling : number_spellings()) {
    SCOPED_TRACE(spelling);
    const std::string id = std::to_string(++n);
    const std::string content = "{\"n\":" + spelling + ",\"list\":[" + spelling + "]}";
    const std::string text = R"({"next_batch":"s)" + id + R"(","to_device":{"events":[{"type":"x.number","sender":"@a:s","content":)" + content +
                             R"(}]},"account_data":{"events":[{"type":"x.number","content":)" + content +
                             R"(}]},"rooms":{"join":{"!r:s":{"state":{"events":[{"type":"x.number","state_key":")" + id +
                             R"(","event_id":"$s)" + id + R"(","sender":"@a:s","content":)" + content +
                             R"(}]},"timeline":{"events":[{"type":"x.number","event_id":"$t)" + id + R"(","sender":"@a:s","content":)" + content + "}]}}}}}";
    const json expected = mx::json_parse_bounded(text);
    auto parsed = mx::api::parse_sync_response_text(text);
    ASSERT_EQ(parsed.has_value(), !expected.is_discarded()) << (parsed ? "read" : parsed.error().text());
    if (!parsed) continue;
    const json& want = expected["to_device"]["events"][0]["content"];
    ASSERT_EQ(parsed->to_device.size(), 1u);
    EXPECT_TRUE(same(parsed->to_device[0]["content"], want)) << parsed->to_device[0]["content"].dump() << " against " << want.dump();
    ASSERT_EQ(parsed->account_data.size(), 1u);
    EXPECT_TRUE(same(parsed->account_data[0]["content"], want)) << parsed->account_data[0]["content"].dump();
    const auto& room = parsed->join.at("!r:s");
    ASSERT_EQ(room.state.size(), 1u);
    EXPECT_TRUE(same(room.state[0].event["content"], want)) << room.state[0].event["content"].dump();
    ASSERT_EQ(room.timeline.events.size(), 1u);
    const json timeline = mx::api::parse_received_event(room.timeline.events[0]);
    EXPECT_TRUE(same(timeline["content"], want)) << timeline["content"].dump();

    // What the stores give back, and what a timeline handler is handed.
    auto changes = mx::sync::apply_sync_response(*stores, std::move(*parsed), {nullptr, nullptr, "@me:s"});
    ASSERT_TRUE(changes) << changes.error().text();
    std::vector<json> handed;
    mx::EventHandlers handlers;
    handlers.timeline.push_back([&](const std::string&, const mx::TimelineEvent& e) { handed.push_back(e.raw["content"]); });
    mx::sync::dispatch(handlers, *changes);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_TRUE(same(handed[0], want)) << handed[0].dump();
    auto cached = stores->event_cache->event("!r:s", "$t" + id).value();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(same(cached->raw["content"], want)) << cached->raw["content"].dump();
    auto state = stores->state->state_event("!r:s", "x.number", id).value();
    ASSERT_TRUE(state);
    EXPECT_TRUE(same((*state)["content"], want)) << (*state)["content"].dump();
  }
}

}  // namespace
