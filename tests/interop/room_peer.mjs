// A member of an encrypted room as matrix-js-sdk with its Rust crypto sees it: signs in as a new
// device of the user and sends text messages to a room on request (encrypted, as the room is), the
// room keys going to whichever devices its crypto trusts to get them. One JSON object a line on
// stdout: {"event":"ready", user_id, device_id}, {"event":"sent", event_id}, {"event":"error"}.
//   node room_peer.mjs BASE-URL USER PASSWORD
// Commands on stdin, one JSON object a line:
//   {"cmd":"send","room_id":R,"body":TEXT[,"user_id":U,"device_id":D]}
// With a user and device, the send waits until its crypto knows that device of the user.
import { createInterface } from "node:readline";

import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

import { until } from "./until.mjs";

logger.setLevel("error");
const [baseUrl, user, password] = process.argv.slice(2);
const say = (obj) => process.stdout.write(`${JSON.stringify(obj)}\n`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function knownDevice(client, userId, deviceId) {
  for (let tries = 0; tries < 150; tries++) {
    const devices = await client.getCrypto().getUserDeviceInfo([userId], true);
    if (devices.get(userId)?.has(deviceId)) return;
    await sleep(200);
  }
  throw new Error(`never learnt of device ${deviceId} of ${userId}`);
}

async function send(client, cmd) {
  await until(client, sdk.ClientEvent.Sync, () => client.getRoom(cmd.room_id)?.hasEncryptionStateEvent() ?? false);
  if (cmd.user_id && cmd.device_id) await knownDevice(client, cmd.user_id, cmd.device_id);
  const { event_id } = await client.sendTextMessage(cmd.room_id, cmd.body);
  say({ event: "sent", event_id });
}

try {
  const login = await sdk.createClient({ baseUrl }).loginRequest({
    type: "m.login.password",
    identifier: { type: "m.id.user", user },
    password,
    initial_device_display_name: "js-sdk room peer",
  });
  const client = sdk.createClient({ baseUrl, accessToken: login.access_token, userId: login.user_id, deviceId: login.device_id });
  await client.initRustCrypto({ useIndexedDB: false });
  const prepared = until(client, sdk.ClientEvent.Sync, () => client.getSyncState() === "PREPARED");
  await client.startClient({ initialSyncLimit: 1 });
  await prepared;
  say({ event: "ready", user_id: login.user_id, device_id: login.device_id });

  // One send at a time, in the order asked.
  let queue = Promise.resolve();
  const lines = createInterface({ input: process.stdin });
  lines.on("line", (line) => {
    let cmd;
    try {
      cmd = JSON.parse(line);
    } catch (e) {
      say({ event: "error", error: `bad command: ${e.message}` });
      return;
    }
    if (cmd.cmd !== "send") {
      say({ event: "error", error: `unknown command ${cmd.cmd}` });
      return;
    }
    queue = queue.then(() => send(client, cmd)).catch((e) => say({ event: "error", error: `send: ${e.stack ?? e}` }));
  });
  lines.on("close", () => {
    client.stopClient();
    process.exit(0);
  });
} catch (e) {
  say({ event: "error", error: String(e?.stack ?? e) });
  process.exit(1);
}
