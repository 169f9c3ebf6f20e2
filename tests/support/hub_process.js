// Starting and stopping a brightfield-hub process on an ephemeral loopback port, for the
// Node-driven tests (the conformance checks, the console's browser test).
"use strict";

const { spawn } = require("node:child_process");

// Starts `binary` listening on 127.0.0.1:0 with the data folder `dataDir`, the module folder
// `modules` (when given) and `extra` arguments; resolves once it prints where it listens.
function startHub(binary, modules, dataDir, extra = []) {
  const args = ["--listen", "127.0.0.1:0", "--data", dataDir, ...extra];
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

module.exports = { startHub, stopHub };
