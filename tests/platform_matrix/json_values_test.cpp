// The fast JSON object reader against nlohmann/json's own parse: for every text, either both read
// the same value (same types of numbers included) or both refuse it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mx/api/json_values.h"
#include "mx/base/json_read.h"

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

}  // namespace
