#include "matrix/timeline/conversion.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/logging.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "matrix/session/content.h"
#include "matrix/session/matrix_client.h"
#include "matrix/session/session_crypto.h"
#include "matrix/timeline/converted_events.h"

namespace tovren::matrix {
namespace {

using nlohmann::json;

std::string string_or(const json& j, const char* key, const std::string& fallback) {
  return mx::json_string(j, key, fallback);
}

const json* redacted_because(const json& event) { return mx::json_path(event, {"unsigned", "redacted_because"}); }

std::optional<std::string> redaction_reason(const json& event) {
  const json* because = redacted_because(event);
  auto reason = because ? mx::json_path(*because, {"content", "reason"}) : nullptr;
  if (!reason || !reason->is_string()) return std::nullopt;
  std::string trimmed = trim_white_space(std::string(*mx::json_as_string(*reason)));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string rel_type_of(const json& event) {
  const json* relation = mx::json_path(event, {"content", "m.relates_to"});
  return relation ? mx::json_string(*relation, "rel_type") : std::string();
}

// A member that is there with another type than text: such an event is not drawn at all.
bool has_non_string(const json& event, std::string_view key) {
  const json* member = mx::json_member(event, key);
  return member && !member->is_string();
}

// Came in the clear: not decrypted, not an encrypted event still waiting for its key, not room state.
bool arrived_as_plaintext(const mx::TimelineEvent& cached) {
  if (cached.decrypted) return false;
  if (mx::json_string_view(cached.raw, "type") == "m.room.encrypted") return false;
  return mx::json_member(cached.raw, "state_key") == nullptr;
}

bool arrived_encrypted(const json& related) {
  const json* u = mx::json_object(related, "unsigned");
  return u && mx::json_bool_or(*u, arrived_encrypted_key, false);
}

// An encrypted message is replaced only by an encrypted edit: one sent in the clear (by anyone
// who can make the homeserver send it as the sender's) is dropped, and so is the edit the server
// bundles with the message, which arrives outside the encryption. Whether it still shows is up to
// the encrypted edits the cache holds.
json without_plaintext_edits(const json& original, std::vector<json>& candidates) {
  const std::string id = mx::json_string(original, "event_id");
  std::erase_if(candidates, [&](const json& c) {
    if (arrived_encrypted(c)) return false;
    log_target("tovren::matrix")
        ->warn("ignored the unencrypted edit {} of the encrypted message {}", mx::json_string(c, "event_id"), id);
    return true;
  });
  json out = original;
  if (json* u = mx::json_object(out, "unsigned"))
    if (json* relations = mx::json_object(*u, "m.relations")) relations->erase("m.replace");
  return out;
}

std::optional<std::int64_t> timestamp_of(const mx::TimelineEvent& e) { return mx::json_int(e.raw, "origin_server_ts"); }

ChatMessage placeholder_row(const std::string& event_id, const std::string& sender, const std::string& type,
                            const std::optional<std::int64_t>& ts, const json& event) {
  ChatMessage row;
  row.event_id = event_id;
  row.sender = sender;
  row.timestamp = ts ? std::to_string(*ts) : std::string();
  row.event_type = type;
  row.thread = thread_summary_from_event(event);
  return row;
}

// One event's row or reaction, made from the event and the reads it asks of `sources`.
ConvertedEvent convert_one(const mx::TimelineEvent& cached, bool encrypted_room, ConversionSources& sources) {
  ConvertedEvent out;
  const json& original = cached.event();
  const bool unencrypted = encrypted_room && arrived_as_plaintext(cached);
  const std::string type = string_or(original, "type", "m.room.message");
  const std::string event_id = cached.event_id();
  const std::string sender = string_or(original, "sender", "unknown");
  const auto ts = timestamp_of(cached);

  // Edits show only through the event they replace (their relation travels in the clear).
  if (rel_type_of(original) == "m.replace") return out;
  // A deleted encrypted event has nothing left to decrypt: it is shown deleted below.
  if (cached.is_undecryptable() && !redacted_because(cached.raw)) {
    ChatMessage row = placeholder_row(event_id, sender, type, ts, original);
    row.body = undecryptable_body;
    out.row = std::move(row);
    out.undecryptable = true;
    return out;
  }
  if (type == "m.room.redaction") return out;
  if (auto reaction = aggregate_reactions(original, event_id)) {
    out.reaction = std::move(*reaction);
    return out;
  }
  const bool redacted = redacted_because(original) != nullptr;
  if (redacted) {
    // An encrypted message deleted before or after it was read is deleted all the same: its
    // ciphertext went with the redaction, so it is never counted among the unreadable ones.
    if (type == "m.room.message" || type == "m.sticker" || type == "m.room.encrypted") {
      ChatMessage row = placeholder_row(event_id, sender, type, ts, original);
      auto reason = redaction_reason(original);
      row.body = reason ? "Message deleted: " + *reason : std::string("Message deleted");
      row.redacted = true;
      if (mx::is_user_id(sender)) {
        if (auto profile = sources.member(sender)) row.sender_avatar_url = profile->avatar_url;
      }
      out.row = std::move(row);
    }
    return out;  // a deleted event of any other kind shows nothing
  }

  json current = original;
  bool edited = false;
  if (type == "m.room.message") {
    std::vector<json> candidates;
    if (!event_id.empty()) candidates = sources.related(event_id, "m.replace");
    const json edited_from = cached.decrypted ? without_plaintext_edits(original, candidates) : json();
    if (auto latest = latest_edit_content(cached.decrypted ? edited_from : original, candidates)) {
      current = std::move(latest->first);
      edited = latest->second;
    }
  }
  // What the row says of its sender: the device an encrypted message came from, a changed identity.
  auto mark_sender = [&](ChatMessage& row) {
    row.unencrypted = unencrypted;
    const SenderStanding standing = sources.sender_standing(sender, mx::decryption_facts(cached));
    row.sender_device_warning = standing.device_warning;
    row.sender_identity_changed = standing.identity_changed;
  };
  if (string_or(current, "type", "") == "m.room.message" && reads_as_room_message(current)) {
    auto profile = sources.member(sender);
    if (auto row = message_media_and_relations(current, edited)) {
      if (profile) {
        row->sender_display_name = profile->display_name;
        row->sender_avatar_url = profile->avatar_url;
      }
      mark_sender(*row);
      out.row = std::move(*row);
    }
    return out;
  }
  if (auto sticker = message_body_text(current, event_id, ts)) {
    mark_sender(*sticker);
    out.row = std::move(*sticker);
  }
  return out;
}

}  // namespace

std::optional<MemberProfile> StoreConversionSources::member(const std::string& user_id) {
  auto event = stores_->state->state_event(room_id_, "m.room.member", user_id);
  if (!event || !*event) return std::nullopt;
  const json* inner = mx::json_object(**event, "content");
  const json& content = inner ? *inner : **event;
  MemberProfile profile;
  if (auto name = string_or(content, "displayname", ""); !name.empty()) profile.display_name = name;
  if (auto avatar = string_or(content, "avatar_url", ""); !avatar.empty()) profile.avatar_url = avatar;
  return profile;
}

bool StoreConversionSources::room_encrypted() {
  auto event = stores_->state->state_event(room_id_, "m.room.encryption", "");
  return event && *event;
}

std::vector<json> StoreConversionSources::related(const std::string& event_id, const std::string& rel_type) {
  std::vector<json> out;
  auto events = stores_->event_cache->related_events(room_id_, event_id, rel_type);
  if (!events) return out;
  out.reserve(events->size());
  for (const auto& e : *events) {
    json j = e.event();
    // The mark is this reader's own: one an event brought in its homeserver data is dropped.
    if (json* u = mx::json_object(j, "unsigned")) u->erase(arrived_encrypted_key);
    if (e.decrypted && j.is_object()) j["unsigned"][arrived_encrypted_key] = true;
    out.push_back(std::move(j));
  }
  return out;
}

SenderStandings sender_standings_of(const MatrixClient& client, const std::string& room_id) {
  std::shared_ptr<SessionCrypto> crypto = client.crypto();
  if (!crypto) return {};
  return [crypto, room_id](const std::string& sender, const std::optional<mx::DecryptionFacts>& facts) {
    SenderStanding found = crypto->seams().with_machine([&](mx::crypto::OlmMachine& m) {
      SenderStanding standing;
      standing.identity_changed = m.identity_changed(sender);
      if (!facts) return standing;
      switch (m.sender_device(sender, facts->sender_key, facts->claimed_ed25519)) {
        case mx::crypto::SenderDevice::VerifiedByOwner:
          break;
        case mx::crypto::SenderDevice::NotVerifiedByOwner:
          standing.device_warning = SenderDeviceWarning::NotVerifiedByOwner;
          break;
        case mx::crypto::SenderDevice::Unknown:
          // A device that was the sender's when the message was decrypted (its keys checked then)
          // and is gone since, signed out, is not an unknown one.
          if (!facts->sender_device) standing.device_warning = SenderDeviceWarning::UnknownDevice;
          break;
        case mx::crypto::SenderDevice::Mismatched:
          standing.device_warning = SenderDeviceWarning::Mismatched;
          break;
      }
      return standing;
    });
    if (found.device_warning != SenderDeviceWarning::None) crypto->note_warned_sender(room_id, sender);
    return found;
  };
}

std::optional<MemberProfile> PageMemberReads::member(const std::string& user_id) {
  auto [at, fresh] = members_.try_emplace(user_id);
  if (fresh) at->second = inner_.member(user_id);
  return at->second;
}

std::optional<HeldConversion> page_event_conversion(const mx::TimelineEvent& cached, bool encrypted_room, ConversionSources& sources) {
  const json& original = cached.event();
  if (has_non_string(original, "type") || has_non_string(original, "sender")) return std::nullopt;
  return held_conversion(cached, encrypted_room, sources,
                         [&](ConversionSources& reads) { return convert_one(cached, encrypted_room, reads); });
}

TimelinePage chat_message_from_event(const std::vector<mx::TimelineEvent>& events, ConversionSources& asked,
                                     bool reached_start) {
  PageMemberReads sources(asked);
  const bool encrypted_room = sources.room_encrypted();
  std::vector<std::shared_ptr<const ConvertedEvent>> converted;
  converted.reserve(events.size());
  for (const mx::TimelineEvent& cached : events) {
    std::optional<HeldConversion> held = page_event_conversion(cached, encrypted_room, sources);
    if (held && held->converted) converted.push_back(std::move(held->converted));
  }
  return page_from_conversions(converted, sources, reached_start, encrypted_room);
}

TimelinePage page_from_conversions(const std::vector<std::shared_ptr<const ConvertedEvent>>& newest_first, ConversionSources& sources,
                                   bool reached_start, bool encrypted_room) {
  TimelinePage page;
  std::vector<ReactionRecord> reactions;
  page.messages.reserve(newest_first.size());
  for (const auto& converted : newest_first) {
    if (!converted) continue;
    if (converted->row) {
      // Only an encrypted room's events can lack their keys: garbage sent into a room that is not
      // encrypted must not raise the missing-keys notice.
      if (converted->undecryptable && encrypted_room) ++page.undecryptable_count;
      page.messages.push_back(*converted->row);
    } else if (converted->reaction) {
      reactions.push_back(*converted->reaction);
    }
  }

  std::reverse(page.messages.begin(), page.messages.end());

  for (ChatMessage& row : page.messages) {
    if (row.thread.reply_count == 0 || row.thread.root || !mx::is_event_id(row.event_id)) continue;
    // The server's count holds up to its latest reply; when that reply is held, the replies held
    // after it count on top of it. The count is never below the replies held.
    ThreadInfo& thread = row.thread;
    struct HeldReply {
      std::string id;
      std::string sender;
      std::optional<std::int64_t> ts;
    };
    std::vector<HeldReply> replies;
    std::unordered_set<std::string> held;
    for (const json& related : sources.related(row.event_id, "m.thread")) {
      ThreadInfo summary = thread_summary_from_event(related);
      auto sender = mx::json_string_view(related, "sender");
      if (summary.root != row.event_id || !sender) continue;
      add_thread_participant(thread, std::string(*sender));
      std::string id = mx::json_string(related, "event_id");
      if (id.empty() || !held.insert(id).second) continue;
      replies.push_back(HeldReply{std::move(id), std::string(*sender), mx::json_int(related, "origin_server_ts")});
    }
    std::uint64_t after_count = 0;
    const std::optional<std::int64_t> counted_until = thread.latest_timestamp;
    if (counted_until && thread.latest_event && held.contains(*thread.latest_event)) {
      const std::string counted_latest = *thread.latest_event;
      for (const HeldReply& r : replies) {
        if (!r.ts || *r.ts <= *counted_until || r.id == counted_latest) continue;
        ++after_count;
        if (*r.ts > *thread.latest_timestamp) {
          thread.latest_event = r.id;
          thread.latest_sender = r.sender;
          thread.latest_timestamp = *r.ts;
        }
      }
    }
    thread.reply_count = std::max<std::uint64_t>(thread.reply_count + after_count, held.size());
  }

  std::reverse(reactions.begin(), reactions.end());
  for (ReactionRecord& reaction : reactions) {
    auto row = std::find_if(page.messages.begin(), page.messages.end(),
                            [&](const ChatMessage& m) { return m.event_id == reaction.target_event_id; });
    if (row != page.messages.end()) {
      add_reaction_to_message(*row, reaction);
    } else {
      page.unmatched_reactions.push_back(std::move(reaction));
    }
  }

  if (!reached_start) page.older_history = older_history_marker;
  return page;
}

}  // namespace tovren::matrix
