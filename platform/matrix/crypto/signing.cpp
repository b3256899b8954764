/*
 * Reduces a JSON object to the exact bytes a signature covers, and makes and checks ed25519
 * signatures over them with libolm. Signing and verifying both take their bytes from
 * signable_text, which is what makes the two sides agree. sign_json leaves the signature itself to
 * a callback, and sign_json_with_seed supplies one that works from a seed. The seed functions load
 * a fresh libolm object on each call, so no key stays in memory here between calls.
 */
#include "mx/crypto/signing.h"

#include <olm/olm.h>

#include <vector>

namespace mx::crypto {
namespace {

// 9007199254740991, the top of the range in which a double holds every integer exactly.
constexpr std::int64_t kMaxCanonicalInteger = (std::int64_t{1} << 53) - 1;

// Walks nested values depth first and stops at the first bad one. A float is refused even when it
// is whole, so 1.0 fails where 1 passes. Iterating an object visits its values only; keys and
// strings get their UTF-8 check later, in dump.
Status check_canonical(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::number_float:
      return fail("canonical JSON allows no fractional numbers");
    case nlohmann::json::value_t::number_integer:
      if (v.get<std::int64_t>() > kMaxCanonicalInteger || v.get<std::int64_t>() < -kMaxCanonicalInteger)
        return fail("integer out of the canonical JSON range");
      return {};
    // Unsigned values need their own case: one above the int64 range would turn negative if read
    // as signed and could slip past the upper limit.
    case nlohmann::json::value_t::number_unsigned:
      if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxCanonicalInteger))
        return fail("integer out of the canonical JSON range");
      return {};
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array:
      for (const auto& child : v) {
        if (auto s = check_canonical(child); !s) return s;
      }
      return {};
    default:
      return {};
  }
}

}  // namespace

Result<std::string> canonical_json(const nlohmann::json& value) {
  // This has to come before dump, which would write floats and large integers without complaint.
  if (auto s = check_canonical(value); !s) return std::unexpected(s.error());
  try {
    // nlohmann keeps object keys in a std::map, so they come out sorted by bytes, which for UTF-8 is
    // code point order.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    // The strict error handler makes dump throw on bad UTF-8, and the exception ends here as an
    // ordinary failure.
    return fail("text is not valid UTF-8");
  }
}

Result<std::string> signable_text(const nlohmann::json& object) {
  if (!object.is_object()) return fail("only objects can be signed");
  // The members are erased from a copy, so the caller's object keeps its signatures. Erasing an
  // absent member does nothing.
  nlohmann::json copy = object;
  copy.erase("signatures");
  copy.erase("unsigned");
  return canonical_json(copy);
}

Status sign_json(nlohmann::json& object, const std::string& user_id, const std::string& key_name,
                 const Ed25519Signer& signer) {
  // The text is taken before the object is touched, so a failure leaves the object as it was.
  auto text = signable_text(object);
  if (!text) return std::unexpected(text.error());
  // Missing levels are created on the way down and signatures by other users or keys stay, but one
  // under the same user and key name is replaced.
  object["signatures"][user_id]["ed25519:" + key_name] = signer(*text);
  return {};
}

bool verify_ed25519(std::string_view public_key_base64, std::string_view message, std::string_view signature_base64) {
  // libolm builds its utility object inside memory supplied by the caller, so this buffer has to
  // outlive the utility pointer.
  std::vector<std::uint8_t> memory(olm_utility_size());
  OlmUtility* utility = olm_utility(memory.data());
  std::string signature(signature_base64);  // olm overwrites the signature buffer
  std::size_t r = olm_ed25519_verify(utility, public_key_base64.data(), public_key_base64.size(), message.data(),
                                     message.size(), signature.data(), signature.size());
  olm_clear_utility(utility);
  // A malformed key or signature also makes libolm return its error value, so false covers these
  // as well as a signature that does not match.
  return r != olm_error();
}

Status verify_json_signature(const nlohmann::json& object, const std::string& user_id, const std::string& key_name,
                             std::string_view public_key_base64) {
  if (!object.is_object()) return fail("signed value is not an object");
  const std::string key_id = "ed25519:" + key_name;
  // Each level's type is tested before the next lookup, so an oddly shaped object gives a failure
  // with a reason and not a JSON exception.
  auto sigs = object.find("signatures");
  if (sigs == object.end() || !sigs->is_object()) return fail("no signatures");
  auto by_user = sigs->find(user_id);
  if (by_user == sigs->end() || !by_user->is_object()) return fail("no signature by " + user_id);
  auto sig = by_user->find(key_id);
  if (sig == by_user->end() || !sig->is_string()) return fail("no signature with key " + key_id);
  auto text = signable_text(object);
  if (!text) return std::unexpected(text.error());
  if (!verify_ed25519(public_key_base64, *text, sig->get<std::string>()))
    return fail("signature by " + key_id + " does not verify");
  return {};
}

}  // namespace mx::crypto

#include <olm/pk.h>

#include "mx/crypto/olm/olm_object.h"
#include "mx/primitives/primitives.h"

namespace mx::crypto {
namespace {
using PkSigning = OlmObject<OlmPkSigning, olm_pk_signing_size, olm_pk_signing, olm_clear_pk_signing>;

// Loads the seed into the signing object and returns the matching public key as base64 text. The
// object cannot sign until this has run.
std::string init_signing(PkSigning& signing, const std::vector<std::uint8_t>& seed) {
  std::string pub(olm_pk_signing_public_key_length(), '\0');
  Bytes copy = seed;
  olm_pk_signing_key_from_seed(signing.get(), pub.data(), pub.size(), copy.data(), copy.size());
  wipe(copy);
  return pub;
}
}  // namespace

std::string ed25519_public_key_from_seed(const std::vector<std::uint8_t>& seed) {
  PkSigning signing;
  return init_signing(signing, seed);
}

std::string ed25519_sign_with_seed(const std::vector<std::uint8_t>& seed, std::string_view message) {
  PkSigning signing;
  // Called for its effect on the signing object; the public key it returns is not needed here.
  init_signing(signing, seed);
  std::string sig(olm_pk_signature_length(), '\0');
  olm_pk_sign(signing.get(), reinterpret_cast<const std::uint8_t*>(message.data()), message.size(),
              reinterpret_cast<std::uint8_t*>(sig.data()), sig.size());
  return sig;
}

Status sign_json_with_seed(nlohmann::json& object, const std::string& user_id, const std::vector<std::uint8_t>& seed) {
  std::string pub = ed25519_public_key_from_seed(seed);
  // The public key doubles as the key name, so the entry is filed under "ed25519:" plus that key.
  // The callback borrows the seed, which is fine because sign_json calls it before returning.
  return sign_json(object, user_id, pub, [&](std::string_view m) { return ed25519_sign_with_seed(seed, m); });
}

}  // namespace mx::crypto
