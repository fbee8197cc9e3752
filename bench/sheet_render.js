#!/usr/bin/env node
'use strict';
// Browser figures of the patch sheet, in Chromium against build/veldrin: the
// script time of a render of the sheet view (renderView between two
// performance marks) for a demo console with every name set (the largest a
// console gets: 40 inputs, 168 output ports, every stage-box jack in use),
// read values and with pending changes, next to the Channel sources view
// measured in the same run; and the building of one CSV file.
// Usage (from the repository): node bench/sheet_render.js [runs]
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const RUNS = +process.argv[2] || 60;

const q = (list, p) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const ms = (v) => v.toFixed(2) + ' ms';

// Times n renders of the current view, each as the first of the view (no
// scroll or form state to keep).
function timeRenders(page, n) {
  return page.evaluate(async (runs) => {
    const out = [];
    for (let i = 0; i < runs; i++) {
      document.getElementById('main').removeAttribute('data-key');
      performance.mark('r0');
      renderView();
      performance.mark('r1');
      out.push(performance.measure('render', 'r0', 'r1').duration);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    performance.clearMarks();
    performance.clearMeasures();
    return out;
  }, n);
}

function timeCsv(page, n) {
  return page.evaluate((runs) => {
    const out = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      sheetCsv('outputs', sheetModel(S.cur, S.sheetPending).outputs);
      out.push(performance.now() - t0);
    }
    return out;
  }, n);
}

async function select(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function main() {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  try {
    const { cookie } = await h.setupAdmin(server);
    const demo = await h.addDemo(server, cookie);
    // Every name of the console set, long and with characters to escape.
    const names = [];
    for (let n = 1; n <= 32; n++) names.push([`/ch/${String(n).padStart(2, '0')}/config/name`, `Channel ${n} <Łódź> & "x"`]);
    for (let n = 1; n <= 8; n++) names.push([`/auxin/0${n}/config/name`, `Aux ${n} name`]);
    for (let n = 1; n <= 16; n++) names.push([`/bus/${String(n).padStart(2, '0')}/config/name`, `Bus ${n} wedge`]);
    for (let n = 1; n <= 6; n++) names.push([`/mtx/0${n}/config/name`, `Matrix ${n}`]);
    for (const [p, v] of names) await h.sendOsc(demo.port, p, v);
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 1440, height: 900 } });
    await page.waitForSelector('#main .chtile');
    await page.waitForFunction(() => /Matrix 6/.test(JSON.stringify(curMixer().values)));

    console.log(`## Render script time, one console (${RUNS} renders each, medians side by side)\n`);
    console.log('| View | p50 | p90 |');
    console.log('|---|---|---|');
    const rows = [];
    const measure = async (label, view) => {
      await select(page, view);
      await timeRenders(page, 5); // warm-up
      const t = await timeRenders(page, RUNS);
      rows.push([label, t]);
      console.log(`| ${label} | ${ms(q(t, 0.5))} | ${ms(q(t, 0.9))} |`);
    };
    await measure('Channel sources (reference)', 'channels');
    await measure('Patch sheet, read values', 'sheet');
    // 60 pending changes across blocks, User In, sources and taps; the sheet
    // then builds every list twice (to mark the changed rows).
    await page.evaluate(() => {
      const set = {};
      ['/config/routing/IN/1-8', '/config/routing/IN/9-16'].forEach((p, i) => { set[p] = 20 + i; });
      for (let k = 1; k <= 16; k++) set['/config/userrout/in/' + String(k).padStart(2, '0')] = 33 + k;
      for (let k = 1; k <= 32; k++) set['/ch/' + String(k).padStart(2, '0') + '/config/source'] = 33 - k;
      for (let k = 1; k <= 10; k++) set['/outputs/main/' + String(k).padStart(2, '0') + '/pos'] = k % 8;
      update({ type: 'pendingLoaded', sets: { [S.cur]: set } });
      update({ type: 'sheetPending', on: true });
    });
    await measure('Patch sheet, with 60 pending changes', 'sheet');
    const csv = await timeCsv(page, RUNS);
    console.log(`\nBuilding the outputs CSV (with pending changes): p50 ${ms(q(csv, 0.5))}, p90 ${ms(q(csv, 0.9))}`);
    const ref = q(rows[0][1], 0.5);
    console.log(`\nRatios of the medians to the reference: ${rows.slice(1).map(([l, t]) => `${l} ${(q(t, 0.5) / ref).toFixed(2)}×`).join(', ')}`);
    if (page.problems.length) console.log('\nProblems in the page:\n' + page.problems.join('\n'));
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
