// Seeded mutations of recorded sync answers through the library's sync path on real store files:
// each mutated answer is parsed as the client parses it, applied on the stored state of the good
// answers before it, and dispatched to handlers that read every event; then a good answer redacting
// every recorded event and a final good answer follow, and the stores are reopened. Whatever one
// answer holds, nothing throws, the good answers after it apply with their since token, and the
// reopened stores give the good events back. The mutations run in a few child processes, so a crash
// (a stack overflow) is reported with its mutation and the others still run; each distinct problem
// is reported once, with how many mutations met it and the first of them.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "mx/client/crypto_seams.h"
#include "mx/base/ids.h"
#include "mx/base/json_read.h"
#include "mx/events/redaction.h"
#include "mx/events/relations.h"
#include "mx/room/room.h"
#include "mx/store/stores.h"
#include "mx/sync/applier.h"

using json = nlohmann::json;

namespace {

// These ids are spelled out again inside the raw JSON answers below, which cannot refer to
// constants. Changing one here without the other makes `read_back` look for rooms and senders that
// no answer mentions, and breaks `redactions_of`, which finds the rooms by these names.
const std::string me = "@me:tovren.test";
const std::string alice = "@alice:tovren.test";
const std::string bob = "@bob:tovren.test";
const std::string lobby = "!lobby:tovren.test";
const std::string secret = "!secret:tovren.test";
// The sender key spelled in the recorded encrypted events. Without a crypto device `recording`
// also receives it as the own key, so the recorded Olm ciphertext still has a well-formed key as
// its member name.
const std::string alice_key = "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW";
// Occurs in the answers as a member name of the Olm `ciphertext` objects, and `recording` swaps it
// for the device's real key while the answer is still text. The mark has to stay free of
// characters that JSON escapes and must not turn up anywhere else in an answer.
constexpr const char* own_key_mark = "@@own-key@@";
// The crypto machine's clock: a minute after the recorded answers were sent, so their verification
// requests are fresh.
constexpr std::int64_t recorded_now_ms = 1700000060000;

// --- The recorded answers ---

// The first answer of the account: the two joined rooms with their first messages.
constexpr const char* warm_up_answer = R"json({
  "next_batch": "s0",
  "rooms": {"join": {
    "!lobby:tovren.test": {
      "state": {"events": [
        {"type": "m.room.create", "state_key": "", "event_id": "$w-create", "sender": "@alice:tovren.test", "origin_server_ts": 1700000000000, "content": {"creator": "@alice:tovren.test", "room_version": "10"}},
        {"type": "m.room.member", "state_key": "@me:tovren.test", "event_id": "$w-me", "sender": "@me:tovren.test", "origin_server_ts": 1700000001000, "content": {"membership": "join", "displayname": "Me"}}]},
      "timeline": {"limited": false, "prev_batch": "p0", "events": [
        {"type": "m.room.message", "event_id": "$w1", "sender": "@alice:tovren.test", "origin_server_ts": 1700000002000, "content": {"msgtype": "m.text", "body": "morning"}, "unsigned": {"age": 90000}},
        {"type": "m.room.message", "event_id": "$w2", "sender": "@bob:tovren.test", "origin_server_ts": 1700000003000, "content": {"msgtype": "m.text", "body": "hi all"}, "unsigned": {"age": 89000}}]}},
    "!secret:tovren.test": {
      "state": {"events": [
        {"type": "m.room.create", "state_key": "", "event_id": "$w-screate", "sender": "@alice:tovren.test", "origin_server_ts": 1700000000000, "content": {"creator": "@alice:tovren.test", "room_version": "10"}},
        {"type": "m.room.encryption", "state_key": "", "event_id": "$w-enc", "sender": "@alice:tovren.test", "origin_server_ts": 1700000000500, "content": {"algorithm": "m.megolm.v1.aes-sha2", "rotation_period_ms": 604800000, "rotation_period_msgs": 100}},
        {"type": "m.room.member", "state_key": "@me:tovren.test", "event_id": "$w-sme", "sender": "@me:tovren.test", "origin_server_ts": 1700000001000, "content": {"membership": "join"}}]},
      "timeline": {"limited": false, "prev_batch": "p0s", "events": []}}}}
})json";

