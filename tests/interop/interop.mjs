// Drives the test homeserver with matrix-js-sdk, a client written elsewhere, and checks what it sees.
//   node interop.mjs PATH-TO-tovren-test-homeserver
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

import * as sdk from "matrix-js-sdk";
import { logger } from "matrix-js-sdk/lib/logger.js";

logger.setLevel("warn");

const binary = process.argv[2];
if (!binary) {
  console.error("usage: node interop.mjs PATH-TO-tovren-test-homeserver");
  process.exit(2);
}

const dataDir = mkdtempSync(join(tmpdir(), "tovren-interop-"));
const server = spawn(binary, ["--listen", "127.0.0.1:0", "--data", dataDir, "--server-name", "interop.test"], {
  stdio: ["ignore", "pipe", "inherit"],
});
const baseUrl = await new Promise((resolve, reject) => {
  const lines = createInterface({ input: server.stdout });
  lines.once("line", resolve);
  server.once("exit", (code) => reject(new Error(`homeserver exited with ${code}`)));
});

const clients = [];
function stop(code) {
  for (const c of clients) c.stopClient();
  server.kill("SIGTERM");
  server.once("exit", () => {
    rmSync(dataDir, { recursive: true, force: true });
    process.exit(code);
  });
}

async function admin(path, body) {
  const res = await fetch(baseUrl + path, { method: "POST", body: JSON.stringify(body) });
  assert.equal(res.status, 200);
}

// Resolves when the emitter fires the event with arguments the predicate accepts. The guard only
// keeps a broken run from hanging; nothing is measured.
function waitFor(emitter, event, predicate, what) {
  return new Promise((resolve, reject) => {
    const guard = setTimeout(() => reject(new Error(`gave up waiting for ${what}`)), 30000);
    const handler = (...args) => {
      if (!predicate(...args)) return;
      clearTimeout(guard);
      emitter.off(event, handler);
      resolve(args);
    };
    emitter.on(event, handler);
  });
}

// Resolves once the check holds, looking again after every sync.
async function syncedUntil(client, check, what) {
  if (check()) return;
  await waitFor(client, sdk.ClientEvent.Sync, () => check(), what);
}

async function step(name, body) {
  await body();
  console.log(`ok - ${name}`);
}

async function startClient(login) {
  const client = sdk.createClient({
    baseUrl,
    accessToken: login.access_token,
    userId: login.user_id,
    deviceId: login.device_id,
  });
  clients.push(client);
  const ready = waitFor(client, sdk.ClientEvent.Sync, (state) => state === "PREPARED", "the first sync");
  await client.startClient({ initialSyncLimit: 30 });
  await ready;
  return client;
}

function timelineEvent(client, roomId, predicate, what) {
  const room = client.getRoom(roomId);
  const existing = room?.getLiveTimeline().getEvents().find(predicate);
  if (existing) return Promise.resolve(existing);
  return waitFor(client, sdk.RoomEvent.Timeline, (ev, r) => r?.roomId === roomId && predicate(ev), what).then(([ev]) => ev);
}

