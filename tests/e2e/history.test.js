'use strict';
// The History view against the demo console, in English and Polish: an apply
// and a change sent straight to the console are listed with who made them,
// the filter by who, and reverting an entry through pending changes, review
// and apply, leaving out a value changed since. A viewer sees the view
// without the revert buttons and without other viewers' names.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');

const OUT9 = '/outputs/main/09/src';
const OUT11 = '/outputs/main/11/src';

async function tab(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function choose(page, path, value) {
  const sel = `#main select[data-path="${path}"]`;
  await page.focus(sel);
  await page.selectOption(sel, value);
}

// The entries shown: who made them and the paths they changed.
const entries = (page) => page.$$eval('#main .history-entry', (els) => els.map((e) => ({
  by: e.getAttribute('data-by'),
  who: e.querySelector('.history-who').textContent,
  paths: Array.from(e.querySelectorAll('.diff-row')).map((r) => r.getAttribute('data-path')),
  rows: Array.from(e.querySelectorAll('.diff-row')).map((r) => r.textContent.replace(/\s+/g, ' ').trim()),
  revert: !!e.querySelector('[data-act="historyRevert"]'),
})));

async function applyPending(page) {
  await page.click('#pendingBar [data-act="review"].warn');
  await page.click('#doApply');
  await page.waitForSelector('#pendingBar', { state: 'hidden' });
}

test('history view', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  for (const lang of ['en', 'pl']) {
    await t.test(`list, filter and revert (${lang})`, async () => {
      const server = await h.startServer();
      try {
        const { cookie } = await h.setupAdmin(server);
        const mixer = await h.addDemo(server, cookie);
        const page = await h.openPanel(browser, server, { lang, cookie });
        const values = async () => (await h.mixers(server, cookie))[0].values;
        const start = await values();

        // One apply of two changes.
        await tab(page, 'outputs');
        await choose(page, OUT9, '20'); // Matrix 1 · Stream
        await choose(page, OUT11, '21');
        await applyPending(page);
        assert.strictEqual((await values())[OUT9], 20);

        // The history lists it with the review dialog's words.
        await tab(page, 'history');
        assert.strictEqual(await page.innerText('#main .history-bar h2'), text(lang, 'history.title', { x: 'Demo' }));
        let shown = await h.waitFor(async () => {
          const list = await entries(page);
          return list.find((e) => e.by === 'admin') ? list : null;
        }, { what: 'the apply in the history' });
        const ours = shown.find((e) => e.by === 'admin');
        assert.strictEqual(ours.who, text(lang, 'history.byAdmin'));
        assert.deepStrictEqual(ours.paths, [OUT9, OUT11]);
        assert.match(ours.rows[0], /Out 9.*MixBus 07.*→.*Matrix 1 · Stream/);
        assert.ok(ours.revert);

        // Somebody at the desk changes Out 11: a console entry arrives live.
        await h.sendOsc(mixer.port, OUT11, 5);
        shown = await h.waitFor(async () => {
          const list = await entries(page);
          return list[0] && list[0].by === 'console' && list[0].paths.includes(OUT11) ? list : null;
        }, { what: 'the console entry' });
        assert.strictEqual(shown[0].who, text(lang, 'history.byConsole'));

        // The filter by who.
        await page.selectOption('#main [data-history-filter]', 'console');
        assert.ok((await entries(page)).every((e) => e.by === 'console'));
        await page.selectOption('#main [data-history-filter]', 'ours');
        const oursOnly = await entries(page);
        assert.ok(oursOnly.length >= 1 && oursOnly.every((e) => e.by === 'admin'));
        await page.selectOption('#main [data-history-filter]', 'all');

        // Revert the apply: Out 9 goes back, Out 11 changed since and is left out.
        await page.click(`#main .history-entry[data-by="admin"] [data-act="historyRevert"]`);
        await page.waitForSelector('#main [data-history-note]');
        assert.deepStrictEqual(await page.$$eval('#main [data-history-note] .diff-row', (els) => els.map((e) => e.getAttribute('data-path'))), [OUT11]);
        assert.strictEqual(await page.innerText('#pendingBar .pb-text'),
          text(lang, 'pending.bar', { n: 1, nb: 1, x: 'Demo' }).replace(/<[^>]+>/g, ''));
        await page.click('#pendingBar [data-act="review"].warn');
        const rows = await page.$$eval('#modalBody .diff-row', (els) => els.map((e) => e.getAttribute('data-path')));
        assert.deepStrictEqual(rows, [OUT9]);
        await page.click('#doApply');
        await page.waitForSelector('#pendingBar', { state: 'hidden' });
        const after = await values();
        assert.strictEqual(after[OUT9], start[OUT9]);
        assert.strictEqual(after[OUT11], 5);

        // The revert is itself a new entry, on top.
        await h.waitFor(async () => {
          const list = await entries(page);
          return list[0] && list[0].by === 'admin' && list[0].paths.join() === OUT9;
        }, { what: 'the revert in the history' });
        h.assertClean(page);
        await page.close();
      } finally {
        await server.stop();
      }
    });
  }

  await t.test('a viewer sees no revert and no viewer names', async () => {
    const server = await h.startServer();
    try {
      const { cookie } = await h.setupAdmin(server);
      const mixer = await h.addDemo(server, cookie);
      await h.addViewer(server, cookie, { name: 'Stage', password: 'viewer-pass-1', allowPresets: true });
      const imported = await h.api(server, 'POST', '/api/presets/import',
        { name: 'Evening', parts: [{ source: null, sections: ['outputs'], values: { [OUT9]: 20 } }] }, cookie);
      assert.strictEqual(imported.status, 201);
      const viewer = await h.login(server, 'viewer-pass-1');
      const applied = await h.api(server, 'POST', `/api/mixers/${mixer.id}/apply`,
        { changes: { [OUT9]: 20 }, presetId: imported.body[0].id, part: 0 }, viewer);
      assert.strictEqual(applied.status, 200);

      const page = await h.openPanel(browser, server, { lang: 'en', cookie: viewer });
      await tab(page, 'history');
      const list = await h.waitFor(async () => {
        const l = await entries(page);
        return l.find((e) => e.by === 'viewer') ? l : null;
      }, { what: 'the viewer entry' });
      const entry = list.find((e) => e.by === 'viewer');
      assert.strictEqual(entry.who, text('en', 'history.byAViewer'));
      assert.ok(list.every((e) => !e.revert));
      assert.strictEqual(await page.innerText('#main .history-entry[data-by="viewer"] .history-preset'),
        text('en', 'history.preset', { name: 'Evening' }));

      const admin = await h.openPanel(browser, server, { lang: 'en', cookie });
      await tab(admin, 'history');
      await admin.waitForSelector('#main .history-entry[data-by="viewer"]');
      assert.strictEqual(await admin.innerText('#main .history-entry[data-by="viewer"] .history-who'),
        text('en', 'history.byViewer', { name: 'Stage' }));
      h.assertClean(page);
      h.assertClean(admin);
    } finally {
      await server.stop();
    }
  });
});