// A full answer: state, replies, an edit, a reaction, a thread, redactions (one of an event of the
// same answer), receipts, typing,
// account data, presence, an invite, a left room, to-device events, device lists, key counts.
constexpr const char* initial_answer = R"json({
  "next_batch": "s1",
  "account_data": {"events": [
    {"type": "m.direct", "content": {"@alice:tovren.test": ["!lobby:tovren.test"]}},
    {"type": "m.ignored_user_list", "content": {"ignored_users": {"@spam:tovren.test": {}}}},
    {"type": "m.push_rules", "content": {"global": {
      "override": [{"rule_id": ".m.rule.master", "default": true, "enabled": false, "conditions": [], "actions": []}],
      "underride": [{"rule_id": ".m.rule.message", "default": true, "enabled": true, "conditions": [{"kind": "event_match", "key": "type", "pattern": "m.room.message"}], "actions": ["notify"]}]}}}]},
  "presence": {"events": [
    {"type": "m.presence", "sender": "@alice:tovren.test", "content": {"presence": "online", "last_active_ago": 1200, "currently_active": true, "status_msg": "Reading", "displayname": "Alice", "avatar_url": "mxc://tovren.test/alice"}},
    {"type": "m.presence", "sender": "@bob:tovren.test", "content": {"presence": "unavailable", "last_active_ago": 600000}}]},
  "to_device": {"events": [
    {"type": "m.room_key_request", "sender": "@bob:tovren.test", "content": {"action": "request", "requesting_device_id": "BOBDEVICE", "request_id": "key-request-1",
      "body": {"algorithm": "m.megolm.v1.aes-sha2", "room_id": "!secret:tovren.test", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW", "session_id": "megolm-session-1"}}},
    {"type": "m.key.verification.request", "sender": "@alice:tovren.test", "content": {"from_device": "ALICEDEVICE", "methods": ["m.sas.v1"], "timestamp": 1700000000000, "transaction_id": "verification-1"}},
    {"type": "m.key.verification.ready", "sender": "@alice:tovren.test", "content": {"from_device": "ALICEDEVICE", "methods": ["m.sas.v1"], "transaction_id": "verification-1"}},
    {"type": "m.room.encrypted", "sender": "@alice:tovren.test", "content": {"algorithm": "m.olm.v1.curve25519-aes-sha2", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW",
      "ciphertext": {"@@own-key@@": {"type": 0, "body": "AwogYWxpY2VPbmVUaW1lS2V5Rm9yVGhpc0RldmljZTAwMDAwMDASIGFsaWNlSWRlbnRpdHlLZXlGb3JUaGlzRGV2aWNlMBogc2Vzc2lvbktleQ"}}}},
    {"type": "m.room_key.withheld", "sender": "@alice:tovren.test", "content": {"algorithm": "m.megolm.v1.aes-sha2", "room_id": "!secret:tovren.test", "session_id": "megolm-session-0",
      "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW", "code": "m.unverified", "reason": "Device not verified"}},
    {"type": "m.secret.request", "sender": "@me:tovren.test", "content": {"name": "m.cross_signing.self_signing", "action": "request", "requesting_device_id": "MYOTHERDEVICE", "request_id": "secret-request-1"}},
    {"type": "m.dummy", "sender": "@bob:tovren.test", "content": {}}]},
  "device_lists": {"changed": ["@alice:tovren.test", "@bob:tovren.test"], "left": ["@carol:tovren.test"]},
  "device_one_time_keys_count": {"signed_curve25519": 50},
  "device_unused_fallback_key_types": ["signed_curve25519"],
  "rooms": {
    "join": {
      "!lobby:tovren.test": {
        "summary": {"m.heroes": ["@alice:tovren.test", "@bob:tovren.test"], "m.joined_member_count": 3, "m.invited_member_count": 0},
        "unread_notifications": {"notification_count": 3, "highlight_count": 1},
        "state": {"events": [
          {"type": "m.room.power_levels", "state_key": "", "event_id": "$s-power", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004000,
            "content": {"users": {"@alice:tovren.test": 100, "@me:tovren.test": 50}, "users_default": 0, "events": {"m.room.name": 50, "m.room.power_levels": 100}, "events_default": 0,
                        "state_default": 50, "ban": 50, "kick": 50, "redact": 50, "invite": 0, "notifications": {"room": 50}}},
          {"type": "m.room.join_rules", "state_key": "", "event_id": "$s-join", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004100, "content": {"join_rule": "invite"}},
          {"type": "m.room.history_visibility", "state_key": "", "event_id": "$s-history", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004200, "content": {"history_visibility": "shared"}},
          {"type": "m.room.name", "state_key": "", "event_id": "$s-name", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004300, "content": {"name": "Lobby"}},
          {"type": "m.room.topic", "state_key": "", "event_id": "$s-topic", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004400, "content": {"topic": "Daily chat"}},
          {"type": "m.room.avatar", "state_key": "", "event_id": "$s-avatar", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004500, "content": {"url": "mxc://tovren.test/lobby", "info": {"mimetype": "image/png", "size": 2048, "w": 64, "h": 64}}},
          {"type": "m.room.canonical_alias", "state_key": "", "event_id": "$s-alias", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004600, "content": {"alias": "#lobby:tovren.test", "alt_aliases": ["#hall:tovren.test"]}},
          {"type": "m.room.member", "state_key": "@alice:tovren.test", "event_id": "$s-alice", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004700, "content": {"membership": "join", "displayname": "Alice", "avatar_url": "mxc://tovren.test/alice"}},
          {"type": "m.room.member", "state_key": "@bob:tovren.test", "event_id": "$s-bob", "sender": "@bob:tovren.test", "origin_server_ts": 1700000004800, "content": {"membership": "join", "displayname": "Bob"}}]},
        "timeline": {"limited": false, "prev_batch": "p1", "events": [
          {"type": "m.room.message", "event_id": "$i1", "sender": "@alice:tovren.test", "origin_server_ts": 1700000010000, "content": {"msgtype": "m.text", "body": "Has anyone seen the report?"}, "unsigned": {"age": 60000}},
          {"type": "m.room.message", "event_id": "$i2", "sender": "@bob:tovren.test", "origin_server_ts": 1700000011000,
            "content": {"msgtype": "m.text", "body": "> <@alice:tovren.test> Has anyone seen the report?\n\nYes, in the shared folder",
                        "format": "org.matrix.custom.html", "formatted_body": "<mx-reply><blockquote>Has anyone seen the report?</blockquote></mx-reply>Yes, in the <b>shared</b> folder",
                        "m.relates_to": {"m.in_reply_to": {"event_id": "$i1"}}}},
          {"type": "m.room.message", "event_id": "$i3", "sender": "@alice:tovren.test", "origin_server_ts": 1700000012000,
            "content": {"msgtype": "m.text", "body": "* Has anyone seen the final report?", "m.new_content": {"msgtype": "m.text", "body": "Has anyone seen the final report?"},
                        "m.relates_to": {"rel_type": "m.replace", "event_id": "$i1"}}},
          {"type": "m.reaction", "event_id": "$i4", "sender": "@bob:tovren.test", "origin_server_ts": 1700000013000, "content": {"m.relates_to": {"rel_type": "m.annotation", "event_id": "$i2", "key": "👍"}}},
          {"type": "m.room.message", "event_id": "$i5", "sender": "@me:tovren.test", "origin_server_ts": 1700000014000,
            "content": {"msgtype": "m.image", "body": "chart.png", "url": "mxc://tovren.test/chart",
                        "info": {"mimetype": "image/png", "size": 48213, "w": 800, "h": 600, "thumbnail_url": "mxc://tovren.test/chart-thumb", "thumbnail_info": {"mimetype": "image/png", "size": 4096, "w": 320, "h": 240}}},
            "unsigned": {"transaction_id": "txn-5", "age": 55000}},
          {"type": "m.room.message", "event_id": "$i6", "sender": "@alice:tovren.test", "origin_server_ts": 1700000015000,
            "content": {"msgtype": "m.text", "body": "let us keep it in a thread", "m.relates_to": {"rel_type": "m.thread", "event_id": "$i1", "is_falling_back": true, "m.in_reply_to": {"event_id": "$i1"}}}},
          {"type": "m.room.redaction", "event_id": "$i7", "sender": "@alice:tovren.test", "origin_server_ts": 1700000016000, "redacts": "$w1", "content": {"redacts": "$w1", "reason": "typo"}},
          {"type": "m.room.topic", "state_key": "", "event_id": "$i8", "sender": "@bob:tovren.test", "origin_server_ts": 1700000017000, "content": {"topic": "Weekly chat"},
            "unsigned": {"prev_content": {"topic": "Daily chat"}, "replaces_state": "$s-topic", "prev_sender": "@alice:tovren.test"}},
          {"type": "m.room.message", "event_id": "$i9", "sender": "@alice:tovren.test", "origin_server_ts": 1700000018000,
            "content": {"msgtype": "m.notice", "body": "@me please look", "m.mentions": {"user_ids": ["@me:tovren.test"]}}},
          {"type": "m.room.message", "event_id": "$i10", "sender": "@bob:tovren.test", "origin_server_ts": 1700000018500, "content": {"msgtype": "m.text", "body": "oops, wrong room"}},
          {"type": "m.room.redaction", "event_id": "$i11", "sender": "@bob:tovren.test", "origin_server_ts": 1700000018600, "redacts": "$i10", "content": {"redacts": "$i10"}}]},
        "ephemeral": {"events": [
          {"type": "m.typing", "content": {"user_ids": ["@alice:tovren.test"]}},
          {"type": "m.receipt", "content": {
            "$i9": {"m.read": {"@bob:tovren.test": {"ts": 1700000019000}}, "m.read.private": {"@me:tovren.test": {"ts": 1700000019500}}},
            "$i6": {"m.read": {"@alice:tovren.test": {"ts": 1700000015500, "thread_id": "$i1"}}}}}]},
        "account_data": {"events": [
          {"type": "m.fully_read", "content": {"event_id": "$i9"}},
          {"type": "m.tag", "content": {"tags": {"m.favourite": {"order": 0.25}}}}]}},
      "!secret:tovren.test": {
        "state": {"events": [
          {"type": "m.room.member", "state_key": "@alice:tovren.test", "event_id": "$s-salice", "sender": "@alice:tovren.test", "origin_server_ts": 1700000004700, "content": {"membership": "join", "displayname": "Alice"}}]},
        "timeline": {"limited": false, "prev_batch": "p1s", "events": [
          {"type": "m.room.encrypted", "event_id": "$c1", "sender": "@alice:tovren.test", "origin_server_ts": 1700000020000,
            "content": {"algorithm": "m.megolm.v1.aes-sha2", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW", "session_id": "megolm-session-1", "device_id": "ALICEDEVICE",
                        "ciphertext": "AwgAEnACbWVnb2xtQ2lwaGVydGV4dEZvckEgVGVzdE9ubHlOb3RSZWFsbHlFbmNyeXB0ZWQ"}}]},
        "ephemeral": {"events": [{"type": "m.receipt", "content": {"$c1": {"m.read": {"@alice:tovren.test": {"ts": 1700000020500}}}}}]}}},
    "invite": {
      "!invited:tovren.test": {"invite_state": {"events": [
        {"type": "m.room.create", "state_key": "", "sender": "@bob:tovren.test", "content": {"creator": "@bob:tovren.test", "room_version": "10"}},
        {"type": "m.room.name", "state_key": "", "sender": "@bob:tovren.test", "content": {"name": "Plans"}},
        {"type": "m.room.join_rules", "state_key": "", "sender": "@bob:tovren.test", "content": {"join_rule": "invite"}},
        {"type": "m.room.member", "state_key": "@me:tovren.test", "sender": "@bob:tovren.test", "content": {"membership": "invite", "displayname": "Me"}}]}}},
    "leave": {
      "!old:tovren.test": {
        "state": {"events": [{"type": "m.room.name", "state_key": "", "event_id": "$o-name", "sender": "@bob:tovren.test", "origin_server_ts": 1699990000000, "content": {"name": "Old times"}}]},
        "timeline": {"limited": false, "prev_batch": "p1o", "events": [
          {"type": "m.room.message", "event_id": "$o1", "sender": "@bob:tovren.test", "origin_server_ts": 1699990001000, "content": {"msgtype": "m.text", "body": "bye"}},
          {"type": "m.room.member", "state_key": "@me:tovren.test", "event_id": "$o2", "sender": "@me:tovren.test", "origin_server_ts": 1699990002000, "content": {"membership": "leave"},
            "unsigned": {"prev_content": {"membership": "join"}}}]}}}}
})json";

// The answer after it: an edit of an image, a reaction removed, a member leaving, an invite
// accepted, verification steps.
constexpr const char* incremental_answer = R"json({
  "next_batch": "s2",
  "account_data": {"events": [{"type": "m.direct", "content": {"@alice:tovren.test": ["!lobby:tovren.test", "!secret:tovren.test"]}}]},
  "presence": {"events": [{"type": "m.presence", "sender": "@alice:tovren.test", "content": {"presence": "offline", "last_active_ago": 5000}}]},
  "to_device": {"events": [
    {"type": "m.key.verification.ready", "sender": "@alice:tovren.test", "content": {"from_device": "ALICEDEVICE", "methods": ["m.sas.v1"], "transaction_id": "verification-1"}},
    {"type": "m.key.verification.start", "sender": "@alice:tovren.test", "content": {"from_device": "ALICEDEVICE", "method": "m.sas.v1", "transaction_id": "verification-1",
      "key_agreement_protocols": ["curve25519-hkdf-sha256"], "hashes": ["sha256"], "message_authentication_codes": ["hkdf-hmac-sha256.v2"], "short_authentication_string": ["decimal", "emoji"]}},
    {"type": "m.room.encrypted", "sender": "@alice:tovren.test", "content": {"algorithm": "m.olm.v1.curve25519-aes-sha2", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW",
      "ciphertext": {"@@own-key@@": {"type": 1, "body": "AwogbWVzc2FnZUtleUZvckFTZWNvbmRUZXN0TWVzc2FnZTAwMDAwMBIgcmF0Y2hldEtleQ"}}}},
    {"type": "m.room_key_request", "sender": "@bob:tovren.test", "content": {"action": "request_cancellation", "requesting_device_id": "BOBDEVICE", "request_id": "key-request-1"}}]},
  "device_lists": {"changed": ["@bob:tovren.test"], "left": []},
  "device_one_time_keys_count": {"signed_curve25519": 49},
  "rooms": {"join": {
    "!lobby:tovren.test": {
      "unread_notifications": {"notification_count": 0, "highlight_count": 0},
      "timeline": {"limited": false, "prev_batch": "p2", "events": [
        {"type": "m.room.message", "event_id": "$n1", "sender": "@bob:tovren.test", "origin_server_ts": 1700000030000,
          "content": {"msgtype": "m.text", "body": "found it: see the link", "format": "org.matrix.custom.html", "formatted_body": "found it: see <a href=\"https://tovren.test/report\">the link</a>"}},
        {"type": "m.room.message", "event_id": "$n2", "sender": "@me:tovren.test", "origin_server_ts": 1700000031000,
          "content": {"msgtype": "m.image", "body": "* chart-v2.png", "url": "mxc://tovren.test/chart2",
                      "m.new_content": {"msgtype": "m.image", "body": "chart-v2.png", "url": "mxc://tovren.test/chart2", "info": {"mimetype": "image/png", "size": 50210, "w": 800, "h": 600}},
                      "m.relates_to": {"rel_type": "m.replace", "event_id": "$i5"}}},
        {"type": "m.room.redaction", "event_id": "$n3", "sender": "@bob:tovren.test", "origin_server_ts": 1700000032000, "redacts": "$i4", "content": {}},
        {"type": "m.room.member", "state_key": "@bob:tovren.test", "event_id": "$n4", "sender": "@bob:tovren.test", "origin_server_ts": 1700000033000, "content": {"membership": "leave"},
          "unsigned": {"prev_content": {"membership": "join", "displayname": "Bob"}, "replaces_state": "$s-bob"}},
        {"type": "m.reaction", "event_id": "$n5", "sender": "@alice:tovren.test", "origin_server_ts": 1700000034000, "content": {"m.relates_to": {"rel_type": "m.annotation", "event_id": "$n1", "key": "🎉"}}},
        {"type": "m.room.message", "event_id": "$n6", "sender": "@me:tovren.test", "origin_server_ts": 1700000035000, "content": {"msgtype": "m.text", "body": "thanks!"}, "unsigned": {"transaction_id": "txn-6"}},
        {"type": "m.room.message", "event_id": "$n7", "sender": "@alice:tovren.test", "origin_server_ts": 1700000036000,
          "content": {"msgtype": "m.text", "body": "and the numbers?", "m.relates_to": {"rel_type": "m.thread", "event_id": "$i1", "is_falling_back": false, "m.in_reply_to": {"event_id": "$i6"}}}}]},
      "ephemeral": {"events": [
        {"type": "m.typing", "content": {"user_ids": []}},
        {"type": "m.receipt", "content": {"$n6": {"m.read": {"@alice:tovren.test": {"ts": 1700000036500}}}}}]},
      "account_data": {"events": [{"type": "m.fully_read", "content": {"event_id": "$n6"}}]}},
    "!secret:tovren.test": {
      "timeline": {"limited": false, "prev_batch": "p2s", "events": [
        {"type": "m.room.encrypted", "event_id": "$c2", "sender": "@alice:tovren.test", "origin_server_ts": 1700000037000,
          "content": {"algorithm": "m.megolm.v1.aes-sha2", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW", "session_id": "megolm-session-2", "device_id": "ALICEDEVICE",
                      "ciphertext": "AwgBEnACc2Vjb25kTWVnb2xtQ2lwaGVydGV4dEZvclRlc3RpbmdPbmx5"}}]}},
    "!invited:tovren.test": {
      "summary": {"m.joined_member_count": 2, "m.invited_member_count": 0},
      "state": {"events": [
        {"type": "m.room.create", "state_key": "", "event_id": "$p-create", "sender": "@bob:tovren.test", "origin_server_ts": 1700000000000, "content": {"creator": "@bob:tovren.test", "room_version": "10"}},
        {"type": "m.room.name", "state_key": "", "event_id": "$p-name", "sender": "@bob:tovren.test", "origin_server_ts": 1700000000100, "content": {"name": "Plans"}}]},
      "timeline": {"limited": false, "prev_batch": "p2i", "events": [
        {"type": "m.room.member", "state_key": "@me:tovren.test", "event_id": "$p1", "sender": "@me:tovren.test", "origin_server_ts": 1700000038000, "content": {"membership": "join", "displayname": "Me"}}]}}}}
})json";

