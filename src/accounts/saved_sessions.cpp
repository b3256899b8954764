/*
 * Encodes sessions as JSON, keeps them in the credential store through QtKeychain jobs and keeps
 * the account list in step. The saving and migrating functions start with
 * begin_account_list_change and keep its result alive to their end, so the list they load and the
 * list they save belong to one locked change. Reads try the default label and then the legacy one,
 * writes use only the default, and deletes cover both.
 */
#include "accounts/saved_sessions.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <tovren/build_config.h>

#include "accounts/identity.h"
#include "accounts/json_fields.h"
#include "accounts/read_file.h"
#include "records/record_json.h"

namespace tovren {
namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

std::string default_credential_label() { return build::app_id; }
// The label entries were filed under before they moved to the application identifier.
std::string legacy_credential_label() { return build::app_name; }

// save_restored_session compares this text with the stored secret byte for byte, so a change of
// key order or spacing makes existing entries look different and be written again.
std::string encode_saved_session(const SavedSession& saved) {
  ordered_json session = ordered_json::object();
  session["user_id"] = saved.session.user_id;
  session["device_id"] = saved.session.device_id;
  session["access_token"] = saved.session.access_token;
  if (saved.session.refresh_token) session["refresh_token"] = *saved.session.refresh_token;
  ordered_json doc = ordered_json::object();
  doc["homeserver"] = saved.homeserver;
  doc["store_identity"] = saved.store_identity;
  doc["session"] = std::move(session);
  // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw instead.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<SavedSession> decode_saved_session(std::string_view bytes) {
  auto parsed = parse_json_strict(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  // The reader keeps a pointer to the value it is given, so the parsed document has to outlive
  // both readers. The number passed with each field name is its position in the array form, as in
  // ["h", "s", ["u", "d", "t"]], which decodes to a session without a refresh token.
  auto record = account_json::RecordReader::open(*parsed, "", 3);
  if (!record) return std::unexpected(record.error());
  SavedSession saved;
  auto homeserver = record->string("homeserver", 0);
  if (!homeserver) return std::unexpected(homeserver.error());
  auto store_identity = record->string("store_identity", 1);
  if (!store_identity) return std::unexpected(store_identity.error());
  auto session_value = record->required("session", 2);
  if (!session_value) return std::unexpected(session_value.error());
  // The session record has an optional fourth value, so its array form may hold three or four.
  const json& sv = **session_value;
  auto session = account_json::RecordReader::open(sv, "session", sv.is_array() && sv.size() == 3 ? 3 : 4);
  if (!session) return std::unexpected(session.error());
  auto user_id = session->string("user_id", 0);
  if (!user_id) return std::unexpected(user_id.error());
  auto device_id = session->string("device_id", 1);
  if (!device_id) return std::unexpected(device_id.error());
  auto access_token = session->string("access_token", 2);
  if (!access_token) return std::unexpected(access_token.error());
  std::optional<std::string> refresh_token;
  // A three-value array has no position 3 to ask for. An object is always asked, since it may or
  // may not carry the key.
  if (!sv.is_array() || sv.size() == 4) {
    auto token = session->optional_string("refresh_token", 3);
    if (!token) return std::unexpected(token.error());
    refresh_token = std::move(*token);
  }
  saved.homeserver = std::move(*homeserver);
  saved.store_identity = std::move(*store_identity);
  saved.session = MatrixSession{std::move(*user_id), std::move(*device_id), std::move(*access_token),
                                std::move(refresh_token)};
  return saved;
}

// --- credential operations -----------------------------------------------------------------------

namespace {

// The short name "search-index.v1/x" becomes "tovren.matrix.session.v1/search-index.v1/x". Reads,
// writes and deletes all build the name here, so they agree on the entry.
QString entry_name(std::string_view short_name) {
  std::string name(credential_name_prefix);
  name.append(short_name);
  return QString::fromStdString(name);
}

// Starts `job` (owned here) and resumes when it has finished. Some back ends finish inside start(), so
// the completion is connected first.
QCoro::Task<void> run_job(QKeychain::Job& job) {
  // Shared with the slot below. When the job finishes inside start(), the future taken afterwards
  // is already finished and the await resumes without a further signal.
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  // The callers keep the job as a local of their coroutine and read its error and data after this
  // task, so QtKeychain must not delete it.
  job.setAutoDelete(false);
  job.setInsecureFallback(false);  // never a plain-text file
  QObject::connect(&job, &QKeychain::Job::finished, &job, [done] { done->finish(); });
  job.start();
  QFuture<void> finished = done->future();
  co_await finished;
}

Error job_error(const QKeychain::Job& job) {
  QString text = job.errorString();
  // Some failures come without a text; the numeric code then keeps the message from being empty.
  if (text.isEmpty()) text = QStringLiteral("credential store error %1").arg(static_cast<int>(job.error()));
  return Error(text.toStdString());
}

QCoro::Task<Result<std::optional<std::string>>> read_under(std::string label, QString name) {
  QKeychain::ReadPasswordJob job(QString::fromStdString(label));
  job.setKey(name);
  co_await run_job(job);
  // A missing entry is an answer, not a failure, which lets the caller go on to the other label.
  if (job.error() == QKeychain::EntryNotFound) co_return std::optional<std::string>();
  if (job.error() != QKeychain::NoError) co_return std::unexpected(job_error(job));
  co_return std::optional<std::string>(job.binaryData().toStdString());
}

QCoro::Task<Status> delete_under(std::string label, QString name) {
  QKeychain::DeletePasswordJob job(QString::fromStdString(label));
  job.setKey(name);
  co_await run_job(job);
  // An entry may exist under just one label, so finding none here still counts as deleted.
  if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) co_return Status{};
  co_return std::unexpected(job_error(job));
}

}  // namespace

// The default label wins when both hold the entry. A failing read of it ends the search with that
// error, so a legacy secret is returned only after the default label was found empty.
QCoro::Task<Result<std::optional<StoredCredential>>> read_session_credential_entry(std::string short_name) {
  QString name = entry_name(short_name);
  auto reading = read_under(default_credential_label(), name);
  auto found = co_await reading;
  if (!found) co_return std::unexpected(found.error());
  if (*found) co_return std::optional<StoredCredential>(StoredCredential{std::move(**found), false});
  auto legacy = read_under(legacy_credential_label(), name);
  auto old = co_await legacy;
  if (!old) co_return std::unexpected(old.error());
  if (!*old) co_return std::optional<StoredCredential>();
  co_return std::optional<StoredCredential>(StoredCredential{std::move(**old), true});
}

QCoro::Task<Result<std::optional<std::string>>> read_session_credential(std::string short_name) {
  auto reading = read_session_credential_entry(std::move(short_name));
  auto found = co_await reading;
  if (!found) co_return std::unexpected(found.error());
  if (!*found) co_return std::optional<std::string>();
  co_return std::optional<std::string>(std::move((*found)->secret));
}

// An entry under the legacy label is left in place; it no longer matters to reads, which find the
// new one first.
QCoro::Task<Status> write_credential(std::string short_name, [[maybe_unused]] std::string user_name,
                                     std::string secret) {
  QKeychain::WritePasswordJob job(QString::fromStdString(default_credential_label()));
  job.setKey(entry_name(short_name));
  job.setBinaryData(QByteArray::fromStdString(secret));
  co_await run_job(job);
  if (job.error() != QKeychain::NoError) co_return std::unexpected(job_error(job));
  co_return Status{};
}

// Looks the entry up first: a name found under neither label succeeds without a delete job, and a
// failed read ends the call before anything is removed.
QCoro::Task<Status> delete_credential(std::string short_name) {
  auto reading = read_session_credential(short_name);
  auto found = co_await reading;
  if (!found) co_return std::unexpected(found.error());
  if (!*found) co_return Status{};
  QString name = entry_name(short_name);
  auto deleting = delete_under(default_credential_label(), name);
  // An error here returns before the legacy entry is touched.
  if (auto deleted = co_await deleting; !deleted) co_return deleted;
  auto legacy = delete_under(legacy_credential_label(), name);
  co_return co_await legacy;
}

// --- saving and migrating ------------------------------------------------------------------------

namespace {

// save_session's steps after the load, for a caller that holds the account-list lock.
QCoro::Task<Result<AccountList>> save_session_holding_lock(fs::path data_dir, AccountList list, SavedSession session) {
  SavedAccount account = saved_account_from_session(session);
  auto writing = write_credential(account.id, account.user_id, encode_saved_session(session));
  if (auto written = co_await writing; !written)
    co_return std::unexpected(
        written.error().context("could not save the session in the operating system credential store"));
  upsert_saved_account(list, std::move(account));
  auto saving = save_accounts(data_dir, list);
  if (auto saved = co_await saving; !saved) co_return std::unexpected(saved.error());
  co_return list;
}

}  // namespace

QCoro::Task<Result<AccountList>> save_session(fs::path data_dir, SavedSession session) {
  auto beginning = begin_account_list_change(data_dir);
  auto change = co_await beginning;
  if (!change) co_return std::unexpected(change.error());
  auto saving = save_session_holding_lock(data_dir, change->list, session);
  // Awaited here rather than handed back as a task, because `change` has to live until the list is
  // saved.
  co_return co_await saving;
}

QCoro::Task<Result<AccountList>> save_restored_session(fs::path data_dir, SavedSession session, StoredCredential stored) {
  auto beginning = begin_account_list_change(data_dir);
  auto change = co_await beginning;
  if (!change) co_return std::unexpected(change.error());
  SavedAccount account = saved_account_from_session(session);
  // Compares the whole entry, not just its identifier, so a changed account is saved again.
  const bool listed = std::any_of(change->list.accounts.begin(), change->list.accounts.end(),
                                  [&](const SavedAccount& a) { return a == account; });
  // All four must hold to skip the write. A secret read from the legacy label is always saved
  // again, which files it under the default label.
  if (!stored.legacy_label && stored.secret == encode_saved_session(session) && listed && change->list.active == account.id)
    co_return std::move(change->list);
  auto saving = save_session_holding_lock(data_dir, change->list, session);
  co_return co_await saving;
}

// The file is removed only after its session is saved or its account is found in the list. If a
// run stops between the save and the removal, the next one finds the account listed, skips the
// save and just deletes the file.
QCoro::Task<Result<AccountList>> migrate_plaintext_session(fs::path data_dir) {
  auto beginning = begin_account_list_change(data_dir);
  auto change = co_await beginning;
  if (!change) co_return std::unexpected(change.error());
  AccountList* list = &change->list;
  fs::path file = data_dir / plaintext_session_file_name;
  // File access runs on a pool thread, so the UI thread is not blocked. The path is captured by
  // copy and does not depend on this coroutine's frame.
  QFuture<Result<std::optional<std::string>>> reading = QtConcurrent::run([file] { return read_whole_file(file); });
  auto bytes = co_await reading;
  if (!bytes) co_return std::unexpected(bytes.error().context("could not read the previous saved session"));
  // No file means nothing to move, the usual case once the migration is done.
  if (!*bytes) co_return std::move(*list);
  auto session = decode_saved_session(**bytes);
  // A fixed text takes the place of the decoder's error, and the file stays where it is.
  if (!session) co_return fail("the previous saved session could not be decoded");
  std::string id = saved_account_from_session(*session).id;
  // Matched by identifier alone: for a listed account the file's session replaces neither the
  // stored credential nor the active account.
  bool listed = std::any_of(list->accounts.begin(), list->accounts.end(), [&](const auto& a) { return a.id == id; });
  if (!listed) {
    auto saving = save_session_holding_lock(data_dir, *list, *session);
    auto saved = co_await saving;
    if (!saved) co_return std::unexpected(saved.error());
    *list = std::move(*saved);
  }
  QFuture<Status> removing = QtConcurrent::run([file]() -> Status {
    // A file that is already gone is the wanted result, so ENOENT is not an error.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return fail(std::strerror(errno));
    return {};
  });
  auto removed = co_await removing;
  if (!removed) co_return std::unexpected(removed.error().context("could not remove the previous plaintext session"));
  co_return std::move(*list);
}

}  // namespace tovren
