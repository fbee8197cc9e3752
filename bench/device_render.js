#!/usr/bin/env node
'use strict';
// Re-render times of every view and of the slot editor's Matrix mode, at full
// speed and with Chromium's CPU slowed down 4× (CDP Emulation.setCPUThrottlingRate,
// about a mid-range tablet), side by side in one run against build/veldrin
// with one demo console. A re-render is the page's own drawing of the part
// plus the style and layout it causes (a forced layout right after), timed
// inside the page. Each view is timed twice: drawn again with nothing changed,
// and after a change of one value it shows (a pending change set and taken
// back in turn, as a click or a console's answer does); the slot editor is
// timed after a change of one slot, the way a click in its matrix redraws it.
// Usage (from the repository): node bench/device_render.js [runs] [part…]
// where a part names the start of the rows to time ("slot", "overview").
// With DEVICE_RENDER_JSON=1 it prints its rows as JSON (bench/render_pair.js).
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const RUNS = +process.argv[2] || 30;
const PARTS = process.argv.slice(3);
const VIEWS = ['overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'presets', 'sheet', 'history'];
const median = (list) => { const s = [...list].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// changed: each run first sets (or takes back) a pending change of the first
// value the view shows, or of a main output's source when it shows none.
function timeView(page, view, runs, changed) {
  return page.evaluate(async ({ v, n, changed }) => {
    update({ type: 'show', view: v });
    flushRenders();
    const el = document.querySelector('#main [data-path]');
    const path = el ? el.getAttribute('data-path') : '/outputs/main/05/src';
    const read = curVal(path), other = read === 1 ? 2 : 1;
    const times = [];
    for (let i = 0; i < n; i++) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      if (changed) update({ type: 'pending', path, value: i % 2 ? read : other });
      const t0 = performance.now();
      renderView();
      void document.body.offsetHeight;
      const t1 = performance.now();
      // What the view draws once its HTML is laid out (cables), which the
      // page runs in the next animation frame.
      if (VIEWS[v].after) VIEWS[v].after();
      void document.body.offsetHeight;
      times.push([t1 - t0, performance.now() - t1]);
    }
    update({ type: 'discard' });
    flushRenders();
    return times;
  }, { v: view, n: runs, changed });
}

// The Output signals matrix of the slot editor; each run sets one slot to
// another source (alternating), as a click on a matrix cell does.
function timeSlotMatrix(page, runs) {
  return page.evaluate(async (n) => {
    update({ type: 'show', view: 'outputs' });
    flushRenders();
    openSlotEditor({ type: 'mainout', active: 1, mode: 'matrix' });
    flushRenders();
    const path = '/outputs/main/05/src', read = curVal(path);
    const times = [];
    for (let i = 0; i < n; i++) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      update({ type: 'pending', path, value: i % 2 ? read : (read === 30 ? 31 : 30) });
      const t0 = performance.now();
      renderUserModal();
      void document.body.offsetHeight;
      times.push([performance.now() - t0, 0]);
    }
    update({ type: 'discard' });
    dismissModal();
    flushRenders();
    return times;
  }, runs);
}

// The main thread's CPU time per redraw: the same redraws run back to back
// and the renderer's thread time (CDP Performance.getMetrics "ThreadTime")
// read before and after, so that other work on the machine does not count,
// as it does in the times above. Includes the change's own update.
async function cpuPerRedraw(page, cdp, view, runs, changed) {
  const slot = view === 'slot';
  await page.evaluate(({ v, slot }) => {
    update({ type: 'show', view: slot ? 'outputs' : v });
    flushRenders();
    if (slot) { openSlotEditor({ type: 'mainout', active: 1, mode: 'matrix' }); flushRenders(); }
  }, { v: view, slot });
  const threadTime = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ThreadTime').value;
  const t0 = await threadTime();
  await page.evaluate(({ v, n, changed, slot }) => {
    const el = slot ? null : document.querySelector('#main [data-path]');
    const path = el ? el.getAttribute('data-path') : '/outputs/main/05/src';
    const read = curVal(path), other = slot ? (read === 30 ? 31 : 30) : read === 1 ? 2 : 1;
    for (let i = 0; i < n; i++) {
      if (changed) update({ type: 'pending', path, value: i % 2 ? read : other });
      if (slot) renderUserModal(); else renderView();
      void document.body.offsetHeight;
      if (!slot && VIEWS[v].after) { VIEWS[v].after(); void document.body.offsetHeight; }
    }
  }, { v: view, n: runs, changed, slot });
  const t1 = await threadTime();
  await page.evaluate((slot) => { update({ type: 'discard' }); if (slot) dismissModal(); flushRenders(); }, slot);
  return ((t1 - t0) * 1000) / runs;
}

async function main() {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  try {
    const { cookie } = await h.setupAdmin(server);
    await h.addDemo(server, cookie);
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 1024, height: 768 }, touch: true });
    const cdp = await page.context().newCDPSession(page);
    const rows = [];
    const cases = [];
    await cdp.send('Performance.enable');
    for (const v of VIEWS) {
      cases.push([v + ', unchanged', () => timeView(page, v, RUNS, false), () => cpuPerRedraw(page, cdp, v, 5 * RUNS, false)]);
      cases.push([v + ', one change', () => timeView(page, v, RUNS, true), () => cpuPerRedraw(page, cdp, v, 5 * RUNS, true)]);
    }
    cases.push(['slot editor, Matrix', () => timeSlotMatrix(page, RUNS), () => cpuPerRedraw(page, cdp, 'slot', 5 * RUNS, true)]);
    if (PARTS.length) cases.splice(0, cases.length, ...cases.filter(([name]) => PARTS.some((p) => name.startsWith(p))));
    const medians = (times) => [median(times.map((t) => t[0])), median(times.map((t) => t[1]))];
    for (const [name, run, cpuRun] of cases) {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      const full = medians(await run());
      const cpu = await cpuRun();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      const slow = medians(await run());
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      rows.push({ name, full, slow, cpu });
    }
    if (process.env.DEVICE_RENDER_JSON) {
      console.log(JSON.stringify(rows));
      return;
    }
    const ms = (x) => x.toFixed(1) + ' ms';
    console.log(`median re-render, ${RUNS} runs each (1024×768, touch); "then" is the cables drawn in the next frame;`);
    console.log(`"CPU" is the main thread's CPU time per redraw at full speed, ${5 * RUNS} redraws back to back`);
    console.log('| part | full speed | then | CPU 4× slower | then | ratio | CPU |');
    console.log('|---|---|---|---|---|---|---|');
    for (const r of rows) {
      console.log(`| ${r.name} | ${ms(r.full[0])} | ${r.full[1] ? ms(r.full[1]) : '–'} | ${ms(r.slow[0])} | ${r.slow[1] ? ms(r.slow[1]) : '–'} | ${(r.slow[0] / r.full[0]).toFixed(2)} | ${r.cpu.toFixed(2)} ms |`);
    }
    h.assertClean(page);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
