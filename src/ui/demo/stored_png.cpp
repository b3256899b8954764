#include "ui/demo/stored_png.h"

#include <QFile>

#include <array>
#include <cstdint>

namespace tovren::ui::demo {

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

std::uint32_t crc32(const char* data, qsizetype size, std::uint32_t crc = 0xFFFFFFFFu) {
  for (qsizetype i = 0; i < size; ++i)
    crc = crc_table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
  return crc;
}

void append_u32(QByteArray& out, std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
  out.append(bytes, 4);
}

void append_chunk(QByteArray& out, const char type[4], const QByteArray& data) {
  append_u32(out, static_cast<std::uint32_t>(data.size()));
  const qsizetype start = out.size();
  out.append(type, 4);
  out.append(data);
  append_u32(out, crc32(out.constData() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// A zlib stream of stored deflate blocks (at most 65,535 bytes each) holding `raw`.
QByteArray stored_zlib(const QByteArray& raw) {
  QByteArray out;
  out.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
  out.append('\x78');
  out.append('\x01');
  qsizetype at = 0;
  do {
    const qsizetype length = std::min<qsizetype>(65535, raw.size() - at);
    const bool last = at + length == raw.size();
    out.append(static_cast<char>(last ? 1 : 0));
    out.append(static_cast<char>(length & 0xFF));
    out.append(static_cast<char>(length >> 8));
    out.append(static_cast<char>(~length & 0xFF));
    out.append(static_cast<char>((~length >> 8) & 0xFF));
    out.append(raw.constData() + at, length);
    at += length;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (char c : raw) {
    a = (a + static_cast<std::uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  append_u32(out, (b << 16) | a);
  return out;
}

}  // namespace

QByteArray stored_png(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  const qsizetype row_bytes = static_cast<qsizetype>(rgba.width()) * 4;
  QByteArray raw;
  raw.reserve((row_bytes + 1) * rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    raw.append('\0');  // no filter
    raw.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), row_bytes);
  }
  QByteArray header;
  append_u32(header, static_cast<std::uint32_t>(rgba.width()));
  append_u32(header, static_cast<std::uint32_t>(rgba.height()));
  header.append('\x08');  // bits per sample
  header.append('\x06');  // RGBA
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  append_chunk(png, "IHDR", header);
  append_chunk(png, "IDAT", stored_zlib(raw));
  append_chunk(png, "IEND", {});
  return png;
}

bool write_stored_png(const QImage& image, const QString& path) {
  const QByteArray png = stored_png(image);
  if (png.isEmpty()) return false;
  // A plain file, as the image writer wrote it: the demo's files are temporary, nothing to sync.
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(png) == png.size() && file.flush();
}

}  // namespace tovren::ui::demo
