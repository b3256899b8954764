// The encrypted index files on disk: layout, authentication, the reader's checks and the writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <zstd.h>

#include "core/temp_dir.h"
#include "search/index_file.h"
#include "search/index_store.h"
#include "search/maintenance.h"
#include "search/matching.h"
#include "search/test_seams.h"
#include "search/xchacha.h"

namespace tovren::search {
namespace {
namespace fs = std::filesystem;

// The bytes are read as unsigned char, so a byte from 0x80 up shifts to a digit from 8 to 15
// instead of a negative index: 0xe9 gives "e9".
std::string hex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Takes two digits at a time, so 32 digits give 16 bytes. The bound i + 1 < size leaves out a last
// digit without a partner, and std::stoi throws where a pair starts with something that is no hex
// digit.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

// Sixty-four hex digits, half of them upper case, so a test can tell whether the case of an
// identifier survives in the directory name. The same string goes into the associated data of the
// hand-sealed files.
const std::string account = std::string(32, 'a') + std::string(32, 'B');

// The key's bytes count up from the seed, modulo 256: seed 7 gives 7, 8, 9 and so on. Two seeds
// give two different keys, which is how a store with the wrong key is made below.
SearchKey test_key(std::uint8_t seed = 7) {
  XChaChaKey k;
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(seed + i);
  return SearchKey(k);
}

// Documents and locked events are added in descending order, and one body holds quotes and a line
// break, so an encoder that kept insertion order or missed an escape would show up. reached_start
// and truncated keep their defaults.
RoomIndex sample_room(std::string room_id = "!room:example.org") {
  RoomIndex r;
  r.room_id = room_id;
  r.room_name = "General";
  r.documents["$b"] = Document{"$b", "@bob:x", "Bob", "second \"quoted\"\nline", 20};
  r.documents["$a"] = Document{"$a", "@alice:x", "Alice", "first message", 10};
  r.locked_events = {"$z", "$y"};
  r.redacted = {"$gone"};
  return r;
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the test that calls this.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The tests use this to put chosen bytes in place without going
// through the store's own writer.
void write_all(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Flattens the three outcomes of loading one file into a string, so a single EXPECT_EQ covers
// them. For an error it is the full text, which may carry a detail after the fixed message; some
// tests therefore compare only the beginning.
std::string error_of(const std::variant<SkippedEntry, LoadedRoom, Error>& r) {
  if (auto* e = std::get_if<Error>(&r)) return e->full_text();
  return std::holds_alternative<SkippedEntry>(r) ? "skipped" : "room";
}

// The conversation a loaded file holds, as a record.
RoomIndex record_of(const LoadedRoom& loaded) {
  // A loaded room comes with its authors as pairs beside it, and to_index needs them as Author
  // values to fill in the senders and names. They are passed in the order the loader gave them,
  // with the last two fields empty.
  std::vector<Author> authors;
  for (const auto& [sender, name] : loaded.authors) authors.push_back({sender, name, {}, {}});
  return loaded.room.to_index(authors);
}

// The length is given because the literal ends in a NUL that belongs to the magic: fifteen visible
// characters and the NUL make 16 bytes. Built from the bare literal, the string would stop at 15
// and each offset after it would be wrong.
const std::string plain_magic("TOVREN-SEARCH-1\0", 16);
const std::string compressed_magic("TOVREN-SEARCH-2\0", 16);
const std::string columns_magic("TOVREN-SEARCH-3\0", 16);
const std::string damaged_text = "Search index is damaged or from a newer version. Clear it to rebuild.";

// Authenticated with the payload but not stored in it, so a file opens only for the account and
// file name it was sealed for. The separators are added as single characters, because appending
// the literal "\0" would add nothing.
std::string associated(const std::string& name) { return std::string("tovren-search-v1") + '\0' + account + '\0' + name; }

// A file as a writer lays it out: the magic, a nonce of ones, the payload sealed for its name.
std::string sealed_file(const std::string& magic, std::string_view payload, const std::string& name) {
  // With a fixed nonce the same payload and name give the same bytes each time.
  // CompressedPayloadChecks relies on this when it builds a file a second time to compare it with
  // the one on disk.
  XChaChaNonce nonce;
  nonce.fill(1);
  auto sealed = xchacha_seal(test_key().bytes(), nonce, payload, associated(name));
  EXPECT_TRUE(sealed);
  // The result is 16 bytes of magic, 24 of nonce, then the ciphertext and its 16-byte tag. If
  // sealing failed, the expectation above has already reported it and only the first 40 bytes are
  // returned.
  return magic + std::string(reinterpret_cast<const char*>(nonce.data()), nonce.size()) + sealed.value_or("");
}

// The payload a file seals.
std::string opened_payload(std::string_view file, const std::string& name) {
  // The inverse of sealed_file for any of the three magics, which it doesn't check. The file must
  // hold at least 40 bytes: the nonce is copied from offset 16 and the ciphertext starts at 40.
  XChaChaNonce nonce;
  std::memcpy(nonce.data(), file.data() + 16, nonce.size());
  // A payload that fails authentication becomes a marker text, so the caller's comparison fails
  // with a readable value.
  return xchacha_open(test_key().bytes(), nonce, file.substr(40), associated(name)).value_or("(not opened)");
}

std::string zstd_frame(std::string_view text) {
  // ZSTD_compressBound is the worst case for this input, so the one-shot call can't run out of
  // room; the string is then cut to the bytes written. ZSTD_compress also puts the decompressed
  // size in the frame header, which zstd_text needs.
  std::string out(ZSTD_compressBound(text.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 1));
  return out;
}

std::string zstd_text(std::string_view frame) {
  const auto size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  // Both sentinels are values at the very top of the 64-bit range, so they have to be caught
  // before the size is used to allocate the output.
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) return "(no size)";
  std::string out(size, '\0');
  if (ZSTD_isError(ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size()))) return "(damaged)";
  return out;
}

// A zstd frame laid out by hand: an eight-byte decompressed size, which may be a lie, then
// `content` as one raw block.
std::string frame_claiming(std::uint64_t size, std::string_view content) {
  std::string f("\x28\xb5\x2f\xfd", 4);
  // The same byte leaves the checksum flag clear and names no dictionary, so the size follows at
  // once and nothing comes after the block. A false size is then the one thing wrong with the
  // frame.
  f.push_back('\xe0');  // eight-byte size, single segment
  // Written with the lowest byte first, as zstd reads its numbers: a size of 300 becomes 2c 01 and
  // six zero bytes.
  for (int i = 0; i < 8; ++i) f.push_back(static_cast<char>(size >> (8 * i)));
  // Bit 0 marks the last block, bits 1 and 2 hold the type, zero for raw, and the length starts at
  // bit 3. Five bytes of content give 5 * 8 + 1 = 41, stored as 29 00 00. A zstd block holds at
  // most 128 KiB, so the content must stay below that.
  const std::uint32_t block = static_cast<std::uint32_t>(content.size()) << 3 | 1;  // raw, last
  for (int i = 0; i < 3; ++i) f.push_back(static_cast<char>(block >> (8 * i)));
  f.append(content);
  return f;
}

TEST(SearchCipher, KnownVectors) {
  // HChaCha20 and AEAD_XChaCha20_Poly1305 vectors of the XChaCha draft.
  XChaChaKey key;
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
  const std::string input = unhex("000000090000004a0000000031415927");
  // The key derivation is checked alone first: it turns the key and 16 bytes of input into a
  // 32-byte subkey. If only the sealing checks below fail, the fault lies after this step.
  auto sub = hchacha20(key, reinterpret_cast<const std::uint8_t*>(input.data()));
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<const char*>(sub.data()), sub.size())),
            "82413b4227b27bfed30e42508a877d73a0f9e4d58a74a853c12ec41326d3ecdc");

  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  XChaChaNonce nonce;
  for (std::size_t i = 0; i < 24; ++i) nonce[i] = static_cast<std::uint8_t>(0x40 + i);
  const std::string plain =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would be it.";
  const std::string ad = unhex("50515253c0c1c2c3c4c5c6c7");
  auto sealed = xchacha_seal(key, nonce, plain, ad);
  ASSERT_TRUE(sealed);
  // The start of the ciphertext and the last 16 bytes, which are the Poly1305 tag, are compared
  // separately. A wrong keystream shows in the first; a wrong tag over correct ciphertext shows
  // only in the second.
  EXPECT_EQ(hex(sealed->substr(0, 16)), "bd6d179d3e83d43b9576579493c0e939");
  EXPECT_EQ(hex(sealed->substr(sealed->size() - 16)), "c0875924c1c7987947deafd8780acf49");
  EXPECT_EQ(xchacha_open(key, nonce, *sealed, ad), plain);
  std::string tampered = *sealed;
  // One flipped bit in the ciphertext, or different associated data over untouched ciphertext,
  // must each make opening fail rather than return altered text.
  tampered[3] ^= 1;
  EXPECT_FALSE(xchacha_open(key, nonce, tampered, ad));
  EXPECT_FALSE(xchacha_open(key, nonce, *sealed, "other"));
}

