#!/usr/bin/env node
// Starts brightfield-hub on an ephemeral loopback port with a fresh data folder, runs the
// conformance checks against it, and stops it.
//
//   node with-hub.js --hub PATH/brightfield-hub [--modules DIR]
"use strict";

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { run } = require("./conformance.js");

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
  if (!args.hub) throw new Error("usage: with-hub.js --hub PATH [--modules DIR]");
  return args;
}

function startHub(binary, modules, dataDir) {
  // A real Nakama server rates no requests: the hub's rates are off here, its tests check them.
  const args = ["--listen", "127.0.0.1:0", "--data", dataDir];
  for (const rate of ["authentication", "rpc", "socket", "upload", "analytics"]) args.push("--rate", `${rate}=off`);
  if (modules) args.push("--modules", modules);
  const hub = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  hub.stderr.on("data", (d) => (stderr += d));
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("the hub did not start in time\n" + stderr)), 15000);
    hub.stdout.on("data", (d) => {
      out += d;
      const m = /listening on 127\.0\.0\.1:(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve({ hub, port: m[1], stderr: () => stderr });
      }
    });
    hub.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the hub exited with ${code}\n${stderr}`));
    });
  });
}

function stopHub(hub) {
  return new Promise((resolve) => {
    if (hub.exitCode !== null) return resolve(hub.exitCode);
    const kill = setTimeout(() => hub.kill("SIGKILL"), 5000);
    hub.once("exit", (code) => {
      clearTimeout(kill);
      resolve(code);
    });
    hub.kill("SIGTERM");
  });
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "bf-hub-conformance-"));
  let started;
  try {
    started = await startHub(args.hub, args.modules, dataDir);
    const ok = await run({ host: "127.0.0.1", port: started.port, key: "defaultkey", ssl: false });
    const code = await stopHub(started.hub);
    if (code !== 0) {
      console.error(`the hub exited with ${code} when stopped\n${started.stderr()}`);
      return false;
    }
    return ok;
  } finally {
    if (started) await stopHub(started.hub);
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main()
  .then((ok) => process.exit(ok ? 0 : 1))
  .catch((e) => {
    console.error(e);
    process.exit(1);
  });
