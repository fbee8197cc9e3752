#!/usr/bin/env node
'use strict';
// Re-render times of every view and of the slot editor's Matrix mode, at full
// speed and with Chromium's CPU slowed down 4× (CDP Emulation.setCPUThrottlingRate,
// about a mid-range tablet), side by side in one run against build/veldrin
// with one demo console. A re-render is the page's own drawing of the part
// plus the style and layout it causes (a forced layout right after), timed
// inside the page; the slot editor is timed after a change of one slot, the
// way a click in its matrix redraws it.
// Usage (from the repository): node bench/device_render.js [runs]
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const RUNS = +process.argv[2] || 30;
const VIEWS = ['overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'presets'];
const median = (list) => { const s = [...list].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

function timeView(page, view, runs) {
  return page.evaluate(async ({ v, n }) => {
    update({ type: 'show', view: v });
    flushRenders();
    const times = [];
    for (let i = 0; i < n; i++) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const t0 = performance.now();
      renderView();
      void document.body.offsetHeight;
      times.push(performance.now() - t0);
    }
    return times;
  }, { v: view, n: runs });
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
      times.push(performance.now() - t0);
    }
    update({ type: 'discard' });
    dismissModal();
    flushRenders();
    return times;
  }, runs);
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
    const cases = VIEWS.map((v) => [v, () => timeView(page, v, RUNS)]).concat([['slot editor, Matrix', () => timeSlotMatrix(page, RUNS)]]);
    for (const [name, run] of cases) {
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      const full = median(await run());
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
      const slow = median(await run());
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      rows.push({ name, full, slow });
    }
    console.log(`median re-render, ${RUNS} runs each (1024×768, touch)`);
    console.log('| part | full speed | CPU 4× slower | ratio |');
    console.log('|---|---|---|---|');
    for (const r of rows) console.log(`| ${r.name} | ${r.full.toFixed(2)} ms | ${r.slow.toFixed(2)} ms | ${(r.slow / r.full).toFixed(2)} |`);
    h.assertClean(page);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