TEST(SearchIndexFile, NamesAndIdentifiers) {
  // 64 characters and the 7 of ".search" make 71. The name has to come out the same for the same
  // room id, since both the writer and a later load work it out from the id.
  EXPECT_EQ(search_index_file_name("!room:example.org").size(), 71u);
  EXPECT_EQ(search_index_file_name("!room:example.org"), search_index_file_name("!room:example.org"));
  EXPECT_EQ(search_index_file_name("!room:example.org").substr(64), ".search");
  // One digit too few, one too many, and the right length with a letter that is no hex digit, so
  // that length and alphabet are each tested alone.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"}) {
    auto dir = search_index_dir(bad);
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().text, "Invalid account identifier");
  }
  auto dir = search_index_dir(account);
  ASSERT_TRUE(dir);
  EXPECT_EQ(dir->filename(), account);  // upper-case digits kept
  EXPECT_EQ(dir->parent_path().filename(), "search");
}

TEST(SearchIndexFile, JsonIsCanonicalAndStrict) {
  const RoomIndex r = sample_room();
  const std::string json = encode_room_index(r);
  // The first 56 characters pin the order of the members: room_id, room_name, then documents. The
  // two checks after it show documents and locked events sorted, although sample_room adds them
  // the other way round.
  EXPECT_EQ(json.substr(0, 56), R"({"room_id":"!room:example.org","room_name":"General","do)");
  EXPECT_LT(json.find("\"$a\""), json.find("\"$b\""));
  EXPECT_NE(json.find(R"("locked_events":["$y","$z"])"), std::string::npos);
  EXPECT_EQ(decode_room_index(json), r);

  struct Case {
    const char* what;
    std::string json;
    bool ok;
  };
  // The table shows which departures are accepted: redacted may be missing while truncated may
  // not, an unknown member passes while a known one given twice is refused, and a record may also
  // be an array of its values in order.
  const std::vector<Case> cases = {
      {"no redacted", R"({"room_id":"!r","room_name":"n","documents":{},"reached_start":true,"locked_events":[],"truncated":false})", true},
      {"no truncated", R"({"room_id":"!r","room_name":"n","documents":{},"reached_start":true,"locked_events":[]})", false},
      {"a key twice", R"({"room_id":"!r","room_id":"!r","room_name":"n","documents":{},"reached_start":true,"locked_events":[],"truncated":false})", false},
      {"unknown keys pass", R"({"x":1,"room_id":"!r","room_name":"n","documents":{},"reached_start":true,"locked_events":[],"truncated":false})", true},
      {"array form", R"(["!r","n",{"$e":["$e","@s","S","b",5]},false,["$q","$q"],true,[]])", true},
      {"negative timestamp", R"({"room_id":"!r","room_name":"n","documents":{"$e":{"event_id":"$e","sender":"@s","sender_name":"S","body":"b","timestamp":-1}},"reached_start":true,"locked_events":[],"truncated":false})", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_room_index(c.json).has_value(), c.ok) << c.what;
  // Index 4 is the array form, so a case added above it has to move this index too. Its "$q" is
  // listed twice among the locked events and must be kept once.
  auto arr = decode_room_index(cases[4].json);
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->locked_events.size(), 1u);
  EXPECT_EQ(arr->documents.at("$e").timestamp, 5u);
  // Unlike a repeated member of the record itself, a repeated event id among the documents is
  // accepted, and the later document replaces the earlier: "new" wins over "old".
  auto later = decode_room_index(
      R"({"room_id":"!r","room_name":"n","documents":{"$e":{"event_id":"$e","sender":"@s","sender_name":"S","body":"old","timestamp":1},"$e":{"event_id":"$e","sender":"@s","sender_name":"S","body":"new","timestamp":1}},"reached_start":true,"locked_events":[],"truncated":false})");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->documents.at("$e").body, "new");
}

