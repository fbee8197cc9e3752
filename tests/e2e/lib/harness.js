'use strict';
// Shared pieces of the browser tests: the real executable on a free loopback
// port with a fresh data directory, API calls as a client, and Chromium pages
// that fail the test on any uncaught script error or failed request.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const crypto = require('node:crypto');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const BIN = process.env.VELDRIN_BIN || path.join(ROOT, 'build', 'veldrin');
const CHROMIUM = process.env.CHROMIUM_BIN || '/usr/bin/chromium';
const ADMIN_PASSWORD = 'admin-pass-1';
// VELDRIN_E2E_TLS=1 before this file is loaded: every server speaks HTTPS with
// one self-signed certificate for the whole run, and Chromium accepts exactly
// that certificate's key.
const TLS = process.env.VELDRIN_E2E_TLS === '1';
const SCHEME = TLS ? 'https' : 'http';
// The API helpers' fetch talks only to the loopback servers started here.
if (TLS) process.env.NODE_TLS_REJECT_UNAUTHORIZED = '0';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The certificate and key the executable makes for itself, made once per run
// in a data directory of their own: { dir, cert, spkiHash }.
let tlsPairMade = null;
function tlsPair() {
  tlsPairMade = tlsPairMade || (async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-e2e-tls-'));
    process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    const port = await freePort();
    const env = { ...process.env, VELDRIN_LANG: 'en', VELDRIN_DISCOVERY_TARGETS: 'none' };
    delete env.PORT; delete env.HOST; delete env.DATA_DIR;
    const proc = spawn(BIN, ['--headless', '--tls', '--host', '127.0.0.1', '--port', String(port), '--data-dir', dir],
      { env, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no certificate fingerprint within 15 s')), 15000);
      proc.stdout.on('data', (d) => {
        out += d;
        if (/\(SHA-256\): [0-9A-F:]+\n/.test(out)) { clearTimeout(timer); resolve(); }
      });
      proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`veldrin --tls exited with ${code}`)); });
    });
    proc.removeAllListeners('exit');
    proc.kill('SIGKILL');
    const cert = fs.readFileSync(path.join(dir, 'tls', 'cert.pem'), 'utf8');
    const spki = new crypto.X509Certificate(cert).publicKey.export({ type: 'spki', format: 'der' });
    return { dir, cert, spkiHash: crypto.createHash('sha256').update(spki).digest('base64') };
  })();
  return tlsPairMade;
}

// Gives a data directory the run's certificate, as if the server had made it there.
async function seedTls(dataDir) {
  const pair = await tlsPair();
  const target = path.join(dataDir, 'tls');
  if (fs.existsSync(target)) return;
  fs.mkdirSync(target, { mode: 0o700 });
  fs.copyFileSync(path.join(pair.dir, 'tls', 'key.pem'), path.join(target, 'key.pem'));
  fs.chmodSync(path.join(target, 'key.pem'), 0o600);
  fs.copyFileSync(path.join(pair.dir, 'tls', 'cert.pem'), path.join(target, 'cert.pem'));
}

async function waitUntilUp(url, proc, deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (Date.now() < end) {
    if (proc.exitCode !== null) throw new Error(`veldrin exited with ${proc.exitCode}`);
    try {
      const r = await fetch(url + '/login');
      if (r.ok) return;
    } catch { /* not listening yet */ }
    await sleep(50);
  }
  throw new Error('veldrin did not start within ' + deadlineMs + ' ms');
}

