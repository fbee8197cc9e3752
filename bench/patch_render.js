#!/usr/bin/env node
'use strict';
// Browser figures of the Connections view, in Chromium against build/veldrin:
//  1. script time of a render of the view (renderView between two performance
//     marks) and of the cable drawing (drawPatch) in the frame after, with one
//     demo console, and with four demo consoles selected in turn;
//  2. script time per pointer event while a cable is dragged across the patch
//     with real mouse moves (the drag handler between two marks), and the
//     whole frame's script time from the browser's ScriptDuration metric;
//  3. a re-render of each slot editor in each mode (renderUserModal plus the
//     layout it causes, as after every choice in the editor).
// Usage (from the repository): node bench/patch_render.js [runs] [moves]
const path = require('node:path');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));
const p = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'patch'));

const RUNS = +process.argv[2] || 60;
const MOVES = +process.argv[3] || 300;

const q = (list, f) => { const s = [...list].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(f * s.length))]; };
const ms = (v) => v.toFixed(2) + ' ms';
const line = (name, list) => console.log(`${name.padEnd(46)} median ${ms(q(list, 0.5))}  p95 ${ms(q(list, 0.95))}  max ${ms(Math.max(...list))}  (n=${list.length})`);

// Renders the view `runs` times, each time with the next mixer of `ids`
// selected, timing renderView and the view's drawing in the next frame
// (drawPatch for the Connections view, the flow lines for the overview).
function timeRenders(page, runs, ids, view = 'patch') {
  return page.evaluate(async ({ n, ids, view }) => {
    const render = [], draw = [], wires = [];
    S.view = view;
    for (let i = 0; i < n; i++) {
      S.cur = ids[i % ids.length];
      performance.mark('r0');
      renderView();
      performance.mark('r1');
      render.push(performance.measure('render', 'r0', 'r1').duration);
      await new Promise((r) => requestAnimationFrame(r));
      performance.mark('d0');
      VIEWS[view].after();
      performance.mark('d1');
      draw.push(performance.measure('draw', 'd0', 'd1').duration);
      wires.push(document.querySelectorAll('#patchWires .wire').length);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    }
    performance.clearMarks();
    performance.clearMeasures();
    S.view = 'patch';
    renderView();
    return { render, draw, wires };
  }, { n: runs, ids, view });
}

async function dragFigures(page, cdp, moves) {
  await page.evaluate(() => {
    window.benchMoves = [];
    // The listener is bound at the press, so the wrapper is what runs
    // (cableDragMove, the shared drag; patchDragMove in builds before it).
    const timed = (inner) => function (ev) {
      const t0 = performance.now();
      inner(ev);
      window.benchMoves.push(performance.now() - t0);
    };
    if (typeof cableDragMove === 'function') cableDragMove = timed(cableDragMove);
    else patchDragMove = timed(patchDragMove);
  });
  const from = await p.centre(page, '#patch .prow.src[data-pin="AN:0"]');
  const box = await page.locator('#patch').boundingBox();
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const before = await cdp.send('Performance.getMetrics');
  const frames0 = await page.evaluate(() => new Promise((r) => requestAnimationFrame((t) => r(t))));
  // A zig-zag over the targets of the console and the output columns.
  for (let i = 0; i < moves; i++) {
    const f = i / moves;
    const x = box.x + box.width * (0.3 + 0.65 * f);
    const y = box.y + 40 + (box.height - 80) * Math.abs(Math.sin(f * Math.PI * 6));
    await page.mouse.move(x, y);
  }
  const frames1 = await page.evaluate(() => new Promise((r) => requestAnimationFrame((t) => r(t))));
  const after = await cdp.send('Performance.getMetrics');
  await page.mouse.up();
  const get = (m, name) => m.metrics.find((x) => x.name === name).value;
  const script = (get(after, 'ScriptDuration') - get(before, 'ScriptDuration')) * 1000;
  const frameCount = Math.max(1, Math.round((frames1 - frames0) / (1000 / 60)));
  const perMove = await page.evaluate(() => window.benchMoves);
  return { perMove, script, frameCount, elapsed: frames1 - frames0 };
}

async function main() {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  try {
    const { cookie } = await h.setupAdmin(server);
    const ids = [(await h.addDemo(server, cookie)).id];
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 1440, height: 900 } });
    await p.openPatch(page);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');

    const one = await timeRenders(page, RUNS, ids);
    console.log(`Connections view, one demo console (${one.wires[0]} cables), ${RUNS} runs:`);
    line('  renderView (HTML of the view)', one.render);
    line('  drawPatch (cables, next frame)', one.draw);
    line('  render + draw', one.render.map((v, i) => v + one.draw[i]));
    const ov = await timeRenders(page, RUNS, ids, 'overview');
    console.log(`Overview, same console, same run (reference):`);
    line('  renderView + flow lines', ov.render.map((v, i) => v + ov.draw[i]));
    console.log(`  ratio of medians, Connections / overview: ${(q(one.render.map((v, i) => v + one.draw[i]), 0.5) / q(ov.render.map((v, i) => v + ov.draw[i]), 0.5)).toFixed(2)}`);

    for (let i = 0; i < 3; i++) ids.push((await h.addDemo(server, cookie)).id);
    await page.waitForFunction((n) => S.mixers.length === n && S.mixers.every((m) => m.values && Object.keys(m.values).length), ids.length);
    const four = await timeRenders(page, RUNS, ids);
    console.log(`Connections view, four demo consoles selected in turn, ${RUNS} runs:`);
    line('  renderView (HTML of the view)', four.render);
    line('  drawPatch (cables, next frame)', four.draw);
    line('  render + draw', four.render.map((v, i) => v + four.draw[i]));

    await page.evaluate((id) => { S.cur = id; renderView(); }, ids[0]);
    await p.waitCables(page);
    const drag = await dragFigures(page, cdp, MOVES);
    console.log(`Dragging a cable, ${MOVES} real mouse moves:`);
    line('  drag handler per pointer event', drag.perMove);
    console.log(`  events over 16 ms of script: ${drag.perMove.filter((v) => v > 16).length}`);
    console.log(`  whole-page script time ${ms(drag.script)} over ${drag.elapsed.toFixed(0)} ms (~${drag.frameCount} frames): ` +
      `${ms(drag.script / drag.frameCount)} per frame on average`);

    const editors = await page.evaluate(async (runs) => {
      const out = [];
      const kinds = [['User In 1-8', { type: 'user', kind: 'in', block: 0 }], ['User Out 1-8', { type: 'user', kind: 'out', block: 0 }],
        ['Out 1-16', { type: 'mainout' }], ['Aux Out 1-6', { type: 'auxout' }], ['Aux In 1-6', { type: 'auxin' }]];
      for (const [name, d] of kinds) {
        const row = { name };
        for (const mode of ['grid', 'cables', 'matrix']) {
          openSlotEditor(Object.assign({ mode }, d));
          const t = [];
          for (let i = 0; i < runs; i++) {
            const t0 = performance.now();
            renderUserModal();
            void document.body.offsetHeight;
            t.push(performance.now() - t0);
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          }
          t.sort((a, b) => a - b);
          row[mode] = t[t.length >> 1];
          closeModal();
        }
        out.push(row);
      }
      return out;
    }, Math.min(RUNS, 30));
    console.log('Slot editor re-render with layout (median):');
    for (const r of editors) console.log(`  ${r.name.padEnd(14)} grid ${ms(r.grid)}  cables ${ms(r.cables)}  matrix ${ms(r.matrix)}`);
    h.assertClean(page);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
