// The Matrix side of a call participant, as matrix-js-sdk with its Rust crypto sees it: signs in
// with a given device id (uploading that device's keys), reports every "io.element.call.encryption_keys"
// to-device event it decrypts, sends its own call media key to a device, Olm-encrypted, on request,
// and reports the calls that ring it. One JSON object a line on stdout: {"event":"ready"},
// {"event":"media_key", sender, device_id, room_id, index, key}, {"event":"key_sent", user_id,
// device_id}, {"event":"ring", room_id, sender, device_id, membership_event_id, lifetime},
// {"event":"ring_without_call", room_id, sender, membership_event_id}, {"event":"error"}.
//   node call_key_peer.mjs BASE-URL USER PASSWORD DEVICE-ID
// Commands on stdin, one JSON object a line:
//   {"cmd":"send_key","user_id":U,"device_id":D,"room_id":R,"index":0,"key":BASE64}
import { createInterface } from "node:readline";

import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

import { until } from "./until.mjs";

logger.setLevel("error");
const KEYS_TYPE = "io.element.call.encryption_keys";
const [baseUrl, user, password, deviceId] = process.argv.slice(2);
const say = (obj) => process.stdout.write(`${JSON.stringify(obj)}\n`);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const RING_TYPES = new Set(["org.matrix.msc4075.rtc.notification", "m.rtc.notification"]);

// Keys arrive as one {index, key} object, or (older senders) a list of them.
function keysOf(content) {
  const keys = content?.keys;
  if (Array.isArray(keys)) return keys;
  return keys && typeof keys === "object" ? [keys] : [];
}

// A ring, as a client would ring for it: a live call notification of the "ring" kind from another
// user, within its lifetime, whose sender is in the room's call (its MatrixRTC session) by the
// membership the notification names. The session may learn of that membership a moment after the
// notification arrives.
async function reportRing(client, event, room) {
  const content = event.getContent();
  if (content.notification_type !== "ring") return;
  const membershipId = content["m.relates_to"]?.event_id ?? "";
  const expires = (Number(content.sender_ts) || event.getTs()) + (Number(content.lifetime) || 0);
  for (let tries = 0; tries < 100; tries++) {
    const member = client.matrixRTC.getRoomSession(room).memberships.find(
      (m) => m.sender === event.getSender() && m.eventId === membershipId);
    if (member) {
      if (Date.now() <= expires)
        say({ event: "ring", room_id: room.roomId, sender: event.getSender(), device_id: member.deviceId,
              membership_event_id: membershipId, lifetime: Number(content.lifetime) || 0 });
      return;
    }
    await sleep(100);
  }
  say({ event: "ring_without_call", room_id: room.roomId, sender: event.getSender(), membership_event_id: membershipId });
}

async function sendKey(client, cmd) {
  const crypto = client.getCrypto();
  const me = client.getUserId();
  // The recipient's device keys, fetched now: it may have signed in after our last device list.
  await crypto.getUserDeviceInfo([cmd.user_id], true);
  const content = {
    keys: { index: Number(cmd.index) || 0, key: cmd.key },
    room_id: cmd.room_id,
    member: { claimed_device_id: client.getDeviceId(), id: `${me}:${client.getDeviceId()}` },
    session: { call_id: "", application: "m.call", scope: "m.room" },
    sent_ts: Date.now(),
  };
  const batch = await crypto.encryptToDeviceMessages(KEYS_TYPE, [{ userId: cmd.user_id, deviceId: cmd.device_id }], content);
  if (!batch.batch.length) throw new Error(`no Olm session could be made with ${cmd.user_id} ${cmd.device_id}`);
  await client.queueToDevice(batch);
  say({ event: "key_sent", user_id: cmd.user_id, device_id: cmd.device_id, index: content.keys.index });
}

try {
  const login = await sdk.createClient({ baseUrl }).loginRequest({
    type: "m.login.password",
    identifier: { type: "m.id.user", user },
    password,
    device_id: deviceId,
    initial_device_display_name: "js-sdk call peer",
  });
  const client = sdk.createClient({ baseUrl, accessToken: login.access_token, userId: login.user_id, deviceId: login.device_id });
  await client.initRustCrypto({ useIndexedDB: false });
  client.on(sdk.ClientEvent.ToDeviceEvent, (event) => {
    if (event.getType() !== KEYS_TYPE) return;
    const content = event.getContent();
    for (const k of keysOf(content)) {
      say({
        event: "media_key", sender: event.getSender(), device_id: content.member?.claimed_device_id ?? content.device_id ?? "",
        room_id: content.room_id ?? "", index: Number(k.index) || 0, key: k.key ?? "",
      });
    }
  });
  client.on(sdk.RoomEvent.Timeline, (event, room, toStartOfTimeline, _removed, data) => {
    if (toStartOfTimeline || !room || !data?.liveEvent) return;
    if (!RING_TYPES.has(event.getType()) || event.getSender() === client.getUserId()) return;
    reportRing(client, event, room).catch((e) => say({ event: "error", error: `ring: ${e.stack ?? e}` }));
  });
  client.on(sdk.ClientEvent.UndecryptableToDeviceEvent, (event) => say({ event: "error", error: `undecryptable to-device event from ${event.getSender()}` }));
  const prepared = until(client, sdk.ClientEvent.Sync, () => client.getSyncState() === "PREPARED");
  await client.startClient({ initialSyncLimit: 1 });
  await prepared;
  say({ event: "ready", user_id: login.user_id, device_id: login.device_id });

  const lines = createInterface({ input: process.stdin });
  lines.on("line", (line) => {
    let cmd;
    try {
      cmd = JSON.parse(line);
    } catch (e) {
      say({ event: "error", error: `bad command: ${e.message}` });
      return;
    }
    if (cmd.cmd === "send_key") sendKey(client, cmd).catch((e) => say({ event: "error", error: `send_key: ${e.stack ?? e}` }));
    else say({ event: "error", error: `unknown command ${cmd.cmd}` });
  });
  lines.on("close", () => {
    client.stopClient();
    process.exit(0);
  });
} catch (e) {
  say({ event: "error", error: String(e?.stack ?? e) });
  process.exit(1);
}
