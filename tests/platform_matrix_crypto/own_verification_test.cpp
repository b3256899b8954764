// How a device of the account sees itself: verified only when the account's cross-signing vouches
// for it (its keys signed by the account's self-signing key, and the master key trusted here), never
// merely because it is this device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "mx/crypto/signing.h"
#include "relay_support.h"

using namespace mx::crypto;
using namespace crypto_test;

namespace {

const std::string kVerifyingAlice = "@alice:example.org";

class OwnVerificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovren-own-verification-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base = tmpl;
  }
  void TearDown() override {
    relay.clients.clear();
    std::filesystem::remove_all(base);
  }

  // A homeserver of its own, with empty stores, for each case.
  void fresh_relay(std::size_t n) {
    relay.clients.clear();
    relay = Relay{};
    relay.dir = base / std::to_string(n);
    std::filesystem::create_directories(relay.dir);
  }

  Client& set_up_cross_signing(const std::string& device) {
    Client& c = relay.add(kVerifyingAlice, device);
    c.sync();
    auto requests = c.machine->bootstrap_cross_signing(std::nullopt);
    EXPECT_TRUE(requests) << requests.error().text();
    if (requests) c.flush(*requests);
    return c;
  }

  // Another program of the account publishes cross-signing keys of its own and signs `device`
  // with them; none of its keys reaches this device.
  void foreign_cross_signing_signs(const std::string& device) {
    const Bytes master = random_bytes(32), self_signing = random_bytes(32);
    auto key = [](const char* usage, const Bytes& seed) {
      const std::string pub = ed25519_public_key_from_seed(seed);
      return json{{"user_id", kVerifyingAlice}, {"usage", {usage}}, {"keys", {{"ed25519:" + pub, pub}}}};
    };
    json self_key = key("self_signing", self_signing);
    sign_json_with_seed(self_key, kVerifyingAlice, master);
    relay.master[kVerifyingAlice] = key("master", master);
    relay.self_signing[kVerifyingAlice] = self_key;
    json& published = relay.device_keys[kVerifyingAlice][device];
    json signed_copy = published;
    signed_copy.erase("signatures");
    sign_json_with_seed(signed_copy, kVerifyingAlice, self_signing);
    for (auto& [kid, sig] : signed_copy["signatures"][kVerifyingAlice].items()) published["signatures"][kVerifyingAlice][kid] = sig;
    relay.changed(kVerifyingAlice);
  }

  // Both devices compare emoji and confirm: `a` signs `b` with its self-signing key, `b` trusts
  // the master key that `a` vouched for.
  void verify_by_sas(Client& a, Client& b) {
    a.sync();
    b.sync();
    auto request = a.machine->request_verification(kVerifyingAlice, b.device);
    ASSERT_TRUE(request) << request.error().text();
    a.flush({*request});
    const std::vector<std::string> incoming = b.sync().verification_requests;
    ASSERT_EQ(incoming.size(), 1u);
    const std::string flow = incoming[0];
    auto ready = b.machine->accept_verification_request(kVerifyingAlice, flow);
    ASSERT_TRUE(ready && *ready);
    b.flush({**ready});
    a.sync();
    auto start = a.machine->start_sas(kVerifyingAlice, flow);
    ASSERT_TRUE(start && *start);
    a.flush({**start});
    b.sync();
    auto accept = b.machine->accept_sas(kVerifyingAlice, flow);
    ASSERT_TRUE(accept && *accept);
    b.flush({**accept});
    a.sync();
    b.sync();
    a.sync();
    for (Client* c : {&a, &b}) {
      auto confirmed = c->machine->confirm_sas(kVerifyingAlice, flow);
      ASSERT_TRUE(confirmed) << confirmed.error().text();
      c->flush(*confirmed);
      (c == &a ? b : a).sync();
    }
    a.sync();
    b.sync();
    ASSERT_EQ(b.machine->verification(kVerifyingAlice, flow)->phase, VerificationPhase::Done);
  }

  // Key backup and recovery set up on `c`; the recovery key.
  std::string set_up_recovery(Client& c) {
    auto backup = c.machine->create_backup_version();
    EXPECT_TRUE(backup) << backup.error().text();
    if (backup) c.flush({*backup});
    auto recovery = c.machine->enable_recovery(std::nullopt);
    EXPECT_TRUE(recovery) << recovery.error().text();
    if (!recovery) return {};
    c.flush(recovery->requests);
    return recovery->recovery_key;
  }

  // A new device of the account that enters the recovery key.
  Client& recovering_device(const std::string& device, const std::string& recovery_key) {
    Client& c = relay.add(kVerifyingAlice, device);
    c.sync();
    auto recovered = c.machine->recover_with_secret(recovery_key, relay.account_data[kVerifyingAlice]);
    EXPECT_TRUE(recovered) << recovered.error().text();
    c.flush();  // the signature of its own keys, by the recovered self-signing key
    return c;
  }

  // Secret storage takes this device's cross-signing keys: `written` of them now, none a second time.
  void store_cross_signing_keys(Client& c, std::size_t written) {
    auto update = c.machine->cross_signing_to_secret_storage(relay.account_data[kVerifyingAlice]);
    ASSERT_EQ(update.kind, SecretStorageUpdate::Kind::Ready);
    EXPECT_EQ(update.requests.size(), written);
    c.flush(update.requests);
    auto again = c.machine->cross_signing_to_secret_storage(relay.account_data[kVerifyingAlice]);
    EXPECT_EQ(again.kind, SecretStorageUpdate::Kind::Ready);
    EXPECT_TRUE(again.requests.empty()) << "stored keys written again";
  }

  std::filesystem::path base;
  Relay relay;
};

