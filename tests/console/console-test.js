#!/usr/bin/env node
// The operator console in a real browser: a hub process on a free loopback port, one whole solo
// visit of the game program against it, then the system's Chromium (headless, through
// puppeteer-core, no browser of its own) signs in and checks every view. With --shots DIR it
// also writes each view at laptop (1366x768) and phone (390x844) size there.
//
//   node console-test.js --hub PATH --modules DIR --game PATH --script FILE [--shots DIR]
"use strict";

const { spawn } = require("node:child_process");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const puppeteer = require("puppeteer-core");
const { startHub, stopHub } = require("../support/hub_process.js");

const CHROMIUM = process.env.BF_CHROMIUM || "/usr/bin/chromium";
const SERVER_KEY = "consoletestkey";
const SIZES = { laptop: { width: 1366, height: 768 }, phone: { width: 390, height: 844, isMobile: true, hasTouch: true } };

function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; i += 2) args[argv[i].replace(/^--/, "")] = argv[i + 1];
  for (const need of ["hub", "modules", "game", "script"]) {
    if (!args[need]) throw new Error(`usage: console-test.js --hub PATH --modules DIR --game PATH --script FILE [--shots DIR]`);
    args[need] = path.resolve(args[need]);
  }
  if (args.shots) args.shots = path.resolve(args.shots);
  return args;
}

// One visit of the game program playing `script` against the hub, as the end-to-end runs do.
function playVisit(args, port, dir) {
  const settings = path.join(dir, "settings.toml");
  fs.writeFileSync(settings, `[game_server]\nprotocol = "http"\nhost = "127.0.0.1"\nport = ${port}\nserver_key = "${SERVER_KEY}"\n` +
    `[image_host]\nbase_url = "http://127.0.0.1:${port}"\n[analytics]\nurl = "http://127.0.0.1:${port}/analytics"\n[hub]\nembedded = false\n`);
  const env = { SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy" };
  for (const [k, v] of Object.entries(process.env)) if (!/^(LANG|LC_|SDL_)/.test(k)) env[k] = v;
  const game = spawn(args.game, ["--headless", "--script", args.script, "--settings", settings, "--data-dir", path.join(dir, "game"),
    "--device-id", "console-tablet", "--camera", "synthetic", "--shots", path.join(dir, "game-shots"),
    "--log", path.join(dir, "game.log"), "--seconds", "120"], { cwd: dir, env, stdio: "ignore" });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { game.kill("SIGKILL"); reject(new Error("the game visit did not end in time")); }, 150000);
    game.once("error", (e) => { clearTimeout(timer); reject(e); });
    game.once("exit", (code) => { clearTimeout(timer); code === 0 ? resolve() : reject(new Error(`the game exited with ${code}`)); });
  });
}

