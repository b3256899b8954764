// The one table of failure texts of the Matrix task pattern: when a body spawned on the session
// runtime does not complete (it threw, or was abandoned), its entry fails with the operation's text.
// Entries name the text by its constant here, so every text lives in this one place.
#pragma once

#include <string_view>

namespace tovren::matrix::task_failed {

// Every constant here views a string literal, which lives as long as the program, so a view can be
// stored or handed to a running task without copying the text. Being inline, each has one
// definition however many units include the header.
inline constexpr std::string_view conversation_receipt = "Conversation receipt task failed";
inline constexpr std::string_view element_call_setup = "Element Call setup task failed";
inline constexpr std::string_view event_permission = "Event permission task failed";
// From here to voice_presence the texts start with "Matrix", except space_creation_versions; the
// entries before and after this run leave the word out. A test or filter must therefore not rely
// on that prefix.
inline constexpr std::string_view add_to_space = "Matrix add-to-space task failed";
inline constexpr std::string_view attachment_send = "Matrix attachment send task failed";
inline constexpr std::string_view avatar_upload = "Matrix avatar upload task failed";
inline constexpr std::string_view ban = "Matrix ban task failed";
inline constexpr std::string_view banned_members = "Matrix banned-members task failed";
inline constexpr std::string_view call_signaling = "Matrix call signaling task failed";
inline constexpr std::string_view capabilities = "Matrix capabilities task failed";
inline constexpr std::string_view crypto_bootstrap = "Matrix crypto bootstrap task failed";
inline constexpr std::string_view crypto_status = "Matrix crypto status task failed";
inline constexpr std::string_view deletion = "Matrix deletion task failed";
inline constexpr std::string_view device_list = "Matrix device list task failed";
// The wording can't be derived from the constant's name: some texts join words with hyphens
// ("direct-chat", "room-list", "space-hierarchy") while others keep spaces ("device list", "key
// backup"). Look up the constant instead of building the text.
inline constexpr std::string_view direct_chat_creation = "Matrix direct-chat creation task failed";
inline constexpr std::string_view directory_search = "Matrix directory search task failed";
inline constexpr std::string_view directory_visibility = "Matrix directory visibility task failed";
inline constexpr std::string_view display_name = "Matrix display name task failed";
inline constexpr std::string_view edit = "Matrix edit task failed";
inline constexpr std::string_view encryption = "Matrix encryption task failed";
inline constexpr std::string_view history_visibility = "Matrix history visibility task failed";
// This one and invite are separate operations with nearly the same wording. All entries have one
// type, so passing the wrong one compiles and shows only as a misleading failure text.
inline constexpr std::string_view invite_acceptance = "Matrix invite acceptance task failed";
inline constexpr std::string_view invite = "Matrix invite task failed";
inline constexpr std::string_view join_rule = "Matrix join rule task failed";
inline constexpr std::string_view join = "Matrix join task failed";
inline constexpr std::string_view key_backup = "Matrix key backup task failed";
inline constexpr std::string_view kick = "Matrix kick task failed";
inline constexpr std::string_view leave = "Matrix leave task failed";
inline constexpr std::string_view login = "Matrix login task failed";
inline constexpr std::string_view logout = "Matrix logout task failed";
inline constexpr std::string_view media_download = "Matrix media download task failed";
inline constexpr std::string_view member_search = "Matrix member search task failed";
// Five entries lie close together: message, send, reply, attachment_send and thread_reply. They
// stay apart so that the text shown tells which path failed.
inline constexpr std::string_view message = "Matrix message task failed";
inline constexpr std::string_view notification_settings = "Matrix notification settings task failed";
inline constexpr std::string_view permission = "Matrix permission task failed";
inline constexpr std::string_view pin = "Matrix pin task failed";
inline constexpr std::string_view pinned_messages = "Matrix pinned messages task failed";
inline constexpr std::string_view profile = "Matrix profile task failed";
inline constexpr std::string_view reaction_removal = "Matrix reaction removal task failed";
inline constexpr std::string_view reaction_send = "Matrix reaction send task failed";
inline constexpr std::string_view read_receipt = "Matrix read receipt task failed";
// Recovery has a text for the reset, one for the setup and one for recovery itself;
// room_key_recovery further down is a fourth, separate entry.
inline constexpr std::string_view recovery_reset = "Matrix recovery reset task failed";
inline constexpr std::string_view recovery_setup = "Matrix recovery setup task failed";
inline constexpr std::string_view recovery = "Matrix recovery task failed";
inline constexpr std::string_view redecryption = "Matrix redecryption task failed";
inline constexpr std::string_view registration = "Matrix registration task failed";
inline constexpr std::string_view remove_from_space = "Matrix remove-from-space task failed";
inline constexpr std::string_view reply = "Matrix reply task failed";
inline constexpr std::string_view room_address = "Matrix room address task failed";
inline constexpr std::string_view room_avatar = "Matrix room avatar task failed";
inline constexpr std::string_view room_creation = "Matrix room creation task failed";
inline constexpr std::string_view room_details = "Matrix room details task failed";
inline constexpr std::string_view room_key_recovery = "Matrix room key recovery task failed";
inline constexpr std::string_view room_upgrade = "Matrix room upgrade task failed";
inline constexpr std::string_view room_list = "Matrix room-list task failed";
inline constexpr std::string_view send = "Matrix send task failed";
inline constexpr std::string_view session_restore = "Matrix session restore task failed";
inline constexpr std::string_view space_creation = "Matrix space creation task failed";
// Names what could not be loaded instead of a failed task, so that this failure reads differently
// from that of space_creation itself.
inline constexpr std::string_view space_creation_versions = "Could not load space creation versions";
inline constexpr std::string_view space_hierarchy = "Matrix space-hierarchy task failed";
inline constexpr std::string_view typing = "Matrix typing task failed";
inline constexpr std::string_view unban = "Matrix unban task failed";
// The verification texts go step by step. verification_acceptance and
// verification_request_acceptance differ by the single word "request", so check which step an
// entry runs before choosing between them.
inline constexpr std::string_view verification_acceptance = "Matrix verification acceptance task failed";
inline constexpr std::string_view verification_cancellation = "Matrix verification cancellation task failed";
inline constexpr std::string_view verification_confirmation = "Matrix verification confirmation task failed";
inline constexpr std::string_view verification_mismatch = "Matrix verification mismatch task failed";
inline constexpr std::string_view verification_progress = "Matrix verification progress task failed";
inline constexpr std::string_view verification_request_acceptance = "Matrix verification request acceptance task failed";
inline constexpr std::string_view verification_request = "Matrix verification request task failed";
inline constexpr std::string_view voice_participant = "Matrix voice participant task failed";
inline constexpr std::string_view voice_presence = "Matrix voice presence task failed";
inline constexpr std::string_view message_context = "Message context task failed";
inline constexpr std::string_view message_history = "Message history task failed";
inline constexpr std::string_view room_permalink = "Room permalink task failed";
inline constexpr std::string_view search_history = "Search history task failed";
inline constexpr std::string_view message_search = "Message search task failed";
inline constexpr std::string_view search_update = "Search update task failed";
inline constexpr std::string_view server_discovery = "Server discovery task failed";
// Passed by list_room_threads, so it stands for listing a room's threads. Running out of time
// gives thread_list_timed_out instead, and an error the homeserver answered with keeps its own
// text.
inline constexpr std::string_view thread_discovery = "Thread discovery task failed";
// Passed by load_thread, for reading the events of one thread; message_history is a different
// entry.
inline constexpr std::string_view thread_history = "Thread history task failed";
// Passed by submit_thread_reply. The text lacks the "task failed" ending that most entries share,
// as do the two subscription texts below.
inline constexpr std::string_view thread_reply = "Sending thread reply failed";
// Passed by check_thread_subscription, which only reads the state; a thread without a subscription
// is a normal answer of false there and does not lead to this text.
inline constexpr std::string_view thread_subscription_check = "Could not check thread notifications";
// Passed by change_thread_subscription for subscribing and for unsubscribing alike, so the wording
// names neither direction.
inline constexpr std::string_view thread_subscription_change = "This homeserver could not change thread subscriptions";

// Entries of the same pattern whose texts read differently.
inline constexpr std::string_view linked_profile = "Linked profile request failed";
// Ends in "failed" without the word "task", like linked_profile above it.
inline constexpr std::string_view room_link_resolution = "Room link resolution failed";
// This text and the next begin in lower case, unlike the other entries; a comparison with them has
// to respect case.
inline constexpr std::string_view call_notification = "call notification task failed";
inline constexpr std::string_view call_decline = "call decline task failed";

}  // namespace tovren::matrix::task_failed
