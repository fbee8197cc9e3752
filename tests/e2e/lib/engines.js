'use strict';
// One small driver over three browser engines, so that a test is written once
// and runs in each: Chromium through playwright-core (the harness's browser),
// Firefox ESR through WebDriver BiDi (puppeteer-core) and WebKitGTK through W3C
// WebDriver (WebKitWebDriver starting MiniBrowser on an Xvfb display of its own).
//
// A driver has:
//   goto(url)                    loads a page and waits for its load event
//   evaluate(fn, ...args)        runs fn in the page; its (awaited) result as JSON
//   waitFor(fn, args, what, ms)  polls evaluate until it returns something truthy
//   click(selector)              a real click in the middle of the element
//   type(selector, text)         keys into a field
//   drag(from, to)               a real mouse drag between two elements' centres
//   screenshot(file)             a PNG of the viewport
//   pdf()                        the page printed to PDF (a Buffer), or null when
//                                the engine's driver cannot print
//   problems()                   script errors and console errors seen so far
//   close()
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

const FIREFOX = process.env.FIREFOX_BIN || '/usr/bin/firefox-esr';
const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER_BIN || '/usr/bin/WebKitWebDriver';
const SETUP_HINT = 'scripts/setup installs it';

function needFile(file, what) {
  if (!fs.existsSync(file)) throw new Error(`${what} is missing (${file}); ${SETUP_HINT}`);
}

// Every page gets a trap that keeps uncaught errors, refused promises and
// console.error calls, read back by problems(); the panel reports the errors
// of its actions through console.error.
function trapErrors() {
  if (window.__problems) return;
  window.__problems = [];
  const keep = (text) => window.__problems.push(String(text));
  window.addEventListener('error', (e) => keep('page error: ' + e.message));
  window.addEventListener('unhandledrejection', (e) => keep('page error: ' + (e.reason && e.reason.message || e.reason)));
  const original = console.error;
  console.error = function (...args) { keep('console error: ' + args.map(String).join(' ')); return original.apply(console, args); };
}
const readTrap = () => window.__problems || [];

// Centre of the first element a selector finds, scrolled into view first, in
// viewport coordinates (what pointer input uses in every engine).
function centreOf(selector) {
  const el = document.querySelector(selector);
  if (!el) return null;
  el.scrollIntoView({ block: 'center', inline: 'center' });
  const r = el.getBoundingClientRect();
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
}

async function centre(d, selector) {
  const c = await d.evaluate(centreOf, selector);
  if (!c) throw new Error(`no element for ${selector}`);
  return c;
}

// The common part of every back end; `b` supplies the engine's primitives.
function driver(engine, b) {
  const d = {
    engine,
    async goto(url) {
      await b.goto(url);
      await b.evaluate(trapErrors);
    },
    evaluate: b.evaluate,
    // A poll that fails (the page is between two documents) counts as not yet;
    // its error is told when the wait runs out.
    async waitFor(fn, args = [], what = 'the page', ms = 15000) {
      let last = null;
      try {
        return await h.waitFor(() => b.evaluate(fn, ...args).catch((e) => { last = e; return null; }),
          { timeout: ms, interval: 100, what: `${what} (${engine})` });
      } catch (e) {
        if (last) e.message += `; the last poll failed: ${last.message}`;
        throw e;
      }
    },
    // The element is scrolled to the middle first, also inside a scrolled
    // box (the view tabs scroll sideways on a narrow screen), as a person would.
    async click(selector) {
      await d.waitFor(centreOf, [selector], selector, 10000);
      await b.click(selector);
    },
    type: b.type,
    async drag(from, to) {
      const a = await centre(d, from);
      // The target is measured after the press: the press may redraw the view.
      await b.pointer([{ type: 'pointerMove', x: a.x, y: a.y }, { type: 'pointerDown' }]);
      const steps = [];
      for (let i = 1; i <= 3; i++) steps.push({ type: 'pointerMove', x: a.x + 4 * i, y: a.y + i });
      await b.pointer(steps);
      const z = await centre(d, to);
      const moves = [];
      for (let i = 1; i <= 12; i++) {
        moves.push({ type: 'pointerMove', x: Math.round(a.x + 12 + (z.x - a.x - 12) * i / 12), y: Math.round(a.y + 4 + (z.y - a.y - 4) * i / 12) });
      }
      await b.pointer([...moves, { type: 'pointerUp' }]);
      // The page ignores clicks for 80 ms after a drag ends, as after a person's.
      await h.sleep(90);
    },
    async screenshot(file) {
      // Two frames later the view drawn last is on screen.
      await b.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await b.screenshot(file);
    },
    pdf: b.pdf,
    async problems() {
      const native = b.problems ? b.problems() : [];
      const trapped = await b.evaluate(readTrap).catch(() => []);
      return [...new Set([...native, ...trapped])];
    },
    close: b.close,
  };
  return d;
}

