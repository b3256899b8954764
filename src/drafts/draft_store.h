// An account's unsent composer work, kept in "drafts.json" under the data folder's "drafts/<account
// id>". The store holds the drafts in memory for the composer and writes them back atomically. The
// file's other records (outbox, edits, accepted sends) are kept as they were read, so a save never
// drops them.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace tovren {

// The unsent message of one conversation; attachments and the reply target kept as read.
struct ComposerDraft {
  std::string body;
  nlohmann::json attachments = nlohmann::json::array();
  nlohmann::json reply;  // null: no reply target
  std::optional<std::string> thread_root;

  bool operator==(const ComposerDraft&) const = default;
};

// The whole file.
struct DraftArchive {
  std::map<std::string, ComposerDraft> drafts;  // by conversation key (the room id for a main timeline)
  nlohmann::json outbox = nlohmann::json::object();
  nlohmann::json edits = nlohmann::json::object();
  nlohmann::json accepted_sends = nlohmann::json::object();

  bool operator==(const DraftArchive&) const = default;
};

// The file's bytes as an archive; a failure names what is wrong.
Result<DraftArchive> read_draft_archive(std::string_view bytes);
// Compact JSON: the four keys in order, no whitespace.
Result<std::string> write_draft_archive(const DraftArchive& archive);

class DraftStore {
 public:
  DraftStore(std::filesystem::path account_dir, DraftArchive archive);

  const std::filesystem::path& account_dir() const { return account_dir_; }
  DraftArchive snapshot() const;
  // The draft bodies by conversation key, for the composer.
  std::map<std::string, std::string> draft_bodies() const;
  // Stores the conversation's text; an empty text with nothing else attached removes the draft.
  void set_draft_body(const std::string& conversation, const std::string& body);
  // Writes the store's contents to drafts.json (0600) through a temporary file; saves never overlap,
  // and a failed save leaves the old file as it was.
  Status save() const;

 private:
  std::filesystem::path account_dir_;
  mutable std::mutex write_mutex_;  // taken before state_mutex_, never after
  mutable std::mutex state_mutex_;
  DraftArchive archive_;
};

// One store per account for the life of its owner (the root view), so a later session of the same
// account gets the same store, saved or not.
class DraftStoreRegistry {
 public:
  // `base`: the drafts folder ("drafts" under the data folder).
  explicit DraftStoreRegistry(std::filesystem::path base) : base_(std::move(base)) {}
  // The registered store of the account, or the one loaded from its file; a failed load registers nothing.
  Result<std::shared_ptr<DraftStore>> open(const std::string& account_id);

 private:
  std::filesystem::path base_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<DraftStore>> stores_;
};

// "drafts" under the application data folder.
Result<std::filesystem::path> drafts_base_dir();

// Reads `base`/<account id>/drafts.json (missing: an empty store). The id must be 64 hexadecimal
// digits, as it names a folder; the account's folder and its "attachments" folder are made 0700.
// A file that cannot be read or parsed is left untouched and the load fails.
Result<std::shared_ptr<DraftStore>> load_drafts_file(const std::filesystem::path& base, const std::string& account_id);

}  // namespace tovren
