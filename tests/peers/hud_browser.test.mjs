// The HUD page in a real browser: Debian's Chromium driven by playwright-core.
// Starts `tessaly-flow ui` on a free loopback port, loads the page, runs the
// flow test, clicks the presets, checks the canvas fits and that nothing was
// requested from any other host, and saves screenshots as artifacts.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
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
  baseUrl = `http://127.0.0.1:${port}`;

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
});

after(async () => {
  await context?.close();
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
    ["Pellam Mac File Sorter", ["Downloads Sentinel", "Format Classifier", "Hardlink / Move Action"]],
    ["Skarn Micro-Cron DAG", ["Cron Trigger 02:00", "Encrypted DB Snapshot", "Telegram Alert"]],
    ["Shopify WhatsApp Notifier", INITIAL_TEXTS.map(([title]) => title)],
    ["Skarn Micro-Cron DAG", ["Cron Trigger 02:00", "Encrypted DB Snapshot", "Telegram Alert"]],
    ["Vexor QUIC Wire-Speed Ingress", INITIAL_TEXTS.map(([title]) => title)],
    ["Tamblin & Ostrel Slayer", INITIAL_TEXTS.map(([title]) => title)],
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
