#!/usr/bin/env node
'use strict';
// Browser figures of the page shell, in Chromium against build/veldrin with
// one demo console:
//  1. navigation to the first rendered view: the page's "vldr:first-view"
//     performance mark (set when renderView first fills the main area; its
//     time counts from the navigation's start), in a fresh browser context
//     each run (empty cache), and after a reload (cached files);
//  2. script time of handling one "values" event for the current mixer,
//     between two performance marks around the page's own handler: one
//     changed value, and a whole scan's worth of values (every parameter),
//     with the overview open; for comparison, the same event for a mixer
//     that is not the current one (tabs only).
// Usage (from the repository): node bench/panel_start.js [loads] [events]
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const LOADS = +process.argv[2] || 30;
const EVENTS = +process.argv[3] || 200;

const q = (list, p) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const row = (name, list) => `| ${name} | ${q(list, 0.5).toFixed(1)} ms | ${q(list, 0.95).toFixed(1)} ms |`;

async function firstView(page) {
  await page.waitForFunction(() => performance.getEntriesByName('vldr:first-view').length > 0);
  await page.waitForSelector('#main .node.dst');
  return page.evaluate(() => performance.getEntriesByName('vldr:first-view')[0].startTime);
}

// Times `n` "values" events through handleEvent and the drawing they cause. `target` is the mixer the
// events are for; `all` sends every value of the mixer (a full scan) instead
// of one. Values alternate so that each event is a real change.
function timeValues(page, target, all, n) {
  return page.evaluate(async ([id, all, n]) => {
    const m = S.mixers.find((x) => x.id === id);
    const path = '/config/routing/IN/1-8';
    const base = Object.assign({}, m.values);
    const out = [];
    for (let i = 0; i < n; i++) {
      const values = all ? Object.assign({}, base) : {};
      values[path] = i % 2 ? base[path] : (base[path] + 1) % 3;
      performance.mark('v0');
      handleEvent({ type: 'values', mixerId: id, values });
      // Builds with a store draw in the next frame: draw now, so that the
      // figure holds the same work (the event and its drawing) in both.
      if (typeof flushRenders === 'function') flushRenders();
      performance.mark('v1');
      out.push(performance.measure('values', 'v0', 'v1').duration);
      performance.clearMarks();
      performance.clearMeasures();
      // Let the frame (flash, layout) happen between events.
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    return out;
  }, [target, all, n]);
}

async function main() {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  try {
    const { cookie } = await h.setupAdmin(server);
    const demo = await h.addDemo(server, cookie);

    const cold = [];
    const warm = [];
    for (let i = 0; i < LOADS; i++) {
      const page = await h.openPage(browser, server, { cookie });
      cold.push(await firstView(page));
      await page.reload();
      warm.push(await firstView(page));
      await page.context().close();
    }

    const page = await h.openPanel(browser, server, { cookie });
    await page.waitForSelector('#main .node.dst');
    const second = await h.addDemo(server, cookie);
    await page.waitForSelector(`[data-mixer="${second.id}"]`);
    await page.click(`[data-mixer="${demo.id}"]`);
    await page.waitForSelector('#main .node.dst');
    await timeValues(page, demo.id, false, 20); // warm-up
    const one = await timeValues(page, demo.id, false, EVENTS);
    const full = await timeValues(page, demo.id, true, EVENTS);
    const other = await timeValues(page, second.id, false, EVENTS);
    const params = await page.evaluate(() => S.schema.params.length);
    h.assertClean(page);

    console.log(`loads: ${LOADS}, events per case: ${EVENTS}, parameters: ${params}\n`);
    console.log('| Case | median | p95 |\n|---|---|---|');
    console.log(row('navigation → first view, fresh context', cold));
    console.log(row('navigation → first view, reload', warm));
    console.log(row('"values", one value, current mixer (overview)', one));
    console.log(row(`"values", all ${params} values, current mixer (overview)`, full));
    console.log(row('"values", one value, other mixer (tabs only)', other));
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
