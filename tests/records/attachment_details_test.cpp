/*
 * Checks how attachment details are read from a message event's `info` object, comparing the
 * result as written JSON text. Each case goes through `details`, which wraps the info in an event,
 * reads it and writes the record back. A value of the wrong type, sign or size becomes null and
 * leaves the other fields alone.
 */
#include "records/attachment_details.h"

#include <gtest/gtest.h>

#include "records/record_json.h"
#include "record_text.h"

namespace tovren {
namespace {

// Serves as both input and expected output, so its keys must stay in the order the writer uses.
const char* kFile =
    R"({"url":"mxc://x/t","key":{"kty":"oct","key_ops":["encrypt","decrypt"],"alg":"A256CTR","k":"a2V5","ext":true},"iv":"aXY","hashes":{"sha256":"aA"},"v":"v2"})";

std::string details(const std::string& info) {
  // `info` is spliced in as raw JSON, so a case can hold null, an array or number spellings such
  // as `-0` and `1e3`.
  auto event = nlohmann::json::parse(R"({"type":"m.room.message","content":{"info":)" + info + "}}");
  return record_text(media_details_from_content(event));
}

TEST(MediaDetails, ReadsWhatIsWellFormedAndLeavesTheRestAbsent) {
  // Also the result for a bad `thumbnail_file` beside a good `thumbnail_url`: there is no fall
  // back to the plain URL.
  const std::string none = R"({"mime_type":null,"duration_ms":null,"size":null,"thumbnail":null})";
  struct Case {
    std::string info, expected;
  } cases[] = {
      {"null", none},
      {"[]", none},
      {"{}", none},
      {R"({"mimetype":"image/png","duration":1500,"size":42})",
       R"({"mime_type":"image/png","duration_ms":1500,"size":42,"thumbnail":null})"},
      {R"({"mimetype":7,"duration":1500.0,"size":"42"})", none},
      {R"({"duration":-1,"size":1e3})", none},
      {R"({"duration":-0,"size":18446744073709551615})",
       R"({"mime_type":null,"duration_ms":0,"size":18446744073709551615,"thumbnail":null})"},
      {R"({"size":18446744073709551616})", none},
      {R"({"thumbnail_url":"mxc://x/plain"})",
       R"({"mime_type":null,"duration_ms":null,"size":null,"thumbnail":{"url":"mxc://x/plain"}})"},
      {std::string(R"({"thumbnail_url":"mxc://x/plain","thumbnail_file":)") + kFile + "}",
       std::string(R"({"mime_type":null,"duration_ms":null,"size":null,"thumbnail":{"file":)") + kFile + "}}"},
      {R"({"thumbnail_url":"mxc://x/plain","thumbnail_file":{"url":"mxc://x/t"}})", none},
      {std::string(R"({"thumbnail_url":5,"thumbnail_file":)") + kFile + "}", none},
      {R"({"thumbnail_url":null,"thumbnail_file":null})", none},
  };
  // 18446744073709551615 still fits 64 unsigned bits; one more does not, and size turns null.
  for (const auto& c : cases) EXPECT_EQ(details(c.info), c.expected) << c.info;

  // Neither a `content` that is text nor an event that is an array may throw here.
  EXPECT_EQ(record_text(media_details_from_content(nlohmann::json::parse(R"({"content":"x"})"))), none);
  EXPECT_EQ(record_text(media_details_from_content(nlohmann::json::parse("[1]"))), none);
}

}  // namespace
}  // namespace tovren
