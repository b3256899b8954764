#include "records/display_names.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <unicode/uspoof.h>
#include <vector>

namespace tovren {

namespace {

constexpr char32_t lre = 0x202A, rle = 0x202B, pdf = 0x202C, lro = 0x202D, rlo = 0x202E;
constexpr char32_t lri = 0x2066, rli = 0x2067, fsi = 0x2068, pdi = 0x2069;

bool opens_embedding(char32_t c) { return c == lre || c == rle || c == lro || c == rlo; }
bool opens_isolate(char32_t c) { return c == lri || c == rli || c == fsi; }
bool directional_control(char32_t c) { return opens_embedding(c) || opens_isolate(c) || c == pdf || c == pdi; }

// Marks that draw nothing of their own: the grapheme joiner, the Hangul fillers and the variation
// selectors (the format characters are dropped by their category).
bool draws_nothing(char32_t c) {
  return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// A letter whose own dot a combining dot above merely covers ("i" and "i\u0307" look the same).
bool soft_dotted(char32_t c) { return c == U'i' || c == U'j' || c == 0x0456 || c == 0x0458; }

// Characters that end a paragraph for the bidirectional algorithm, and with it every isolate.
bool ends_paragraph(char32_t c) {
  return c == '\n' || c == '\r' || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2029;
}

std::u32string code_points(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU32String();
}

std::string utf8(const std::u32string& text) { return QString::fromStdU32String(text).toStdString(); }

// Text that can reorder or be reordered: right-to-left letters and numbers, bidirectional controls and
// marks, paragraph ends. Anything else reads the same inside the window's left-to-right text.
bool needs_isolate(const QString& text) {
  for (char32_t c : text.toStdU32String()) {
    switch (QChar::direction(c)) {
      case QChar::DirR: case QChar::DirAL: case QChar::DirAN: case QChar::DirLRE: case QChar::DirLRO:
      case QChar::DirRLE: case QChar::DirRLO: case QChar::DirPDF: case QChar::DirLRI: case QChar::DirRLI:
      case QChar::DirFSI: case QChar::DirPDI: case QChar::DirB: return true;
      default: break;
    }
    if (c == 0x200E || c == 0x200F || c == 0x061C) return true;
  }
  return false;
}

// The text's confusable skeleton (Unicode Technical Standard #39): two texts that can be mistaken for
// each other have the same one. The checker is opened once; its skeleton call is safe from any thread.
std::string confusable_skeleton(const std::string& text) {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  if (!checker || text.empty()) return text;
  UErrorCode status = U_ZERO_ERROR;
  std::string skeleton(text.size() * 2 + 16, '\0');
  int32_t length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), skeleton.data(),
                                          static_cast<int32_t>(skeleton.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    skeleton.resize(static_cast<std::size_t>(length));
    length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), skeleton.data(),
                                    static_cast<int32_t>(skeleton.size()), &status);
  }
  if (U_FAILURE(status)) return text;
  skeleton.resize(static_cast<std::size_t>(length));
  return skeleton;
}

}  // namespace

std::string isolated_text(std::string_view text) {
  std::u32string out;
  out.reserve(text.size() + 4);
  out.push_back(fsi);
  std::vector<char32_t> open;  // lre for an embedding or override, fsi for an isolate
  for (char32_t c : code_points(text)) {
    if (opens_embedding(c)) {
      open.push_back(lre);
    } else if (opens_isolate(c)) {
      open.push_back(fsi);
    } else if (c == pdf) {
      // Closes only an embedding opened since the innermost isolate.
      if (open.empty() || open.back() != lre) continue;
      open.pop_back();
    } else if (c == pdi) {
      // Closes the innermost isolate with the embeddings inside it; without one it would close ours.
      auto isolate = std::find(open.rbegin(), open.rend(), fsi);
      if (isolate == open.rend()) continue;
      open.erase(std::next(isolate).base(), open.end());
    } else if (ends_paragraph(c)) {
      c = ' ';
    }
    out.push_back(c);
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) out.push_back(*it == lre ? pdf : pdi);
  out.push_back(pdi);
  return utf8(out);
}

