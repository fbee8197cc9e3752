#!/usr/bin/env node
'use strict';
// Two builds' redraw times side by side: bench/device_render.js run against
// each executable in turn, alternating, so that both see the same machine;
// prints per part the median over the runs of each figure (wall time at full
// speed and with the CPU slowed 4×, and the main thread's CPU time) and the
// ratio after / before.
// Usage (from the repository):
//   node bench/render_pair.js BEFORE_BIN AFTER_BIN [pairs] [runs] [part…]
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const [before, after, pairsArg, runsArg, ...parts] = process.argv.slice(2);
if (!before || !after) {
  console.error('usage: render_pair.js BEFORE_BIN AFTER_BIN [pairs] [runs] [part…]');
  process.exit(2);
}
const PAIRS = +pairsArg || 4;
const RUNS = +runsArg || 20;
const median = (list) => { const s = [...list].sort((a, b) => a - b); return s.length % 2 ? s[s.length >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2; };

function run(bin) {
  const out = execFileSync(process.execPath, [path.join(__dirname, 'device_render.js'), String(RUNS), ...parts], {
    env: { ...process.env, VELDRIN_BIN: path.resolve(bin), DEVICE_RENDER_JSON: '1' }, encoding: 'utf8', maxBuffer: 1 << 24,
  });
  return JSON.parse(out.trim().split('\n').pop());
}

const seen = { before: [], after: [] };
for (let i = 0; i < PAIRS; i++) {
  const load = () => require('node:fs').readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  console.error(`pair ${i + 1}/${PAIRS}, load ${load()}`);
  // Which build goes first alternates too.
  for (const which of i % 2 ? ['after', 'before'] : ['before', 'after']) seen[which].push(run(which === 'before' ? before : after));
}
const figure = (which, name, pick) => median(seen[which].map((rows) => pick(rows.find((r) => r.name === name))));
const FIGURES = [['full speed', (r) => r.full[0]], ['CPU 4× slower', (r) => r.slow[0]], ['CPU time', (r) => r.cpu]];
console.log(`medians of ${PAIRS} runs each, alternating; each run's figure is itself a median of ${RUNS} redraws (CPU time: ${5 * RUNS} back to back)`);
console.log('| part | ' + FIGURES.map(([f]) => `${f} before | after | ratio`).join(' | ') + ' |');
console.log('|---|' + FIGURES.map(() => '---|---|---|').join(''));
for (const { name } of seen.after[0]) {
  const cells = FIGURES.map(([, pick]) => {
    const b = figure('before', name, pick), a = figure('after', name, pick);
    return `${b.toFixed(2)} ms | ${a.toFixed(2)} ms | ${(a / b).toFixed(2)}`;
  });
  console.log(`| ${name} | ${cells.join(' | ')} |`);
}