// A limited answer: a gap before its events, state since the gap, a redaction of an event never
// seen, a reaction taken back at once, and a ban from the room joined just before.
constexpr const char* limited_answer = R"json({
  "next_batch": "s3",
  "to_device": {"events": [
    {"type": "m.key.verification.cancel", "sender": "@alice:tovren.test", "content": {"code": "m.user", "reason": "cancelled", "transaction_id": "verification-1"}},
    {"type": "m.key.verification.request", "sender": "@bob:tovren.test", "content": {"from_device": "BOBDEVICE", "methods": ["m.sas.v1", "m.qr_code.show.v1"], "timestamp": 1700000050000, "transaction_id": "verification-2"}},
    {"type": "m.key.verification.start", "sender": "@bob:tovren.test", "content": {"from_device": "BOBDEVICE", "method": "m.sas.v1", "transaction_id": "verification-2",
      "key_agreement_protocols": ["curve25519-hkdf-sha256"], "hashes": ["sha256"], "message_authentication_codes": ["hkdf-hmac-sha256.v2"], "short_authentication_string": ["decimal", "emoji"]}}]},
  "device_one_time_keys_count": {"signed_curve25519": 10},
  "device_unused_fallback_key_types": [],
  "rooms": {
    "join": {
      "!lobby:tovren.test": {
        "unread_notifications": {"notification_count": 12, "highlight_count": 2},
        "state": {"events": [
          {"type": "m.room.name", "state_key": "", "event_id": "$l-name", "sender": "@alice:tovren.test", "origin_server_ts": 1700000040000, "content": {"name": "Lobby (renamed)"}},
          {"type": "m.room.member", "state_key": "@alice:tovren.test", "event_id": "$l-alice", "sender": "@alice:tovren.test", "origin_server_ts": 1700000040100, "content": {"membership": "join", "displayname": "Alice A."}}]},
        "timeline": {"limited": true, "prev_batch": "p-gap", "events": [
          {"type": "m.room.message", "event_id": "$l1", "sender": "@alice:tovren.test", "origin_server_ts": 1700000050000, "content": {"msgtype": "m.text", "body": "after the gap"}},
          {"type": "m.room.member", "state_key": "@bob:tovren.test", "event_id": "$l2", "sender": "@bob:tovren.test", "origin_server_ts": 1700000051000, "content": {"membership": "join", "displayname": "Bob"}},
          {"type": "m.room.redaction", "event_id": "$l3", "sender": "@alice:tovren.test", "origin_server_ts": 1700000052000, "redacts": "$never-seen", "content": {"redacts": "$never-seen"}},
          {"type": "m.room.message", "event_id": "$l4", "sender": "@bob:tovren.test", "origin_server_ts": 1700000053000,
            "content": {"msgtype": "m.text", "body": "* found it: see the page", "m.new_content": {"msgtype": "m.text", "body": "found it: see the page"}, "m.relates_to": {"rel_type": "m.replace", "event_id": "$n1"}}},
          {"type": "m.reaction", "event_id": "$l5", "sender": "@alice:tovren.test", "origin_server_ts": 1700000053500, "content": {"m.relates_to": {"rel_type": "m.annotation", "event_id": "$l4", "key": "✔️"}}},
          {"type": "m.room.redaction", "event_id": "$l6", "sender": "@alice:tovren.test", "origin_server_ts": 1700000053600, "redacts": "$l5", "content": {"redacts": "$l5", "reason": "misclick"}}]},
        "ephemeral": {"events": [{"type": "m.typing", "content": {"user_ids": ["@bob:tovren.test"]}}]}},
      "!secret:tovren.test": {
        "timeline": {"limited": true, "prev_batch": "p-gap-s", "events": [
          {"type": "m.room.encrypted", "event_id": "$c3", "sender": "@alice:tovren.test", "origin_server_ts": 1700000054000,
            "content": {"algorithm": "m.megolm.v1.aes-sha2", "sender_key": "Nf1CYhPO8nHw1rnXWRhsGly7aNf2Np8Fb1S+5zN5pLW", "session_id": "megolm-session-2", "device_id": "ALICEDEVICE",
                        "ciphertext": "AwgCEnACdGhpcmRNZWdvbG1DaXBoZXJ0ZXh0Rm9yVGVzdGluZw"}}]}}},
    "leave": {
      "!invited:tovren.test": {
        "timeline": {"limited": false, "prev_batch": "p3i", "events": [
          {"type": "m.room.member", "state_key": "@me:tovren.test", "event_id": "$p2", "sender": "@bob:tovren.test", "origin_server_ts": 1700000055000, "content": {"membership": "ban", "reason": "wrong room"}}]}}}}
})json";

// The good answer after the mutated one; its events are what the stores must give back.
constexpr const char* final_answer = R"json({
  "next_batch": "s-final",
  "rooms": {"join": {
    "!lobby:tovren.test": {"timeline": {"limited": false, "prev_batch": "p-final", "events": [
      {"type": "m.room.message", "event_id": "$f1", "sender": "@alice:tovren.test", "origin_server_ts": 1700000100000, "content": {"msgtype": "m.text", "body": "the final word"}},
      {"type": "m.room.name", "state_key": "", "event_id": "$f2", "sender": "@alice:tovren.test", "origin_server_ts": 1700000101000, "content": {"name": "Final lobby"}},
      {"type": "m.room.message", "event_id": "$f3", "sender": "@bob:tovren.test", "origin_server_ts": 1700000102000, "content": {"msgtype": "m.text", "body": "agreed"}}]}},
    "!secret:tovren.test": {"timeline": {"limited": false, "prev_batch": "p-final-s", "events": [
      {"type": "m.room.message", "event_id": "$f4", "sender": "@alice:tovren.test", "origin_server_ts": 1700000103000, "content": {"msgtype": "m.text", "body": "plain in the end"}}]}}}}
})json";

// One expected event, compared field by field in `read_back`. An empty `body` means that the body
// is not compared: `$f2` is a room name event, so only its id, type and sender count.
struct GoodEvent {
  std::string room_id, event_id, type, sender, body;
};
// What the stores must give back once the final answer is applied: its events, the newest of each room.
const std::vector<GoodEvent> final_events = {
    {lobby, "$f1", "m.room.message", alice, "the final word"},
    {lobby, "$f2", "m.room.name", alice, ""},
    {lobby, "$f3", "m.room.message", bob, "agreed"},
    {secret, "$f4", "m.room.message", alice, "plain in the end"},
};

// The answers that get mutated are kept parsed, since the mutations pick places in a JSON tree.
// The three others go to the sync path unchanged in every scenario and are kept as text.
struct Recording {
  std::string warm_up;
  // The position in this list carries meaning: answer k is applied on the warm-up plus answers 0
  // to k-1, and `StoredStates` builds its accounts by the same index. Reordering the list would
  // apply edits and redactions before the events they point at.
  std::vector<std::pair<std::string, json>> answers;  // name, answer; each follows the ones before it
  std::string redactions;  // a good answer redacting every recorded event of the two joined rooms
  std::string final;
};

// An admin cleaning up: a redaction of each event of the joined rooms in `answers`, whatever the
// stored copy of that event now holds.
std::string redactions_of(const std::vector<json>& answers) {
  // Walks both joined rooms through all given answers and turns each event id it meets, in state
  // and timeline alike, into one redaction. Redaction events are redacted as well, because they
  // too have an id. The rooms that are only invited to, accepted later or left are not covered.
  json rooms = json::object();
  // Counts over both rooms, not per room, so the ids `$r1`, `$r2` and so on stay unique within the
  // whole answer and the timestamps keep rising.
  int n = 0;
  for (const auto& room_id : {lobby, secret}) {
    json events = json::array();
    for (const auto& answer : answers) {
      // The room id is spliced into the pointer text without escaping, which works because these
      // ids hold neither `/` nor `~`. An answer that does not mention the room, or has no such
      // list, is passed over rather than treated as an error.
      auto room = json::json_pointer("/rooms/join/" + room_id);
      if (!answer.contains(room)) continue;
      for (const char* list : {"/state/events", "/timeline/events"}) {
        auto at = room / json::json_pointer(list);
        if (!answer.contains(at)) continue;
        for (const auto& e : answer.at(at)) {
          std::string id = mx::json_string(e, "event_id");
          if (id.empty()) continue;
          // The first redaction is `$r1` for `$w-create`, stamped 1700000090001. The base time
          // lies after the newest event of the recorded answers and 10000 ms before the first
          // event of the final one, so the clean-up falls between them in time as well as in
          // order.
          events.push_back({{"type", "m.room.redaction"}, {"event_id", "$r" + std::to_string(++n)}, {"sender", alice},
                            {"origin_server_ts", 1700000090000 + n}, {"redacts", id}, {"content", {{"redacts", id}, {"reason", "clean-up"}}}});
        }
      }
    }
    // The room gets its entry even when no event was found, with an empty list. Nothing here is
    // limited, so the answer claims no gap after the events stored before it.
    rooms[room_id] = {{"timeline", {{"limited", false}, {"prev_batch", "p-redact"}, {"events", events}}}};
  }
  return json{{"next_batch", "s-redact"}, {"rooms", {{"join", rooms}}}}.dump();
}

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty needle is found at each position, and as every
// insertion also moves the end of the text, the loop would not finish.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

// The recorded answers, addressed to the device whose Curve25519 key is `own_key`.
Recording recording(const std::string& own_key) {
  // The key is put in before parsing because the mark is a member name, and a parsed object offers
  // no way to rename a member in place. A Base64 key needs no JSON escaping, so the text stays
  // valid.
  auto load = [&](const char* text) { return json::parse(replace_all(text, own_key_mark, own_key)); };
  // Positional initialisation in the order of the members. `redactions` is left empty here, since
  // it is derived from the same answers a few lines further down.
  Recording r{load(warm_up_answer).dump(),
              {{"initial", load(initial_answer)}, {"incremental", load(incremental_answer)}, {"limited", load(limited_answer)}},
              {},
              load(final_answer).dump()};
  // The redactions cover the warm-up and the three mutable answers, but not the final one.
  // `read_back` expects the final events with their bodies intact, so redacting them would make
  // every scenario fail.
  std::vector<json> all{load(warm_up_answer)};
  for (const auto& [name, answer] : r.answers) all.push_back(answer);
  r.redactions = redactions_of(all);
  return r;
}

