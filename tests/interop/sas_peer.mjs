// The other side of an emoji verification, as matrix-js-sdk with its Rust crypto sees it. Signs in
// as a new device of the user, then:
//   request   asks the given device of its own user to verify;
//   answer    answers that device's request;
//   person-in-room, person-to-device
//             sets up the user's cross-signing and asks another person to verify: in their shared
//             room, or to-device to that person's given device.
// It writes one JSON line per step to stdout ({"device"}, {"emoji"}, {"confirmed"}, {"done"},
// {"error"}) and confirms the emoji when stdin says "confirm". With a room, it then says "Emoji
// confirmed." there, so the other side sees that the confirmation went out before it.
//   node sas_peer.mjs BASE-URL USER PASSWORD request|answer OTHER-DEVICE-ID
//   node sas_peer.mjs BASE-URL USER PASSWORD person-in-room|person-to-device OTHER-DEVICE-ID OTHER-USER ROOM
import { createInterface } from "node:readline";

import * as sdk from "matrix-js-sdk";
import { CryptoEvent, VerificationPhase, VerificationRequestEvent, VerifierEvent } from "matrix-js-sdk/lib/crypto-api/index.js";
import { logger } from "matrix-js-sdk/lib/logger.js";

import { until } from "./until.mjs";

logger.setLevel("error");
const [baseUrl, user, password, mode, otherDevice, otherUser, roomId] = process.argv.slice(2);
const person = mode.startsWith("person-");
const say = (line) => process.stdout.write(JSON.stringify(line) + "\n");
const fail = (e) => {
  say({ error: String(e?.stack ?? e) });
  process.exit(1);
};
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lines = createInterface({ input: process.stdin });
const confirmed = new Promise((resolve) => lines.on("line", (l) => l.trim() === "confirm" && resolve()));
lines.on("close", () => process.exit(0));

async function knownDevice(crypto, userId, deviceId) {
  for (let tries = 0; tries < 150; tries++) {
    const devices = await crypto.getUserDeviceInfo([userId], true);
    if (devices.get(userId)?.has(deviceId)) return;
    await sleep(200);
  }
  throw new Error(`never learnt of device ${deviceId} of ${userId}`);
}

try {
  const identifier = { type: "m.id.user", user };
  const login = await sdk.createClient({ baseUrl }).loginRequest({
    type: "m.login.password",
    identifier,
    password,
    initial_device_display_name: "js-sdk peer",
  });
  const client = sdk.createClient({ baseUrl, accessToken: login.access_token, userId: login.user_id, deviceId: login.device_id });
  await client.initRustCrypto({ useIndexedDB: false });
  const crypto = client.getCrypto();
  const prepared = until(client, sdk.ClientEvent.Sync, () => client.getSyncState() === "PREPARED");
  await client.startClient({ initialSyncLimit: 1 });
  await prepared;
  if (person) {
    // A person's identity is verified through cross-signing, so this user has it set up.
    await crypto.bootstrapCrossSigning({
      authUploadDeviceSigningKeys: async (makeRequest) => {
        await makeRequest({ type: "m.login.password", identifier, password });
      },
    });
  }
  const received = new Promise((resolve) => client.on(CryptoEvent.VerificationRequestReceived, resolve));
  say({ device: login.device_id });

  let request;
  if (mode === "answer") {
    request = await received;
    await request.accept();
    await until(request, VerificationRequestEvent.Change, () => request.verifier || request.phase > VerificationPhase.Started);
  } else {
    if (person) {
      await until(client, sdk.ClientEvent.Sync, () => client.getRoom(roomId)?.getMember(otherUser)?.membership === "join");
      await knownDevice(crypto, otherUser, otherDevice);
      request =
        mode === "person-in-room"
          ? await crypto.requestVerificationDM(otherUser, roomId)
          : await crypto.requestDeviceVerification(otherUser, otherDevice);
    } else {
      await crypto.getUserDeviceInfo([login.user_id], true);
      request = await crypto.requestDeviceVerification(login.user_id, otherDevice);
    }
    await until(request, VerificationRequestEvent.Change, () => request.phase >= VerificationPhase.Ready);
    if (request.phase !== VerificationPhase.Ready) throw new Error(`request ended in phase ${request.phase}`);
    await request.startVerification("m.sas.v1");
  }
  const verifier = request.verifier;
  if (!verifier) throw new Error(`no verifier in phase ${request.phase}`);
  verifier.on(VerifierEvent.ShowSas, async (sas) => {
    say({ emoji: sas.sas.emoji.map(([symbol, name]) => [symbol, name]) });
    await confirmed;
    await sas.confirm();
    if (roomId) await client.sendTextMessage(roomId, "Emoji confirmed.");
    say({ confirmed: true });
  });
  await verifier.verify();
  // A person counts once this user's signature on their master key is uploaded, a moment after.
  let verified = false;
  for (let tries = 0; tries < 50 && !verified; tries++) {
    if (tries) await sleep(200);
    verified = person
      ? (await crypto.getUserVerificationStatus(otherUser)).isCrossSigningVerified()
      : ((await crypto.getDeviceVerificationStatus(login.user_id, otherDevice))?.isVerified() ?? false);
  }
  say({ done: true, verified });
  client.stopClient();
  process.exit(0);
} catch (e) {
  fail(e);
}
