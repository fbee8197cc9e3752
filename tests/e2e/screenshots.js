#!/usr/bin/env node
'use strict';
// Writes a screenshot of every screen of the panel, in English and Polish, so
// that people can look at what a user sees:
//   node tests/e2e/screenshots.js [output folder] [area …]
// The folder defaults to /tmp/veldrin-shots (or VELDRIN_SHOTS); files are
// <folder>/<lang>/<area>-<name>.png. The script ends with status 1 when a page
// had an uncaught script error or a failed request.
//
//   node tests/e2e/screenshots.js --guide [area …]
// writes the pictures of the user guide instead: the areas of
// tests/e2e/guide/, cropped to what each picture shows, into
// docs/images/<lang>/<name>.png. A run of every area removes the pictures
// it no longer makes.
//
// Each area of the panel adds its screens as a module tests/e2e/shots/<area>.js
// exporting `async function (ctx)`, called once per language with a fresh
// server (administrator set up, one demo console added):
//   ctx.browser, ctx.server, ctx.cookie (administrator session), ctx.lang,
//   ctx.demo (the demo console's object), ctx.h (lib/harness.js),
//   ctx.open(path = '/', opts) → a page of ctx.server in ctx.lang, signed in
//     with ctx.cookie unless opts.cookie is given (null: signed out); waits
//     until the panel has started (its event stream is open),
//   ctx.startServer(opts) → one more server, stopped when the area is done,
//   ctx.shot(page, name, opts) → writes the picture of the page's window;
//     opts.crop (a selector or a list of them) cuts it to those elements
//     and a margin around them (within the window), opts.full takes the
//     whole page.
// Pages opened through ctx.open are checked and closed when the area is done.
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');

const LANGS = ['en', 'pl'];

async function openAndSettle(browser, server, lang, cookie, urlPath, opts = {}) {
  const page = await h.openPage(browser, server, { lang, cookie, path: urlPath, viewport: opts.viewport, touch: opts.touch });
  if (urlPath === '/' && cookie) await page.waitForSelector('#conn.on', { timeout: 15000 });
  else await page.waitForLoadState('networkidle');
  return page;
}

// The box around every element the selectors match, a margin added, cut to
// the window (a module scrolls what it shows into view first).
const CROP_MARGIN = 12;
async function cropBox(page, selectors) {
  const list = Array.isArray(selectors) ? selectors : [selectors];
  const box = await page.evaluate(({ list, margin }) => {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const sel of list) {
      for (const el of document.querySelectorAll(sel)) {
        const r = el.getBoundingClientRect();
        if (!r.width || !r.height) continue;
        x0 = Math.min(x0, r.left); y0 = Math.min(y0, r.top);
        x1 = Math.max(x1, r.right); y1 = Math.max(y1, r.bottom);
      }
    }
    if (x0 === Infinity) return null;
    const left = Math.max(0, Math.floor(x0 - margin)), top = Math.max(0, Math.floor(y0 - margin));
    return { x: left, y: top,
      width: Math.min(innerWidth, Math.ceil(x1 + margin)) - left,
      height: Math.min(innerHeight, Math.ceil(y1 + margin)) - top };
  }, { list, margin: CROP_MARGIN });
  if (!box) throw new Error(`nothing visible to crop to: ${list.join(', ')}`);
  return box;
}

async function runArea(browser, area, fn, lang, { outDir, prefix, written }, problems) {
  const servers = [];
  const pages = [];
  const startServer = async (opts) => { const s = await h.startServer(opts); servers.push(s); return s; };
  try {
    const server = await startServer();
    const { cookie } = await h.setupAdmin(server);
    const demo = await h.addDemo(server, cookie);
    const ctx = {
      browser, server, cookie, lang, demo, h, startServer,
      async open(urlPath = '/', opts = {}) {
        const c = opts.cookie === undefined ? cookie : opts.cookie;
        const page = await openAndSettle(browser, opts.server || server, lang, c, urlPath, opts);
        pages.push(page);
        return page;
      },
      async shot(page, name, opts = {}) {
        await page.evaluate(() => document.fonts && document.fonts.ready);
        // Let animations (flash, toasts sliding in) settle.
        await page.waitForTimeout(250);
        const file = path.join(outDir, lang, prefix ? `${area}-${name}.png` : `${name}.png`);
        const clip = opts.crop ? await cropBox(page, opts.crop) : undefined;
        await page.screenshot({ path: file, clip, fullPage: Boolean(opts.full) });
        written.add(file);
        console.log(file);
      },
    };
    await fn(ctx);
  } catch (e) {
    problems.push(`${area} (${lang}): ${e && e.stack || e}`);
  } finally {
    for (const page of pages) {
      if (page.problems && page.problems.length) problems.push(`${area} (${lang}) ${page.url()}:\n  ${page.problems.join('\n  ')}`);
      await page.context().close().catch(() => {});
    }
    for (const s of servers) await s.stop();
  }
}

// Pictures of the guide that no area writes any more.
function removeUnwritten({ outDir, written }) {
  for (const lang of LANGS) {
    for (const f of fs.readdirSync(path.join(outDir, lang))) {
      const file = path.join(outDir, lang, f);
      if (f.endsWith('.png') && !written.has(file)) {
        fs.unlinkSync(file);
        console.log(`removed ${file}`);
      }
    }
  }
}

async function main() {
  const args = process.argv.slice(2);
  const guide = args[0] === '--guide';
  const outDir = guide ? path.join(__dirname, '..', '..', 'docs', 'images')
    : args[0] || process.env.VELDRIN_SHOTS || '/tmp/veldrin-shots';
  const only = args.slice(1);
  const shotsDir = path.join(__dirname, guide ? 'guide' : 'shots');
  const out = { outDir, prefix: !guide, written: new Set() };
  const areas = fs.existsSync(shotsDir)
    ? fs.readdirSync(shotsDir).filter((f) => f.endsWith('.js')).sort().map((f) => f.slice(0, -3))
    : [];
  for (const lang of LANGS) fs.mkdirSync(path.join(outDir, lang), { recursive: true });
  const problems = [];
  const browser = await h.launchBrowser();
  try {
    for (const area of areas) {
      if (only.length && !only.includes(area)) continue;
      const fn = require(path.join(shotsDir, area + '.js'));
      for (const lang of LANGS) await runArea(browser, area, fn, lang, out, problems);
    }
  } finally {
    await browser.close();
  }
  if (guide && !only.length && !problems.length) removeUnwritten(out);
  if (problems.length) {
    console.error('Problems:\n' + problems.join('\n'));
    process.exit(1);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