async function until(what, check, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const csvRows = (text) => text.split("\r\n").filter((l) => l !== "");

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "bf-console-"));
  const { hub, port, stderr: log } = await startHub(args.hub, args.modules, path.join(dir, "hub"), ["--server-key", SERVER_KEY]);
  const base = `http://127.0.0.1:${port}`;
  const key = fs.readFileSync(path.join(dir, "hub", "operator.key"), "utf8").trim();
  const operator = { headers: { Authorization: `Bearer ${key}` } };
  let browser;
  try {
    await playVisit(args, port, dir);
    const exported = await until("the visit's records", async () => {
      const text = await (await fetch(`${base}/analytics.csv`, operator)).text();
      return csvRows(text).length > 1 && text;
    });
    const record = csvRows(exported)[1].split(",");
    const visitId = record[1];
    const tablet = visitId.split("|")[1].slice(0, 8);
    const picture = /\/i\/([A-Za-z0-9]+)\.png/.exec(exported);
    assert.ok(picture, "the visit's record links its picture");

    // Nothing of the visitors' without signing in.
    for (const p of ["/console/api/status", "/console/api/visits", "/console/api/visits.csv", "/console/api/settings"])
      assert.equal((await fetch(base + p)).status, 401, p);
    assert.equal((await fetch(base + "/console/api/erase", { method: "POST", body: JSON.stringify({ id: visitId }) })).status, 401);

    browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true,
      args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-dev-shm-usage"] });
    const page = await browser.newPage();
    await page.setViewport(SIZES.laptop);
    page.on("pageerror", (e) => { throw e; });

    // A wrong key is refused and sets no cookie; the right one opens the console.
    await page.goto(`${base}/console`);
    await page.type("#key", key.slice(1) + "x");
    await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
    assert.match(await page.$eval(".message", (e) => e.textContent), /not the operator key/);
    assert.equal((await page.cookies()).length, 0);
    await shoot(page, args.shots, "login");
    await page.type("#key", key);
    await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
    await page.waitForSelector("body[data-ready=yes]", { timeout: 10000 });
    const [cookie] = await page.cookies();
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, "Strict");

    // The status shows the tablet.
    await page.waitForFunction((t) => document.querySelector("#tablets tbody").textContent.includes(t), { timeout: 10000 }, tablet);

    // An action without the page's token is refused, even with the cookie.
    const forged = await page.evaluate(async (id) => (await fetch("/console/api/erase", { method: "POST",
      headers: { "Content-Type": "application/json" }, body: JSON.stringify({ id }) })).status, visitId);
    assert.equal(forged, 403);

    // The charts draw: every canvas of the day's view has coloured pixels.
    await page.goto(`${base}/console#day`);
    await page.waitForSelector("body[data-ready=yes]");
    const canvases = await page.$$eval("#charts canvas", (list) => list.map((c) => {
      const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
      let marked = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) marked++;
      return marked;
    }));
    assert.ok(canvases.length >= 6, `${canvases.length} charts`);
    assert.ok(canvases.every((n) => n > 100), `every chart has marks: ${canvases}`);
    assert.equal(await page.$$eval("#charts table", (t) => t.length), canvases.length);

    for (const view of ["status", "day", "actions", "settings"]) {
      for (const [size, viewport] of Object.entries(SIZES)) {
        await page.setViewport(viewport);
        await page.goto(`${base}/console#${view}`);
        await page.waitForSelector("body[data-ready=yes]");
        await shoot(page, args.shots, `${view}-${size}`);
      }
    }
    await page.setViewport(SIZES.laptop);

    // The page's CSV download equals the hub's export, with the stories' names beside the code.
    await page.goto(`${base}/console#actions`);
    await page.waitForSelector("body[data-ready=yes]");
    const href = await page.$eval("#csv-latest", (a) => a.href);
    const downloaded = await page.evaluate(async (h) => (await fetch(h)).text(), href);
    const withoutStories = csvRows(downloaded).map((l) => { const c = l.split(","); c.splice(7, 1); return c.join(","); });
    assert.deepEqual(withoutStories, csvRows(exported));
    assert.equal(csvRows(downloaded)[0].split(",")[7], "stories");
    assert.equal(csvRows(downloaded)[1].split(",")[7], "PillsBeforeFinal");

    // Erasing from the list, after the confirmation, removes the visit's records and picture.
    await page.click("#visit-list tbody button");
    await page.waitForSelector("#confirm[open]");
    await page.click("#confirm-ok");
    await page.waitForFunction(() => /Erased \d+ records/.test(document.querySelector("#erase-result").textContent));
    assert.equal(csvRows(await (await fetch(`${base}/analytics.csv?all=1`, operator)).text()).length, 1);
    assert.equal((await fetch(`${base}/i/${picture[1]}.png`)).status, 404);
    console.log(`console: ok (tablet ${tablet}, ${canvases.length} charts${args.shots ? ", pictures in " + args.shots : ""})`);
  } catch (e) {
    console.error(e.stack || String(e));
    console.error("hub log:\n" + log());
    process.exitCode = 1;
  } finally {
    if (browser) await browser.close();
    await stopHub(hub);
    if (!process.exitCode) fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function shoot(page, dir, name) {
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`), fullPage: true });
}

main();
