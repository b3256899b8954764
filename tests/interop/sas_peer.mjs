// The other side of an emoji verification, as matrix-js-sdk with its Rust crypto sees it: signs in
// as a new device of the user, then either asks the given device to verify ("request") or answers
// that device's request ("answer"). It writes one JSON line per step to stdout ({"device"},
// {"emoji"}, {"done"}, {"error"}) and confirms the emoji when stdin says "confirm".
//   node sas_peer.mjs BASE-URL USER PASSWORD request|answer OTHER-DEVICE-ID
import { createInterface } from "node:readline";

import * as sdk from "matrix-js-sdk";
import { CryptoEvent, VerificationPhase, VerificationRequestEvent, VerifierEvent } from "matrix-js-sdk/lib/crypto-api/index.js";
import { logger } from "matrix-js-sdk/lib/logger.js";

import { until } from "./until.mjs";

logger.setLevel("error");
const [baseUrl, user, password, mode, otherDevice] = process.argv.slice(2);
const say = (line) => process.stdout.write(JSON.stringify(line) + "\n");
const fail = (e) => {
  say({ error: String(e?.stack ?? e) });
  process.exit(1);
};
const lines = createInterface({ input: process.stdin });
const confirmed = new Promise((resolve) => lines.on("line", (l) => l.trim() === "confirm" && resolve()));
lines.on("close", () => process.exit(0));

try {
  const login = await sdk.createClient({ baseUrl }).loginRequest({
    type: "m.login.password",
    identifier: { type: "m.id.user", user },
    password,
    initial_device_display_name: "js-sdk peer",
  });
  const client = sdk.createClient({ baseUrl, accessToken: login.access_token, userId: login.user_id, deviceId: login.device_id });
  await client.initRustCrypto({ useIndexedDB: false });
  const prepared = until(client, sdk.ClientEvent.Sync, () => client.getSyncState() === "PREPARED");
  await client.startClient({ initialSyncLimit: 1 });
  await prepared;
  const crypto = client.getCrypto();
  const received = new Promise((resolve) => client.on(CryptoEvent.VerificationRequestReceived, resolve));
  say({ device: login.device_id });

  let request;
  if (mode === "request") {
    await crypto.getUserDeviceInfo([login.user_id], true);
    request = await crypto.requestDeviceVerification(login.user_id, otherDevice);
    await until(request, VerificationRequestEvent.Change, () => request.phase >= VerificationPhase.Ready);
    if (request.phase !== VerificationPhase.Ready) throw new Error(`request ended in phase ${request.phase}`);
    await request.startVerification("m.sas.v1");
  } else {
    request = await received;
    await request.accept();
    await until(request, VerificationRequestEvent.Change, () => request.verifier || request.phase > VerificationPhase.Started);
  }
  const verifier = request.verifier;
  if (!verifier) throw new Error(`no verifier in phase ${request.phase}`);
  verifier.on(VerifierEvent.ShowSas, async (sas) => {
    say({ emoji: sas.sas.emoji.map(([symbol, name]) => [symbol, name]) });
    await confirmed;
    await sas.confirm();
  });
  await verifier.verify();
  say({ done: true, verified: (await crypto.getDeviceVerificationStatus(login.user_id, otherDevice))?.isVerified() ?? false });
  client.stopClient();
  process.exit(0);
} catch (e) {
  fail(e);
}
