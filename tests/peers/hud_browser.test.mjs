// The HUD page in a real browser: Debian's Chromium driven by playwright-core.
// Starts `tessaly-flow ui` on a free loopback port, loads the page, runs the
// flow test, clicks the presets and works them by keyboard, checks the canvas
// fits, the wires keep still under reduced motion, and that nothing was
// requested beyond the page and its one API call, and saves screenshots as
// artifacts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { connect, createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const STARTUP_TIMEOUT_MS = 10_000;
const ACTION_TIMEOUT_MS = 10_000;
const SCREEN_SIZES = [
  { width: 1366, height: 768 },
  { width: 1440, height: 900 },
  { width: 1920, height: 1080 },
];

const program = process.env.TESSALY_PROGRAM;
const artifacts = process.env.TESSALY_ARTIFACTS ?? path.join(tmpdir(), "tessaly-artifacts");

let server;
let baseUrl;
let context;
let profileDir;
const requestedUrls = [];
// What the server itself was sent: Chromium fetches the favicon from its
// browser process, which playwright's request events never report.
let relay;
const relayedStreams = [];
// Anything the page's Content-Security-Policy blocked, such as its icon.
const policyViolations = [];

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Resolves once the start line naming the address has been printed.
function startHud(port) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, ["ui", "-p", String(port)], { stdio: ["ignore", "pipe", "pipe"] });
    let seen = "";
    const timer = setTimeout(() => reject(new Error(`no start line within ${STARTUP_TIMEOUT_MS} ms: ${seen}`)),
                             STARTUP_TIMEOUT_MS);
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      if (seen.includes(`http://127.0.0.1:${port}`)) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`tessaly-flow ui exited with ${code}: ${seen}`));
    });
  });
}

// A plain TCP relay in front of the HUD that keeps every byte the browser sent.
function startRelay(targetPort) {
  return new Promise((resolve, reject) => {
    const listener = createServer((client) => {
      const stream = { text: "" };
      relayedStreams.push(stream);
      const upstream = connect(targetPort, "127.0.0.1");
      client.on("data", (chunk) => { stream.text += chunk.toString("latin1"); });
      client.pipe(upstream).pipe(client);
      client.on("error", () => upstream.destroy());
      upstream.on("error", () => client.destroy());
    });
    listener.once("error", reject);
    listener.listen(0, "127.0.0.1", () => resolve(listener));
  });
}

// "METHOD target" of every request the browser sent through the relay.
const relayedRequests = () =>
  relayedStreams.flatMap(({ text }) =>
    [...text.matchAll(/^([A-Z]+) (\S+) HTTP\/1\.[01]\r$/gm)].map(([, method, target]) => `${method} ${target}`));

// The Chromium that Debian's package installs; never a downloaded one.
function debianChromium() {
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium is not installed (apt-get install chromium)");
  }
}

before(async () => {
  assert.ok(program, "TESSALY_PROGRAM must name the built tessaly-flow");
  mkdirSync(artifacts, { recursive: true });
  const port = await freePort();
  server = await startHud(port);
  relay = await startRelay(port);
  baseUrl = `http://127.0.0.1:${relay.address().port}`;

  profileDir = mkdtempSync(path.join(tmpdir(), "tessaly-chromium-"));
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: debianChromium(),
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: SCREEN_SIZES[0],
    timeout: STARTUP_TIMEOUT_MS * 3,
  });
  context.setDefaultTimeout(ACTION_TIMEOUT_MS);
  context.on("request", (request) => requestedUrls.push(request.url()));
  context.on("console", (message) => {
    if (message.text().includes("Content Security Policy")) policyViolations.push(message.text());
  });
});

after(async () => {
  await context?.close();
  relay?.close();
  server?.kill();
  if (profileDir) rmSync(profileDir, { recursive: true, force: true });
});

async function openPage(size = SCREEN_SIZES[0]) {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize(size);
  await page.goto(`${baseUrl}/`);
  return page;
}