std::string cut_to_characters(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);  // no more characters than bytes
  const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // A long text is looked at only as far as the cut: the boundaries before a prefix's end are
  // those of the whole text (only the prefix's own end may not be one).
  const qsizetype window = std::min<qsizetype>(q.size(), static_cast<qsizetype>(limit + 1) * 8);
  if (window < q.size()) {
    QTextBoundaryFinder prefix(QTextBoundaryFinder::Grapheme, q.constData(), window);
    std::size_t counted = 0;
    qsizetype cut = 0;
    for (qsizetype at = prefix.toNextBoundary(); at != -1 && at < window; at = prefix.toNextBoundary()) {
      if (++counted == limit) cut = at;
      if (counted > limit) return (q.left(cut) + QChar(0x2026)).toStdString();
    }
  }
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, q);
  std::size_t count = 0;
  while (graphemes.toNextBoundary() != -1) {
    if (++count > limit) break;
  }
  if (count <= limit) return std::string(text);
  graphemes.toStart();
  for (std::size_t i = 0; i < limit; ++i) graphemes.toNextBoundary();
  return (q.left(graphemes.position()) + QChar(0x2026)).toStdString();
}

namespace {

std::string drawn_name_cut(std::string_view name, std::size_t limit) {
  // The name's own embeddings, overrides and isolates go: inside the isolate they would still
  // reorder the name itself ("gnp.exe" drawn as "exe.png").
  std::u32string plain = code_points(name);
  std::erase_if(plain, directional_control);
  const std::string cut = cut_to_characters(utf8(plain), limit);
  return needs_isolate(QString::fromStdString(cut)) ? isolated_text(cut) : cut;
}

}  // namespace

std::string drawn_name(std::string_view name) { return drawn_name_cut(name, drawn_name_limit); }

std::string without_directional_controls(std::string_view text) {
  std::u32string plain = code_points(text);
  if (std::ranges::none_of(plain, directional_control)) return std::string(text);
  std::erase_if(plain, directional_control);
  return utf8(plain);
}

std::string shown_room_name(std::string_view name) {
  std::string plain = without_directional_controls(name);
  // No more bytes than the limit hold no more characters: nothing to count.
  if (plain.size() <= shown_room_name_limit) return plain;
  return cut_to_characters(plain, shown_room_name_limit);
}

std::string shown_topic(std::string_view topic) { return cut_to_characters(without_directional_controls(topic), shown_topic_limit); }

std::string name_look(std::string_view name) {
  // Each open embedding, override or isolate collects its text; an override to the right is drawn
  // backwards, so its text joins the enclosing run reversed.
  struct Run {
    char32_t opener = 0;
    std::u32string text;
  };
  std::vector<Run> runs(1);
  auto close = [&runs]() {
    Run run = std::move(runs.back());
    runs.pop_back();
    if (run.opener == rlo) std::reverse(run.text.begin(), run.text.end());
    runs.back().text += run.text;
  };
  for (char32_t c : code_points(name)) {
    if (opens_embedding(c) || opens_isolate(c)) {
      runs.push_back({c, {}});
    } else if (c == pdf) {
      if (runs.size() > 1 && !opens_isolate(runs.back().opener)) close();
    } else if (c == pdi) {
      while (runs.size() > 1 && !opens_isolate(runs.back().opener)) close();
      if (runs.size() > 1) close();
    } else if (c == 0x0307 && !runs.back().text.empty() && soft_dotted(runs.back().text.back())) {
      // the dot the letter already has
    } else if (QChar::category(c) != QChar::Other_Format && !draws_nothing(c)) {
      runs.back().text.push_back(c);
    }
  }
  while (runs.size() > 1) close();
  const QString folded = QString::fromStdU32String(runs.front().text).normalized(QString::NormalizationForm_KC).simplified();
  return confusable_skeleton(folded.toStdString());
}

RoomNames::RoomNames(std::span<const MemberSummary> members) {
  by_look_.reserve(members.size());
  for (const MemberSummary& member : members) {
    if (member.membership == MemberMembership::Banned) continue;
    auto [it, added] = by_look_.try_emplace(name_look(member.name.empty() ? member.user_id : member.name));
    if (added) it->second.first = member.user_id;
    else if (it->second.first != member.user_id) it->second.several = true;
  }
}

bool RoomNames::ambiguous(std::string_view user_id, std::string_view name) const {
  auto it = by_look_.find(name_look(name));
  if (it == by_look_.end()) return false;
  return it->second.several || it->second.first != user_id;
}

RoomNames::DrawnParts RoomNames::drawn_parts(std::string_view user_id, std::string_view name) const {
  if (name.empty() || name == user_id) return {drawn_name(user_id), {}};
  if (!ambiguous(user_id, name)) return {drawn_name(name), {}};
  return {drawn_name_cut(name, disambiguated_name_limit), drawn_name(user_id)};
}

std::string RoomNames::drawn(std::string_view user_id, std::string_view name) const {
  DrawnParts parts = drawn_parts(user_id, name);
  return parts.user_id.empty() ? parts.name : parts.name + " (" + parts.user_id + ")";
}

}  // namespace tovren
