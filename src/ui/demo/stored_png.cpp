#include "ui/demo/stored_png.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tovren::ui::demo {

namespace {

char* put_u32(char* at, std::uint32_t value) {
  at[0] = static_cast<char>(value >> 24);
  at[1] = static_cast<char>(value >> 16);
  at[2] = static_cast<char>(value >> 8);
  at[3] = static_cast<char>(value);
  return at + 4;
}

// Closes the chunk whose length field starts at `chunk` and whose data ends at `end`: its CRC
// covers the type and the data.
char* end_chunk(char* chunk, char* end) {
  const auto* type = reinterpret_cast<const Bytef*>(chunk + 4);
  return put_u32(end, static_cast<std::uint32_t>(::crc32(0, type, static_cast<uInt>(end - (chunk + 4)))));
}

}  // namespace

QByteArray stored_png(const QImage& image) {
  if (image.isNull()) return {};
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  const qsizetype row_bytes = static_cast<qsizetype>(rgba.width()) * 4;
  // The image data: each row after its filter byte (none), in a zlib stream of stored deflate
  // blocks of at most 65,535 bytes, written in place in the file's one buffer.
  const qsizetype raw_size = (row_bytes + 1) * rgba.height();
  constexpr qsizetype block_limit = 65535;
  const qsizetype blocks = (raw_size + block_limit - 1) / block_limit;
  const qsizetype idat_size = 2 + blocks * 5 + raw_size + 4;
  QByteArray png(8 + (12 + 13) + (12 + idat_size) + 12, Qt::Uninitialized);
  char* at = png.data();
  std::memcpy(at, "\x89PNG\r\n\x1a\n", 8);
  at += 8;

  char* chunk = at;
  at = put_u32(at, 13);
  std::memcpy(at, "IHDR", 4);
  at = put_u32(at + 4, static_cast<std::uint32_t>(rgba.width()));
  at = put_u32(at, static_cast<std::uint32_t>(rgba.height()));
  const char header_rest[5] = {8, 6, 0, 0, 0};  // 8 bits per sample, RGBA, deflate, adaptive filtering, no interlace
  std::memcpy(at, header_rest, 5);
  at = end_chunk(chunk, at + 5);

  chunk = at;
  at = put_u32(at, static_cast<std::uint32_t>(idat_size));
  std::memcpy(at, "IDAT", 4);
  at += 4;
  *at++ = '\x78';
  *at++ = '\x01';
  uLong adler = ::adler32(0, nullptr, 0);
  qsizetype left = raw_size;
  qsizetype left_in_block = 0;
  auto put = [&](const char* from, qsizetype size) {
    while (size > 0) {
      if (left_in_block == 0) {
        left_in_block = std::min(block_limit, left);
        *at++ = static_cast<char>(left_in_block == left ? 1 : 0);
        *at++ = static_cast<char>(left_in_block & 0xFF);
        *at++ = static_cast<char>(left_in_block >> 8);
        *at++ = static_cast<char>(~left_in_block & 0xFF);
        *at++ = static_cast<char>((~left_in_block >> 8) & 0xFF);
      }
      const qsizetype part = std::min(size, left_in_block);
      std::memcpy(at, from, static_cast<std::size_t>(part));
      adler = ::adler32(adler, reinterpret_cast<const Bytef*>(from), static_cast<uInt>(part));
      at += part;
      from += part;
      size -= part;
      left_in_block -= part;
      left -= part;
    }
  };
  const char no_filter = 0;
  for (int y = 0; y < rgba.height(); ++y) {
    put(&no_filter, 1);
    put(reinterpret_cast<const char*>(rgba.constScanLine(y)), row_bytes);
  }
  at = put_u32(at, static_cast<std::uint32_t>(adler));
  at = end_chunk(chunk, at);

  chunk = at;
  at = put_u32(at, 0);
  std::memcpy(at, "IEND", 4);
  at = end_chunk(chunk, at + 4);
  Q_ASSERT(at == png.constData() + png.size());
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
