#include "link_preview/address_rules.h"

#include <gtest/gtest.h>

namespace tovren::link_preview {
namespace {

struct AddressCase {
  const char* address;
  bool is_public;
};

// Every refused range at its edges, the public neighbours, and the IPv6 forms that carry an IPv4
// address (mapped, NAT64, 6to4), which count as the address they carry.
const AddressCase cases[] = {
    {"0.0.0.0", false},         {"0.255.255.255", false},   {"10.0.0.1", false},       {"10.255.255.255", false},
    {"100.64.0.1", false},      {"100.127.255.255", false}, {"100.128.0.1", true},     {"100.63.255.255", true},
    {"127.0.0.1", false},       {"127.255.255.254", false}, {"169.254.1.1", false},    {"169.253.0.1", true},
    {"172.16.0.1", false},      {"172.31.255.255", false},  {"172.32.0.1", true},      {"172.15.255.255", true},
    {"192.0.0.8", false},       {"192.0.2.1", false},       {"192.0.3.1", true},       {"192.168.1.1", false},
    {"198.18.0.1", false},      {"198.19.255.255", false},  {"198.20.0.1", true},      {"198.51.100.7", false},
    {"203.0.113.9", false},     {"224.0.0.1", false},       {"239.255.255.255", false}, {"240.0.0.1", false},
    {"255.255.255.255", false}, {"8.8.8.8", true},          {"93.184.216.34", true},
    {"::", false},              {"::1", false},             {"::10.0.0.1", false},     {"::8.8.8.8", false},
    {"::ffff:192.168.1.1", false}, {"::ffff:127.0.0.1", false}, {"::ffff:8.8.8.8", true},
    {"fe80::1", false},         {"febf::1", false},         {"fec0::1", true},         {"ff02::1", false},
    {"fc00::1", false},         {"fd00::1", false},         {"2001:db8::1", false},    {"2001:db9::1", true},
    {"2606:4700::1111", true},
    // NAT64 well-known prefix: the last 32 bits decide.
    {"64:ff9b::1", false},      {"64:ff9b::7f00:1", false}, {"64:ff9b::a00:1", false}, {"64:ff9b::c0a8:101", false},
    {"64:ff9b::808:808", true},
    // Local-use NAT64: either placement of the IPv4 address.
    {"64:ff9b:1::7f00:1", false}, {"64:ff9b:1::808:808", true}, {"64:ff9b:1:7f00:1:0:808:808", false},
    // 6to4: bits 16-47.
    {"2002:7f00:1::1", false},  {"2002:a00:1::1", false},   {"2002:c0a8:101::", false}, {"2002:808:808::1", true},
};

TEST(PublicAddressRule, JudgesEachRangeAndEmbeddedIPv4) {
  for (const AddressCase& c : cases) {
    QHostAddress address;
    ASSERT_TRUE(address.setAddress(QString::fromLatin1(c.address))) << c.address;
    EXPECT_EQ(is_public_address(address), c.is_public) << c.address;
  }
}

TEST(PublicAddressRule, NullAddressIsNotPublic) { EXPECT_FALSE(is_public_address(QHostAddress())); }

}  // namespace
}  // namespace tovren::link_preview