// Whether a message came with a formatted body is kept with its document, written only when it
// did; files that never say so read as plain messages.
TEST(SearchIndexFile, AFormattedMessageIsMarkedAndAPlainOneIsNot) {
  RoomIndex r = sample_room();
  r.documents.begin()->second.formatted = true;
  const std::string json = encode_room_index(r);
  // The first and the last occurrence being the same means the mark appears at most once. Both
  // would also agree if it were absent, which the next check rules out by finding it right after
  // the marked document's timestamp.
  EXPECT_EQ(json.find(R"("formatted":true)"), json.rfind(R"("formatted":true)"));
  EXPECT_NE(json.find(R"("timestamp":)" + std::to_string(r.documents.begin()->second.timestamp) + R"(,"formatted":true})"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find(R"("formatted":false)"), std::string::npos);
  EXPECT_EQ(decode_room_index(json), r);
  const auto& [key, d] = *r.documents.begin();
  // The mark adds the text ,"formatted":true to the encoding: 1 for the comma, 11 for the quoted
  // name, 1 for the colon and 4 for the value make 17 bytes. The size function has to match what
  // the encoder writes.
  EXPECT_EQ(encoded_document_size(key, d.event_id, d.sender, d.sender_name, d.body, d.timestamp, true),
            encoded_document_size(key, d.event_id, d.sender, d.sender_name, d.body, d.timestamp) + 17);
  // A document in array form with five values has no place for the mark, so it reads as not
  // formatted.
  auto array = decode_room_index(R"(["!r","n",{"$e":["$e","@s","S","b",5]},false,[],true,[]])");
  ASSERT_TRUE(array);
  EXPECT_FALSE(array->documents.at("$e").formatted);
}

// Indexing keeps whether each message came with a formatted body, through a later page that
// leaves it as it is, and a search hands it on with the result.
TEST(SearchIndexFile, TheResultsSayWhichMessagesCameFormatted) {
  SearchStoreHandle store = new_memory_only_store(std::string(64, 'a'));
  // The formatted body is set only on request, and the plain bodies contain the same kind of
  // asterisks, so the mark can't be derived from the look of the text.
  auto message = [](const char* id, const char* body, bool formatted) {
    ChatMessage m;
    m.event_id = id;
    m.sender = "@bob:x";
    m.body = body;
    m.event_type = "m.room.message";
    m.timestamp = "1000";
    if (formatted) m.formatted_body = "bob <strong>one</strong> bold";
    return m;
  };
  ASSERT_TRUE(index_messages(*store, "!r", "Room", {message("$plain", "bob **two** bold", false), message("$rich", "bob **one** bold", true)}, false));
  ASSERT_TRUE(index_messages(*store, "!r", "Room", {message("$later", "bob later", false)}, false));
  SearchRequest request;
  request.text = "bob";
  auto found = run_message_search(*store, request);
  ASSERT_TRUE(found);
  std::map<std::string, bool> formatted;
  for (const MessageSearchResult& r : found->results) formatted[r.event_id] = r.formatted;
  // Collecting the results in a map by event id makes the comparison independent of the order in
  // which the search returns them.
  EXPECT_EQ(formatted, (std::map<std::string, bool>{{"$later", false}, {"$plain", false}, {"$rich", true}}));
}

// The loader reads files straight into the store's columns; it must take and refuse exactly what
// the record reader does, and write back the same bytes.
TEST(SearchIndexFile, ColumnReaderAgreesWithTheRecordReader) {
  const std::string head = R"({"room_id":"!r","room_name":"n","documents":)";
  // The locked events are out of order and hold "$a" twice, so each accepted case also checks that
  // both readers sort them and drop the repeat.
  const std::string tail = R"(,"reached_start":true,"locked_events":["$b","$a","$a"],"truncated":false,"redacted":["$x"]})";
  // The body goes into the JSON as it is, so a caller must escape it already, and extra must begin
  // with its own comma.
  auto doc = [](std::string id, std::string body, std::string extra = "") {
    return "{\"event_id\":\"" + id + "\",\"sender\":\"@s:x\",\"sender_name\":\"S\",\"body\":\"" + body + "\",\"timestamp\":7" + extra + "}";
  };
  struct Case {
    const char* what;
    std::string documents;
  };
  const std::vector<Case> cases = {
      {"sorted, as written", "{\"$a\":" + doc("$a", "one") + ",\"$b\":" + doc("$b", "two \\\"q\\\" \\u00e9\\n") + "}"},
      {"out of order", "{\"$c\":" + doc("$c", "three") + ",\"$a\":" + doc("$a", "one") + ",\"$b\":" + doc("$b", "two") + "}"},
      {"a member twice keeps the later", "{\"$b\":" + doc("$b", "old") + ",\"$a\":" + doc("$a", "a") + ",\"$b\":" + doc("$b", "new") + "}"},
      {"event id other than the key", "{\"$k\":" + doc("$other", "body") + "}"},
      {"array form", R"({"$e":["$e","@t:x","T","arr",9]})"},
      {"unknown key", "{\"$a\":" + doc("$a", "one", ",\"extra\":[1]") + "}"},
      {"unknown key twice", "{\"$a\":" + doc("$a", "one", ",\"extra\":1,\"extra\":2") + "}"},
      {"formatted", "{\"$a\":" + doc("$a", "**one**", ",\"formatted\":true") + ",\"$b\":" + doc("$b", "**two**") + "}"},
      {"formatted false", "{\"$a\":" + doc("$a", "one", ",\"formatted\":false") + "}"},
      {"formatted beside an unknown key", "{\"$a\":" + doc("$a", "one", ",\"extra\":1,\"formatted\":true") + "}"},
      {"formatted not a boolean", "{\"$a\":" + doc("$a", "one", ",\"formatted\":1") + "}"},
      {"formatted twice", "{\"$a\":" + doc("$a", "one", ",\"formatted\":true,\"formatted\":true") + "}"},
      {"known key twice", "{\"$a\":" + doc("$a", "one", ",\"body\":\"again\"") + "}"},
      {"missing key", R"({"$a":{"event_id":"$a","sender":"@s","body":"b","timestamp":1}})"},
      {"body not a string", R"({"$a":{"event_id":"$a","sender":"@s","sender_name":"S","body":5,"timestamp":1}})"},
      {"negative timestamp", R"({"$a":{"event_id":"$a","sender":"@s","sender_name":"S","body":"b","timestamp":-1}})"},
      {"short array", R"({"$e":["$e","@t:x","T","arr"]})"},
      {"document not a record", R"({"$e":"text"})"},
      {"empty", "{}"},
  };
  // The cases don't say whether they should be accepted; the record reader decides, and the column
  // reader must give the same verdict and, on refusal, the same full error text.
  for (const Case& c : cases) {
    const std::string json = head + c.documents + tail;
    auto record = decode_room_index(json);
    auto columns = decode_stored_room(json);
    ASSERT_EQ(record.has_value(), columns.has_value()) << c.what;
    if (!record) {
      EXPECT_EQ(record.error().full_text(), columns.error().full_text()) << c.what;
      continue;
    }
    std::vector<Author> authors;
    for (const auto& [sender, name] : columns->authors) authors.push_back({sender, name, {}, {}});
    // A room from decode_stored_room is finished here before it is read back, a step record_of
    // doesn't take for rooms from decode_stored_columns or load_search_index_file. In the case
    // with $c, $a, $b the rows arrive unsorted, yet must come out as the record has them.
    columns->room.finish();
    EXPECT_EQ(columns->room.to_index(authors), *record) << c.what;
    // Compared byte for byte, so a file written from the columns is the same as one written from
    // the record, including sorted members and a mark that is left out when false.
    EXPECT_EQ(encode_stored_room(columns->room, authors), encode_room_index(*record)) << c.what;
  }
}

TEST(SearchIndexFile, AFileOfTheEarliestFormLoadsAndIsWrittenInTheNewestFormNextTime) {
  // Bytes as the earlier writer laid them out: compact JSON, sorted members, escapes.
  const std::string json =
      R"({"room_id":"!old:example.org","room_name":"Old \"room\"","documents":{"$1":{"event_id":"$1","sender":"@a:x",)"
      R"("sender_name":"Ann","body":"Hello Straße\nline","timestamp":1700000000000},"$2":{"event_id":"$2","sender":"@b:x",)"
      R"("sender_name":"Bo","body":"ΟΔΟΣ 🚀","timestamp":5}},"reached_start":true,"locked_events":["$9"],"truncated":false,"redacted":["$3"]})";
  testing::TempDir tmp;
  const std::string name = search_index_file_name("!old:example.org");
  const std::string earlier = sealed_file(plain_magic, json, name);
  write_all(tmp.path() / name, earlier);
  auto store = load_search_index(account, tmp.path(), test_key());
  ASSERT_TRUE(store) << store.error().full_text();
  {
    // The guard lives only in this block, so the lock is released before the searches and the
    // indexing below use the same store.
    auto guard = (*store)->lock();
    EXPECT_EQ(room_index_of(*guard, "!old:example.org"), *decode_room_index(json));
  }
  EXPECT_EQ(read_all(tmp.path() / name), earlier) << "loading leaves the file as it was";
  SearchRequest request;
  request.text = "strasse";
  // The sharp s matches itself but is not expanded to "ss", so "strasse" finds nothing in "Hello
  // Straße" while "straße" does.
  EXPECT_EQ(run_message_search(**store, request)->total_matches, 0u);
  request.text = "straße";
  auto found = run_message_search(**store, request);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->results.size(), 1u);
  EXPECT_EQ(found->results[0].sender_name, "Ann");
  // The range counts UTF-8 bytes with an exclusive end: "Hello " takes 6, and "Straße" takes 7
  // because ß is two bytes, giving 6 to 13. Counted in characters it would end at 12.
  EXPECT_EQ(found->results[0].match_ranges, (std::vector<MatchRange>{{6, 13}}));
  // The query ends in the ordinary small sigma, not the word-final one, and must still match the
  // capitals of "ΟΔΟΣ".
  request.text = "οδοσ";
  EXPECT_EQ(run_message_search(**store, request)->total_matches, 1u);

  // The next change of the conversation writes its file in the newest form: its columns
  // compressed, the same record with the new message in it.
  ChatMessage fresh;
  fresh.event_id = "$4";
  fresh.sender = "@c:x";
  fresh.sender_display_name = "Cy";
  fresh.body = "later word";
  fresh.timestamp = "6";
  fresh.event_type = "m.room.message";
  ASSERT_TRUE(index_messages(**store, "!old:example.org", "Old \"room\"", {fresh}, false));
  const std::string rewritten = read_all(tmp.path() / name);
  EXPECT_EQ(rewritten.substr(0, 16), columns_magic);
  // The expected record is the old one plus the new message, so the locked event $9 and the
  // redacted $3 must survive the change of form. The message's timestamp is the text "6" and is
  // stored as the number 6.
  RoomIndex expected = *decode_room_index(json);
  expected.documents["$4"] = Document{"$4", "@c:x", "Cy", "later word", 6};
  auto columns = decode_stored_columns(zstd_text(opened_payload(rewritten, name)));
  ASSERT_TRUE(columns) << columns.error().full_text();
  EXPECT_EQ(record_of(*columns), expected);
  // Drops this handle before the directory is loaded again, so the second store takes its content
  // from the rewritten file.
  store->reset();
  auto again = load_search_index(account, tmp.path(), test_key());
  ASSERT_TRUE(again) << again.error().full_text();
  auto guard = (*again)->lock();
  EXPECT_EQ(room_index_of(*guard, "!old:example.org"), expected);
}

// A conversation indexed through the store, as its file holds it in each of the three forms.
struct ThreeForms {
  // Kept with the results because the tests read the store's file from this directory after
  // three_forms has returned.
  testing::TempDir tmp;
  RoomIndex record;
  std::string columns;  // the newest form's payload before compression
};

std::unique_ptr<ThreeForms> three_forms() {
  auto out = std::make_unique<ThreeForms>();
  auto store = load_search_index(account, out->tmp.path(), test_key());
  EXPECT_TRUE(store);
  std::vector<ChatMessage> page;
  const std::vector<std::pair<std::string, std::string>> bodies = {
      {"$1", "Hello Straße"}, {"$2", "ΟΔΟΣ 🚀 zebra12"}, {"$3", "zebra1 and zebra120"}, {"$4", "café \"quoted\"\nline"}, {"$5", "gone soon"}};
  // Senders alternate, so Ann has $1, $3 and $5 and Bob has $2 and $4, with timestamps from 100 to
  // 104. The author queries below depend on this split.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    ChatMessage m;
    m.event_id = bodies[i].first;
    m.sender = i % 2 ? "@bob:x" : "@ann:x";
    m.sender_display_name = i % 2 ? "Bob" : "Ann";
    m.body = bodies[i].second;
    m.timestamp = std::to_string(100 + i);
    m.event_type = "m.room.message";
    if (i == 2) m.formatted_body = "<em>zebra1</em> and zebra120";  // every form keeps that it came formatted
    page.push_back(m);
  }
  ChatMessage locked;
  locked.event_id = "$9";
  locked.event_type = "m.room.encrypted";
  page.push_back(locked);
  EXPECT_TRUE(index_messages(**store, "!three:example.org", "Three", page, true));
  // Redacting after indexing takes $5 out of a conversation that already held it. With the
  // encrypted event $9 not stored as a document, four documents are left.
  EXPECT_TRUE(record_redactions(**store, "!three:example.org", {"$5"}));
  {
    // Taken from the live store rather than from its file, so it is an independent reference for
    // what each form must load as.
    auto guard = (*store)->lock();
    out->record = room_index_of(*guard, "!three:example.org");
  }
  const std::string name = search_index_file_name("!three:example.org");
  const std::string file = read_all(out->tmp.path() / name);
  EXPECT_EQ(file.substr(0, 16), columns_magic);
  out->columns = zstd_text(opened_payload(file, name));
  return out;
}

