#!/usr/bin/env node
// Starts brightfield-hub on an ephemeral loopback port with a fresh data folder, runs the
// conformance checks against it, and stops it.
//
//   node with-hub.js --hub PATH/brightfield-hub [--modules DIR]
"use strict";

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { run } = require("./conformance.js");
const { startHub, stopHub } = require("../support/hub_process.js");

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
  if (!args.hub) throw new Error("usage: with-hub.js --hub PATH [--modules DIR]");
  return args;
}

// A real Nakama server rates no requests: the hub's rates are off here, its tests check them.
const RATES_OFF = ["authentication", "rpc", "socket", "upload", "analytics"].flatMap((rate) => ["--rate", `${rate}=off`]);

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), "bf-hub-conformance-"));
  let started;
  try {
    started = await startHub(args.hub, args.modules, dataDir, RATES_OFF);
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