// Starts the executable headless on 127.0.0.1. `dataDir` reuses a directory
// (for restarts); `port` reuses a port.
async function startServer(opts = {}) {
  const dataDir = opts.dataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-e2e-'));
  const port = opts.port || await freePort();
  // No discovery reaches the machine's interfaces: a test names loopback
  // targets in opts.env when it needs some.
  const env = { ...process.env, VELDRIN_LANG: 'en', VELDRIN_DISCOVERY_TARGETS: 'none', ...(opts.env || {}) };
  delete env.APP_PASSWORD;
  delete env.PORT; delete env.HOST; delete env.DATA_DIR;
  const args = ['--headless', '--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir];
  if (TLS) {
    await seedTls(dataDir);
    args.push('--tls');
  }
  const proc = spawn(BIN, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (d) => { output += d; });
  proc.stderr.on('data', (d) => { output += d; });
  const url = `${SCHEME}://127.0.0.1:${port}`;
  await waitUntilUp(url, proc, 15000);
  const server = {
    url, port, dataDir, proc,
    output: () => output,
    async stop() {
      // A process ended by a signal has signalCode set and exitCode null.
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      const exited = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGKILL');
      await exited;
    },
  };
  return server;
}

// One API call as a client of the server. Returns { status, body, headers, cookie }.
async function api(server, method, urlPath, body, cookie) {
  const headers = {};
  if (cookie) headers.Cookie = cookie;
  const init = { method, headers };
  if (method !== 'GET' && method !== 'HEAD') {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body === undefined ? {} : body);
  }
  const r = await fetch(server.url + urlPath, init);
  const text = await r.text();
  let json = null;
  try { json = JSON.parse(text); } catch { /* not JSON */ }
  const set = r.headers.get('set-cookie');
  const sid = set && /vldr_sid=([^;]*)/.exec(set);
  return { status: r.status, body: json, text, headers: r.headers, cookie: sid ? `vldr_sid=${sid[1]}` : null };
}

// First set-up of the administrator; returns { cookie, recoveryCode }.
async function setupAdmin(server, password = ADMIN_PASSWORD) {
  const r = await api(server, 'POST', '/api/setup', { password });
  if (r.status !== 200) throw new Error(`set-up failed: ${r.status} ${r.text}`);
  return { cookie: r.cookie, recoveryCode: r.body && r.body.recoveryCode };
}

async function login(server, password = ADMIN_PASSWORD) {
  const r = await api(server, 'POST', '/api/login', { password });
  if (r.status !== 200) throw new Error(`login failed: ${r.status} ${r.text}`);
  return r.cookie;
}

// A demo console; `model` ("X32RACK" …) picks the desk it answers as.
async function addDemo(server, cookie, model) {
  const r = await api(server, 'POST', '/api/demo', model ? { model } : {}, cookie);
  if (r.status !== 201) throw new Error(`demo failed: ${r.status} ${r.text}`);
  return r.body;
}

async function launchBrowser() {
  const args = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (TLS) args.push('--ignore-certificate-errors-spki-list=' + (await tlsPair()).spkiHash);
  // Playwright gives every launch a fresh, empty profile of its own.
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

// Opens a page of the server in a fresh browser context. `lang` is stored as
// the chosen language before any script runs; `cookie` ("vldr_sid=…") signs
// the page in. The page collects uncaught errors and failed requests in
// page.problems; `assertClean(page)` fails the test when there are any.
// `touch: true` emulates a phone or tablet of that viewport (a touch screen,
// the mobile viewport rules).
async function openPage(browser, server, { lang = 'en', cookie = null, path: urlPath = '/', viewport, touch = false } = {}) {
  const context = await browser.newContext({
    viewport: viewport || { width: 1440, height: 900 }, locale: lang === 'pl' ? 'pl-PL' : 'en-GB',
    ...(touch ? { isMobile: true, hasTouch: true } : {}),
  });
  if (cookie) {
    const [name, value] = cookie.split('=');
    await context.addCookies([{ name, value, url: server.url }]);
  }
  await context.addInitScript((code) => {
    try { if (!localStorage.getItem('vldr.lang')) localStorage.setItem('vldr.lang', JSON.stringify(code)); } catch { /* storage refused */ }
  }, lang);
  const page = await context.newPage();
  watchPage(page);
  await page.goto(server.url + urlPath);
  return page;
}

function watchPage(page) {
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.problems.push(`console error: ${m.text()}`); });
  page.on('requestfailed', (req) => {
    const failure = req.failure() ? req.failure().errorText : '';
    // Streams and fetches cut short by a navigation or a closed page are not failures.
    if (/ERR_ABORTED/.test(failure)) return;
    page.problems.push(`request failed: ${req.method()} ${req.url()} ${failure}`);
  });
  page.on('response', (res) => {
    if (res.status() >= 500) page.problems.push(`server error: ${res.status()} ${res.url()}`);
  });
}