// Pointer actions through a library's mouse (playwright's and puppeteer's alike).
async function mouseActions(mouse, actions) {
  for (const a of actions) {
    if (a.type === 'pointerMove') await mouse.move(a.x, a.y);
    else if (a.type === 'pointerDown') await mouse.down();
    else await mouse.up();
  }
}

// ---- Chromium: playwright-core, as the other browser tests ----
async function chromiumDriver(viewport) {
  const browser = await h.launchBrowser();
  const context = await browser.newContext({ viewport: viewport });
  const page = await context.newPage();
  h.watchPage(page);
  return driver('chromium', {
    goto: (url) => page.goto(url),
    evaluate: (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`),
    click: (sel) => page.click(sel, { timeout: 10000 }),
    type: (sel, text) => page.fill(sel, text, { timeout: 10000 }),
    pointer: (actions) => mouseActions(page.mouse, actions),
    screenshot: (file) => page.screenshot({ path: file }),
    pdf: () => page.pdf({ format: 'A4' }),
    problems: () => page.problems,
    close: () => browser.close(),
  });
}

// ---- Firefox: puppeteer-core over WebDriver BiDi ----
async function firefoxDriver(viewport) {
  needFile(FIREFOX, 'Firefox ESR');
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: FIREFOX, headless: true,
    defaultViewport: viewport, timeout: 30000,
    // No updates, telemetry or start pages: the browser talks only to the test's server.
    extraPrefsFirefox: { 'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false, 'datareporting.policy.dataSubmissionEnabled': false },
  });
  const page = await browser.newPage();
  page.setDefaultTimeout(15000);
  const problems = [];
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
  return driver('firefox', {
    goto: (url) => page.goto(url, { waitUntil: 'load' }),
    evaluate: (fn, ...args) => page.evaluate(`(${fn})(...${JSON.stringify(args)})`),
    // Locators look the element up again when a redraw replaced it meanwhile.
    click: (sel) => page.locator(sel).setTimeout(15000).click(),
    type: (sel, text) => page.locator(sel).setTimeout(15000).fill(text),
    pointer: (actions) => mouseActions(page.mouse, actions),
    screenshot: (file) => page.screenshot({ path: file }),
    // The BiDi print command (browsingContext.print) with the print rules applied.
    pdf: async () => Buffer.from(await page.pdf({ format: 'A4' })),
    problems: () => problems,
    close: () => browser.close(),
  });
}

// ---- WebKit: W3C WebDriver over HTTP ----

// MiniBrowser ships inside libwebkit2gtk (…/webkit2gtk-4.x/MiniBrowser under
// the architecture's library directory).
function findMiniBrowser() {
  if (process.env.WEBKIT_MINIBROWSER) return process.env.WEBKIT_MINIBROWSER;
  for (const lib of ['/usr/lib', '/usr/libexec']) {
    const dirs = [lib, ...fs.readdirSync(lib).map((n) => path.join(lib, n))];
    for (const dir of dirs) {
      for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
        const file = path.join(dir, api, 'MiniBrowser');
        if (fs.existsSync(file)) return file;
      }
    }
  }
  throw new Error(`WebKitGTK's MiniBrowser is missing; ${SETUP_HINT} (webkit2gtk-driver)`);
}

// An Xvfb server on a display number it picks itself; resolves to
// { display, stop, kill }.
function startXvfb() {
  needFile('/usr/bin/Xvfb', 'Xvfb');
  const proc = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (c) => { err += c; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { proc.kill('SIGKILL'); reject(new Error('Xvfb did not start within 10 s: ' + err)); }, 10000);
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited with ${code}: ${err}`)); });
    proc.stdio[3].on('data', (c) => {
      clearTimeout(timer);
      proc.removeAllListeners('exit');
      resolve({ display: ':' + String(c).trim(), stop: () => stopProcess(proc), kill: () => proc.kill('SIGKILL') });
    });
  });
}

function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  const exited = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
  return exited.then(() => clearTimeout(timer));
}

async function webkitDriver(viewport) {
  needFile(WEBKIT_DRIVER, 'WebKitWebDriver');
  const miniBrowser = findMiniBrowser();
  const xvfb = await startXvfb();
  const port = await h.freePort();
  const wd = spawn(WEBKIT_DRIVER, ['--host=127.0.0.1', `--port=${port}`],
    { env: { ...process.env, DISPLAY: xvfb.display }, stdio: ['ignore', 'ignore', 'pipe'] });
  let wdErr = '';
  wd.stderr.on('data', (c) => { wdErr = (wdErr + c).slice(-2000); });
  const base = `http://127.0.0.1:${port}`;
  // Should the test process end first, the display goes and MiniBrowser with it.
  const onExit = () => { wd.kill('SIGKILL'); xvfb.kill(); };
  process.once('exit', onExit);
  const stopAll = async () => { process.removeListener('exit', onExit); await stopProcess(wd); await xvfb.stop(); };

  async function call(method, urlPath, body, ms = 30000) {
    const r = await fetch(base + urlPath, {
      method, headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(ms),
    });
    const json = await r.json();
    if (json.value && json.value.error) throw new Error(`WebDriver ${method} ${urlPath}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  }

  let s;
  try {
    await h.waitFor(async () => {
      if (wd.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${wd.exitCode}: ${wdErr}`);
      return fetch(base + '/status').then((r) => r.ok, () => false);
    }, { timeout: 10000, what: 'WebKitWebDriver to listen' });
    const session = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } },
    });
    s = `/session/${session.sessionId}`;
    // The window is sized so that its viewport is `viewport`.
    await call('POST', s + '/window/rect', viewport);
    const inner = await call('POST', s + '/execute/sync', { script: 'return [innerWidth, innerHeight]', args: [] });
    await call('POST', s + '/window/rect', { width: 2 * viewport.width - inner[0], height: 2 * viewport.height - inner[1] });
    await call('POST', s + '/timeouts', { script: 20000, pageLoad: 30000 });
  } catch (e) {
    await stopAll();
    throw e;
  }

  const element = async (sel) => {
    const found = await h.waitFor(async () => {
      const list = await call('POST', s + '/elements', { using: 'css selector', value: sel });
      return list.length ? list[0] : null;
    }, { timeout: 10000, what: `${sel} (webkit)` });
    return Object.values(found)[0];
  };
  return driver('webkit', {
    goto: (url) => call('POST', s + '/url', { url }),
    async evaluate(fn, ...args) {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(...${JSON.stringify(args)}))
          .then((v) => done({ ok: v === undefined ? null : v }), (e) => done({ err: String(e && e.stack || e) }));`;
      const r = await call('POST', s + '/execute/async', { script, args: [] });
      if (r.err) throw new Error('in the page: ' + r.err);
      return r.ok;
    },
    // Looked up again when a redraw replaced the element between lookup and click.
    async click(sel) {
      for (let attempt = 1; ; attempt++) {
        try {
          await call('POST', `${s}/element/${await element(sel)}/click`, {});
          return;
        } catch (e) {
          if (/stale element/.test(e.message) && attempt < 3) continue;
          e.message = `clicking ${sel}: ${e.message}`;
          throw e;
        }
      }
    },
    async type(sel, text) { await call('POST', `${s}/element/${await element(sel)}/value`, { text }); },
    async pointer(actions) {
      const list = actions.map((a) => (a.type === 'pointerMove'
        ? { type: 'pointerMove', duration: 16, origin: 'viewport', x: a.x, y: a.y }
        : { type: a.type, button: 0 }));
      await call('POST', s + '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: list }] });
    },
    async screenshot(file) { fs.writeFileSync(file, Buffer.from(await call('GET', s + '/screenshot'), 'base64')); },
    // WebKitWebDriver has no print command.
    pdf: async () => null,
    async close() {
      await call('DELETE', s, undefined, 10000).catch(() => {});
      await stopAll();
    },
  });
}

const LAUNCH = { chromium: chromiumDriver, firefox: firefoxDriver, webkit: webkitDriver };
const ENGINES = Object.keys(LAUNCH);

// `viewport` is the size of the page's window: { width, height }.
function launch(engine, viewport = { width: 1440, height: 900 }) {
  if (!LAUNCH[engine]) throw new Error(`unknown engine ${engine}`);
  return LAUNCH[engine](viewport);
}

module.exports = { ENGINES, launch };
