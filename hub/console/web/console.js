// The operator console's page: switches views, polls the live status, draws the day's charts (each
// with its table) from the visits of the chosen range, and runs the actions with the page's token.
"use strict";

const token = document.querySelector('meta[name="console-token"]').content;
const POLL_MS = 5000;
const palette = ["#1e6fd9", "#1f9d55", "#e5484d", "#f5a524", "#8e4ec6", "#12a594", "#d6409f", "#6e7781"];
let catalogue = { ages: [] };
let visits = [];
let charts = [];

const $ = (id) => document.getElementById(id);
const el = (tag, props = {}, children = []) => {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const c of [].concat(children)) e.append(c);
  return e;
};
const time = (ms) => (ms ? new Date(ms).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", second: "2-digit" }) : "–");
const dateTime = (ms) => new Date(ms).toLocaleString([], { dateStyle: "short", timeStyle: "medium" });
const megabytes = (bytes) => (bytes / 1048576).toFixed(1) + " MB";
const pad = (n) => String(n).padStart(2, "0");
const isoDay = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;

async function call(path, options = {}) {
  const response = await fetch(path, { credentials: "same-origin", ...options });
  if (response.status === 401) {
    location.href = "/console";
    throw new Error("signed out");
  }
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return response;
}
const getJson = async (path) => (await call(path)).json();
const post = async (path, body) =>
  (await call(path, { method: "POST", headers: { "Content-Type": "application/json", "X-Console-Token": token },
    body: JSON.stringify(body || {}) })).json();

function fillTable(table, rows, empty) {
  const body = table.tBodies[0];
  body.replaceChildren();
  if (!rows.length) {
    body.append(el("tr", {}, el("td", { className: "empty", colSpan: table.tHead.rows[0].cells.length, textContent: empty })));
    return;
  }
  for (const cells of rows) body.append(el("tr", {}, cells.map((c) => (c instanceof Node ? el("td", {}, c) : el("td", { textContent: c })))));
}

// --- views ---------------------------------------------------------------------------------------
function showView() {
  const view = (location.hash || "#status").slice(1);
  for (const section of document.querySelectorAll("main > section"))
    section.hidden = section.dataset.view !== view;
  for (const link of document.querySelectorAll("nav a")) {
    if (link.dataset.view === view) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
}

// --- status --------------------------------------------------------------------------------------
async function refreshStatus() {
  try {
    const s = await getJson("/console/api/status");
    $("warnings").replaceChildren(...s.warnings.map((w) => el("p", { textContent: "⚠ " + w })));
    $("tablet-count").textContent = s.tablets.length;
    $("tablet-window").textContent = `posted in the last ${s.tabletWindowMinutes} minutes`;
    $("waiting-count").textContent = s.lobbies.reduce((n, l) => n + l.waiting, 0);
    $("partner-count").textContent = s.lobbies.reduce((n, l) => n + l.partnerGames, 0);
    $("refused").textContent = `${s.refusedLastHour.uploads} · ${s.refusedLastHour.analytics}`;
    $("pictures").textContent = s.pictures.count;
    $("disk").textContent = `${megabytes(s.pictures.bytes)} of pictures; database ${megabytes(s.pictures.databaseBytes)}`;
    $("retention").textContent = `${s.retention.keepPicturesDays} d · ${s.retention.keepAnalyticsDays} d`;
    fillTable($("tablets"), s.tablets.map((t) => [t.label, time(t.lastSeen), `${t.lastCall} at ${time(t.lastCallTime)}`, String(t.visits)]),
      "No tablet has posted lately");
    fillTable($("lobbies"), s.lobbies.map((l) => [l.story, String(l.waiting), String(l.partnerGames)]), "Nobody is in a lobby");
    $("updated").textContent = "updated " + time(s.now);
  } catch (e) {
    $("updated").textContent = "could not reach the hub: " + e.message;
  }
}

// --- the day -------------------------------------------------------------------------------------
function range() {
  const from = new Date($("from").value + "T00:00:00");
  const to = new Date($("to").value + "T00:00:00");
  to.setDate(to.getDate() + 1);
  return { from: from.getTime(), to: to.getTime() };
}

function count(items, keyOf, keys) {
  const m = new Map((keys || []).map((k) => [k, 0]));
  for (const i of items) for (const k of [].concat(keyOf(i))) m.set(k, (m.get(k) || 0) + 1);
  return m;
}

const ageLabel = (i) => {
  const a = catalogue.ages && catalogue.ages[Number(i)];
  return a ? a.age.replace(/^Age_/, "").replace("to", "–").replace("Under", "under ").replace("Plus", "+") : `age ${i}`;
};

// One chart and the same figures as a table: `series` is [{label, values, tableOnly}] over
// `labels`; a tableOnly series (such as a mean) is a column of the table only.
function chart(title, type, labels, series, options = {}) {
  const canvas = el("canvas", { role: "img", ariaLabel: title });
  const head = el("tr", {}, [el("th", { scope: "col", textContent: options.labelHead || "" }),
    ...series.map((s) => el("th", { scope: "col", textContent: s.label }))]);
  const rows = labels.map((l, i) => el("tr", {}, [el("th", { scope: "row", textContent: l }),
    ...series.map((s) => el("td", { textContent: String(s.values[i]) }))]));
  const table = el("table", {}, [el("caption", { className: "sr-only", textContent: title }), el("thead", {}, head), el("tbody", {}, rows)]);
  const figure = el("figure", { className: "chart" }, [el("figcaption", { textContent: title }),
    el("div", { className: "canvas-box" }, canvas), el("details", {}, [el("summary", { textContent: "As a table" }), el("div", { className: "scroll" }, table)])]);
  $("charts").append(figure);
  if (!window.Chart) {
    figure.querySelector(".canvas-box").replaceWith(el("p", { className: "empty", textContent: "Charts need the chart library (make deps)." }));
    return;
  }
  const round = type === "doughnut";
  charts.push(new Chart(canvas, {
    type,
    data: { labels, datasets: series.filter((s) => !s.tableOnly).map((s, i) => ({ label: s.label, data: s.values,
      backgroundColor: round ? palette : palette[i % palette.length], borderWidth: round ? 1 : 0 })) },
    options: { animation: false, responsive: true, maintainAspectRatio: false,
      plugins: { legend: { display: round || series.length > 1, position: "bottom" } },
      scales: round ? {} : { x: { stacked: !!options.stacked }, y: { stacked: !!options.stacked, beginAtZero: true, ticks: { precision: 0 } } } },
  }));
}

function card(title, figure, note) {
  return el("article", { className: "card" }, [el("h3", { textContent: title }), el("p", { className: "figure", textContent: figure }),
    el("p", { className: "note", textContent: note || "" })]);
}

async function refreshDay() {
  const { from, to } = range();
  const data = await getJson(`/console/api/visits?from=${from}&to=${to}`);
  visits = data.visits;
  const stories = data.stories;
  for (const c of charts) c.destroy();
  charts = [];
  $("charts").replaceChildren();
  const n = visits.length;
  const rated = visits.filter((v) => Number(v.rating) > 0);
  const shared = visits.filter((v) => v.avatar !== "");
  const partner = visits.filter((v) => Number(v.multiplayer) > 0).length;
  const solo = visits.filter((v) => Number(v.singleplayer) > 0).length;
  const pct = (k) => (n ? Math.round((100 * k) / n) + "%" : "–");
  $("range-summary").textContent = `${n} visits`;
  $("headline").replaceChildren(card("Visits", String(n)), card("Finished a story", String(rated.length), pct(rated.length) + " of visits"),
    card("Pictures saved", String(shared.length), pct(shared.length) + " of visits"),
    card("Mean rating", rated.length ? (rated.reduce((s, v) => s + Number(v.rating), 0) / rated.length).toFixed(1) : "–", "of 5, finished visits"));

  const hours = Array.from({ length: 24 }, (_, h) => h);
  const perHour = count(visits, (v) => new Date(v.start).getHours(), hours);
  const firstHour = Math.min(...hours.filter((h) => perHour.get(h)), 8), lastHour = Math.max(...hours.filter((h) => perHour.get(h)), 18);
  const shown = hours.slice(firstHour, lastHour + 1);
  chart("Visits per hour", "bar", shown.map((h) => `${pad(h)}:00`), [{ label: "visits", values: shown.map((h) => perHour.get(h)) }], { labelHead: "hour" });

  const langs = count(visits, (v) => v.language || "(none)");
  chart("Languages", "doughnut", [...langs.keys()], [{ label: "visits", values: [...langs.values()] }], { labelHead: "language" });

  const ages = count(visits, (v) => v.age, (catalogue.ages || []).map((_, i) => String(i)));
  chart("Age groups", "bar", [...ages.keys()].map(ageLabel), [{ label: "visits", values: [...ages.values()] }], { labelHead: "age" });

  const chosen = count(visits, (v) => v.stories, stories);
  const finished = count(rated, (v) => v.stories, stories);
  chart("Stories chosen and finished", "bar", stories, [{ label: "chosen", values: stories.map((s) => chosen.get(s) || 0) },
    { label: "finished (rated)", values: stories.map((s) => finished.get(s) || 0) }], { labelHead: "story" });

  const stars = [1, 2, 3, 4, 5];
  chart("Ratings per story", "bar", stories, stars.map((r) => ({ label: `${r}★`,
    values: stories.map((s) => rated.filter((v) => v.stories.includes(s) && Number(v.rating) === r).length) }))
    .concat([{ label: "mean", tableOnly: true, values: stories.map((s) => { const rs = rated.filter((v) => v.stories.includes(s));
      return rs.length ? (rs.reduce((t, v) => t + Number(v.rating), 0) / rs.length).toFixed(1) : "–"; }) }]), { labelHead: "story", stacked: true });

  const scores = count(rated, (v) => v.score);
  const scoreKeys = [...scores.keys()].sort((a, b) => Number(a) - Number(b));
  chart("Scores (finished visits)", "bar", scoreKeys, [{ label: "visits", values: scoreKeys.map((k) => scores.get(k)) }], { labelHead: "score" });

  chart("Pictures saved", "doughnut", ["saved", "not saved"], [{ label: "visits", values: [shared.length, n - shared.length] }], { labelHead: "" });
  chart("Solo and partner", "doughnut", ["solo", "partner"], [{ label: "visits", values: [solo, partner] }], { labelHead: "" });

  const q = `from=${from}&to=${to}`;
  $("csv-latest").href = `/console/api/visits.csv?${q}`;
  $("csv-all").href = `/console/api/visits.csv?${q}&all=1`;
  $("csv-range").textContent = `${$("from").value} to ${$("to").value}`;
  fillTable($("visit-list"), [...visits].reverse().map((v) => [dateTime(v.start), v.tablet, v.stories.join(" + ") || "–",
    el("span", { className: "id", textContent: v.id }), el("button", { type: "button", className: "danger small", textContent: "Erase…",
      onclick: () => erase(v.id) })]), "No visits in this range");
}

// --- actions -------------------------------------------------------------------------------------
function confirmed(text) {
  const dialog = $("confirm");
  $("confirm-text").textContent = text;
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
    dialog.showModal();
  });
}

