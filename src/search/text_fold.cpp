/*
 * Turns message bodies and typed queries into lower-case words that can be compared byte by byte.
 * Text is walked as UTF-8 through decode, which steps over a broken sequence one byte at a time,
 * so each loop moves forward whatever the input holds. Bodies go through fold_char character by
 * character, with or without a map back to the source bytes; queries are cut first and handed to
 * ICU piece by piece. Results that are views live as long as the text or buffer they were cut
 * from.
 */
#include "search/text_fold.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovren::search {

namespace {

// One UTF-8 character at `i`: its code point and length; a byte that starts no valid character
// stands for itself.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? (b < 0xF0 ? 2 : -1) : b >= 0xC2 ? 1 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    len = 1;
    return 0xFFFFFFFF;
  }
  // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // following bytes. C3 89 gives 3, then 3 << 6 | 9 = 0xC9.
  char32_t c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto n = static_cast<unsigned char>(s[i + k]);
    if ((n & 0xC0) != 0x80) {
      len = 1;
      return 0xFFFFFFFF;
    }
    c = (c << 6) | (n & 0x3F);
  }
  len = static_cast<std::size_t>(extra) + 1;
  return c;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The full lower-case mapping of one character on its own. Beside the simple mapping, the only
// unconditional full mapping is U+0130 (capital I with dot above) to "i" and a combining dot.
void fold_char(std::string_view body, std::size_t i, std::size_t len, char32_t c, std::string& out) {
  // The marker is no code point, and encode would write four wrong bytes for it; copying the
  // source byte keeps broken input as it came.
  if (c == 0xFFFFFFFF) {
    out.append(body.substr(i, len));
    return;
  }
  if (c == 0x0130) {
    out.append("i\xCC\x87");
    return;
  }
  encode(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0, end = 0, i = 0;
  bool seen = false;
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = decode(text, i, len);
    if (!is_white_space(c)) {
      if (!seen) start = i;
      seen = true;
      // The end moves past each character that isn't white space, so inner spaces stay and the
      // trailing run falls off without a backward scan.
      end = i + len;
    }
    i += len;
  }
  return seen ? text.substr(start, end - start) : std::string_view{};
}

std::string lower_whole(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string> query_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0, start = 0;
  auto flush = [&](std::size_t end) {
    if (end > start) words.push_back(lower_whole(text.substr(start, end - start)));
  };
  while (i < text.size()) {
    std::size_t len = 1;
    char32_t c = decode(text, i, len);
    if (is_white_space(c)) {
      flush(i);
      start = i + len;
    }
    i += len;
  }
  flush(text.size());
  return words;
}

bool fold_body_into(std::string_view body, std::string& out) {
  // Most bodies are ASCII: find the first byte that changes.
  std::size_t i = 0;
  for (; i < body.size(); ++i) {
    const auto b = static_cast<unsigned char>(body[i]);
    if (b >= 0x80 || (b >= 'A' && b <= 'Z')) break;
  }
  // Lower-case ASCII ends here with `out` untouched, and the caller goes on with the body itself.
  // One byte from 0x80 up is enough for a true result, even if its character folds to itself.
  if (i == body.size()) return false;
  out.append(body.substr(0, i));
  while (i < body.size()) {
    const auto b = static_cast<unsigned char>(body[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    std::size_t len = 1;
    char32_t c = decode(body, i, len);
    fold_char(body, i, len, c, out);
    i += len;
  }
  return true;
}

void folded_words(std::string_view body, std::string& scratch, std::vector<std::string_view>& words) {
  scratch.clear();
  words.clear();
  std::string_view folded = body;
  // The views are cut after folding is finished, as a later append could move the buffer of
  // `scratch` under them. They hold until the caller folds the next body into it.
  if (fold_body_into(body, scratch)) folded = scratch;
  // Cut where the folded text itself decodes to white space, so that the rule holds whatever the
  // body's bytes were (invalid sequences included).
  std::size_t i = 0, start = 0;
  while (i < folded.size()) {
    const auto b = static_cast<unsigned char>(folded[i]);
    std::size_t len = 1;
    const char32_t c = b < 0x80 ? b : decode(folded, i, len);
    if (is_white_space(c)) {
      if (i > start) words.push_back(folded.substr(start, i - start));
      start = i + len;
    }
    i += len;
  }
  if (folded.size() > start) words.push_back(folded.substr(start));
}

bool fits_word_index(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size()) {
    std::size_t len = 1;
    const char32_t c = decode(word, i, len);
    if (c == 0xFFFFFFFF || is_white_space(c)) return false;
    i += len;
  }
  return !word.empty();
}

std::string fold_body(std::string_view body, std::vector<std::uint32_t>* source_starts,
                      std::vector<std::uint32_t>* source_ends) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    std::size_t len = 1;
    char32_t c = decode(body, i, len);
    const std::size_t before = out.size();
    fold_char(body, i, len, c, out);
    // Each folded byte gets an entry, so a position in the result leads back to the body even
    // where lengths differ. The bytes C4 B0 78 fold to 69 CC 87 78, with starts 0, 0, 0, 2 and
    // ends 2, 2, 2, 3.
    for (std::size_t k = before; k < out.size(); ++k) {
      if (source_starts) source_starts->push_back(static_cast<std::uint32_t>(i));
      if (source_ends) source_ends->push_back(static_cast<std::uint32_t>(i + len));
    }
    i += len;
  }
  return out;
}

}  // namespace tovren::search
