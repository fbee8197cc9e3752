#!/usr/bin/env node
'use strict';
// Writes a screenshot of every screen of the panel, in English and Polish, so
// that people can look at what a user sees:
//   node tests/e2e/screenshots.js [output folder] [area …]
// The folder defaults to /tmp/veldrin-shots (or VELDRIN_SHOTS); files are
// <folder>/<lang>/<area>-<name>.png. The script ends with status 1 when a page
// had an uncaught script error or a failed request.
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
//   ctx.shot(page, name) → writes the picture of the page's window.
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

async function runArea(browser, area, fn, lang, outDir, problems) {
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
      async shot(page, name) {
        await page.evaluate(() => document.fonts && document.fonts.ready);
        // Let animations (flash, toasts sliding in) settle.
        await page.waitForTimeout(250);
        const file = path.join(outDir, lang, `${area}-${name}.png`);
        await page.screenshot({ path: file });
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

async function main() {
  const args = process.argv.slice(2);
  const outDir = args[0] || process.env.VELDRIN_SHOTS || '/tmp/veldrin-shots';
  const only = args.slice(1);
  const shotsDir = path.join(__dirname, 'shots');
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
      for (const lang of LANGS) await runArea(browser, area, fn, lang, outDir, problems);
    }
  } finally {
    await browser.close();
  }
  if (problems.length) {
    console.error('Problems:\n' + problems.join('\n'));
    process.exit(1);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
