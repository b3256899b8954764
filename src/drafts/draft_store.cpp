#include "drafts/draft_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "accounts/identity.h"
#include "files.h"

namespace tovren {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* unreadable = "saved drafts could not be read; the original file has been preserved";

bool is_account_id(const std::string& id) {
  if (id.size() != 64) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

Error read_error(std::string what) { return Error(unreadable, {std::move(what)}); }

Result<ComposerDraft> read_draft(const std::string& key, const json& value) {
  if (!value.is_object()) return std::unexpected(read_error("the draft of \"" + key + "\" is not an object"));
  ComposerDraft d;
  auto body = value.find("body");
  if (body == value.end() || !body->is_string()) return std::unexpected(read_error("a draft needs the string `body`"));
  d.body = body->get<std::string>();
  auto attachments = value.find("attachments");
  if (attachments == value.end() || !attachments->is_array())
    return std::unexpected(read_error("a draft needs the array `attachments`"));
  d.attachments = *attachments;
  if (auto reply = value.find("reply"); reply != value.end()) {
    if (!reply->is_null() && !reply->is_object()) return std::unexpected(read_error("`reply` is neither a message nor null"));
    d.reply = *reply;
  }
  if (auto root = value.find("thread_root"); root != value.end() && !root->is_null()) {
    if (!root->is_string()) return std::unexpected(read_error("`thread_root` is neither a string nor null"));
    d.thread_root = root->get<std::string>();
  }
  return d;
}

Result<std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return fail(std::strerror(errno));
  return bytes.str();
}

Status make_private(const fs::path& dir) {
  if (::chmod(dir.c_str(), 0700) != 0) return fail(dir.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace

Result<DraftArchive> read_draft_archive(std::string_view bytes) {
  json root = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (root.is_discarded()) return std::unexpected(read_error("the file is not JSON"));
  if (!root.is_object()) return std::unexpected(read_error("the file does not hold an object"));
  DraftArchive archive;
  if (auto drafts = root.find("drafts"); drafts != root.end()) {
    if (!drafts->is_object()) return std::unexpected(read_error("`drafts` is not an object"));
    for (auto it = drafts->begin(); it != drafts->end(); ++it) {
      auto draft = read_draft(it.key(), it.value());
      if (!draft) return std::unexpected(draft.error());
      archive.drafts[it.key()] = std::move(*draft);
    }
  }
  for (auto [key, slot] : {std::pair{"outbox", &archive.outbox}, std::pair{"edits", &archive.edits},
                           std::pair{"accepted_sends", &archive.accepted_sends}}) {
    auto found = root.find(key);
    if (found == root.end()) continue;
    if (!found->is_object()) return std::unexpected(read_error(std::string("`") + key + "` is not an object"));
    *slot = *found;
  }
  return archive;
}

Result<std::string> write_draft_archive(const DraftArchive& archive) {
  nlohmann::ordered_json drafts = nlohmann::ordered_json::object();
  for (const auto& [key, d] : archive.drafts) {
    nlohmann::ordered_json record;
    record["body"] = d.body;
    record["attachments"] = d.attachments;
    record["reply"] = d.reply;
    record["thread_root"] = d.thread_root ? nlohmann::ordered_json(*d.thread_root) : nlohmann::ordered_json();
    drafts[key] = std::move(record);
  }
  nlohmann::ordered_json root;
  root["drafts"] = std::move(drafts);
  root["outbox"] = archive.outbox;
  root["edits"] = archive.edits;
  root["accepted_sends"] = archive.accepted_sends;
  try {
    return root.dump();
  } catch (const json::exception&) {
    return fail("path contains invalid UTF-8 characters");
  }
}

DraftStore::DraftStore(fs::path account_dir, DraftArchive archive)
    : account_dir_(std::move(account_dir)), archive_(std::move(archive)) {}

DraftArchive DraftStore::snapshot() const {
  std::lock_guard lock(state_mutex_);
  return archive_;
}

std::map<std::string, std::string> DraftStore::draft_bodies() const {
  std::lock_guard lock(state_mutex_);
  std::map<std::string, std::string> bodies;
  for (const auto& [key, d] : archive_.drafts) bodies[key] = d.body;
  return bodies;
}

void DraftStore::set_draft_body(const std::string& conversation, const std::string& body) {
  std::lock_guard lock(state_mutex_);
  auto found = archive_.drafts.find(conversation);
  if (found == archive_.drafts.end()) {
    if (!body.empty()) archive_.drafts[conversation].body = body;
    return;
  }
  found->second.body = body;
  const ComposerDraft& d = found->second;
  if (d.body.empty() && d.attachments.empty() && d.reply.is_null()) archive_.drafts.erase(found);
}

Status DraftStore::save() const {
  std::lock_guard write(write_mutex_);
  Result<std::string> text = write_draft_archive(snapshot());
  if (!text) return std::unexpected(text.error());
  Status written = write_cache_file_atomically(account_dir_ / "drafts.json", std::string_view(*text));
  if (!written) return std::unexpected(written.error().context("could not save drafts"));
  return {};
}

Result<std::shared_ptr<DraftStore>> DraftStoreRegistry::open(const std::string& account_id) {
  std::lock_guard lock(mutex_);
  if (auto found = stores_.find(account_id); found != stores_.end()) return found->second;
  auto store = load_drafts_file(base_, account_id);
  if (store) stores_[account_id] = *store;
  return store;
}

Result<fs::path> drafts_base_dir() {
  auto data = app_data_dir();
  if (!data) return fail("local data directory is unavailable");
  return *data / "drafts";
}

Result<std::shared_ptr<DraftStore>> load_drafts_file(const fs::path& base, const std::string& account_id) {
  if (!is_account_id(account_id)) return fail("invalid draft account identifier");
  const fs::path account_dir = base / account_id;
  if (Status made = create_private_directories(account_dir / "attachments"); !made) return std::unexpected(made.error());
  for (const fs::path& dir : {account_dir, account_dir / "attachments"})
    if (Status kept = make_private(dir); !kept) return std::unexpected(kept.error());
  const fs::path file = account_dir / "drafts.json";
  DraftArchive archive;
  std::error_code missing;
  if (fs::exists(file, missing)) {
    Result<std::string> bytes = read_whole_file(file);
    if (!bytes) return std::unexpected(bytes.error().context("saved drafts could not be opened"));
    Result<DraftArchive> read = read_draft_archive(*bytes);
    if (!read) return std::unexpected(read.error());
    archive = std::move(*read);
  }
  return std::make_shared<DraftStore>(account_dir, std::move(archive));
}

}  // namespace tovren
