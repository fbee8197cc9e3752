#!/usr/bin/env node
'use strict';
// The History view of a console with a full history (5,000 entries of three
// changes each), in Chromium against build/veldrin: the time from a click on
// the view's tab to its first page of entries drawn, the history fetched
// afresh each time. The first run follows a server start (the server reads
// the file then); the median is over all runs.
// Usage (from the repository): node bench/history_panel.js [runs]
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const h = require(path.join(__dirname, '..', 'tests', 'e2e', 'lib', 'harness'));

const RUNS = +process.argv[2] || 30;
const ENTRIES = 5000;

const median = (list) => { const s = [...list].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

function fullHistory(file) {
  const lines = [];
  for (let i = 0; i < ENTRIES; i++) {
    const changes = [1, 2, 3].map((c) => ({
      path: `/ch/${String(((i + c) % 32) + 1).padStart(2, '0')}/config/source`, before: i % 40, after: (i + 1) % 40, ok: true,
    }));
    const by = i % 3 === 0 ? { role: 'console' } : { role: 'admin' };
    lines.push(JSON.stringify({ id: crypto.randomUUID(), at: new Date(Date.now() - (ENTRIES - i) * 60000).toISOString(), by, preset: null, changes }));
  }
  fs.writeFileSync(file, lines.join('\n') + '\n');
}

async function main() {
  let server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  await server.stop();
  const file = path.join(server.dataDir, `history-${mixer.id}.jsonl`);
  fullHistory(file);
  server = await h.startServer({ dataDir: server.dataDir, port: server.port });
  const browser = await h.launchBrowser();
  try {
    const page = await h.openPanel(browser, server, { lang: 'en', cookie: await h.login(server) });
    await page.waitForSelector('#main .node.dst');
    const times = [];
    for (let i = 0; i < RUNS; i++) {
      times.push(await page.evaluate(() => new Promise((resolve) => {
        update({ type: 'historyOpened', mixerId: null });
        const t0 = performance.now();
        document.querySelector('#views [data-view="history"]').click();
        (function poll() {
          if (document.querySelectorAll('#main .history-entry').length >= 50) resolve(performance.now() - t0);
          else requestAnimationFrame(poll);
        })();
      })));
      await page.click('#views [data-view="overview"]');
    }
    console.log(`History view, first page of ${ENTRIES} entries (${fs.statSync(file).size} bytes), ${RUNS} runs`);
    console.log(`  first after a server start: ${times[0].toFixed(1)} ms`);
    console.log(`  median of all runs:         ${median(times).toFixed(1)} ms (max ${Math.max(...times).toFixed(1)} ms)`);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