TEST(SearchIndexFile, EveryFormLoadsTheSameConversationAndFindsTheSameMessages) {
  const auto forms = three_forms();
  ASSERT_EQ(forms->record.documents.size(), 4u);
  ASSERT_TRUE(forms->record.documents.at("$3").formatted);
  EXPECT_EQ(forms->record.redacted, (std::set<std::string>{"$5"}));
  const std::string name = search_index_file_name("!three:example.org");
  const std::string json = encode_room_index(forms->record);
  struct Form {
    const char* what;
    std::string file;
  };
  // All three files carry the same name, because the name is part of what is authenticated. The
  // two JSON forms are made from the record, while the first is the file the store wrote.
  const std::vector<Form> files = {
      {"columns", read_all(forms->tmp.path() / name)},
      {"compressed JSON", sealed_file(compressed_magic, zstd_frame(json), name)},
      {"plain JSON", sealed_file(plain_magic, json, name)},
  };
  // Pairs of text and author; either may be empty. "line" occurs in a message of Bob's but is
  // asked for with "ann", and the last pair has an author and no text. The checks below refer to
  // pairs 1 and 5 by index.
  const std::vector<std::pair<std::string, std::string>> queries = {
      {"straße", ""}, {"zebra1", ""}, {"zebra12", ""}, {"οδοσ", "bob"}, {"line", "ann"}, {"gone", ""}, {"", "ann"}};
  std::vector<std::vector<SearchOutcome>> found;
  for (const Form& form : files) {
    // A new directory for each form, so that each store loads one file and no other form can
    // supply the answers.
    testing::TempDir dir;
    write_all(dir.path() / name, form.file);
    auto store = load_search_index(account, dir.path(), test_key());
    ASSERT_TRUE(store) << form.what << ": " << store.error().full_text();
    {
      auto guard = (*store)->lock();
      EXPECT_EQ(room_index_of(*guard, "!three:example.org"), forms->record) << form.what;
    }
    found.emplace_back();
    for (const auto& [text, author] : queries) {
      SearchRequest request;
      request.text = text;
      request.author = author;
      auto outcome = run_message_search(**store, request);
      ASSERT_TRUE(outcome) << form.what;
      found.back().push_back(*outcome);
    }
  }
  // Messages are counted, not occurrences: the text appears three times, but in the two messages
  // $2 and $3.
  EXPECT_EQ(found[0][1].total_matches, 2u) << "zebra1 is in zebra12, zebra1 and zebra120";
  EXPECT_EQ(found[0][5].total_matches, 0u) << "the redacted message stays out";
  for (std::size_t f = 1; f < found.size(); ++f) EXPECT_EQ(found[f], found[0]) << files[f].what;
}