const nodeTexts = (page) =>
  page.evaluate(() =>
    [1, 2, 3].map((n) => [
      document.getElementById(`n${n}Title`).textContent,
      document.getElementById(`n${n}Desc`).textContent,
      document.getElementById(`n${n}Lat`).textContent,
    ]));

const INITIAL_TEXTS = [
  ["Inbound Webhook", "Listens at /webhook/inbound for Razorpay, Stripe, or Shopify orders.", "0.02ms"],
  ["Condition Gate", "IF payload.amount >= ₹1,000 THEN Route to VIP Queue.", "0.01ms"],
  ["WhatsApp Blast", "Sends instantaneous notification payload to customer phone.", "0.04ms"],
];
const INITIAL_TITLES = INITIAL_TEXTS.map(([title]) => title);
const PELLAM_TITLES = ["Downloads Sentinel", "Format Classifier", "Hardlink / Move Action"];
const SKARN_TITLES = ["Cron Trigger 02:00", "Encrypted DB Snapshot", "Telegram Alert"];

// Waits for the output box to hold a finished run and returns it as JSON.
async function runResult(page) {
  const box = page.locator("#outputBox");
  await page.waitForFunction(() => document.getElementById("outputBox").textContent.includes("execution_id"));
  return JSON.parse(await box.textContent());
}

test("the page has its title, regions and element ids", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "Tessaly Corvane Studio — Tamblin, Rvenn & Ostrel Slayer");
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  for (const id of ["canvasContainer", "svgLayer", "wire1", "wire2", "node1", "node2", "node3",
                    "n1Title", "n2Title", "n3Title", "n1Desc", "n2Desc", "n3Desc",
                    "n1Lat", "n2Lat", "n3Lat", "inputBox", "outputBox"]) {
    assert.equal(await page.locator(`#${id}`).count(), 1, `#${id}`);
  }
  assert.deepEqual(await nodeTexts(page), INITIAL_TEXTS);
  assert.deepEqual(JSON.parse(await page.locator("#inputBox").textContent()), {
    event_id: "evt_live_772", source: "Shopify Checkout", amount: 2500, currency: "INR",
    customer: "Tessaly Enterprise",
  });
  assert.match(await page.locator("#outputBox").textContent(), /"cloud_bill_dollars": 0\.00/);
});

test("Run Flow Test posts the demonstration run and shows the execution result", async () => {
  const page = await openPage();
  const posted = page.waitForRequest((request) => request.url().endsWith("/api/run"));
  await page.getByRole("button", { name: "Run Flow Test" }).click();
  const request = await posted;
  assert.equal(request.method(), "POST");
  assert.equal(request.headers()["content-type"], "application/json");
  assert.equal(request.postData(),
               '{"workflow_id":"recipe_kb1_corvane","payload":{"amount":3500,"customer":"Enterprise Live Test"}}');

  const result = await runResult(page);
  assert.equal(result.workflow_id, "recipe_kb1_corvane");
  assert.equal(result.success, true);
  assert.deepEqual(result.steps[0].input_data, { amount: 3500, customer: "Enterprise Live Test" });
  // Shown indented by two spaces.
  assert.match(await page.locator("#outputBox").textContent(), /^\{\n  "execution_id": "exec_/);
  await page.screenshot({ path: path.join(artifacts, "hud-after-run.png") });
});

test("presets swap the node texts and every click runs the same flow", async () => {
  const page = await openPage();
  const presets = [
    ["Pellam Mac File Sorter", PELLAM_TITLES],
    ["Skarn Micro-Cron DAG", SKARN_TITLES],
    ["Shopify WhatsApp Notifier", INITIAL_TITLES],
    ["Skarn Micro-Cron DAG", SKARN_TITLES],
    ["Vexor QUIC Wire-Speed Ingress", INITIAL_TITLES],
    ["Tamblin & Ostrel Slayer", INITIAL_TITLES],
  ];
  for (const [preset, titles] of presets) {
    await page.evaluate(() => { document.getElementById("outputBox").textContent = ""; });
    const posted = page.waitForRequest((request) => request.url().endsWith("/api/run"));
    await page.getByText(preset, { exact: true }).click();
    const body = JSON.parse((await posted).postData());
    assert.equal(body.workflow_id, "recipe_kb1_corvane", preset);
    assert.equal(body.payload.amount, 3500, preset);

    const texts = await nodeTexts(page);
    assert.deepEqual(texts.map(([title]) => title), titles, preset);
    assert.deepEqual(texts.map(([, , metric]) => metric), ["0.02ms", "0.01ms", "0.04ms"], preset);
    assert.equal((await runResult(page)).workflow_id, "recipe_kb1_corvane", preset);
  }
  assert.match(await page.locator("#inputBox").textContent(), /"amount": 2500/);
  assert.equal(await page.locator("#n1Desc").textContent(), INITIAL_TEXTS[0][1]);
});

// What has keyboard focus: a preset's title, or a control's text.
const focusedControl = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    const preset = element.querySelector(".palette-title");
    return {
      name: (preset ?? element).textContent.trim(),
      outline: getComputedStyle(element).outlineStyle,
    };
  });

