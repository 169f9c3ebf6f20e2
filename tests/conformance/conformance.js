#!/usr/bin/env node
// Conformance of a Nakama-compatible server running the partner inbox module, driven with the
// official JavaScript client. Point it at brightfield-hub or at a real Nakama server:
//
//   node conformance.js --host 127.0.0.1 --port 7350 [--key defaultkey] [--ssl]
//
// Exits 0 when every check passes, 1 otherwise.
"use strict";

const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const WebSocket = require("ws");

// The client opens sockets through the browser's WebSocket class.
globalThis.WebSocket = globalThis.WebSocket || WebSocket;
const { Client } = require("@heroiclabs/nakama-js");

function parseArgs(argv) {
  const args = { host: "127.0.0.1", port: "7350", key: "defaultkey", ssl: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--ssl") args.ssl = true;
    else if (a === "--host" || a === "--port" || a === "--key") args[a.slice(2)] = argv[++i];
    else throw new Error(`unknown argument ${a}`);
  }
  return args;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const uniqueId = (tag) => `conf-${tag}-${crypto.randomBytes(8).toString("hex")}`;

// The body of a rejected client call (the client rejects with the fetch Response).
async function failure(promise) {
  try {
    await promise;
  } catch (e) {
    if (e && typeof e.json === "function") return { status: e.status, body: await e.json() };
    if (e && typeof e === "object") return { status: 0, body: e };
    return { status: 0, body: { message: String(e) } };
  }
  throw new Error("the call was expected to fail but succeeded");
}

// Collects pushed events of one socket for later checks.
function recorder(socket) {
  const events = { presences: [], messages: [] };
  socket.onchannelpresence = (e) => events.presences.push(e);
  socket.onchannelmessage = (m) => events.messages.push(m);
  return events;
}

async function waitFor(predicate, what, timeoutMs = 3000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (predicate()) return;
    await sleep(20);
  }
  throw new Error(`timed out waiting for ${what}`);
}

