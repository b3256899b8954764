// Case folding and word splitting of the local message search. Bodies are folded one character at
// a time (so a capital sigma always becomes U+03C3); query words are lower-cased as whole strings,
// with the rule that turns a word-final capital sigma into U+03C2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovren::search {

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t c);
// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);
// The pieces between runs of white space, each lower-cased as a whole string; empty pieces dropped.
std::vector<std::string> query_words(std::string_view text);
// The whole string lower-cased with the full mapping and its context rules.
std::string lower_whole(std::string_view text);

// The body lower-cased character by character. When `source_ends` is given, it receives for every
// folded byte the end of the source character that produced it; `source_starts` likewise the start.
std::string fold_body(std::string_view body, std::vector<std::uint32_t>* source_starts = nullptr,
                      std::vector<std::uint32_t>* source_ends = nullptr);
// Appends the folded body to `out`; false when the body needed no change (then nothing is appended).
bool fold_body_into(std::string_view body, std::string& out);

// The body folded into `scratch` (replacing its contents) and cut at white space: the views in
// `words` point into `scratch` (or into `body` when folding changed nothing). A query word, which holds no white space, occurs in the folded body
// exactly when it occurs inside one of these words.
void folded_words(std::string_view body, std::string& scratch, std::vector<std::string_view>& words);
// True when the query word is valid UTF-8 without white space, so the rule above holds for it.
bool fits_word_index(std::string_view word);

}  // namespace tovren::search
