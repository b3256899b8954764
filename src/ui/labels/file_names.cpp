/*
 * Reduces a sender's file name to one displayable name in a fixed order: cut to the last part,
 * replace characters, trim, then check for device names. For example, "a/b: c. " becomes "b: c. ",
 * then "b_ c. ", then "b_ c".
 */
#include "ui/labels/file_names.h"

#include <QString>

#include <algorithm>

namespace tovren::ui {

namespace {

bool replaced_in_names(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"': case U'*': case U':': case U'<': case U'>': case U'?': case U'|': return true;
    default: return false;
  }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, the digit also as superscript one, two or three.
bool reserved_device_name(const std::u32string& stem) {
  std::u32string upper;
  for (char32_t c : stem) upper.push_back(c >= U'a' && c <= U'z' ? c - 32 : c);
  for (const char32_t* name : {U"CON", U"PRN", U"AUX", U"NUL"})
    if (upper == name) return true;
  // Exactly four characters, so "COM10" is not reserved.
  if (upper.size() != 4 || !(upper.starts_with(U"COM") || upper.starts_with(U"LPT"))) return false;
  const char32_t digit = upper[3];
  return (digit >= U'1' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3';
}

}  // namespace

std::string attachment_display_name(const std::optional<std::string>& file_name) {
  constexpr const char* fallback = "attachment";
  if (!file_name) return fallback;
  std::u32string name = QString::fromStdString(*file_name).toStdU32String();
  if (auto slash = name.find_last_of(U"/\\"); slash != std::u32string::npos) name = name.substr(slash + 1);
  for (char32_t& c : name)
    if (replaced_in_names(c)) c = U'_';
  const auto kept = [](char32_t c) { return c != U'.' && c != U' '; };
  auto first = std::find_if(name.begin(), name.end(), kept);
  // base() points just past the last kept character. If none is kept, first is the end and last
  // the beginning, and the name becomes empty.
  auto last = std::find_if(name.rbegin(), name.rend(), kept).base();
  name = first < last ? std::u32string(first, last) : std::u32string();
  if (name.empty()) return fallback;
  // Checked after trimming, which can expose a device name: ".con.txt" is trimmed to "con.txt" and
  // becomes "_con.txt". Without a full stop the whole name is the stem.
  if (reserved_device_name(name.substr(0, name.find(U'.')))) name.insert(name.begin(), U'_');
  return QString::fromStdU32String(name).toStdString();
}

}  // namespace tovren::ui