// --- Mutations ---

struct Site {
  // A place is kept as a path from the root and not as a pointer to the value, so a site stays
  // usable after the body has been copied, and while the caller changes it.
  json::json_pointer at;
  // The plain member name, as `erase` and `operator[]` take it. The text form of `at` escapes `/`
  // and `~`, so the name cannot simply be cut out of that. For an array element it is empty.
  std::string key;  // the member name when the parent is an object
  bool in_object = false;
};

// Every value of the body but the body itself.
std::vector<Site> sites_of(const json& body) {
  // Walks the tree with its own stack instead of recursion. For `{"a":[1,2]}` it gives `/a`,
  // `/a/0` and `/a/1`. The order is the same on each run because the library keeps object members
  // sorted by name, and the seeded picks rely on that.
  std::vector<Site> out;
  std::vector<std::pair<const json*, json::json_pointer>> todo{{&body, json::json_pointer()}};
  while (!todo.empty()) {
    // Copies the entry before it is popped; references into the vector would dangle after
    // `pop_back`. The node pointers themselves stay valid because the body does not change during
    // the walk.
    auto [node, at] = todo.back();
    todo.pop_back();
    if (node->is_object()) {
      for (const auto& [key, value] : node->items()) {
        out.push_back({at / key, key, true});
        todo.emplace_back(&value, at / key);
      }
    } else if (node->is_array()) {
      for (std::size_t i = 0; i < node->size(); ++i) {
        out.push_back({at / i, {}, false});
        todo.emplace_back(&(*node)[i], at / i);
      }
    }
  }
  return out;
}

// Members whose string is an identifier by its role, even when it does not start with a sigil: the
// transaction id `verification-1` or the token `s1` would not be recognised by `looks_like_id`.
bool is_id_key(const std::string& key) {
  static const std::set<std::string> keys = {"event_id", "sender", "state_key", "redacts", "room_id", "user_id", "transaction_id",
                                             "session_id", "device_id", "requesting_device_id", "request_id", "from_device", "sender_key",
                                             "creator", "alias", "replaces_state", "thread_id", "next_batch", "prev_batch"};
  return keys.contains(key);
}
// Judges by the first character alone, so a chat text such as `@me please look` passes too. For
// this reason `id_site` uses it on array elements only, and `id_key_site` on member names only.
bool looks_like_id(std::string_view s) { return !s.empty() && std::string_view("@!$#").find(s.front()) != std::string_view::npos; }

// `n` must not be 0. The output of `mt19937` is fixed by the C++ standard, but what the standard
// distributions make of it differs between library implementations; the plain remainder makes one
// seed give the same picks everywhere. The slight bias does not matter here.
std::size_t pick(std::mt19937& rng, std::size_t n) { return rng() % n; }
// Returns a reference into `items`, so the list must be non-empty and must outlive the use of the
// result.
template <typename T>
const T& one_of(std::mt19937& rng, const std::vector<T>& items) { return items[pick(rng, items.size())]; }

// The section of the answer a site belongs to: one list of events (a room's timeline, the to-device
// events, ...), one member of a room, or another top-level member.
std::string section_of(const json::json_pointer& at) {
  // A timeline site such as `/rooms/join/!lobby:tovren.test/timeline/events/3/content` belongs to
  // `/rooms/join/!lobby:tovren.test/timeline/events`, the heroes below `summary` belong to that
  // room's `summary`, and `/device_lists/changed/0` belongs to `/device_lists`.
  std::string text = at.to_string();
  // The 7 is the length of `/events`. The check of the next character keeps a member whose name
  // merely begins that way, like `events_default`, from being taken for a list of events.
  if (auto list = text.find("/events"); list != std::string::npos && (list + 7 == text.size() || text[list + 7] == '/'))
    return text.substr(0, list + 7);
  // Moves `end` from slash to slash: four names deep below `/rooms/` (rooms, kind, room id,
  // member), one name elsewhere. A path with fewer names runs into `npos`, and `substr` then
  // returns the whole path, so `/rooms/join` forms a section of its own.
  std::size_t end = 0;
  for (int tokens = text.starts_with("/rooms/") ? 4 : 1; tokens > 0 && end != std::string::npos; --tokens) end = text.find('/', end + 1);
  return text.substr(0, end);
}

// The event a site lies in (an element of an "events" list; empty when none) and how deep below it.
std::pair<std::string, std::size_t> event_of(const json::json_pointer& at) {
  // For a path ending in `/events/3` the result is that path with depth 0, the event itself. For
  // `/events/3/content/body` below the same list it is the event's path with depth 2, one for each
  // slash after the index. A list of events as a whole belongs to no event.
  std::string text = at.to_string();
  auto list = text.find("/events/");
  if (list == std::string::npos) return {};
  auto end = text.find('/', list + 8);
  if (end == std::string::npos) return {text, 0};
  return {text.substr(0, end), static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(), '/'))};
}

// `groups` must not be empty. The map is ordered, so the n-th group is the same one on each run;
// with a hashed container the seed would no longer determine the mutation.
template <typename T>
const T& pick_from(std::mt19937& rng, const std::map<std::string, T>& groups) {
  auto it = groups.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(pick(rng, groups.size())));
  return it->second;
}

// A site where `fits` holds, or nothing when there is none. Half of the time an event is picked
// first, then a depth below it, then a site at that depth, so that the fields every reader looks
// at (type, ids, sender, content, relations) are hit often; else a section of the answer is picked
// first, so that short lists (to-device events, receipts) are hit as often as long ones.
template <typename F>
std::optional<Site> site_where(const json& body, std::mt19937& rng, F fits) {
  // Both tables are filled from the same sites. One that lies inside an event stands in `events`
  // and in `sections`, one outside stands in `sections` only. Hence an empty `sections` means that
  // nothing fits at all, while `events` can be empty although there are sites.
  std::map<std::string, std::vector<Site>> sections;
  std::map<std::string, std::map<std::string, std::vector<Site>>> events;  // event, depth, sites
  for (auto& s : sites_of(body)) {
    if (!fits(s, body.at(s.at))) continue;
    // Copied here and moved on the next line, so this has to come first. The depth is text only to
    // share `pick_from`; that "10" sorts before "2" has no effect, since each group is equally
    // likely.
    if (auto [event, depth] = event_of(s.at); !event.empty()) events[event][std::to_string(depth)].push_back(s);
    sections[section_of(s.at)].push_back(std::move(s));
  }
  if (sections.empty()) return std::nullopt;
  // Read from the inside out: an event, then one of its depths, then a site there. Each depth is
  // equally likely, so the single site of the event itself is drawn as often as the whole set of
  // values deep in its content. The picks return references into local maps, and the returned
  // optional holds a copy.
  if (!events.empty() && pick(rng, 2) == 0) return one_of(rng, pick_from(rng, pick_from(rng, events)));
  return one_of(rng, pick_from(rng, sections));
}
// A string counts as an id by its member name, or as a list element that starts with a sigil. So
// `sender` and the user ids in `m.mentions` are found, while a `body` that starts with `@` is not.
bool id_site(const Site& s, const json& v) { return v.is_string() && (is_id_key(s.key) || (!s.in_object && looks_like_id(v.get<std::string>()))); }
// Matches members that are named by an id: the rooms below `join`, the users in `power_levels`,
// the events and users in a receipt.
bool id_key_site(const Site& s, const json&) { return s.in_object && looks_like_id(s.key); }

// The JSON library has separate types for signed, unsigned and floating-point numbers. All of them
// fall into the one class 100, a value outside the range of its type enumeration, so 3 becoming -7
// or 2.5 does not count as a change of type.
int kind_class(const json& v) { return v.is_number() ? 100 : static_cast<int>(v.type()); }

// The `replace` handler is needed because `dump` throws by default on a string that is not valid
// UTF-8, and `mangle_utf8` describes exactly such bytes. Long values are cut to 37 bytes and three
// dots, which keeps an id of 70001 bytes out of the report.
std::string describe(const json& v) {
  std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// The result is text and not a JSON value because a body that was cut short or holds broken bytes
// has no JSON value.
struct Mutated {
  std::string what;  // the change, for the report
  std::string text;  // the body as it goes to the library
};
using MutationFn = std::optional<Mutated> (*)(json body, std::mt19937& rng);

// Changes the caller's body. The description is built first, since the old value is gone after the
// assignment. The returned optional always holds a value; the type only matches what the mutations
// return.
std::optional<Mutated> set_at(json& body, const Site& s, json value, const std::string& kind) {
  std::string what = kind + " at " + s.at.to_string() + ": " + describe(body.at(s.at)) + " -> " + describe(value);
  body.at(s.at) = std::move(value);
  return Mutated{what, body.dump()};
}

// Each mutation takes its body by value and works on a copy of its own, so the recorded answer
// stays good for the next one.
std::optional<Mutated> change_type(json body, std::mt19937& rng) {
  static const std::vector<json> values = {"text", 0, 42, -7, 2.5, true, false, nullptr, json::object(), json::array(), json{{"k", "v"}}, json::array({"x", 1})};
  // The optional may be dereferenced unchecked because each value fits and a body has at least
  // one. That holds inside `several` too: the smallest recorded answer has five top-level members,
  // and at most four changes come before the last one.
  auto s = *site_where(body, rng, [](const Site&, const json&) { return true; });
  const json& old = body.at(s.at);
  json value;
  // Draws again until the new value is of another class than the old. The list has more than one
  // class, so a fitting value exists for each old one.
  do value = one_of(rng, values);
  while (kind_class(value) == kind_class(old));
  return set_at(body, s, value, "type change");
}

// Limited to object members. Erasing an array element would only shorten a list, while a deleted
// member meets readers that expect the field.
std::optional<Mutated> delete_member(json body, std::mt19937& rng) {
  auto s = site_where(body, rng, [](const Site& s, const json&) { return s.in_object; });
  if (!s) return std::nullopt;
  body.at(s->at.parent_pointer()).erase(s->key);
  return Mutated{"member deleted at " + s->at.to_string(), body.dump()};
}

std::optional<Mutated> duplicate_id(json body, std::mt19937& rng) {
  // Half of the calls repeat a whole event, the others repeat an id between two places. The first
  // shape gives a store the same event twice in one answer, the second gives two different events
  // one id, or a field the id of another kind of thing.
  if (pick(rng, 2) == 0) {
    // An event given twice in its list.
    auto s = site_where(body, rng, [](const Site& s, const json& v) {
      // Only direct elements of an array called `events` qualify. The parent path is never empty
      // here, because the body itself remains an object; `back` on an empty path would throw.
      return !s.in_object && v.is_object() && s.at.parent_pointer().back() == "events";
    });
    if (!s) return std::nullopt;
    json& list = body.at(s->at.parent_pointer());
    auto index = std::stoul(s->at.back());
    // Copied before the insertion, as inserting moves the elements and could invalidate a
    // reference into the same list. The copy goes right behind the original: index 1 of a, b, c
    // gives a, b, b, c.
    json copy = list[index];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(copy));
    return Mutated{"event given twice at " + s->at.to_string(), body.dump()};
  }
  // An id replaced by another id of the same answer.
  std::vector<std::string> ids;
  // Gathers ids of each kind, so a sender may turn into a room id or a sync token. An id that
  // occurs often in the answer stands in the list as often and is drawn accordingly.
  for (const auto& s : sites_of(body)) {
    const json& v = body.at(s.at);
    if (id_site(s, v)) ids.push_back(v.get<std::string>());
  }
  auto s = site_where(body, rng, id_site);
  // This check also covers `ids`: the site was found with the same condition that filled the list,
  // so when there is a site the list is not empty and `one_of` has something to draw from.
  if (!s) return std::nullopt;
  return set_at(body, *s, one_of(rng, ids), "id duplicated");
}

