#include "ui/timeline/converted_rows.h"

#include <QVariantList>

#include "ui/controls/message_row_items.h"

namespace tovren::ui {

std::string ConvertedRows::key_of(Form form, const std::string& row_key) {
  std::string key;
  key.reserve(row_key.size() + 1);
  key += static_cast<char>(form);
  key += row_key;
  return key;
}

QVariant ConvertedRows::get(Form form, const std::string& row_key, std::size_t version, const std::function<QVariant()>& make,
                            const std::function<bool()>& names_rooms) {
  const std::string key = key_of(form, row_key);
  if (const Made* made = cache_.find(key); made && made->version == version) return made->value;
  QVariant value = make();
  cache_.put(key, Made{version, value, names_rooms()}, converted_bytes(value));
  return value;
}

void ConvertedRows::forget_room_names() {
  cache_.erase_if([](const Made& made) { return made.names_rooms; });
}

bool ConvertedRows::holds_body(const std::string& row_key) const { return cache_.holds(key_of(Form::BodyText, row_key)); }

std::size_t converted_bytes(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return static_cast<std::size_t>(value.toString().size()) * sizeof(QChar) + 32;
    case QMetaType::QVariantList: {
      std::size_t bytes = 0;
      for (const QVariant& item : value.toList()) bytes += converted_bytes(item) + 16;
      return bytes;
    }
    default:
      if (value.metaType() == QMetaType::fromType<MessageBodyText>())
        return static_cast<std::size_t>(value.value<MessageBodyText>().html.size()) * sizeof(QChar) + sizeof(MessageBodyText) + 32;
      return sizeof(QVariant);
  }
}

VersionHash& VersionHash::add(std::string_view text) {
  add(std::hash<std::string_view>{}(text));
  return add(text.size());
}

VersionHash& VersionHash::add(std::size_t value) {
  hash_ ^= value + 0x9E3779B97F4A7C15ull + (hash_ << 6) + (hash_ >> 2);
  return *this;
}

}  // namespace tovren::ui
