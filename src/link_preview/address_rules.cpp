#include "link_preview/address_rules.h"

#include <array>

namespace tovren::link_preview {
namespace {

struct Range4 {
  std::uint32_t base;
  int prefix;
};

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

constexpr std::array<Range4, 14> refused_ipv4{{
    {v4(0, 0, 0, 0), 8},        // this network
    {v4(10, 0, 0, 0), 8},       // private
    {v4(100, 64, 0, 0), 10},    // shared address space
    {v4(127, 0, 0, 0), 8},      // loopback
    {v4(169, 254, 0, 0), 16},   // link-local
    {v4(172, 16, 0, 0), 12},    // private
    {v4(192, 0, 0, 0), 24},     // protocol assignments
    {v4(192, 0, 2, 0), 24},     // documentation
    {v4(192, 168, 0, 0), 16},   // private
    {v4(198, 18, 0, 0), 15},    // benchmarking
    {v4(198, 51, 100, 0), 24},  // documentation
    {v4(203, 0, 113, 0), 24},   // documentation
    {v4(224, 0, 0, 0), 4},      // multicast
    {v4(240, 0, 0, 0), 4},      // reserved, 255.255.255.255 included
}};

bool in_range(std::uint32_t address, const Range4& r) {
  const std::uint32_t mask = r.prefix == 0 ? 0 : ~std::uint32_t(0) << (32 - r.prefix);
  return (address & mask) == (r.base & mask);
}

std::uint32_t ipv4_at(const Q_IPV6ADDR& a, int first_byte) {
  return (std::uint32_t(a[first_byte]) << 24) | (std::uint32_t(a[first_byte + 1]) << 16) | (std::uint32_t(a[first_byte + 2]) << 8) |
         std::uint32_t(a[first_byte + 3]);
}

bool bytes_zero(const Q_IPV6ADDR& a, int from, int to) {
  for (int i = from; i < to; ++i)
    if (a[i] != 0) return false;
  return true;
}

bool is_public_ipv6(const Q_IPV6ADDR& a) {
  // IPv4-mapped ::ffff:a.b.c.d: only the IPv4 part counts.
  if (bytes_zero(a, 0, 10) && a[10] == 0xff && a[11] == 0xff) return is_public_ipv4(ipv4_at(a, 12));
  // ::/96: unspecified, loopback and IPv4-compatible addresses.
  if (bytes_zero(a, 0, 12)) return false;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;  // fe80::/10 link-local
  if (a[0] == 0xff) return false;                           // ff00::/8 multicast
  if ((a[0] & 0xfe) == 0xfc) return false;                  // fc00::/7 unique local
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) return false;  // 2001:db8::/32
  // NAT64 well-known prefix 64:ff9b::/96: the last 32 bits are the IPv4 host it translates to.
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && bytes_zero(a, 4, 12)) return is_public_ipv4(ipv4_at(a, 12));
  // Local-use NAT64 64:ff9b:1::/48: networks place the IPv4 address either in the last 32 bits
  // (a /96 inside it) or, for the /48 itself, in bytes 6-7 and 9-10 around the zero "u" byte
  // (left empty when the last 32 bits carry it).
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && a[4] == 0x00 && a[5] == 0x01) {
    const std::uint32_t at_48 = (std::uint32_t(a[6]) << 24) | (std::uint32_t(a[7]) << 16) | (std::uint32_t(a[9]) << 8) | a[10];
    return is_public_ipv4(ipv4_at(a, 12)) && (at_48 == 0 || is_public_ipv4(at_48));
  }
  // 6to4 2002:AABB:CCDD::/48 relays to the IPv4 host AA.BB.CC.DD.
  if (a[0] == 0x20 && a[1] == 0x02) return is_public_ipv4(ipv4_at(a, 2));
  return true;
}

}  // namespace

bool is_public_ipv4(std::uint32_t address) {
  for (const Range4& r : refused_ipv4)
    if (in_range(address, r)) return false;
  return true;
}

bool is_public_address(const QHostAddress& address) {
  switch (address.protocol()) {
    case QAbstractSocket::IPv4Protocol: return is_public_ipv4(address.toIPv4Address());
    case QAbstractSocket::IPv6Protocol: return is_public_ipv6(address.toIPv6Address());
    default: return false;
  }
}

}  // namespace tovren::link_preview