std::optional<Mutated> number_for_id(json body, std::mt19937& rng) {
  // The last value is 9223372036854775808, one more than a signed 64-bit integer can hold, so a
  // reader that takes ids as numbers has to cope with range as well as with type.
  static const std::vector<json> numbers = {5, 0, -1, 1e300, std::uint64_t{1} << 63};
  auto s = site_where(body, rng, id_site);
  if (!s) return std::nullopt;
  return set_at(body, *s, one_of(rng, numbers), "number for an id");
}

std::optional<Mutated> truncate_string(json body, std::mt19937& rng) {
  // Empty strings are left out because `pick` needs a length above 0, and because they cannot
  // become shorter.
  auto s = site_where(body, rng, [](const Site&, const json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); });
  if (!s) return std::nullopt;
  const auto& text = body.at(s->at).get_ref<const std::string&>();
  // Cut between characters: the homeserver's JSON cannot carry broken UTF-8.
  auto at = pick(rng, text.size());
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  // The position is below the length, so the result is always shorter and may be empty. Cutting a
  // four-byte emoji at byte 2 steps back to its first byte and leaves nothing. `substr` makes a
  // new string, which matters because `text` refers to the value that `set_at` overwrites.
  return set_at(body, *s, text.substr(0, at), "string cut");
}

std::optional<Mutated> swap_container(json body, std::mt19937& rng) {
  auto s = site_where(body, rng, [](const Site&, const json& v) { return v.is_structured(); });
  if (!s) return std::nullopt;
  const json& old = body.at(s->at);
  // The list "a", "b" becomes an object with the members `0` and `1`; an object becomes the list
  // of its values in name order and loses its names. An empty container turns into the empty one
  // of the other kind.
  json swapped = old.is_array() ? json::object() : json::array();
  std::size_t i = 0;
  for (const auto& item : old) {
    if (old.is_array()) swapped[std::to_string(i++)] = item;
    else swapped.push_back(item);
  }
  // `old` refers to the value being replaced, but the label is worked out before `set_at` runs, so
  // it still names the former kind.
  return set_at(body, *s, std::move(swapped), old.is_array() ? "array as object" : "object as array");
}

std::optional<Mutated> huge_number(json body, std::mt19937& rng) {
  // Values at and beyond the edges of the 64-bit types, negative values, and fractions in places
  // that hold counts and timestamps. A reader must check the range before converting: C++ leaves
  // the conversion of a double like 1e300 to an integer undefined.
  static const std::vector<json> numbers = {1e300, -1e300, -1, std::uint64_t{1} << 63, std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::uint64_t>::max(), 1e-300, 0.5};
  auto s = site_where(body, rng, [](const Site&, const json& v) { return v.is_number(); });
  if (!s) return std::nullopt;
  return set_at(body, *s, one_of(rng, numbers), "huge number");
}

std::optional<Mutated> hostile_id(json body, std::mt19937& rng) {
  // The two strings with a NUL are built with an explicit length; from a plain literal the first
  // would end after `!room` and the second would be empty. Its 20 characters count the NUL. The
  // other entries hold what matters to code that builds paths or queries from ids, plus one of
  // 70001 characters.
  static const std::vector<std::string> ids = {"../../../../etc/passwd", "$../../cache", std::string("!room\0id:tovren.test", 20), std::string("\0", 1), "",
                                               "..", "@alice:tovren.test/../../bob", "%2e%2e%2f%00", "!x:tovren.test' OR '1'='1",
                                               "$" + std::string(70000, 'a'), "\xe2\x80\xae$reversed"};
  const std::string& id = one_of(rng, ids);
  // One call in three renames a member, since room ids, and the event and user ids of receipts,
  // occur as names and not as values.
  if (pick(rng, 3) == 0) {
    // An id that is a member name: a room, a user in a receipt, an event in a receipt.
    auto s = site_where(body, rng, id_key_site);
    if (!s) return std::nullopt;
    json& parent = body.at(s->at.parent_pointer());
    // JSON objects cannot rename a member, so the value is moved out, the old name erased and the
    // value stored under the new one. The move has to come before the erase, which destroys the
    // member. A member that already has the new name is overwritten.
    json value = std::move(parent[s->key]);
    parent.erase(s->key);
    parent[id] = std::move(value);
    return Mutated{"member renamed at " + s->at.to_string() + " -> " + describe(id), body.dump()};
  }
  auto s = site_where(body, rng, id_site);
  if (!s) return std::nullopt;
  return set_at(body, *s, id, "hostile id");
}

// Bytes put inside a string of the body text: broken UTF-8, lone surrogates, NUL, and odd but valid text.
std::optional<Mutated> mangle_utf8(json body, std::mt19937& rng) {
  // Entries with a single backslash are raw bytes; those with a doubled one are escape sequences
  // written out as characters, which the JSON parser decodes later. Both kinds have to go into the
  // text, because a parsed string holding broken bytes could not be dumped again.
  static const std::vector<std::string> bytes = {"\xff", "\xfe\xfe", "\xc3", "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                                 "\\ud800", "\\udc00", "\\ud800\\u0041", "\\u0000", "\xe2\x80\xae", "\xef\xbf\xbf", "\xf0\x9f\x98\x80"};
  std::string text = body.dump();
  // The offsets where an insertion lands inside a string, in member names as well as in values. In
  // `{"a":"b"}` these are 2 and 6.
  std::vector<std::size_t> inside;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Skips the backslash together with the character after it. An escaped quote would otherwise
    // count as the end of the string and turn inside and outside around for the rest of the body,
    // and an insertion could separate a backslash from its character.
    if (in_string && text[i] == '\\') {
      ++i;
      continue;
    }
    // Quotes themselves are not recorded. The insertion goes before the character at the chosen
    // offset, so the first offset of a string lies just behind its opening quote. Empty strings
    // offer none.
    if (text[i] == '"') in_string = !in_string;
    else if (in_string) inside.push_back(i);
  }
  auto at = one_of(rng, inside);
  const auto& insert = one_of(rng, bytes);
  text.insert(at, insert);
  return Mutated{"bytes " + describe(json(insert)) + " put inside a string at offset " + std::to_string(at), text};
}

std::optional<Mutated> cut_short(json body, std::mt19937& rng) {
  std::string text = body.dump();
  // The offset is below the length, so at least the closing brace is lost and the text is never
  // valid JSON; offset 0 gives an empty body. `MutatedSyncPath::sync` is therefore expected to
  // refuse it, with the since token left as it was.
  auto at = pick(rng, text.size());
  return Mutated{"body cut at offset " + std::to_string(at), text.substr(0, at)};
}

// Declared ahead because the table below needs its address, while its definition reads the table.
std::optional<Mutated> several(json body, std::mt19937& rng);

// One kind of mutation. `apply` gives nothing when the body has no fitting place, so callers have
// to check the result.
struct MutationKind {
  const char* name;
  MutationFn apply;
  // `several` parses the outcome of each step again, so it may only combine kinds that leave valid
  // JSON. The flag also keeps `several` from picking itself.
  bool on_values;  // changes values of the body (not its text)
};
// Kinds are drawn by position, so adding, removing or reordering entries changes which mutations a
// seed stands for, and the numbers in older reports no longer match.
const std::vector<MutationKind> mutation_kinds = {
    {"type change", change_type, true},
    {"member deleted", delete_member, true},
    {"id duplicated", duplicate_id, true},
    {"number for an id", number_for_id, true},
    {"string cut", truncate_string, true},
    {"array and object swapped", swap_container, true},
    {"huge number", huge_number, true},
    {"hostile id", hostile_id, true},
    {"mangled UTF-8", mangle_utf8, false},
    {"body cut short", cut_short, false},
    {"several at once", several, false},
};

// Two to five of the value changes above in one body.
std::optional<Mutated> several(json body, std::mt19937& rng) {
  // Collected on each call and not in a static, which keeps it independent of the order in which
  // the tables are set up.
  std::vector<const MutationKind*> kinds;
  for (const auto& k : mutation_kinds)
    if (k.on_values) kinds.push_back(&k);
  std::string what;
  // 2 plus 0 to 3. This is the number of attempts: a kind that finds no place is skipped, so fewer
  // changes may come out of it.
  auto count = 2 + pick(rng, 4);
  for (std::size_t i = 0; i < count; ++i) {
    auto m = one_of(rng, kinds)->apply(body, rng);
    if (!m) continue;
    // The next change starts from the result of this one, so the paths in the joined description
    // refer to the body as the earlier changes left it, not to the recorded answer.
    body = json::parse(m->text);
    what += (what.empty() ? "" : "; ") + m->what;
  }
  return Mutated{what, body.dump()};
}

// --- Running the sync path ---

