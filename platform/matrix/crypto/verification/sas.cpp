/*
 * Runs one side of a short authentication string exchange on libolm and turns derived bytes into
 * what people compare. The constructor makes the key pair, public_key gives the half to send, and
 * set_their_key must succeed before generate_bytes or mac can work. sas_emoji_indices cuts bytes
 * into positions in sas_emoji_table, and sas_decimals cuts them into three numbers. A bad received
 * key or MAC method comes back as a failure, while failing to create keys or derive bytes throws.
 */
#include "mx/crypto/verification/sas.h"

#include <olm/olm.h>

#include <cstring>
#include <stdexcept>

namespace mx::crypto {

// The position of an entry is its meaning: both devices turn the same index into a picture, so
// reordering the table would make matching exchanges look different. The 64 entries cover every
// 6-bit index.
const std::array<SasEmoji, 64>& sas_emoji_table() {
  static const std::array<SasEmoji, 64> table{{
      {"\U0001F436", "Dog"},        {"\U0001F431", "Cat"},        {"\U0001F981", "Lion"},
      {"\U0001F40E", "Horse"},      {"\U0001F984", "Unicorn"},    {"\U0001F437", "Pig"},
      {"\U0001F418", "Elephant"},   {"\U0001F430", "Rabbit"},     {"\U0001F43C", "Panda"},
      {"\U0001F413", "Rooster"},    {"\U0001F427", "Penguin"},    {"\U0001F422", "Turtle"},
      {"\U0001F41F", "Fish"},       {"\U0001F419", "Octopus"},    {"\U0001F98B", "Butterfly"},
      {"\U0001F337", "Flower"},     {"\U0001F333", "Tree"},       {"\U0001F335", "Cactus"},
      {"\U0001F344", "Mushroom"},   {"\U0001F30F", "Globe"},      {"\U0001F319", "Moon"},
      {"\u2601\uFE0F", "Cloud"},    {"\U0001F525", "Fire"},       {"\U0001F34C", "Banana"},
      {"\U0001F34E", "Apple"},      {"\U0001F353", "Strawberry"}, {"\U0001F33D", "Corn"},
      {"\U0001F355", "Pizza"},      {"\U0001F382", "Cake"},       {"\u2764\uFE0F", "Heart"},
      {"\U0001F600", "Smiley"},     {"\U0001F916", "Robot"},      {"\U0001F3A9", "Hat"},
      {"\U0001F453", "Glasses"},    {"\U0001F527", "Spanner"},    {"\U0001F385", "Santa"},
      {"\U0001F44D", "Thumbs Up"},  {"\u2602\uFE0F", "Umbrella"}, {"\u231B", "Hourglass"},
      {"\u23F0", "Clock"},          {"\U0001F381", "Gift"},       {"\U0001F4A1", "Light Bulb"},
      {"\U0001F4D5", "Book"},       {"\u270F\uFE0F", "Pencil"},   {"\U0001F4CE", "Paperclip"},
      {"\u2702\uFE0F", "Scissors"}, {"\U0001F512", "Lock"},       {"\U0001F511", "Key"},
      {"\U0001F528", "Hammer"},     {"\u260E\uFE0F", "Telephone"}, {"\U0001F3C1", "Flag"},
      {"\U0001F682", "Train"},      {"\U0001F6B2", "Bicycle"},    {"\u2708\uFE0F", "Aeroplane"},
      {"\U0001F680", "Rocket"},     {"\U0001F3C6", "Trophy"},     {"\u26BD", "Ball"},
      {"\U0001F3B8", "Guitar"},     {"\U0001F3BA", "Trumpet"},    {"\U0001F514", "Bell"},
      {"\u2693", "Anchor"},         {"\U0001F3A7", "Headphones"}, {"\U0001F4C1", "Folder"},
      {"\U0001F4CC", "Pin"},
  }};
  return table;
}

// Six bytes make 48 bits, and the top 42 are read as seven 6-bit groups, leaving the lowest six
// unused. The bytes 04 00 00 00 00 00 give 1 and then six zeros, which is Cat and six times Dog.
// Fewer than six bytes makes at() throw.
std::array<int, 7> sas_emoji_indices(const Bytes& b) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits = (bits << 8) | b.at(static_cast<std::size_t>(i));
  std::array<int, 7> out{};
  for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = static_cast<int>((bits >> (42 - 6 * i)) & 63);
  return out;
}

// Five bytes make 40 bits, read as three 13-bit groups with the lowest bit unused. Adding 1000
// puts each number between 1000 and 9191, so it always has four digits. The bytes 00 08 00 00 00
// give 1001, 1000, 1000.
std::array<int, 3> sas_decimals(const Bytes& b) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 5; ++i) bits = (bits << 8) | b.at(static_cast<std::size_t>(i));
  return {static_cast<int>(((bits >> 27) & 0x1FFF) + 1000), static_cast<int>(((bits >> 14) & 0x1FFF) + 1000),
          static_cast<int>(((bits >> 1) & 0x1FFF) + 1000)};
}

SasKeys::SasKeys() {
  Bytes random = random_bytes(olm_create_sas_random_length(sas_.get()));
  std::size_t r = olm_create_sas(sas_.get(), random.data(), random.size());
  // The private key comes from these bytes, so they are wiped before the result is looked at and
  // the throwing path leaves no copy either.
  wipe(random);
  if (r == olm_error()) throw std::runtime_error("could not create SAS keys");
}

std::string SasKeys::public_key() const {
  std::string out(olm_sas_pubkey_length(sas_.get()), '\0');
  olm_sas_get_pubkey(sas_.get(), out.data(), out.size());
  return out;
}

Status SasKeys::set_their_key(const std::string& their_key) {
  // libolm overwrites the key buffer it is given, so it works on a copy and the caller's string
  // stays whole.
  std::string buffer = their_key;
  if (olm_sas_set_their_key(sas_.get(), buffer.data(), buffer.size()) == olm_error())
    return fail(std::string("invalid verification key: ") + olm_sas_last_error(sas_.get()));
  return {};
}

// Both sides must pass the same info text to get the same bytes. The emoji need a count of at
// least 6 and the decimals at least 5.
Bytes SasKeys::generate_bytes(std::string_view info, std::size_t count) const {
  Bytes out(count);
  if (olm_sas_generate_bytes(sas_.get(), info.data(), info.size(), out.data(), out.size()) == olm_error())
    throw std::runtime_error("could not derive SAS bytes");
  return out;
}

Result<std::string> SasKeys::mac(std::string_view method, std::string_view input, std::string_view info) const {
  std::string out(olm_sas_mac_length(sas_.get()), '\0');
  std::size_t r;
  // The two methods differ in how libolm writes the MAC as base64, so their texts do not match for
  // the same input. Both sides must use the same method.
  if (method == "hkdf-hmac-sha256.v2")
    r = olm_sas_calculate_mac_fixed_base64(sas_.get(), input.data(), input.size(), info.data(), info.size(), out.data(),
                                           out.size());
  else if (method == "hkdf-hmac-sha256")
    r = olm_sas_calculate_mac(sas_.get(), input.data(), input.size(), info.data(), info.size(), out.data(), out.size());
  else
    return fail("unknown MAC method " + std::string(method));
  if (r == olm_error()) return fail(std::string("could not compute MAC: ") + olm_sas_last_error(sas_.get()));
  // The buffer starts out filled with zeros and base64 text contains none, so cutting at the first
  // zero drops any part libolm did not fill.
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace mx::crypto