TEST_F(OwnVerificationTest, ThisDeviceIsVerifiedOnlyWhenTheAccountsCrossSigningVouchesForIt) {
  struct Case {
    const char* what;
    std::function<Client&()> arrange;  // the device asked
    std::string state;
    bool cross_signed;  // its keys carry the published self-signing key's signature
  };
  const Case cases[] = {
      {"no cross-signing on the account",
       [&]() -> Client& {
         Client& c = relay.add(kVerifyingAlice, "ALONE");
         c.sync();
         return c;
       },
       "Unknown", false},
      {"cross-signing set up here, before any key query brings the signature back",
       [&]() -> Client& { return set_up_cross_signing("FIRST"); }, "Verified", true},
      {"a second device not yet signed",
       [&]() -> Client& {
         set_up_cross_signing("FIRST");
         Client& second = relay.add(kVerifyingAlice, "SECOND");
         second.sync();
         return second;
       },
       "Unverified", false},
      {"a second device signed by the self-signing key after comparing emoji",
       [&]() -> Client& {
         Client& first = set_up_cross_signing("FIRST");
         Client& second = relay.add(kVerifyingAlice, "SECOND");
         verify_by_sas(first, second);
         second.sync();  // its keys come back with the first device's signature
         return second;
       },
       "Verified", true},
      {"signed by a self-signing key whose master key is not trusted here",
       [&]() -> Client& {
         Client& c = relay.add(kVerifyingAlice, "LONE");
         c.sync();
         foreign_cross_signing_signs("LONE");
         c.sync();
         return c;
       },
       "Unverified", true},
      {"a second device that took the keys from recovery",
       [&]() -> Client& {
         Client& first = set_up_cross_signing("FIRST");
         auto backup = first.machine->create_backup_version();
         EXPECT_TRUE(backup);
         if (backup) first.flush({*backup});
         auto recovery = first.machine->enable_recovery(std::nullopt);
         EXPECT_TRUE(recovery) << recovery.error().text();
         first.flush(recovery->requests);
         Client& second = relay.add(kVerifyingAlice, "SECOND");
         second.sync();
         auto recovered = second.machine->recover_with_secret(recovery->recovery_key, relay.account_data[kVerifyingAlice]);
         EXPECT_TRUE(recovered) << recovered.error().text();
         second.flush();  // the signature of its own keys, by the recovered self-signing key
         return second;
       },
       "Verified", true},
      {"a second device that recovered, with verification set up after recovery (a restart between)",
       [&]() -> Client& {
         Client& first = relay.add(kVerifyingAlice, "FIRST");
         first.sync();
         const std::string key = set_up_recovery(first);
         EXPECT_EQ(first.machine->cross_signing_to_secret_storage(relay.account_data[kVerifyingAlice]).requests.size(), 0u);
         first.reopen();  // the storage key is kept with the device's other keys
         auto requests = first.machine->bootstrap_cross_signing(std::nullopt);
         EXPECT_TRUE(requests) << requests.error().text();
         if (requests) first.flush(*requests);
         store_cross_signing_keys(first, 3);
         return recovering_device("SECOND", key);
       },
       "Verified", true},
      {"a second device that recovered, with recovery set up elsewhere and its key entered where verification was set up",
       [&]() -> Client& {
         Client& other = relay.add(kVerifyingAlice, "OTHER");
         other.sync();
         const std::string key = set_up_recovery(other);
         Client& first = set_up_cross_signing("FIRST");
         EXPECT_EQ(first.machine->cross_signing_to_secret_storage(relay.account_data[kVerifyingAlice]).kind,
                   SecretStorageUpdate::Kind::KeyNotHere);
         auto recovered = first.machine->recover_with_secret(key, relay.account_data[kVerifyingAlice]);
         EXPECT_TRUE(recovered) << recovered.error().text();
         store_cross_signing_keys(first, 3);
         return recovering_device("SECOND", key);
       },
       "Verified", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    fresh_relay(i);
    Client& device = c.arrange();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(device.machine->own_verification_state(), c.state);
    auto own = device.machine->device(kVerifyingAlice, device.device);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->verified, c.state == "Verified") << "the device list tells the same";
    EXPECT_EQ(own->cross_signed, c.cross_signed);
    device.reopen();
    EXPECT_EQ(device.machine->own_verification_state(), c.state) << "after a restart";
  }
}

}  // namespace
