// Which addresses a link preview may connect to: none of the user's own machine, local network,
// multicast or reserved ranges. IPv6 forms that carry an IPv4 address (IPv4-mapped, NAT64 and 6to4)
// are judged by that IPv4 address, so a private IPv4 host cannot be reached through them.
#pragma once

#include <QHostAddress>

#include <cstdint>

namespace tovren::link_preview {

// `address` in host byte order (127.0.0.1 is 0x7F000001).
bool is_public_ipv4(std::uint32_t address);
// An IPv4 or IPv6 address; anything else (a null address) is not public.
bool is_public_address(const QHostAddress& address);

}  // namespace tovren::link_preview
