/*
 * Keeps converted row forms in a bounded cache and counts their estimated bytes per thread. A
 * lookup compares the stored version with the caller's and runs the maker only on a mismatch.
 * Whatever alters a cache goes through tallied, and the destructor takes off the rest, so the
 * thread's total stays the sum of its live caches.
 */
#include "ui/timeline/converted_rows.h"

#include <QVariantList>

#include "ui/controls/message_row_items.h"
#include "ui/test_seams.h"

namespace tovren::ui {

namespace {
// What every ConvertedRows of this thread holds: the timeline's and the thread pane's.
thread_local std::size_t thread_converted_bytes = 0;

// Keeps the thread's tally while `change` alters `cache`.
template <class Cache, class Change>
void tallied(Cache& cache, Change change) {
  // Measured before and after, because a put may also replace or evict entries, so the size of the
  // new entry alone would not give the difference.
  thread_converted_bytes -= cache.bytes();
  change();
  thread_converted_bytes += cache.bytes();
}
}  // namespace

std::size_t converted_row_bytes() { return thread_converted_bytes; }

// The tally is thread-local, so a cache must be destroyed on the thread that filled it.
ConvertedRows::~ConvertedRows() { thread_converted_bytes -= cache_.bytes(); }

void ConvertedRows::clear() {
  tallied(cache_, [&] { cache_.clear(); });
}

// The form's letter goes first, so both forms of a row have their own entry: row "m1" gives "bm1"
// and "am1".
std::string ConvertedRows::key_of(Form form, const std::string& row_key) {
  std::string key;
  key.reserve(row_key.size() + 1);
  key += static_cast<char>(form);
  key += row_key;
  return key;
}

QVariant ConvertedRows::get(Form form, const std::string& room_id, const std::string& row_key, std::size_t version,
                            const std::function<QVariant()>& make, const std::function<bool()>& names_rooms) {
  // The version is not part of the key, so a newer version overwrites the old form.
  const std::string key = key_of(form, row_key);
  if (const Made* made = cache_.find(key); made && made->version == version) return made->value;
  QVariant value = make();
  tallied(cache_, [&] { cache_.put(key, Made{version, value, names_rooms(), room_id}, converted_bytes(value) + room_id.size()); });
  return value;
}

void ConvertedRows::forget_room_names() {
  tallied(cache_, [&] { cache_.erase_if([](const Made& made) { return made.names_rooms; }); });
}

void ConvertedRows::keep_rooms(const std::function<bool(const std::string& room_id)>& kept) {
  tallied(cache_, [&] { cache_.erase_if([&](const Made& made) { return !kept(made.room_id); }); });
}

// Does not look at the version: a body made from older content counts as held too.
bool ConvertedRows::holds_body(const std::string& row_key) const { return cache_.holds(key_of(Form::BodyText, row_key)); }

std::size_t converted_bytes(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      // An estimate: ten characters count 10 * 2 + 32 = 52 bytes, and a list of two such texts 2 *
      // (52 + 16) = 136.
      return static_cast<std::size_t>(value.toString().size()) * sizeof(QChar) + 32;
    case QMetaType::QVariantList: {
      std::size_t bytes = 0;
      for (const QVariant& item : value.toList()) bytes += converted_bytes(item) + 16;
      return bytes;
    }
    default:
      // This type's id is assigned at run time, so it cannot be a case label.
      if (value.metaType() == QMetaType::fromType<MessageBodyText>())
        return static_cast<std::size_t>(value.value<MessageBodyText>().html.size()) * sizeof(QChar) + sizeof(MessageBodyText) + 32;
      return sizeof(QVariant);
  }
}

VersionHash& VersionHash::add(std::string_view text) {
  // The length is mixed in after the text's hash, so each text takes two steps.
  add(std::hash<std::string_view>{}(text));
  return add(text.size());
}

VersionHash& VersionHash::add(std::size_t value) {
  // Mixes in the hash so far, so the same parts in another order give another value.
  hash_ ^= value + 0x9E3779B97F4A7C15ull + (hash_ << 6) + (hash_ >> 2);
  return *this;
}

}  // namespace tovren::ui