try {
  let aliceLogin;
  let bobLogin;
  let alice;
  let bob;
  let roomId;
  let spaceId;
  let messageId;

  await step("register with interactive authentication", async () => {
    await admin("/_tovren_test/config", {
      registration_flows: [{ stages: ["m.login.registration_token", "m.login.dummy"] }],
      registration_tokens: ["interop-token"],
    });
    const anon = sdk.createClient({ baseUrl });
    let session;
    try {
      await anon.registerRequest({ username: "alice", password: "alice-pw" });
      assert.fail("registration without auth should ask for stages");
    } catch (e) {
      assert.equal(e.httpStatus, 401);
      assert.deepEqual(e.data.flows[0].stages, ["m.login.registration_token", "m.login.dummy"]);
      session = e.data.session;
    }
    try {
      await anon.registerRequest({
        username: "alice",
        password: "alice-pw",
        auth: { type: "m.login.registration_token", token: "interop-token", session },
      });
      assert.fail("one stage of two should not finish registration");
    } catch (e) {
      assert.equal(e.httpStatus, 401);
      assert.deepEqual(e.data.completed, ["m.login.registration_token"]);
    }
    aliceLogin = await anon.registerRequest({
      username: "alice",
      password: "alice-pw",
      auth: { type: "m.login.dummy", session },
    });
    assert.equal(aliceLogin.user_id, "@alice:interop.test");
    try {
      await anon.registerRequest({ username: "alice", password: "x", auth: { type: "m.login.dummy" } });
      assert.fail("a taken name should be refused");
    } catch (e) {
      assert.equal(e.errcode, "M_USER_IN_USE");
    }
    await admin("/_tovren_test/config", { registration_flows: [{ stages: ["m.login.dummy"] }] });
    await anon.registerRequest({ username: "bob", password: "bob-pw", auth: { type: "m.login.dummy" } });
  });

  await step("log in", async () => {
    const anon = sdk.createClient({ baseUrl });
    const flows = await anon.loginFlows();
    assert.ok(flows.flows.some((f) => f.type === "m.login.password"));
    bobLogin = await anon.loginRequest({
      type: "m.login.password",
      identifier: { type: "m.id.user", user: "bob" },
      password: "bob-pw",
    });
    assert.equal(bobLogin.user_id, "@bob:interop.test");
    alice = await startClient(aliceLogin);
    bob = await startClient(bobLogin);
    const who = await bob.whoami();
    assert.equal(who.user_id, "@bob:interop.test");
  });

  await step("create a room and a space", async () => {
    ({ room_id: roomId } = await alice.createRoom({ name: "Interop", preset: sdk.Preset.PrivateChat, topic: "t" }));
    ({ room_id: spaceId } = await alice.createRoom({
      name: "Interop space",
      preset: sdk.Preset.PublicChat,
      visibility: sdk.Visibility.Public,
      creation_content: { type: "m.space" },
    }));
    await alice.sendStateEvent(spaceId, "m.space.child", { via: ["interop.test"] }, roomId);
    await syncedUntil(alice, () => alice.getRoom(roomId) !== null, "the room");
    const hierarchy = await alice.getRoomHierarchy(spaceId);
    assert.deepEqual(hierarchy.rooms.map((r) => r.room_id).sort(), [roomId, spaceId].sort());
    assert.equal(hierarchy.rooms.find((r) => r.room_id === spaceId).room_type, "m.space");
  });

  await step("invite and join as a second user", async () => {
    const invited = waitFor(bob, sdk.RoomMemberEvent.Membership, (ev, m) => m.roomId === roomId && m.membership === "invite" && m.userId === bob.getUserId(), "the invite");
    await alice.invite(roomId, bob.getUserId());
    await invited;
    await bob.joinRoom(roomId);
    const joined = alice.getRoom(roomId).getMember(bob.getUserId());
    if (joined?.membership !== "join")
      await waitFor(alice, sdk.RoomMemberEvent.Membership, (ev, m) => m.roomId === roomId && m.userId === bob.getUserId() && m.membership === "join", "bob's join");
    assert.equal(alice.getRoom(roomId).getMember(bob.getUserId()).membership, "join");
    assert.deepEqual((await alice.getJoinedRoomMembers(roomId)).joined[bob.getUserId()] !== undefined, true);
  });

  await step("send, edit, react, redact", async () => {
    ({ event_id: messageId } = await alice.sendTextMessage(roomId, "hello interop"));
    const seen = await timelineEvent(bob, roomId, (ev) => ev.getId() === messageId, "the message");
    assert.equal(seen.getContent().body, "hello interop");
    assert.equal(seen.getSender(), "@alice:interop.test");

    const { event_id: editId } = await alice.sendEvent(roomId, "m.room.message", {
      msgtype: "m.text",
      body: "* hello interop, edited",
      "m.new_content": { msgtype: "m.text", body: "hello interop, edited" },
      "m.relates_to": { rel_type: "m.replace", event_id: messageId },
    });
    await timelineEvent(bob, roomId, (ev) => ev.getId() === editId, "the edit");
    const edited = bob.getRoom(roomId).findEventById(messageId);
    assert.equal(edited.getContent().body, "hello interop, edited");

    const { event_id: reactionId } = await bob.sendEvent(roomId, "m.reaction", {
      "m.relates_to": { rel_type: "m.annotation", event_id: messageId, key: "👍" },
    });
    await timelineEvent(alice, roomId, (ev) => ev.getId() === reactionId, "the reaction");
    const relations = await alice.relations(roomId, messageId, "m.annotation", "m.reaction");
    assert.equal(relations.events.length, 1);
    assert.equal(relations.events[0].getRelation().key, "👍");

    const { event_id: doomedId } = await alice.sendTextMessage(roomId, "to be removed");
    await timelineEvent(bob, roomId, (ev) => ev.getId() === doomedId, "the doomed message");
    const redacted = waitFor(bob, sdk.RoomEvent.Redaction, (ev, room) => room.roomId === roomId && ev.getAssociatedId() === doomedId, "the redaction");
    await alice.redactEvent(roomId, doomedId);
    await redacted;
    assert.ok(bob.getRoom(roomId).findEventById(doomedId).isRedacted());
    const fetched = await bob.fetchRoomEvent(roomId, doomedId);
    assert.deepEqual(fetched.content, {});
    assert.ok(fetched.unsigned.redacted_because);
  });

  await step("paginate back", async () => {
    for (let i = 0; i < 25; i++) await alice.sendTextMessage(roomId, `filler ${i}`);
    const res = await bob.createMessagesRequest(roomId, null, 10, sdk.Direction.Backward);
    assert.equal(res.chunk.length, 10);
    assert.equal(res.chunk[0].content.body, "filler 24");
    let from = res.end;
    let bodies = res.chunk.map((e) => e.content.body);
    while (from) {
      const page = await bob.createMessagesRequest(roomId, from, 10, sdk.Direction.Backward);
      bodies = bodies.concat(page.chunk.map((e) => e.content?.body));
      from = page.end;
    }
    assert.ok(bodies.includes("hello interop"));
    assert.ok(bodies.indexOf("filler 0") < bodies.indexOf("hello interop"));
    const timeline = bob.getRoom(roomId).getLiveTimeline();
    const more = await bob.paginateEventTimeline(timeline, { backwards: true, limit: 30 });
    assert.equal(typeof more, "boolean");
  });

  await step("thread reply", async () => {
    const { event_id: replyId } = await bob.sendEvent(roomId, "m.room.message", {
      msgtype: "m.text",
      body: "in a thread",
      "m.relates_to": { rel_type: "m.thread", event_id: messageId, is_falling_back: true, "m.in_reply_to": { event_id: messageId } },
    });
    const thread = await alice.relations(roomId, messageId, "m.thread");
    assert.deepEqual(thread.events.map((e) => e.getId()), [replyId]);
    const root = await alice.fetchRoomEvent(roomId, messageId);
    assert.equal(root.unsigned["m.relations"]["m.thread"].count, 1);
    const list = await alice.createThreadListMessagesRequest(roomId, null, 10, sdk.Direction.Backward);
    assert.equal(list.chunk[0].event_id, messageId);
  });

  await step("upload and download media", async () => {
    const bytes = Buffer.from("interop media bytes");
    const { content_uri } = await alice.uploadContent(bytes, { type: "text/plain", name: "note.txt" });
    assert.match(content_uri, /^mxc:\/\/interop\.test\//);
    const url = bob.mxcUrlToHttp(content_uri, undefined, undefined, undefined, false, true, true);
    assert.ok(url.includes("/_matrix/client/v1/media/download/"));
    const res = await fetch(url, { headers: { Authorization: `Bearer ${bobLogin.access_token}` } });
    assert.equal(res.status, 200);
    assert.equal(Buffer.from(await res.arrayBuffer()).toString(), "interop media bytes");
    const config = await bob.getMediaConfig(true);
    assert.ok(config["m.upload.size"] > 0);
  });

  await step("set and read state and account data", async () => {
    await alice.sendStateEvent(roomId, "m.room.topic", { topic: "new topic" }, "");
    const topic = await bob.getStateEvent(roomId, "m.room.topic", "");
    assert.equal(topic.topic, "new topic");
    await syncedUntil(bob, () => bob.getRoom(roomId).currentState.getStateEvents("m.room.topic", "")?.getContent().topic === "new topic", "the topic");
    await alice.setAccountData("org.tovren.interop", { answer: 42 });
    const data = await alice.http.authedRequest(
      sdk.Method.Get,
      `/user/${encodeURIComponent(alice.getUserId())}/account_data/org.tovren.interop`,
    );
    assert.equal(data.answer, 42);
    await alice.setRoomAccountData(roomId, "org.tovren.room", { x: 1 });
    await syncedUntil(alice, () => alice.getRoom(roomId).getAccountData("org.tovren.room")?.getContent().x === 1, "room account data");
    await syncedUntil(alice, () => alice.getAccountData("org.tovren.interop")?.getContent().answer === 42, "account data");
  });

  await step("typing and receipts", async () => {
    const typing = waitFor(bob, sdk.RoomMemberEvent.Typing, (ev, m) => m.userId === alice.getUserId() && m.typing, "alice typing");
    await alice.sendTyping(roomId, true, 30000);
    await typing;
    const last = bob.getRoom(roomId).getLiveTimeline().getEvents().at(-1);
    const receipt = waitFor(alice, sdk.RoomEvent.Receipt, (ev, room) => room.roomId === roomId && JSON.stringify(ev.getContent()).includes(bob.getUserId()), "bob's receipt");
    await bob.sendReadReceipt(last);
    await receipt;
    assert.equal(alice.getRoom(roomId).getEventReadUpTo(bob.getUserId()), last.getId());
  });

  await step("search", async () => {
    const res = await alice.searchRoomEvents({ term: "interop" });
    assert.ok(res.results.length >= 1);
    assert.ok(res.results.some((r) => r.context.getEvent().getContent().body?.includes("interop")));
  });

  await step("the public room list", async () => {
    const list = await bob.publicRooms({});
    assert.ok(list.chunk.some((r) => r.room_id === spaceId && r.room_type === "m.space"));
    const filtered = await bob.publicRooms({ filter: { generic_search_term: "space", room_types: ["m.space"] } });
    assert.deepEqual(filtered.chunk.map((r) => r.room_id), [spaceId]);
  });

  stop(0);
} catch (e) {
  console.error("not ok -", e);
  stop(1);
}