const pressedPresets = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("[aria-pressed='true']")]
      .map((element) => element.querySelector(".palette-title").textContent));

test("the presets are reached with Tab and loaded with Enter or Space", async () => {
  const page = await openPage();
  assert.equal(await page.locator("#outputBox").getAttribute("aria-live"), "polite");
  assert.deepEqual(await pressedPresets(page), []);

  // In sidebar order, after the header button; both keys get a preset that
  // changes the cards.
  const presets = [
    ["Tamblin & Ostrel Slayer", "Enter", INITIAL_TITLES],
    ["Pellam Mac File Sorter", "Space", PELLAM_TITLES],
    ["Shopify WhatsApp Notifier", "Enter", INITIAL_TITLES],
    ["Skarn Micro-Cron DAG", "Space", SKARN_TITLES],
    ["Vexor QUIC Wire-Speed Ingress", "Enter", INITIAL_TITLES],
  ];
  let runsPosted = 0;
  const countRun = (request) => { if (request.url().endsWith("/api/run")) runsPosted += 1; };
  page.on("request", countRun);
  try {
    await page.keyboard.press("Tab");
    assert.equal((await focusedControl(page)).name, "Run Flow Test");
    for (const [preset, key, titles] of presets) {
      await page.keyboard.press("Tab");
      const focused = await focusedControl(page);
      assert.equal(focused.name, preset);
      assert.notEqual(focused.outline, "none", `no focus ring on ${preset}`);

      await page.evaluate(() => { document.getElementById("outputBox").textContent = ""; });
      const posted = page.waitForRequest((request) => request.url().endsWith("/api/run"));
      const runsBefore = runsPosted;
      await page.keyboard.press(key);
      assert.equal(JSON.parse((await posted).postData()).workflow_id, "recipe_kb1_corvane", preset);
      assert.equal((await runResult(page)).workflow_id, "recipe_kb1_corvane", preset);
      assert.equal(runsPosted - runsBefore, 1, `${key} on ${preset} ran the flow once`);
      assert.deepEqual((await nodeTexts(page)).map(([title]) => title), titles, `${key} on ${preset}`);
      assert.deepEqual(await pressedPresets(page), [preset]);
      assert.equal((await focusedControl(page)).name, preset, "focus stays on the preset");
    }
  } finally {
    page.off("request", countRun);
  }
});

test("the wires flow, and keep still when reduced motion is asked for", async () => {
  const page = await openPage();
  const wireAnimations = () =>
    page.evaluate(() => ["wire1", "wire2"].map((id) => {
      const wire = document.getElementById(id);
      return [getComputedStyle(wire).animationName, wire.getAnimations().length];
    }));
  try {
    await page.emulateMedia({ reducedMotion: "no-preference" });
    assert.deepEqual(await wireAnimations(), [["wire-flow", 1], ["wire-flow", 1]]);
    await page.emulateMedia({ reducedMotion: "reduce" });
    assert.deepEqual(await wireAnimations(), [["none", 0], ["none", 0]]);
  } finally {
    await page.emulateMedia({ reducedMotion: null });
  }
});