async function run(options) {
  const { host, port, key, ssl } = options;
  const base = `${ssl ? "https" : "http"}://${host}:${port}`;
  const wsBase = `${ssl ? "wss" : "ws"}://${host}:${port}`;
  const client = new Client(key, host, port, ssl);
  client.autoRefreshSession = false;
  const results = [];

  async function check(name, fn) {
    try {
      await fn();
      results.push({ name, ok: true });
      console.log(`ok   ${name}`);
    } catch (e) {
      results.push({ name, ok: false });
      console.log(`FAIL ${name}\n     ${(e && e.stack) || e}`);
    }
  }

  const rawPost = (path, body, headers = {}) =>
    fetch(base + path, { method: "POST", body, headers: { "Content-Type": "application/json", ...headers } });
  const basic = (k) => "Basic " + Buffer.from(`${k}:`).toString("base64");

  // Two players of one story room.
  const room = uniqueId("room").slice(0, 40);
  const deviceA = uniqueId("a");
  const deviceB = uniqueId("b");
  let a, b;
  const send = (session, recipient, command, content = {}) =>
    client.rpc(session, "send_hub_inbox", {
      room_name: room, recipient_id: recipient, sender_id: session.user_id, command, content,
    });
  const retrieve = (session, owner = session.user_id) =>
    client.rpc(session, "retrieve_hub_inbox", { room_name: room, owner_id: owner });
  const remove = (session, ids) => client.rpc(session, "delete_hub_inbox", { room_name: room, message_ids: ids });
  const commands = (reply) => Object.values(reply.payload.content).map((m) => m.command);

  await check("device authentication creates, then finds, the account", async () => {
    a = await client.authenticateDevice(deviceA, true);
    b = await client.authenticateDevice(deviceB, true);
    assert.equal(a.created, true);
    assert.match(a.user_id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.ok(a.username.length > 0);
    assert.ok(a.expires_at > Date.now() / 1000);
    const again = await client.authenticateDevice(deviceA, true);
    assert.equal(again.created, false);
    assert.equal(again.user_id, a.user_id);
    assert.notEqual(a.user_id, b.user_id);
  });

  await check("session refresh gives a working token", async () => {
    const fresh = await client.sessionRefresh(a);
    assert.equal(fresh.user_id, a.user_id);
    assert.ok(fresh.token.length > 0);
    a = fresh;
    await retrieve(a);
  });

  await check("authentication errors", async () => {
    const wrongKey = new Client("wrongkey00", host, port, ssl);
    let f = await failure(wrongKey.authenticateDevice(uniqueId("k"), true));
    assert.equal(f.status, 401);
    assert.equal(f.body.code, 16);
    assert.equal(f.body.message, "Server key invalid");
    f = await failure(client.authenticateDevice("short", true));
    assert.equal(f.status, 400);
    assert.equal(f.body.code, 3);
    assert.equal(f.body.message, "Device ID invalid, must be 10-128 bytes.");
    f = await failure(client.authenticateDevice(uniqueId("none"), false));
    assert.equal(f.status, 404);
    assert.equal(f.body.code, 5);
    f = await failure(client.authenticateDevice(uniqueId("dup"), true, a.username));
    assert.equal(f.status, 409);
    assert.equal(f.body.code, 6);
    let r = await rawPost("/v2/account/authenticate/device", JSON.stringify({ id: uniqueId("n") }));
    assert.equal(r.status, 401);
    assert.deepEqual(await r.json(), { code: 16, message: "Server key required" });
    r = await rawPost("/v2/account/authenticate/device", JSON.stringify({}), { Authorization: basic(key) });
    assert.equal(r.status, 400);
    assert.equal((await r.json()).message, "Device ID is required.");
    r = await rawPost("/v2/account/session/refresh", JSON.stringify({ token: "x.y.z" }), { Authorization: basic(key) });
    assert.equal(r.status, 401);
    assert.equal((await r.json()).code, 16);
  });

  await check("healthcheck and unknown paths", async () => {
    let r = await fetch(base + "/healthcheck");
    assert.equal(r.status, 200);
    assert.deepEqual(await r.json(), {});
    r = await fetch(base + "/v2/not/a/path");
    assert.equal(r.status, 404);
    assert.equal((await r.json()).code, 5);
  });

  await check("RPC errors and modes", async () => {
    let f = await failure(client.rpc(a, "no_such_function_here", {}));
    assert.equal(f.status, 404);
    assert.equal(f.body.code, 5);
    assert.equal(f.body.message, "RPC function not found");
    f = await failure(client.rpc({ ...a, token: "bad.token.value" }, "retrieve_hub_inbox", {}));
    assert.equal(f.status, 401);
    assert.equal(f.body.code, 16);
    let r = await rawPost("/v2/rpc/retrieve_hub_inbox", JSON.stringify({}));
    assert.equal(r.status, 401);
    assert.equal((await r.json()).message, "Auth token or HTTP key required");
    // The id is case-insensitive; ?unwrap takes and gives raw text.
    r = await rawPost("/v2/rpc/RETRIEVE_HUB_INBOX?unwrap", JSON.stringify({ room_name: room, owner_id: a.user_id }), {
      Authorization: "Bearer " + a.token,
    });
    assert.equal(r.status, 200);
    const raw = await r.json();
    assert.equal(raw.success, true);
    // Wrapped mode refuses an object body.
    r = await rawPost("/v2/rpc/retrieve_hub_inbox", JSON.stringify({ room_name: room }), {
      Authorization: "Bearer " + a.token,
    });
    assert.equal(r.status, 400);
  });

  let infoA, infoB;
  await check("partner handshake through the three RPCs", async () => {
    const record = { BodyIndex: 1, FaceIndex: 0, FaceSnapUrl: "http://example.invalid/i/a.png", FlagIndex: 2,
      HairIndex: 3, SkinColor: "FF8000FF", SportIndex: 4 };
    let reply = await send(a, "Any", "Info", record);
    assert.equal(reply.payload.success, true);
    assert.match(reply.payload.message_id, /^\d+$/);
    infoA = reply.payload.message_id;
    infoB = (await send(b, "Any", "Info", record)).payload.message_id;
    assert.notEqual(infoA, infoB);

    reply = await retrieve(a);
    assert.equal(reply.payload.success, true);
    assert.equal(typeof reply.payload.timestamp, "number");
    assert.deepEqual(Object.keys(reply.payload.content), [infoA, infoB].sort());
    assert.deepEqual(reply.payload.content[infoA], { command: "Info", sender_id: a.user_id, recipient_id: "Any",
      content: record });

    const invite = (await send(a, b.user_id, "Invite")).payload.message_id;
    assert.deepEqual(commands(await retrieve(a)), ["Info", "Info"]);
    const forB = await retrieve(b);
    assert.deepEqual(commands(forB), ["Info", "Info", "Invite"]);
    assert.deepEqual(forB.payload.content[invite].content, {});

    await remove(b, [invite]);
    const accept = (await send(b, a.user_id, "Accept")).payload.message_id;
    assert.deepEqual(commands(await retrieve(a)), ["Info", "Info", "Accept"]);
    await remove(a, [accept, infoA]);
    const role = (await send(a, b.user_id, "Role", { Role: "Coach" })).payload.message_id;
    const roleSeen = await retrieve(b);
    assert.deepEqual(commands(roleSeen), ["Info", "Role"]);
    assert.equal(roleSeen.payload.content[role].content.Role, "Coach");
    await remove(b, [role, infoB]);

    const next = (await send(a, b.user_id, "Next", { Next: "row_7" })).payload.message_id;
    const nextSeen = await retrieve(b);
    assert.deepEqual(Object.keys(nextSeen.payload.content), [next]);
    assert.equal(nextSeen.payload.content[next].content.Next, "row_7");
    assert.deepEqual(commands(await retrieve(a)), []);
    await remove(b, [next]);
  });

  await check("inbox safe forms", async () => {
    // The sender is the session's user.
    let f = await failure(client.rpc(a, "send_hub_inbox", {
      room_name: room, recipient_id: "Any", sender_id: b.user_id, command: "Info", content: {},
    }));
    assert.equal(f.status, 400);
    assert.equal(f.body.code, 3);
    // A retrieve is only for the caller.
    f = await failure(retrieve(a, b.user_id));
    assert.equal(f.status, 400);
    // Bounded names, content must be an object.
    f = await failure(client.rpc(a, "send_hub_inbox", {
      room_name: "r".repeat(65), recipient_id: "Any", command: "Info", content: {},
    }));
    assert.equal(f.status, 400);
    f = await failure(client.rpc(a, "send_hub_inbox", {
      room_name: room, recipient_id: "Any", command: "Info", content: "text",
    }));
    assert.equal(f.status, 400);
    // A delete passes over others', unknown and empty ids and still succeeds.
    const bInfo = (await send(b, "Any", "Info")).payload.message_id;
    const reply = await remove(a, [bInfo, "", "1", "not-an-id"]);
    assert.equal(reply.payload.success, true);
    assert.deepEqual(commands(await retrieve(a)), ["Info"]);
    await remove(b, [bInfo]);
    assert.deepEqual(commands(await retrieve(a)), []);
  });

  await check("inbox quota: a sender's flood replaces its own oldest messages", async () => {
    // The module's default bounds: 64 messages, 64 KiB of JSON per sender and room.
    const flooder = await client.authenticateDevice(uniqueId("flood"), true);
    const sendTo = (session, where, command, content) =>
      client.rpc(session, "send_hub_inbox", { room_name: where, recipient_id: "Any", command, content });
    const listed = async (where) =>
      (await client.rpc(a, "retrieve_hub_inbox", { room_name: where })).payload.content;
    for (const [where, count, bytes, kept] of [[room + "-count", 70, 10, 64], [room + "-bytes", 20, 4000, 15]]) {
      const ids = [];
      for (let i = 0; i < count; i++) {
        const reply = await sendTo(flooder, where, "Next", { Next: "n".repeat(bytes) });
        assert.equal(reply.payload.success, true);
        ids.push(reply.payload.message_id);
      }
      const other = (await sendTo(b, where, "Info", {})).payload.message_id;
      assert.deepEqual(Object.keys(await listed(where)), [...ids.slice(count - kept), other].sort(), where);
    }
  });

  await check("room channel on two sockets: messages and presence", async () => {
    const sa = client.createSocket(ssl, false);
    const sb = client.createSocket(ssl, false);
    const ea = recorder(sa);
    const eb = recorder(sb);
    await sa.connect(a, false);
    await sb.connect(b, false);
    const channelRoom = uniqueId("chat").slice(0, 30);
    const ca = await sa.joinChat(channelRoom, 1, false, false);
    assert.equal(ca.room_name, channelRoom);
    assert.equal(ca.self.user_id, a.user_id);
    assert.ok(ca.id.includes(channelRoom));
    await waitFor(() => ea.presences.some((e) => (e.joins || []).some((p) => p.user_id === a.user_id)),
      "A's own join");
    const cb = await sb.joinChat(channelRoom, 1, false, false);
    assert.equal(cb.id, ca.id);
    assert.deepEqual((cb.presences || []).map((p) => p.user_id), [a.user_id]);
    await waitFor(() => ea.presences.some((e) => (e.joins || []).some((p) => p.user_id === b.user_id)),
      "B's join seen by A");
    await waitFor(() => eb.presences.some((e) => (e.joins || []).some((p) => p.user_id === b.user_id)),
      "B's own join");

    const ack = await sa.writeChatMessage(ca.id, { hello: "partner" });
    assert.equal(ack.channel_id, ca.id);
    assert.ok(ack.message_id);
    assert.equal(ack.username, a.username);
    await waitFor(() => eb.messages.length === 1, "B receiving A's message");
    assert.deepEqual(eb.messages[0].content, { hello: "partner" });
    assert.equal(eb.messages[0].sender_id, a.user_id);
    assert.equal(eb.messages[0].message_id, ack.message_id);
    await waitFor(() => ea.messages.length === 1, "A receiving its own message");

    await sb.writeChatMessage(cb.id, { back: 1 });
    await waitFor(() => ea.messages.length === 2, "A receiving B's message");

    // Socket RPC.
    const rpc = await sa.rpc("retrieve_hub_inbox", JSON.stringify({ room_name: room, owner_id: a.user_id }));
    assert.equal(JSON.parse(rpc.payload).success, true);

    // Socket errors.
    let f = await failure(sa.joinChat(channelRoom, 9, false, false));
    assert.equal(f.body.code, 3);
    f = await failure(sa.joinChat("x".repeat(65), 1, false, false));
    assert.equal(f.body.code, 3);
    f = await failure(sa.writeChatMessage("2...never-joined-room", { a: 1 }));
    assert.equal(f.body.code, 3);
    assert.equal(f.body.message, "Must join channel before sending messages");
    f = await failure(sa.writeChatMessage(ca.id, 5));
    assert.equal(f.body.code, 3);
    f = await failure(sa.rpc("no_such_function_here", ""));
    assert.ok(f.body.code === 6 || f.body.code === 5, `code ${f.body.code}`);

    await sb.leaveChat(cb.id);
    await waitFor(() => ea.presences.some((e) => (e.leaves || []).some((p) => p.user_id === b.user_id)),
      "B's leave seen by A");
    await sb.joinChat(channelRoom, 1, false, false);
    await waitFor(() => ea.presences.filter((e) => (e.joins || []).some((p) => p.user_id === b.user_id)).length === 2,
      "B's second join");
    sb.disconnect(false);
    await waitFor(() => ea.presences.filter((e) => (e.leaves || []).some((p) => p.user_id === b.user_id)).length === 2,
      "B's leave by closing its socket");
    sa.disconnect(false);
  });

  await check("raw socket: cid, ping, size limit, bad envelopes, bad token", async () => {
    const open = (token) => new WebSocket(`${wsBase}/ws?lang=en&status=false&token=${encodeURIComponent(token)}`);
    const opened = (ws) => new Promise((resolve, reject) => {
      ws.once("open", resolve);
      ws.once("error", reject);
      ws.once("unexpected-response", (_req, res) => reject(Object.assign(new Error("refused"), { status: res.statusCode })));
    });
    const nextMessage = (ws) => new Promise((resolve) => ws.once("message", (d) => resolve(JSON.parse(d.toString()))));
    const closed = (ws) => new Promise((resolve) => ws.once("close", (code) => resolve(code)));

    const refused = open("not-a-token");
    const err = await opened(refused).then(() => null, (e) => e);
    assert.ok(err && err.status === 401, `handshake status ${err && err.status}`);

    let ws = open(a.token);
    await opened(ws);
    ws.send(JSON.stringify({ cid: "7", ping: {} }));
    assert.deepEqual(await nextMessage(ws), { cid: "7", pong: {} });
    ws.send(JSON.stringify({ cid: "8", channel_join: { target: "", type: 1 } }));
    const e = await nextMessage(ws);
    assert.equal(e.cid, "8");
    assert.equal(e.error.code, 3);
    const big = closed(ws);
    ws.send(JSON.stringify({ cid: "9", ping: {}, pad: "x".repeat(5000) }));
    assert.equal(await big, 1009);

    ws = open(a.token);
    await opened(ws);
    const bad = closed(ws);
    ws.send("{not json");
    await bad;

    ws = open(a.token);
    await opened(ws);
    const unknown = closed(ws);
    ws.send(JSON.stringify({ cid: "1", no_such_envelope: {} }));
    await unknown;
  });

  await check("stored JSON keeps arrays with nulls as the real server does", async () => {
    // The Lua runtime reads a null as a missing element: an array runs to its last value, so
    // nulls between values stay, trailing nulls go, and an array of no values is an object.
    const content = { a: [1, null, 3], b: [null, 2], c: [], d: [1, null], e: [null],
      f: { g: [null, [], [null, 1]] }, n: [1e-7, 0.000001, 123.456] };
    const id = (await send(a, "Any", "Info", content)).payload.message_id;
    const seen = (await retrieve(a)).payload.content[id].content;
    assert.deepEqual(seen, { a: [1, null, 3], b: [null, 2], c: {}, d: [1], e: {},
      f: { g: [null, {}, [null, 1]] }, n: [1e-7, 0.000001, 123.456] });
    await remove(a, [id]);
  });

  await check("a sender's messages keep their order after another sender's burst and delete", async () => {
    const burst = await Promise.all(Array.from({ length: 100 }, () => send(b, "Any", "Burst")));
    const first = (await send(a, "Any", "First")).payload.message_id;
    await remove(b, burst.map((r) => r.payload.message_id));
    const second = (await send(a, "Any", "Second")).payload.message_id;
    assert.ok(BigInt(second) > BigInt(first), `the later message ${second} comes before ${first}`);
    assert.deepEqual(commands(await retrieve(a)), ["First", "Second"]);
    await remove(a, [first, second]);
  });

  await check("of two deletes of one message at once, exactly one reports it", async () => {
    for (let round = 0; round < 5; round++) {
      const id = (await send(a, b.user_id, "Invite")).payload.message_id;
      const [byA, byB] = await Promise.all([remove(a, [id]), remove(b, [id])]);
      assert.equal(byA.payload.deleted + byB.payload.deleted, 1, `round ${round}`);
    }
    assert.deepEqual(commands(await retrieve(b)), []);
  });

  await check("statuses: update, follow, unfollow and their events", async () => {
    const sa = client.createSocket(ssl, false);
    const sb = client.createSocket(ssl, false);
    const heardA = [], heardB = [];
    sa.onstatuspresence = (e) => heardA.push(e);
    sb.onstatuspresence = (e) => heardB.push(e);
    await sa.connect(a, false);
    await sb.connect(b, false);
    const none = await sb.followUsers([a.user_id]);
    assert.deepEqual(none.presences || [], []);
    await sa.updateStatus("warming up");
    await waitFor(() => heardB.length === 1, "B hearing A's status");
    const joined = heardB[0].joins[0];
    assert.equal(joined.user_id, a.user_id);
    assert.equal(joined.username, a.username);
    assert.equal(joined.status, "warming up");
    assert.equal(heardB[0].leaves, undefined);
    await waitFor(() => heardA.length === 1, "A hearing its own status");
    await sa.updateStatus("playing");
    await waitFor(() => heardB.length === 2, "B hearing A's change");
    assert.equal(heardB[1].joins[0].status, "playing");
    assert.equal(heardB[1].leaves[0].status, "warming up");
    const present = await sb.send({ status_follow: { usernames: [a.username] } });
    assert.deepEqual(present.status.presences.map((p) => [p.user_id, p.status]), [[a.user_id, "playing"]]);
    let f = await failure(sa.updateStatus("x".repeat(2049)));
    assert.deepEqual(f.body, { code: 3, message: "Status must be 2048 characters or less" });
    f = await failure(sb.followUsers(["not-a-user-id"]));
    assert.deepEqual(f.body, { code: 3, message: "Invalid user identifier" });
    await sa.updateStatus();
    await waitFor(() => heardB.length === 3, "B hearing A's status dropped");
    assert.equal(heardB[2].joins, undefined);
    assert.equal(heardB[2].leaves[0].status, "playing");
    // A socket opened with status=true shows its user online, with an empty status.
    const sc = client.createSocket(ssl, false);
    await sc.connect(a, true);
    await waitFor(() => heardB.length === 4, "B hearing A's second socket come online");
    assert.deepEqual(heardB[3].joins.map((p) => p.status), [""]);
    sc.disconnect(false);
    await waitFor(() => heardB.length === 5, "B hearing A's second socket close");
    assert.deepEqual(heardB[4].leaves.map((p) => p.status), [""]);
    await waitFor(() => heardA.length === 5, "A hearing its own second socket");
    await sb.unfollowUsers([a.user_id]);
    await sa.updateStatus("after unfollow");
    await waitFor(() => heardA.length === 6, "A hearing its own last status");
    await sleep(200);
    assert.equal(heardB.length, 5);
    sa.disconnect(false);
    sb.disconnect(false);
  });

  await check("a room joined with persistence keeps messages for their sender to update and remove", async () => {
    const sa = client.createSocket(ssl, false);
    const sb = client.createSocket(ssl, false);
    const eb = recorder(sb);
    await sa.connect(a, false);
    await sb.connect(b, false);
    const chatRoom = uniqueId("kept").slice(0, 30);
    const ca = await sa.joinChat(chatRoom, 1, true, false);
    assert.equal(ca.self.persistence, true);
    await sb.joinChat(chatRoom, 1, true, false);
    const ack = await sa.writeChatMessage(ca.id, { line: 1 });
    assert.equal(ack.persistent, true);
    assert.equal(ack.code, 0);
    await waitFor(() => eb.messages.length === 1, "B receiving A's message");
    assert.equal(eb.messages[0].persistent, true);
    const updated = await sa.updateChatMessage(ca.id, ack.message_id, { line: 2 });
    assert.equal(updated.code, 1);
    assert.equal(updated.message_id, ack.message_id);
    await waitFor(() => eb.messages.length === 2, "B receiving the update");
    assert.deepEqual(eb.messages[1].content, { line: 2 });
    assert.equal(eb.messages[1].code, 1);
    // Only its sender may change a kept message.
    let f = await failure(sb.updateChatMessage(ca.id, ack.message_id, { line: 3 }));
    assert.deepEqual(f.body, { code: 3, message: "Could not find message to update in channel history" });
    const removed = await sa.removeChatMessage(ca.id, ack.message_id);
    assert.equal(removed.code, 2);
    await waitFor(() => eb.messages.length === 3, "B receiving the removal");
    assert.equal(eb.messages[2].code, 2);
    f = await failure(sa.removeChatMessage(ca.id, ack.message_id));
    assert.deepEqual(f.body, { code: 3, message: "Could not find message to remove in channel history" });
    f = await failure(sa.updateChatMessage(ca.id, "not-a-message-id", { line: 4 }));
    assert.deepEqual(f.body, { code: 3, message: "Invalid message identifier" });
    // Without persistence nothing is kept, and an update is handed on as it is.
    const loose = await sa.joinChat(chatRoom + "-loose", 1, false, false);
    const looseAck = await sa.writeChatMessage(loose.id, { line: 5 });
    assert.equal(looseAck.persistent, false);
    const looseUpdate = await sa.updateChatMessage(loose.id, looseAck.message_id, { line: 6 });
    assert.equal(looseUpdate.persistent, false);
    sa.disconnect(false);
    sb.disconnect(false);
  });

  await check("every message of the realtime protocol is answered and the socket goes on", async () => {
    const sa = client.createSocket(ssl, false);
    await sa.connect(a, false);
    // A server may offer the matchmaker, or refuse it as a resource it does not offer.
    const reply = await sa.send({ matchmaker_add: { min_count: 2, max_count: 2, query: "*" } }).then(
      (r) => r, (e) => ({ error: e }));
    if (reply.error) assert.deepEqual(reply.error, { code: 1, message: "Requested resource was not found." });
    else assert.ok(reply.matchmaker_ticket.ticket);
    const channel = await sa.joinChat(uniqueId("after").slice(0, 30), 1, false, false);
    assert.ok(channel.id);
    sa.disconnect(false);
  });

  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed}/${results.length} checks passed`);
  return failed === 0;
}

module.exports = { run };

if (require.main === module) {
  run(parseArgs(process.argv.slice(2)))
    .then((ok) => process.exit(ok ? 0 : 1))
    .catch((e) => {
      console.error(e);
      process.exit(1);
    });
}
