#!/usr/bin/env node
'use strict';
// Browser figures of the routing views, in Chromium against build/veldrin:
//  1. script time of a render of each view with one demo console
//     (renderView between two performance marks, and the drawing of the
//     overview's flow lines in the frame after);
//  2. the heaviest view with four demo consoles, selected in turn;
//  3. a console push (an OSC write sent straight to the demo simulator's UDP
//     port) to the changed chip painted in the open view;
//  4. a long run of pushes: DOM nodes and event listeners before and after.
// Usage (from the repository): node bench/routing_render.js [runs] [pushes] [longPushes]
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const RUNS = +process.argv[2] || 40;
const PUSHES = +process.argv[3] || 200;
const LONG = +process.argv[4] || 500;
const VIEWS = ['overview', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config'];

const q = (list, p) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const ms = (v) => v.toFixed(2) + ' ms';

async function select(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

// Times `runs` renders of the current view in the page: the synchronous
// render, and the view's after() (flow lines) that runs in the next frame.
function timeRenders(page, runs) {
  return page.evaluate(async (n) => {
    const render = [], after = [], build = [], fresh = [];
    const view = VIEWS[S.view];
    for (let i = 0; i < n; i++) {
      performance.mark('b0');
      view.render(curMixer());
      performance.mark('b1');
      build.push(performance.measure('build', 'b0', 'b1').duration);
      performance.mark('r0');
      renderView();
      performance.mark('r1');
      render.push(performance.measure('render', 'r0', 'r1').duration);
      if (view.after) {
        performance.mark('a0');
        view.after();
        performance.mark('a1');
        after.push(performance.measure('after', 'a0', 'a1').duration);
      }
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      // The same render as the first one of a view: no matrix scroll to keep.
      document.getElementById('main').removeAttribute('data-key');
      performance.mark('f0');
      renderView();
      performance.mark('f1');
      fresh.push(performance.measure('fresh', 'f0', 'f1').duration);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    performance.clearMarks();
    performance.clearMeasures();
    return { render, after, build, fresh };
  }, runs);
}

async function metrics(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics: list } = await cdp.send('Performance.getMetrics');
  const get = (name) => (list.find((m) => m.name === name) || {}).value;
  return { nodes: get('Nodes'), listeners: get('JSEventListeners'), heapMB: get('JSHeapUsedSize') / 1048576 };
}

async function main() {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  try {
    const { cookie } = await h.setupAdmin(server);
    const demos = [];
    for (let i = 0; i < 4; i++) demos.push(await h.addDemo(server, cookie));
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 1440, height: 900 } });
    await page.waitForSelector('#main .chtile');
    await page.click(`#mixerTabs [data-mixer="${demos[0].id}"]`);

    console.log(`## 1. Render script time per view, one console selected (${RUNS} renders each)\n`);
    console.log('| View | re-render p50 | re-render p90 | first render p50 | HTML build p50 | lines p50 |');
    console.log('|---|---|---|---|---|---|');
    const perView = {};
    for (const view of VIEWS) {
      await select(page, view);
      await timeRenders(page, 5); // warm-up
      const t = await timeRenders(page, RUNS);
      perView[view] = q(t.render, 0.5);
      console.log(`| ${view} | ${ms(q(t.render, 0.5))} | ${ms(q(t.render, 0.9))} | ${ms(q(t.fresh, 0.5))} | ${ms(q(t.build, 0.5))} | ${t.after.length ? ms(q(t.after, 0.5)) : '–'} |`);
    }
    const heaviest = Object.keys(perView).sort((a, b) => perView[b] - perView[a])[0];

    console.log(`\n## 2. Heaviest view (${heaviest}) with four demo consoles selected in turn\n`);
    await select(page, heaviest);
    const switchTimes = [];
    for (let i = 0; i < RUNS; i++) {
      const id = demos[i % 4].id;
      const d = await page.evaluate((mid) => {
        performance.mark('s0');
        S.cur = mid;
        renderAll();
        performance.mark('s1');
        const v = performance.measure('switch', 's0', 's1').duration;
        performance.clearMarks(); performance.clearMeasures();
        return v;
      }, id);
      switchTimes.push(d);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }
    console.log(`renderAll after selecting another console: p50 ${ms(q(switchTimes, 0.5))}, p90 ${ms(q(switchTimes, 0.9))} (${RUNS} switches)`);

    // 3. Push to screen on the output signals view of the first console.
    await page.click(`#mixerTabs [data-mixer="${demos[0].id}"]`);
    await select(page, 'outputs');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    const path16 = '/outputs/main/16/src';
    await page.evaluate((p) => {
      // Records when a chip of the row shows the awaited text, in the frame after the change.
      window.__seen = null;
      window.__want = null;
      window.__evt = null;
      // A second stream notes when the "values" event reaches the page.
      new EventSource('/api/events').onmessage = (e) => {
        const msg = JSON.parse(e.data);
        if (msg.type === 'values' && msg.values && p in msg.values) window.__evt = performance.timeOrigin + performance.now();
      };
      // A redraw in place changes the chip's text (characterData), not the elements around it.
      new MutationObserver(() => {
        if (!window.__want) return;
        const chip = document.querySelector(`#main tr[data-path="${p}"] .chip`);
        if (chip && chip.textContent === window.__want) {
          window.__want = null;
          requestAnimationFrame(() => { window.__seen = performance.timeOrigin + performance.now(); });
        }
      }).observe(document.getElementById('main'), { childList: true, characterData: true, attributes: true, subtree: true });
    }, path16);
    const labels = { 20: 'Matrix 1 · Stream', 21: 'Matrix 2 · Tłumacze' };
    let pushed = 0;
    async function push() {
      const v = pushed++ % 2 ? 21 : 20;
      await page.evaluate((w) => { window.__seen = null; window.__evt = null; window.__want = w; }, labels[v]);
      const t0 = performance.timeOrigin + performance.now();
      await h.sendOsc(demos[0].port, path16, v);
      const [seen, evt] = await page.waitForFunction(() => window.__seen && window.__evt && [window.__seen, window.__evt], null,
        { timeout: 5000, polling: 5 }).then((x) => x.jsonValue());
      await h.sleep(40);
      evtLat.push(evt - t0);
      return seen - t0;
    }
    const evtLat = [];
    for (let i = 0; i < 5; i++) await push();
    evtLat.length = 0;
    const lat = [];
    for (let i = 0; i < PUSHES; i++) lat.push(await push());
    console.log(`\n## 3. Console push to the changed chip on screen (${PUSHES} pushes, output signals view)\n`);
    const page_ = lat.map((x, i) => x - evtLat[i]);
    console.log('| | p50 | p90 | p99 | max |');
    console.log('|---|---|---|---|---|');
    console.log(`| push → "values" event in the page | ${ms(q(evtLat, 0.5))} | ${ms(q(evtLat, 0.9))} | ${ms(q(evtLat, 0.99))} | ${ms(Math.max(...evtLat))} |`);
    console.log(`| push → chip painted | ${ms(q(lat, 0.5))} | ${ms(q(lat, 0.9))} | ${ms(q(lat, 0.99))} | ${ms(Math.max(...lat))} |`);
    console.log(`| event → chip painted (the page's share) | ${ms(q(page_, 0.5))} | ${ms(q(page_, 0.9))} | ${ms(q(page_, 0.99))} | ${ms(Math.max(...page_))} |`);
    console.log(`\np99 above the 60 ms gathering: ${ms(q(lat, 0.99) - 60)}`);

    // 4. Long run.
    const before = await metrics(cdp);
    for (let i = 0; i < LONG; i++) await push();
    const after = await metrics(cdp);
    console.log(`\n## 4. Long run of ${LONG} pushes\n`);
    console.log('| | DOM nodes | JS event listeners | JS heap used |');
    console.log('|---|---|---|---|');
    console.log(`| before | ${before.nodes} | ${before.listeners} | ${before.heapMB.toFixed(1)} MB |`);
    console.log(`| after | ${after.nodes} | ${after.listeners} | ${after.heapMB.toFixed(1)} MB |`);
    if (page.problems.length) console.log('\nProblems in the page:\n' + page.problems.join('\n'));
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