function assertClean(page) {
  if (page.problems.length) throw new Error('problems in the page:\n' + page.problems.join('\n'));
}

module.exports = { ADMIN_PASSWORD, TLS, tlsPair, startServer, api, setupAdmin, login, addDemo, launchBrowser, openPage, watchPage, assertClean, sleep, freePort };

// One OSC message with a single Int (number) or Str (string) argument, as a
// console sends it; `sendOsc` writes it straight to a UDP port on loopback
// (the demo console's simulator), as if somebody changed it at the desk.
function oscMessage(address, arg) {
  const pad = (b) => { const o = Buffer.alloc(Math.ceil((b.length + 1) / 4) * 4); b.copy(o); return o; };
  if (typeof arg === 'string') return Buffer.concat([pad(Buffer.from(address)), pad(Buffer.from(',s')), pad(Buffer.from(arg))]);
  const n = Buffer.alloc(4);
  n.writeInt32BE(arg);
  return Buffer.concat([pad(Buffer.from(address)), pad(Buffer.from(',i')), n]);
}

async function sendOsc(port, address, arg, host = '127.0.0.1') {
  const dgram = require('node:dgram');
  const sock = dgram.createSocket(host.includes(':') ? 'udp6' : 'udp4');
  try {
    await new Promise((resolve, reject) => sock.send(oscMessage(address, arg), port, host, (e) => (e ? reject(e) : resolve())));
  } finally {
    sock.close();
  }
}

module.exports.oscMessage = oscMessage;
module.exports.sendOsc = sendOsc;

// ---- Further helpers ----

// Polls fn (sync or async) until it returns a truthy value; returns it.
async function waitFor(fn, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await fn();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// Adds a viewer (read-only password) as the administrator; returns its JSON form.
async function addViewer(server, cookie, { name = 'Viewer', password = 'viewer-pass-1', allowPresets = false } = {}) {
  const r = await api(server, 'POST', '/api/auth/viewers', { name, password, allowPresets }, cookie);
  if (r.status !== 201) throw new Error(`adding a viewer failed: ${r.status} ${r.text}`);
  return r.body;
}

// Opens the panel and waits until its start-up has finished (the event
// stream is open and the first render is done).
async function openPanel(browser, server, opts = {}) {
  const page = await openPage(browser, server, { ...opts, path: '/' });
  await page.waitForSelector('#conn.on', { timeout: 15000 });
  return page;
}

async function mixers(server, cookie) {
  const r = await api(server, 'GET', '/api/mixers', undefined, cookie);
  if (r.status !== 200) throw new Error(`listing mixers failed: ${r.status} ${r.text}`);
  return r.body;
}

module.exports.waitFor = waitFor;
module.exports.addViewer = addViewer;
module.exports.openPanel = openPanel;
module.exports.mixers = mixers;

// Starts the executable like startServer, but with the administrator password
// fixed by the APP_PASSWORD environment variable.
async function startServerWithAppPassword(password, opts = {}) {
  const dataDir = opts.dataDir || fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-e2e-'));
  const port = opts.port || await freePort();
  const env = { ...process.env, VELDRIN_LANG: 'en', VELDRIN_DISCOVERY_TARGETS: 'none', APP_PASSWORD: password };
  delete env.PORT; delete env.HOST; delete env.DATA_DIR;
  const proc = spawn(BIN, ['--headless', '--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir],
    { env, stdio: ['ignore', 'ignore', 'ignore'] });
  const url = `http://127.0.0.1:${port}`;
  await waitUntilUp(url, proc, 15000);
  return {
    url, port, dataDir, proc,
    async stop() {
      // A process ended by a signal has signalCode set and exitCode null.
      if (proc.exitCode !== null || proc.signalCode !== null) return;
      const exited = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGKILL');
      await exited;
    },
  };
}

module.exports.startServerWithAppPassword = startServerWithAppPassword;