// Chromium skips /favicon.ico when the policy forbids images, so what shows
// the icon works is that it loads as an image under the page's own policy.
test("the page's icon is inline and loads under the page's policy", async () => {
  const page = await openPage();
  const icon = await page.evaluate(() => new Promise((resolve) => {
    const link = document.querySelector("link[rel~='icon']");
    if (!link) return resolve({ href: null, width: 0 });
    const image = new Image();
    image.onload = () => resolve({ href: link.href, width: image.naturalWidth });
    image.onerror = () => resolve({ href: link.href, width: 0 });
    image.src = link.href;
  }));
  assert.match(icon.href ?? "", /^data:image\//);
  assert.equal(icon.width, 32, "the icon did not load");
});

test("replies are shown as text, and failures as an error line", async () => {
  const page = await openPage();
  await page.route("**/api/run", (route) =>
    route.fulfill({ status: 500, contentType: "application/json",
                    body: '{"error":"<img src=x id=injected onerror=alert(1)>"}' }));
  await page.getByRole("button", { name: "Run Flow Test" }).click();
  await page.waitForFunction(() => document.getElementById("outputBox").textContent.includes("<img"));
  assert.equal(await page.locator("#injected").count(), 0);
  assert.equal(await page.locator("#outputBox").textContent(),
               '{\n  "error": "<img src=x id=injected onerror=alert(1)>"\n}');

  await page.unroute("**/api/run");
  await page.route("**/api/run", (route) => route.fulfill({ status: 200, body: "not json" }));
  await page.getByRole("button", { name: "Run Flow Test" }).click();
  await page.waitForFunction(() => document.getElementById("outputBox").textContent.startsWith("Error running test: "));
  await page.unroute("**/api/run");
});

test("all three cards and both wires fit the canvas from 1366 px wide up", async () => {
  for (const size of SCREEN_SIZES) {
    const page = await openPage(size);
    const boxes = await page.evaluate(() =>
      Object.fromEntries(["canvasContainer", "node1", "node2", "node3", "wire1", "wire2"].map((id) => {
        const r = document.getElementById(id).getBoundingClientRect();
        return [id, { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width }];
      })));
    const canvas = boxes.canvasContainer;
    for (const id of ["node1", "node2", "node3", "wire1", "wire2"]) {
      const box = boxes[id];
      assert.ok(box.left >= canvas.left && box.right <= canvas.right && box.top >= canvas.top &&
                box.bottom <= canvas.bottom, `${id} outside the canvas at ${size.width} px: ` +
                JSON.stringify({ box, canvas }));
    }
    // Scaled only where the flow does not fit: the canvas is 1260 px wide at 1920.
    const cardWidth = boxes.node1.width;
    if (size.width >= 1920) assert.equal(cardWidth, 240);
    else assert.ok(cardWidth < 240, `card width ${cardWidth} at ${size.width} px`);

    await page.waitForTimeout(300);  // let the fonts and first animation frame settle
    await page.screenshot({ path: path.join(artifacts, `hud-${size.width}x${size.height}.png`) });
  }
});

test("the page requested nothing from any other host", () => {
  assert.ok(requestedUrls.length > 0);
  const foreign = requestedUrls.filter((url) => !url.startsWith(`${baseUrl}/`));
  assert.deepEqual(foreign, []);
});

// Runs last, after every page load and run above.
test("the server was asked only for the page and POST /api/run, and the page's policy blocked nothing", () => {
  const requests = relayedRequests();
  assert.ok(requests.includes("GET /") && requests.includes("POST /api/run"), JSON.stringify(requests));
  assert.deepEqual(requests.filter((request) => request !== "GET /" && request !== "POST /api/run"), []);
  assert.deepEqual(policyViolations, []);
});