// A fresh folder for store files. Thousands of stores are copied, opened, written and closed (each
// close syncs the files), so a memory-backed file system is used where there is one.
class ScratchDir {
 public:
  ScratchDir() {
    std::filesystem::path root = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path();
    // `mkdtemp` needs the six X at the very end and writes the chosen name over them, hence the
    // mutable string. It creates the folder in the same step, so two runs at once cannot get the
    // same one.
    std::string name = (root / "mx-sync-mutation-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("could not make a scratch folder in " + root.string());
    path_ = name;
  }
  ~ScratchDir() {
    // The error code overload is used so that a failed removal does not throw out of a destructor,
    // which would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The destructor deletes the folder, so a copy that goes out of scope would take the folder away
  // from the remaining object.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A report file of lines "step <where>" before each step and "problem <text>" for what went wrong,
// written unbuffered so that the last step survives a crash.
class Reporter {
 public:
  // If the file cannot be opened the descriptor is negative, each write fails and nothing is
  // reported. In `run_jobs` this still shows, because the jobs of that child are then missing from
  // the count.
  explicit Reporter(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
  ~Reporter() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;
  // Opens the section of one job; the lines up to the next `begin` belong to it. A section without
  // an `end` is how the parent recognises the job in which the child died.
  void begin(std::size_t job) { send("begin " + std::to_string(job)); }
  void end() { send("end"); }
  void step(const std::string& where) { send("step " + where); }
  void problem(const std::string& text) { send("problem " + text); }

 private:
  // One record is one line, so newlines inside an exception text become blanks; otherwise the rest
  // of the message would be read as a record of its own. This also means that the texts read back
  // are not always byte for byte those passed in.
  void send(std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    // `write` may take only part of the line, so the loop goes on with the rest. On an error the
    // line is given up, as there is no other channel for telling about it.
    for (std::size_t done = 0; done < line.size();) {
      auto n = ::write(fd_, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  int fd_;
};

// What a report file says of each job it began: its distinct problems, the last step it reached and
// whether it came to its end.
struct Report {
  // The defaults describe a job that wrote nothing after its `begin`. If the child dies that
  // early, the finding reads "starting: crashed with ...".
  std::size_t job = 0;
  std::vector<std::string> problems;
  std::string last_step = "starting";
  bool ended = false;
};

// Reads a file whose writer may have died at any point. Lines before the first `begin` and lines
// of no known kind are ignored, and a file that cannot be opened gives an empty list.
std::vector<Report> read_reports(const std::filesystem::path& file) {
  std::vector<Report> reports;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("begin ")) {
      reports.push_back(Report{std::stoul(line.substr(6))});
    } else if (reports.empty()) {
      continue;
    } else if (line == "end") {
      reports.back().ended = true;
    } else if (line.starts_with("step ")) {
      reports.back().last_step = line.substr(5);
    } else if (line.starts_with("problem ")) {
      auto& problems = reports.back().problems;
      auto text = line.substr(8);
      // Several rooms can run into the same problem within one job. Keeping it once makes the
      // count in `Findings` a number of mutations and not a number of occurrences.
      if (std::find(problems.begin(), problems.end(), text) == problems.end()) problems.push_back(text);
    }
  }
  return reports;
}

std::string exception_name(const std::exception& e) {
  int status = 0;
  // `typeid` on a reference to a polymorphic class gives the type actually thrown, not
  // `std::exception`. The demangled name is allocated with `malloc` and must be released with
  // `free`, which also accepts the null pointer of a failed call.
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(e).name();
  std::free(name);
  return out;
}

// The device of the account when the crypto machine is used: its crypto store is made once and
// copied beside each account's stores, so every scenario meets the same identity key.
struct CryptoDevice {
  // The file is a template that is only copied after its creation, so no scenario alters the state
  // the next one starts from. `store_key` has to travel with it because the copies are opened with
  // the same key.
  std::filesystem::path store_file;
  mx::crypto::Bytes store_key;
  // Put into the recorded answers in place of `own_key_mark`, so the Olm messages name this device
  // as their recipient.
  std::string curve25519;
};

// Where one account keeps its stores (and, with a device, its crypto store).
struct Account {
  // Copied freely, as it only says where the files are and how to open them. `key` must be the one
  // the stores in `dir` were created with, which is why the jobs take it over from the account
  // they copy.
  std::filesystem::path dir;
  mx::store::StoreKey key{};
  // Not owned; the device has to outlive each account that points to it. Null means that the sync
  // path runs without a crypto machine.
  const CryptoDevice* device = nullptr;
};

// An application reading an event: every accessor, its relation, what a redaction removes.
std::size_t read_event(const mx::TimelineEvent& e) {
  // The returned sum has no meaning and callers drop it; it only gives each value read a use. What
  // counts is that all these readers run on the event and that an exception from one of them
  // reaches the `guard` around the caller.
  std::size_t n = e.event_id().size() + e.type().size() + e.sender().size() + (e.origin_server_ts() != 0) + e.is_undecryptable();
  if (auto c = mx::json_object(e.event(), "content")) n += mx::json_string(*c, "body").size() + c->size();
  if (auto r = mx::relation_of(e.event())) n += r->event_id.size() + r->in_reply_to.size() + r->key.size();
  // Only asked for redactions, as an application would do; the other readers run for every type of
  // event.
  if (e.type() == "m.room.redaction") n += mx::redaction_target(e.event()).value_or("").size();
  if (auto f = mx::decryption_facts(e)) n += f->sender_key.size();
  return n;
}
// The same for events that arrive as bare JSON: presence, receipts, invite state, to-device events
// and account data.
std::size_t read_event(const json& e) {
  std::size_t n = mx::json_string(e, "type").size() + mx::json_string(e, "sender").size() + mx::json_string(e, "state_key").size();
  if (auto c = mx::json_object(e, "content")) n += c->size();
  return n;
}

// One account's stores (and crypto machine) with handlers that read every event they get, driven
// as the client drives them for each sync answer.
class MutatedSyncPath {
 public:
  // Throws when the stores or the crypto machine do not open, because nothing can run without
  // them; `run_scenario` reports that as a problem of the set-up. Each stage is announced first,
  // so a crash while opening is named too.
  MutatedSyncPath(Account account, Reporter& out) : account_(std::move(account)), out_(out) {
    out_.step("opening the stores");
    auto stores = mx::store::Stores::open(account_.dir, account_.key);
    if (!stores) throw std::runtime_error("the stores did not open: " + stores.error().text());
    stores_ = *stores;
    if (account_.device) {
      out_.step("opening the crypto machine");
      // Opens the copy lying in the account's folder under the name the store library gives the
      // file. The fixed clock makes the age of a verification request the same on each run,
      // whatever the date.
      auto machine = mx::crypto::OlmMachine::open(me, "MYDEVICE", account_.dir / mx::store::crypto_file_name, account_.device->store_key,
                                                  [] { return recorded_now_ms; });
      if (!machine) throw std::runtime_error("the crypto machine did not open: " + machine.error().text());
      // There is no network in these tests, so each request the machine wants to send, and each
      // question for a room's members, ends in a network error. The lambdas capture nothing and
      // take their arguments by value, so the coroutines do not depend on the closures staying
      // alive.
      auto no_send = [](mx::crypto::OutgoingRequest) -> QCoro::Task<mx::Result<std::string>> { co_return mx::fail(mx::ErrorKind::network, "offline"); };
      auto no_members = [](std::string) -> QCoro::Task<mx::Result<std::vector<std::string>>> { co_return mx::fail(mx::ErrorKind::network, "offline"); };
      seams_ = std::make_unique<mx::crypto::MachineSeams>(std::shared_ptr<mx::crypto::OlmMachine>(std::move(*machine)), no_send, no_members);
      // Plain pointers into `seams_`. As `seams_` is declared before `options_` it is destroyed
      // after it, so the options never hold pointers to something already gone.
      options_.decryptor = seams_.get();
      options_.crypto = seams_.get();
    }
    options_.own_user_id = me;
    // The handler captures `this`, so the object must stay where it was built; a copy's handlers
    // would write into the original. `run_scenario` therefore constructs it in place in its
    // optional.
    handlers_.timeline.push_back([this](const std::string& room, const mx::TimelineEvent& e) {
      read_event(e);
      timeline_seen_.emplace_back(room, e.event_id());
    });
    handlers_.typing.push_back([](const std::string&, const std::vector<std::string>& users) {
      // Typing users come as strings straight from the answer, so splitting the server name off is
      // how an application would first touch a malformed user id.
      for (const auto& u : users) (void)mx::server_name_of(u);
    });
    handlers_.presence.push_back([](const json& e) { read_event(e); });
    handlers_.receipts.push_back([](const std::string&, const json& e) { read_event(e); });
    handlers_.invite_state.push_back([](const std::string&, const json& e) { read_event(e); });
    handlers_.to_device.push_back([](const json& e) { read_event(e); });
    handlers_.to_device_messages.push_back([](const mx::ToDeviceMessage& m) { read_event(m.event); });
    handlers_.account_data.push_back([](const std::string&, const json& e) { read_event(e); });
  }

  // `refused` means that a step returned an error, which is a legitimate outcome for a mutated
  // answer. `threw` means that an exception escaped; `guard` has already reported it, so callers
  // do not report it again.
  enum class Outcome { applied, refused, threw };
  struct Answer {
    // Starts as `threw`, so the plain `return {}` after a failed `guard` in `sync` says the right
    // thing.
    Outcome outcome = Outcome::threw;
    mx::Error error;  // when refused
  };

  // The client's steps for one answer: the text parsed as the client parses it, read into a response,
  // applied to the stores, dispatched to the handlers.
  Answer sync(const std::string& label, const std::string& text) {
    // Emptied per answer, so that `timeline_seen` afterwards tells what this answer alone
    // delivered.
    timeline_seen_.clear();
    json body;
    // With exceptions switched off the parser returns a discarded value for malformed text instead
    // of throwing. The next line turns that into a refusal with a message, which `run_scenario`
    // demands of a refusal.
    if (!guard(label + ": parse", [&] { body = json::parse(text, nullptr, false); })) return {};
    if (body.is_discarded()) return {Outcome::refused, mx::Error{mx::ErrorKind::parse, "the sync answer is not valid JSON"}};
    std::optional<mx::Result<mx::api::SyncResponse>> parsed;
    if (!guard(label + ": parse", [&] { parsed = mx::api::parse_sync_response(std::move(body)); })) return {};
    if (!*parsed) return {Outcome::refused, parsed->error()};
    std::optional<mx::Result<mx::sync::SyncChanges>> applied;
    // The response is moved out of `parsed`, which must not be read afterwards. Dispatching comes
    // only after the stores took the answer, so handlers do not hear of events from an answer that
    // was refused.
    if (!guard(label + ": apply", [&] { applied = mx::sync::apply_sync_response(*stores_, std::move(**parsed), options_); })) return {};
    if (!*applied) return {Outcome::refused, applied->error()};
    if (!guard(label + ": dispatch", [&] { mx::sync::dispatch(handlers_, **applied); })) return {};
    return {Outcome::applied, {}};
  }

  // Runs `f`; an exception escaping it is a problem of `where`.
  template <typename F>
  bool guard(const std::string& where, F&& f) {
    // Written before `f` runs. If `f` kills the process, this line is the last thing in the report
    // and names the place.
    out_.step(where);
    try {
      f();
      return true;
    } catch (const std::exception& e) {
      // The type a wrongly typed value had is left out, so one throwing read is one problem.
      std::string what = e.what();
      // A message like "type must be string, but is number" is cut after "string". When the phrase
      // does not occur, `find` gives `npos` and `substr` keeps the whole text.
      what = what.substr(0, what.find(", but is "));
      out_.problem(where + ": " + exception_name(e) + ": " + what);
    } catch (...) {
      // Catches what does not derive from `std::exception`, which would otherwise end the child
      // and look like a crash.
      out_.problem(where + ": an exception that is no std::exception");
    }
    return false;
  }

  std::optional<std::string> since() {
    // A token that cannot be read becomes a text of its own, which differs from an absent token
    // and from those in the recorded answers. The comparisons in the callers then fail without
    // each of them handling the error.
    auto token = stores_->state->sync_token();
    return token ? *token : std::optional<std::string>("<unreadable>");
  }

  void reopen() {
    // Lets go of the old stores before opening the new ones. Assigning directly would keep both on
    // the same files at once, and the purpose is to see what the files alone give back. If the
    // opening fails `stores_` stays empty, so the caller must not go on.
    stores_.reset();
    auto reopened = mx::store::Stores::open(account_.dir, account_.key);
    if (!reopened) throw std::runtime_error("the stores did not reopen: " + reopened.error().text());
    stores_ = *reopened;
  }

  // Refers to the member itself, so a caller that keeps the reference across `reopen` sees the new
  // stores.
  const std::shared_ptr<mx::store::Stores>& stores() { return stores_; }
  Reporter& out() { return out_; }
  const std::vector<std::pair<std::string, std::string>>& timeline_seen() const { return timeline_seen_; }

 private:
  Account account_;
  Reporter& out_;
  std::shared_ptr<mx::store::Stores> stores_;
  std::unique_ptr<mx::crypto::MachineSeams> seams_;
  mx::sync::ApplyOptions options_;
  mx::EventHandlers handlers_;
  std::vector<std::pair<std::string, std::string>> timeline_seen_;
};

// Everything the reopened stores hold, read as the application reads it; then the final answer's
// events, its room name and the first good events must be there.
void read_back(MutatedSyncPath& path) {
  const auto& stores = path.stores();
  auto problem = [&](const std::string& text) { path.out().problem("read back: " + text); };
  if (path.since() != "s-final") problem("the since token is not the final answer's");
  // A failed read counts as no batch, so both cases end up in this one problem. The event cache is
  // asked separately because it records the applied batch on its own, next to the token in the
  // state store.
  if (stores->event_cache->applied_batch().value_or(std::nullopt) != "s-final") problem("the event cache's batch is not the final answer's");
  auto rooms = stores->state->rooms();
  if (!rooms) return problem("the room list failed: " + rooms.error().text());
  // Goes over all rooms the stores list, including any the mutated answer brought in under an odd
  // id, and not just the two that the final answer names.
  for (const auto& record : *rooms) {
    const auto& id = record.room_id;
    auto events = stores->event_cache->latest_events(id, 50);
    // Most checks below do not stop on a failure, so one unreadable part does not hide problems in
    // the others.
    if (!events) problem("the latest events of a room failed: " + events.error().text());
    else path.guard("read back: reading cached events", [&] { for (const auto& e : *events) read_event(e); });
    if (auto p = stores->event_cache->pagination_state(id); !p) problem("the pagination state of a room failed: " + p.error().text());
    if (auto r = stores->state->receipts(id); !r) problem("the receipts of a room failed: " + r.error().text());
    mx::Room room(stores, record, me);
    // Returned errors and escaping exceptions are told apart: the first are reported by name
    // inside, the second by `guard`. The loop then continues with the next room.
    path.guard("read back: the room's state", [&] {
      if (auto r = room.display_name(); !r) problem("the name of a room failed: " + r.error().text());
      if (auto r = room.topic(); !r) problem("the topic of a room failed: " + r.error().text());
      if (auto r = room.avatar_url(); !r) problem("the avatar of a room failed: " + r.error().text());
      if (auto r = room.is_encrypted(); !r) problem("the encryption of a room failed: " + r.error().text());
      if (auto r = room.members(); !r) problem("the members of a room failed: " + r.error().text());
      if (auto r = room.power_levels(); !r) problem("the power levels of a room failed: " + r.error().text());
      if (auto r = room.invite_state(); !r) problem("the invite state of a room failed: " + r.error().text());
    });
  }
  for (const auto& room_id : {lobby, secret}) {
    // The mutated answer may have moved one of these rooms to the invited or left ones, or dropped
    // it. The final answer lists both under `join`, and that has to win.
    auto found = std::find_if(rooms->begin(), rooms->end(), [&](const auto& r) { return r.room_id == room_id; });
    if (found == rooms->end() || found->membership != mx::store::Membership::join) problem("a room of the final answer is not listed as joined");
    std::vector<GoodEvent> expected;
    for (const auto& e : final_events)
      if (e.room_id == room_id) expected.push_back(e);
    // Asks for exactly as many events as the final answer holds for the room, three for the lobby
    // and one for the other. An earlier event that sorts behind them, for example through a huge
    // timestamp, would push one of them out and fail the comparison.
    auto latest = stores->event_cache->latest_events(room_id, static_cast<int>(expected.size()));
    if (!latest) continue;  // reported above
    bool same = latest->size() == expected.size();
    // Compared position by position, so `final_events` has to list the events of a room oldest
    // first. `same` in the condition ends the loop at the first difference.
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
      const auto& e = (*latest)[i];
      const json* content = mx::json_object(e.event(), "content");
      same = e.event_id() == expected[i].event_id && e.type() == expected[i].type && e.sender() == expected[i].sender &&
             (expected[i].body.empty() || (content && mx::json_string(*content, "body") == expected[i].body));
    }
    if (!same) problem("the latest events of a room are not the final answer's");
  }
  // `content` points into `name`, so `name` has to live as long as it is used. The three
  // dereferencing steps stand for a read that may fail, an event that may be absent and content
  // that may not be an object.
  auto name = stores->state->state_event(lobby, "m.room.name", "");
  const json* content = name && *name ? mx::json_object(**name, "content") : nullptr;
  if (!content || mx::json_string(*content, "name") != "Final lobby") problem("the room name of the final answer is not stored");
  // Both events have been redacted by now. A redaction in Matrix strips the content but keeps type
  // and sender, so only these are compared and not the body.
  for (const auto& [id, sender] : {std::pair{"$w1", alice}, std::pair{"$w2", bob}}) {
    auto e = stores->event_cache->event(lobby, id);
    if (!e || !*e || (*e)->sender() != sender || (*e)->type() != "m.room.message") problem("an event of the first answer is lost");
  }
}

// In the child: the mutated answer on the stored good state, a good answer redacting every recorded
// event (as a moderator removes a hostile one), the final answer, a reopen, the read-back.
void run_scenario(const Account& account, const std::string& mutated, const Recording& rec, Reporter& out) {
  // Applies to the child only and is not set back, as the process ends after its jobs.
  spdlog::set_level(spdlog::level::off);  // thousands of refused events would flood the output
  // An optional, because the constructor may throw and the object is needed after the `try` block.
  // `emplace` builds it in place, as its handlers point to it.
  std::optional<MutatedSyncPath> path;
  try {
    path.emplace(account, out);
  } catch (const std::exception& e) {
    return out.problem(std::string("set-up: ") + e.what());
  }
  // Taken before the mutated answer, as the value that a refusal must leave in place. A moved
  // token would make the client skip an answer it never stored.
  std::optional<std::string> since;
  path->guard("reading the since token", [&] { since = path->since(); });
  auto m = path->sync("mutated answer", mutated);
  if (m.outcome == MutatedSyncPath::Outcome::refused) {
    if (m.error.message.empty()) out.problem("mutated answer: refused without a reason");
    path->guard("reading the since token", [&] {
      if (path->since() != since) out.problem("mutated answer: refused, but the since token moved");
    });
  }
  // Runs whatever became of the mutated answer, even after an exception. Only refusals are
  // reported here, since `guard` has already noted an exception.
  auto r = path->sync("redacting answer after", rec.redactions);
  if (r.outcome == MutatedSyncPath::Outcome::refused) out.problem("redacting answer after: refused: " + r.error.text());
  auto a = path->sync("good answer after", rec.final);
  if (a.outcome == MutatedSyncPath::Outcome::refused) out.problem("good answer after: refused: " + a.error.text());
  if (a.outcome == MutatedSyncPath::Outcome::applied) {
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& e : final_events) expected.emplace_back(e.room_id, e.event_id);
    // Compares rooms, ids and order. An event left over from the mutated answer, a repeated one or
    // a lost one makes the lists differ.
    if (path->timeline_seen() != expected) out.problem("good answer after: the timeline handlers did not get exactly its events");
    path->guard("reading the since token", [&] {
      if (path->since() != "s-final") out.problem("good answer after: its since token is not stored");
    });
  }
  // After a failed reopening there are no stores to read, so the scenario ends here, with the
  // problem already reported.
  if (!path->guard("reopening the stores", [&] { path->reopen(); })) return;
  path->guard("read back", [&] { read_back(*path); });
}

// The stored state after the good answers that come before each recorded answer (the warm-up
// first), made once through the same path and copied for every mutation of that answer.
class StoredStates {
 public:
  // Builds one account per mutable answer. For `limited`, the third one, k is 2 and the good
  // answers are the warm-up, `initial` and `incremental`. Each account starts from empty stores
  // again instead of continuing the previous one, so the folders do not depend on each other.
  StoredStates(const Recording& rec, const CryptoDevice* device) {
    auto level = spdlog::get_level();
    spdlog::set_level(spdlog::level::off);  // the machine's notes on the recorded to-device events
    for (std::size_t k = 0; k < rec.answers.size(); ++k) {
      Account account{dir_.path() / ("before-" + rec.answers[k].first), key_, device};
      std::filesystem::create_directories(account.dir);
      // Must be in place before `MutatedSyncPath` opens the crypto machine. An identity made on
      // the spot would not match the key written into the answers.
      if (device) std::filesystem::copy_file(device->store_file, account.dir / mx::store::crypto_file_name);
      auto report_file = dir_.path() / ("report-" + rec.answers[k].first);
      {
        // The inner block ends the life of the path and the reporter before the report is read.
        // The stores are closed by then too, so the jobs later copy files that nothing is writing
        // to.
        Reporter out(report_file);
        out.begin(k);
        MutatedSyncPath path(account, out);
        std::vector<std::string> good{rec.warm_up};
        for (std::size_t j = 0; j < k; ++j) good.push_back(rec.answers[j].second.dump());
        for (const auto& text : good) {
          // Only refusals need a line here; an exception is already in the report through `guard`.
          if (auto a = path.sync("good answer before", text); a.outcome == MutatedSyncPath::Outcome::refused)
            out.problem("good answer before: refused: " + a.error.text());
        }
      }
      for (auto& r : read_reports(report_file))
        for (auto& p : r.problems) problems.push_back(std::move(p));
      accounts_.push_back(std::move(account));
    }
    // This runs in the test process itself and not in a child, so the former log level is put back
    // for the tests that follow.
    spdlog::set_level(level);
  }
  // The account as it is before answer `k`.
  [[nodiscard]] const Account& before(std::size_t k) const { return accounts_[k]; }
  // Filled by the constructor, which cannot return a result. The tests assert that it is empty
  // before they mutate anything, as a failing good answer would otherwise show up under nearly
  // each mutation.
  std::vector<std::string> problems;  // any of these means the good answers themselves fail

 private:
  // Holds all prepared accounts and deletes them with this object, which therefore has to outlive
  // `run_jobs`.
  ScratchDir dir_;
  mx::store::StoreKey key_ = mx::store::random_store_key();
  // Jobs keep pointers to these elements. The vector grows only in the constructor, so the
  // pointers handed out by `before` stay valid.
  std::vector<Account> accounts_;
};

// Distinct problems over many mutations, each with how often it came and the lowest-numbered
// mutation that met it.
class Findings {
 public:
  // Called once per job, in the order in which children end and not in the order of the jobs.
  // `problems` must be free of repeats, as `read_reports` delivers them.
  void add(std::size_t index, const std::string& mutation, const std::vector<std::string>& problems) {
    ++mutations_;
    for (const auto& p : problems) {
      auto& f = by_problem_[p];
      // The first occurrence is taken whatever its number, because the default index 0 would
      // otherwise pass for the lowest one seen. After that a job replaces the example only if its
      // number is smaller, so the example does not depend on which child was faster.
      if (f.count++ == 0 || index < f.index) {
        f.index = index;
        f.example = mutation;
      }
    }
  }
  [[nodiscard]] std::size_t mutations() const { return mutations_; }
  // Adds one failure per distinct problem without stopping, so a single run shows them all. The
  // summary line is printed on success as well.
  void expect_none() const {
    for (const auto& [problem, f] : by_problem_)
      ADD_FAILURE() << problem << "\n    met by " << f.count << " of " << mutations_ << " mutations, first: " << f.example;
    std::cout << mutations_ << " mutations, " << by_problem_.size() << " distinct problems\n";
  }

 private:
  struct Finding {
    std::size_t count = 0;
    std::size_t index = 0;
    std::string example;
  };
  std::map<std::string, Finding> by_problem_;
  std::size_t mutations_ = 0;
};

// The jobs are complete before the first child starts. The children get them through the memory
// they inherit from `fork`, so nothing has to be passed over.
struct Job {
  std::string mutation;  // what was changed, for the report
  // Points into a `StoredStates`, which has to live until the jobs are done. The folder behind it
  // is only read.
  const Account* from;   // the stored state it starts on
  std::string text;      // the mutated answer
};

// Runs the jobs in a few child processes, each on a copy of the job's stored state; child `w` takes
// every n-th job from job w. A crash is a problem of the job it happened in, named by its last
// step, and a new child goes on with the jobs after it.
void run_jobs(const std::vector<Job>& jobs, const Recording& rec, Findings& findings) {
  // `hardware_concurrency` may return 0 when the number is unknown, and the lower bound then gives
  // one lane. Six threads give three lanes, sixteen give four.
  const std::size_t lanes = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
  ScratchDir dir;
  std::map<pid_t, std::filesystem::path> running;  // child, its report file
  // Numbers the report files over all children. The lane would not do as a name: reports are
  // opened for appending, so a replacement child would write into the report of the one that
  // crashed.
  std::size_t started = 0;
  auto start = [&](std::size_t first) {
    // Reached when the crashed job was the last of its lane, or when there are fewer jobs than
    // lanes.
    if (first >= jobs.size()) return;
    auto report = dir.path() / ("report-" + std::to_string(started++));
    // A replacement starts a whole number of lanes further on and so keeps its remainder: with
    // four lanes a crash in job 6 goes on at job 10, and both belong to lane 2. The folder is
    // never shared by two living children, since the former one has ended.
    auto work = dir.path() / ("work-" + std::to_string(first % lanes));
    pid_t pid = ::fork();
    // The child leaves this branch only through `_exit`. A normal return would run the destructors
    // of the inherited `ScratchDir` objects and delete the folders the parent and the other
    // children work with, and it would continue the test program a second time.
    if (pid == 0) {
      Reporter out(report);
      for (std::size_t i = first; i < jobs.size(); i += lanes) {
        out.begin(i);
        // Each job has its own folder, named by its number, so what a crashed job leaves behind
        // cannot mix with another one. The key and the device are those of the copied state.
        Account account{work / std::to_string(i), jobs[i].from->key, jobs[i].from->device};
        std::error_code ec;
        std::filesystem::create_directories(work, ec);
        std::filesystem::copy(jobs[i].from->dir, account.dir, std::filesystem::copy_options::recursive, ec);
        // `ec` now tells about the copy alone, which set it anew. That is enough, because the copy
        // cannot succeed without the folder that was to be created before it.
        if (ec) out.problem("set-up: the stored state could not be copied: " + ec.message());
        else run_scenario(account, jobs[i].text, rec, out);
        // Removed after each job, as the folders may lie in memory and would otherwise add up over
        // all jobs of the lane.
        std::filesystem::remove_all(account.dir, ec);
        out.end();
      }
      ::_exit(0);
    }
    if (pid < 0) {
      // Each remaining job of the lane gets the problem, so the failure is visible and the count
      // at the end still adds up.
      for (std::size_t i = first; i < jobs.size(); i += lanes) findings.add(i, jobs[i].mutation, {"could not start a child process"});
      return;
    }
    running.emplace(pid, report);
  };
  for (std::size_t lane = 0; lane < lanes; ++lane) start(lane);
  while (!running.empty()) {
    int status = 0;
    // Waits for whichever child ends first. A process id that is not in `running` belongs to a
    // child started elsewhere and is ignored.
    pid_t pid = ::waitpid(-1, &status, 0);
    auto it = running.find(pid);
    if (it == running.end()) continue;
    // Read only after the child has ended, so the file is complete as far as it will ever be.
    auto reports = read_reports(it->second);
    running.erase(it);
    for (auto& r : reports) {
      // A child works through its jobs in order, so only its last report can lack an `end`. The
      // exit status therefore belongs to that job.
      if (!r.ended) {
        // A stack overflow during parsing reads "mutated answer: parse: crashed with Segmentation
        // fault". The other branch covers a process that ends itself with a status, as the address
        // sanitizer does after its report.
        if (WIFSIGNALED(status)) r.problems.push_back(r.last_step + ": crashed with " + strsignal(WTERMSIG(status)));
        else r.problems.push_back(r.last_step + ": the child process ended with status " + std::to_string(WEXITSTATUS(status)));
        // Skips just the job that crashed. `start` adds the new child to `running`, which keeps
        // the outer loop going.
        start(r.job + lanes);
      }
      findings.add(r.job, jobs[r.job].mutation, r.problems);
    }
  }
  // Catches a child that ended without a single `begin`: it leaves no report to assign a problem
  // to, and its whole lane would otherwise go unnoticed.
  EXPECT_EQ(findings.mutations(), jobs.size()) << "some mutations never ran";
}

// Fixed, so a number like #17 in a report means the same kind and place on each run. The draws are
// made one mutation after the other, so raising the count only adds new ones at the end.
constexpr std::uint32_t seed = 20240611;

// `count` seeded mutations of the recorded answers, each on the stored state of the good answers
// before it and followed by the redacting and the final good answers.
void run_mutations(std::size_t count, const CryptoDevice* device) {
  auto rec = recording(device ? device->curve25519 : alice_key);
  StoredStates states(rec, device);
  // Fatal on purpose: if the good answers already fail on their own, the findings of the mutations
  // say nothing about the mutations.
  ASSERT_EQ(states.problems, std::vector<std::string>{});
  std::mt19937 rng(seed);
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < count; ++i) {
    auto target = pick(rng, rec.answers.size());
    const auto& kind = mutation_kinds[pick(rng, mutation_kinds.size())];
    std::optional<Mutated> m;
    // `apply` gets a copy of the recorded answer, so mutations do not pile up. A result without a
    // mutation is drawn again with the same kind and answer, which keeps the number of jobs at
    // `count`.
    while (!(m = kind.apply(rec.answers[target].second, rng))) {
    }
    // The number at the front is the index that `Findings` compares as well, so the example in a
    // failure can be found again by it.
    jobs.push_back({"#" + std::to_string(i) + " " + kind.name + " in the " + rec.answers[target].first + " answer: " + m->what,
                    &states.before(target), std::move(m->text)});
  }
  Findings findings;
  run_jobs(jobs, rec, findings);
  findings.expect_none();
}

TEST(SyncMutation, SeededMutationsNeverStopSync) { run_mutations(1500, nullptr); }

TEST(SyncMutation, SeededMutationsThroughTheCryptoMachineNeverStopSync) {
  ScratchDir dir;
  // The key of the device is filled in below, once the machine has made it.
  CryptoDevice device{dir.path() / "device.sqlite3", mx::crypto::random_bytes(32), {}};
  {
    // The block closes the machine before its store file is copied. It is opened here only to
    // create the identity and to read its public key.
    auto machine = mx::crypto::OlmMachine::open(me, "MYDEVICE", device.store_file, device.store_key);
    ASSERT_TRUE(machine) << machine.error().text();
    device.curve25519 = (*machine)->identity_keys().curve25519;
  }
  run_mutations(700, &device);
}

// Nesting far deeper than any event needs, at each kind of place an answer carries outside JSON.
TEST(SyncMutation, DeepNestingNeverStopsSync) {
  auto rec = recording(alice_key);
  StoredStates states(rec, nullptr);
  ASSERT_EQ(states.problems, std::vector<std::string>{});
  // Only the initial answer is used, on the state after the warm-up, because it has all the places
  // listed below. The jobs run in children, where an overflowing stack costs one job and not the
  // test program.
  const json& initial = rec.answers[0].second;
  const std::string room = "/rooms/join/" + lobby;
  // These pointers are tied to the layout of `initial_answer`, including the positions in its
  // lists. The last one names a member that the answer does not have, to see that unknown members
  // are passed over at any depth.
  const std::vector<std::string> places = {
      room + "/timeline/events/0/content", room + "/timeline/events/1/content/m.relates_to", room + "/timeline/events/0/unsigned",
      room + "/state/events/0/content", room + "/ephemeral/events/1/content", room + "/account_data/events/0/content", room + "/summary",
      "/rooms/invite/!invited:tovren.test/invite_state/events/1/content", "/rooms/leave/!old:tovren.test/timeline/events/0/content",
      "/account_data/events/0/content", "/presence/events/0/content", "/to_device/events/0/content", "/device_lists", room, "/x.unknown"};
  // Keeps the place in the body while it is dumped. The nested value is not built as JSON, because
  // the library's `dump` is recursive and would itself run out of stack at such a depth.
  const std::string mark = "@@deep@@";
  std::vector<Job> jobs;
  for (const auto& place : places) {
    // Two depths and two kinds of container for each of the 15 places, which makes 60 jobs.
    for (std::size_t depth : {10'000, 100'000}) {
      for (bool objects : {false, true}) {
        json body = initial;
        json::json_pointer at(place);
        // Writing through a pointer creates what does not exist, so a wrong path would go
        // unnoticed and test a place no reader looks at. Only the parent is required, as the last
        // place is new.
        ASSERT_TRUE(body.contains(at.parent_pointer())) << place;
        body[at] = mark;
        std::string nested;
        // An object level takes five characters to open and one to close, plus the innermost 1: at
        // most 600001 bytes. Depth 2 gives `{"a":{"a":1}}`.
        nested.reserve(depth * 6 + 1);
        for (std::size_t i = 0; i < depth; ++i) nested += objects ? "{\"a\":" : "[";
        nested += "1";
        for (std::size_t i = 0; i < depth; ++i) nested += objects ? "}" : "]";
        // The dumped mark includes its quotes, so they are replaced too and the nesting stands as
        // a value of its own instead of inside a string.
        jobs.push_back({std::to_string(depth) + (objects ? " nested objects" : " nested arrays") + " at " + place, &states.before(0),
                        replace_all(body.dump(), json(mark).dump(), nested)});
      }
    }
  }
  Findings findings;
  run_jobs(jobs, rec, findings);
  findings.expect_none();
}

}  // namespace