TEST(SearchIndexFile, DamagedColumnsAreAnUnsupportedFormat) {
  const auto forms = three_forms();
  const std::string& columns = forms->columns;
  // The untouched payload must decode first; otherwise the refusals below would prove nothing
  // about the cut.
  ASSERT_TRUE(decode_stored_columns(columns));
  // Every shorter payload, and one with a byte more, is refused without reading past its end.
  for (std::size_t size = 0; size < columns.size(); ++size)
    EXPECT_FALSE(decode_stored_columns(std::string_view(columns).substr(0, size))) << size;
  EXPECT_FALSE(decode_stored_columns(columns + '\0'));
  // The loader names the file's fault as the unsupported format of the record form does.
  const std::string name = search_index_file_name("!three:example.org");
  testing::TempDir dir;
  // Half of the columns inside a sound frame and a valid tag, so unlocking and decompression
  // succeed and the fault is first met by the column decoder. That is why the error differs from
  // the one for a damaged frame.
  write_all(dir.path() / name, sealed_file(columns_magic, zstd_frame(columns.substr(0, columns.size() / 2)), name));
  auto store = load_search_index(account, dir.path(), test_key());
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().text, "Search index has an unsupported format. Clear it to rebuild.");
}

TEST(SearchIndexFile, WrittenEncryptedAtomicallyAndReadBack) {
  testing::TempDir tmp;
  SearchStore store(account, tmp.path(), test_key());
  const RoomIndex r = sample_room();
  // write_search_index takes a record and stores it as compressed JSON, while index_messages, used
  // in the tests above, leaves the column form on disk.
  ASSERT_TRUE(write_search_index(store, r));
  const fs::path file = tmp.path() / search_index_file_name(r.room_id);
  const std::string bytes = read_all(file);
  EXPECT_EQ(bytes.substr(0, 16), compressed_magic);
  // The payload is one zstd frame of the record's JSON.
  const std::string frame = opened_payload(bytes, file.filename().string());
  // Magic 16, nonce 24 and tag 16 make 56 bytes around the frame; the cipher itself adds no
  // padding.
  EXPECT_EQ(bytes.size(), 56 + frame.size());
  EXPECT_EQ(zstd_text(frame), encode_room_index(r));
  EXPECT_EQ(bytes.find("first message"), std::string::npos);
  EXPECT_EQ(bytes.find("Alice"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Readable and writable by the owner alone, with no bits for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second write draws a new nonce and leaves no temporary file behind.
  ASSERT_TRUE(write_search_index(store, r));
  // Bytes 16 to 39 are the nonce. It must change with each write, because two payloads sealed with
  // the same key and nonce share a keystream and so reveal how they differ.
  EXPECT_NE(read_all(file).substr(16, 24), bytes.substr(16, 24));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);

  auto back = load_search_index_file(store, file);
  ASSERT_TRUE(std::holds_alternative<LoadedRoom>(back)) << error_of(back);
  EXPECT_EQ(record_of(std::get<LoadedRoom>(back)), r);

  // Another key, another account, another name: all fail authentication.
  const std::string locked = "Search index could not be unlocked. Clear it to rebuild with this device's key.";
  SearchStore other_key(account, tmp.path(), test_key(99));
  EXPECT_EQ(error_of(load_search_index_file(other_key, file)), locked);
  SearchStore other_account(std::string(64, 'c'), tmp.path(), test_key());
  EXPECT_EQ(error_of(load_search_index_file(other_account, file)), locked);
  const fs::path moved = tmp.path() / search_index_file_name("!other:example.org");
  // The copy has identical bytes and the right key and account; only its name differs, and that is
  // enough for the tag to fail.
  fs::copy_file(file, moved);
  EXPECT_EQ(error_of(load_search_index_file(store, moved)), locked);
}

TEST(SearchIndexFile, ReaderChecksInOrder) {
  testing::TempDir tmp;
  SearchStore store(account, tmp.path(), test_key());
  const std::string damaged = "Search index is damaged or from a newer version. Clear it to rebuild.";
  const std::string magic("TOVREN-SEARCH-1\0", 16);
  // Stores the bytes under the given name and loads that one file. The cases follow the reader's
  // checks, each input built to pass the earlier ones.
  auto at = [&](const std::string& name, std::string_view bytes) {
    write_all(tmp.path() / name, bytes);
    return error_of(load_search_index_file(store, tmp.path() / name));
  };
  // These files hold just 16 bytes, too short for an index file, yet they are skipped without an
  // error: the name is judged before the content.
  EXPECT_EQ(at(".tmpAbC123", magic), "skipped");
  EXPECT_EQ(at("notes.txt", magic), "skipped");
  // 16 + 39 = 55 is one byte below the smallest possible file, made of magic, nonce and tag alone.
  // The next case has 100 bytes, so there only the last byte of the magic is wrong.
  EXPECT_EQ(at("a.search", magic + std::string(39, 'x')), damaged);  // 55 bytes
  EXPECT_EQ(at("b.search", std::string("TOVREN-SEARCH-1X") + std::string(84, 'x')), damaged);
  // A valid tag over an empty plaintext reaches the JSON parser.
  XChaChaNonce nonce{};
  const std::string name = "c.search";
  std::string ad = std::string("tovren-search-v1") + '\0' + account + '\0' + name;
  auto sealed = xchacha_seal(test_key().bytes(), nonce, "", ad);
  ASSERT_TRUE(sealed);
  const std::string empty_file = magic + std::string(24, '\0') + *sealed;
  EXPECT_EQ(empty_file.size(), 56u);
  // rfind with position 0 tests for a beginning: the parser's own detail follows the colon and is
  // not compared.
  EXPECT_EQ(at(name, empty_file).rfind("Search index has an unsupported format. Clear it to rebuild.: ", 0), 0u);
  // A record under its own name that names another conversation.
  const std::string wrong_name = search_index_file_name("!a:x");
  const std::string json = encode_room_index(sample_room("!b:x"));
  ad = std::string("tovren-search-v1") + '\0' + account + '\0' + wrong_name;
  sealed = xchacha_seal(test_key().bytes(), nonce, json, ad);
  // The tag is valid and the JSON decodes, so the mismatch between the file's name and the room_id
  // inside is found only after decoding.
  EXPECT_EQ(at(wrong_name, magic + std::string(24, '\0') + *sealed), "Search index belongs to a different conversation");

  // The size limit: exactly 64 MiB passes the size check (and fails later), one byte more does not.
  const fs::path big = tmp.path() / "big.search";
  write_all(big, magic);
  // Growing the file fills it with zeros after the magic. At exactly the limit the error comes
  // from authentication, which shows that the size check let it through.
  fs::resize_file(big, max_index_file_bytes);
  EXPECT_EQ(error_of(load_search_index_file(store, big)), "Search index could not be unlocked. Clear it to rebuild with this device's key.");
  fs::resize_file(big, max_index_file_bytes + 1);
  EXPECT_EQ(error_of(load_search_index_file(store, big)), "Search index is too large. Clear it to rebuild safely.");

  SearchStore keyless(account, tmp.path(), std::nullopt);
  // With a key this same file fails as an unsupported format, so the different error shows that a
  // missing key is reported before the content is judged.
  EXPECT_EQ(error_of(load_search_index_file(keyless, tmp.path() / name)), "Protected search is unavailable");
}

// A compressed payload is decompressed only into the size its frame states, and only when that
// size is stated and within what a file may hold; anything else is a damaged file, which leaves
// the other files as they are.
TEST(SearchIndexFile, CompressedPayloadChecks) {
  const std::string json = encode_room_index(sample_room("!bad:x"));
  const std::string frame = zstd_frame(json);
  std::string unstated(ZSTD_compressBound(json.size()), '\0');
  {
    // The one-shot ZSTD_compress states the size in the header, so a context with that flag turned
    // off is needed for a frame without it. The assertion below confirms that the size is really
    // missing.
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    unstated.resize(ZSTD_compress2(c, unstated.data(), unstated.size(), json.data(), json.size()));
    ZSTD_freeCCtx(c);
  }
  ASSERT_EQ(ZSTD_getFrameContentSize(unstated.data(), unstated.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  // With a true size the hand-made frame decompresses, so the cases that use it below are refused
  // for the size they claim and not for their layout.
  ASSERT_EQ(zstd_text(frame_claiming(json.size(), json)), json) << "the hand-made frame is a valid one";
  struct Case {
    const char* what;
    std::string payload;
    std::string error;
  };
  // The false sizes sit one byte to either side of the truth and one byte above the limit, and a
  // terabyte stands for a claim that must be refused before memory is set aside for it. The last
  // case has a sound frame, so its error comes from the JSON reader instead.
  const std::vector<Case> cases = {
      {"not a frame", json, damaged_text},
      {"empty", "", damaged_text},
      {"cut short", frame.substr(0, frame.size() - 3), damaged_text},
      {"bytes after the frame", frame + "x", damaged_text},
      {"two frames", frame + frame, damaged_text},
      {"size not stated", unstated, damaged_text},
      {"claims a terabyte", frame_claiming(std::uint64_t{1} << 40, json), damaged_text},
      {"claims one byte more than a file may hold", frame_claiming(max_index_file_bytes + 1, json), damaged_text},
      {"claims less than it holds", frame_claiming(json.size() - 1, json), damaged_text},
      {"claims more than it holds", frame_claiming(json.size() + 1, json), damaged_text},
      {"not JSON inside", zstd_frame("{\"room_id\""), "Search index has an unsupported format. Clear it to rebuild."},
  };
  testing::TempDir tmp;
  SearchStore store(account, tmp.path(), test_key());
  ASSERT_TRUE(write_search_index(store, sample_room("!good:x")));
  const fs::path good = tmp.path() / search_index_file_name("!good:x");
  const std::string good_bytes = read_all(good);
  const std::string name = search_index_file_name("!bad:x");
  for (const Case& c : cases) {
    write_all(tmp.path() / name, sealed_file(compressed_magic, c.payload, name));
    // Only the beginning is compared, since the full text may go on with a parser's detail.
    EXPECT_EQ(error_of(load_search_index_file(store, tmp.path() / name)).substr(0, c.error.size()), c.error) << c.what;
    // The whole load reports it, and every file stays as it was.
    auto loaded = load_search_index(account, tmp.path(), test_key());
    // One bad file makes the whole load fail; it is not skipped in favour of the good one. The
    // checks after this make sure that neither file was rewritten or removed and that the good one
    // still loads alone.
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error().full_text().substr(0, c.error.size()), c.error) << c.what;
    EXPECT_EQ(read_all(good), good_bytes) << c.what;
    EXPECT_EQ(read_all(tmp.path() / name), sealed_file(compressed_magic, c.payload, name)) << c.what;
    auto other = load_search_index_file(store, good);
    ASSERT_TRUE(std::holds_alternative<LoadedRoom>(other)) << c.what << ": " << error_of(other);
    EXPECT_EQ(record_of(std::get<LoadedRoom>(other)), sample_room("!good:x")) << c.what;
  }
  // The same file with a sound frame loads beside the other one.
  write_all(tmp.path() / name, sealed_file(compressed_magic, frame, name));
  auto loaded = load_search_index(account, tmp.path(), test_key());
  ASSERT_TRUE(loaded) << loaded.error().full_text();
  auto guard = (*loaded)->lock();
  EXPECT_EQ(room_index_of(*guard, "!bad:x"), sample_room("!bad:x"));
  EXPECT_EQ(room_index_of(*guard, "!good:x"), sample_room("!good:x"));
}

TEST(SearchIndexFile, ClosedAndMemoryOnlyStores) {
  testing::TempDir tmp;
  auto memory = new_memory_only_store(account);
  // A memory-only store has no directory to write to, and the write still counts as a success.
  // Once the store is closed the same call is refused, so the closed check applies without a file
  // too.
  EXPECT_TRUE(write_search_index(*memory, sample_room()));
  memory->closed = true;
  auto refused = write_search_index(*memory, sample_room());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "Search was closed or reset");
  SearchStore closed(account, tmp.path(), test_key());
  closed.closed = true;
  EXPECT_FALSE(write_search_index(closed, sample_room()));
  // The refusal must come before anything is created, so not even a temporary file may be left in
  // the directory.
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace tovren::search
