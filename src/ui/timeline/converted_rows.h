// Message text: the forms of a row that cost the most to make (the body as the row draws it, its
// spoken label), made once per version of what they are made from and kept within a bound in
// bytes, each only while its room's conversation is kept. A row the list hands to its delegate
// again, or a pass that changes other rows, takes them from here; a message whose content changed
// (an edit, "Show more") is made anew.
#pragma once

#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/bounded_cache.h"

namespace tovren::ui {

class ConvertedRows {
 public:
  static constexpr std::size_t max_bytes = std::size_t{16} << 20;

  ConvertedRows() = default;
  ConvertedRows(const ConvertedRows&) = delete;
  ConvertedRows& operator=(const ConvertedRows&) = delete;
  ~ConvertedRows();

  // Which form of the row.
  enum class Form : char { BodyText = 'b', AccessibleLabel = 'a' };

  // The form of the row under `row_key` in room `room_id` for `version` (what the form is made
  // from, hashed): held, or made by `make` and held, marked with `names_rooms()` (asked only then):
  // whether the form may draw a room's name or address, so that it goes when the rooms change.
  QVariant get(Form form, const std::string& room_id, const std::string& row_key, std::size_t version,
               const std::function<QVariant()>& make, const std::function<bool()>& names_rooms);
  // The forms of rooms `kept` does not tell go: their messages are no longer held, and a room
  // opened again converts the rows it draws anew.
  void keep_rooms(const std::function<bool(const std::string& room_id)>& kept);
  // A room was renamed, added or given an address: the forms that may name rooms go, the others stay.
  void forget_room_names();
  // Whether the row's body is held (as made for the rooms and own user of now).
  bool holds_body(const std::string& row_key) const;
  // Every form goes: what they were all made with (the own user) changed.
  void clear();
  std::size_t bytes() const { return cache_.bytes(); }
  std::size_t size() const { return cache_.size(); }

 private:
  struct Made {
    std::size_t version;
    QVariant value;
    bool names_rooms;
    std::string room_id;
  };
  static std::string key_of(Form form, const std::string& row_key);
  BoundedCache<Made> cache_{max_bytes};
};

// The bytes a converted form holds: its texts (a body text's HTML, a list's items as well).
std::size_t converted_bytes(const QVariant& value);

// A running hash of the parts a form is made from.
class VersionHash {
 public:
  VersionHash& add(std::string_view text);
  VersionHash& add(bool flag) { return add(static_cast<std::size_t>(flag)); }
  VersionHash& add(std::size_t value);
  std::size_t value() const { return hash_; }

 private:
  std::size_t hash_ = 0x9E3779B97F4A7C15ull;
};

}  // namespace tovren::ui
