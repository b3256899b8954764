// A tiny in-memory stand-in for the homeserver's key and to-device endpoints, so OlmMachines can talk.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mx/crypto/olm_machine.h"

namespace crypto_test {

using mx::crypto::OlmMachine;
using mx::crypto::OutgoingRequest;
using mx::crypto::RequestKind;
using nlohmann::json;

struct Relay;

struct Client {
  Relay* relay = nullptr;
  std::string user;
  std::string device;
  std::filesystem::path store;
  mx::crypto::Bytes key;
  std::unique_ptr<OlmMachine> machine;
  std::vector<mx::crypto::SyncOutcome> outcomes;

  void reopen();
  // Sends everything the machine wants sent, and what `extra` holds, until it is quiet.
  void flush(std::vector<OutgoingRequest> extra = {});
  mx::crypto::SyncOutcome sync();
};

struct Relay {
  std::filesystem::path dir;
  std::int64_t now_ms = 1700000000000;
  std::map<std::string, std::map<std::string, json>> device_keys;
  std::map<std::string, std::map<std::string, std::map<std::string, json>>> otks;  // user, device, key id
  std::map<std::string, std::map<std::string, std::map<std::string, json>>> fallback;
  std::map<std::pair<std::string, std::string>, std::vector<json>> inbox;
  std::map<std::pair<std::string, std::string>, std::set<std::string>> changes;  // per device: changed users
  std::map<std::string, json> master, self_signing, user_signing;
  std::map<std::string, std::map<std::string, json>> account_data;
  std::map<std::string, std::vector<json>> rooms;
  std::map<std::string, json> backup_versions;
  std::map<std::string, json> backup_keys;  // version -> rooms
  std::vector<std::unique_ptr<Client>> clients;
  int counter = 0;
  bool hold_to_device = false;  // keep to-device messages undelivered (late keys)

  Client& add(const std::string& user, const std::string& device);
  json handle(Client& from, const OutgoingRequest& r);
  void changed(const std::string& user);
  std::string send_room_event(const std::string& room, const std::string& sender, const json& content,
                              const std::string& type = "m.room.encrypted");
};

}  // namespace crypto_test