async function erase(id) {
  if (!(await confirmed(`Erase the visit “${id}”, its records and its pictures? This cannot be undone.`))) return;
  try {
    const r = await post("/console/api/erase", { id });
    $("erase-result").textContent = `Erased ${r.records} records and ${r.pictures} pictures.`;
    $("erase-id").value = "";
    await refreshDay();
  } catch (e) {
    $("erase-result").textContent = "Not erased: " + e.message;
  }
}

async function purge() {
  if (!(await confirmed("Remove every picture and record older than the retention in force now?"))) return;
  try {
    const r = await post("/console/api/purge");
    $("purge-result").textContent = `Removed ${r.pictures} pictures and ${r.records} records.`;
  } catch (e) {
    $("purge-result").textContent = "Not purged: " + e.message;
  }
}

async function showSettings() {
  const s = await getJson("/console/api/settings");
  fillTable($("settings"), Object.entries(s).map(([k, v]) => [k, Array.isArray(v) ? v.join(", ") || "none" : String(v)]), "");
}

async function start() {
  window.addEventListener("hashchange", showView);
  showView();
  const today = isoDay(new Date());
  $("from").value = today;
  $("to").value = today;
  $("range").addEventListener("submit", (e) => { e.preventDefault(); refreshDay(); });
  $("erase-form").addEventListener("submit", (e) => { e.preventDefault(); erase($("erase-id").value.trim()); });
  $("purge").addEventListener("click", purge);
  $("signout").addEventListener("click", async () => { await post("/console/api/logout"); location.href = "/console"; });
  try { catalogue = await (await fetch("/console/assets/catalogue.json")).json(); } catch (e) { /* names stay numbers */ }
  await Promise.all([refreshStatus(), refreshDay(), showSettings()]);
  setInterval(refreshStatus, POLL_MS);
  document.body.dataset.ready = "yes";
}

start();
