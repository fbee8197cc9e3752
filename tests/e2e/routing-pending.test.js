'use strict';
// Pending changes against the demo console, in English and Polish: edit,
// review and apply; a change the console refuses; discarding; live updates
// from the console and from another browser; a viewer's read-only session and
// its preview of the other input mode.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text, label } = require('./lib/routing-dict');

const strip = (html) => html.replace(/<[^>]+>/g, '');

async function tab(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function setup(browser, lang, viewer) {
  const server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  let pageCookie = cookie;
  if (viewer) {
    await h.addViewer(server, cookie, { name: 'Stage', password: 'viewer-pass-1' });
    pageCookie = await h.login(server, 'viewer-pass-1');
  }
  const page = await h.openPanel(browser, server, { lang, cookie: pageCookie });
  await page.waitForSelector('#main .chtile');
  const values = async () => (await h.mixers(server, cookie))[0].values;
  return { server, cookie, mixer, page, values };
}

const barText = (page) => page.innerText('#pendingBar .pb-text');
const chipText = (page, path) => page.$eval(`#main tr[data-path="${path}"] .chip`, (el) => el.textContent.replace(/\s+/g, ' ').trim());
// Picks an option as a user does: the select gets the focus first.
async function choose(page, path, value) {
  const sel = `#main select[data-path="${path}"]`;
  await page.focus(sel);
  await page.selectOption(sel, value);
}
const selectValue = (page, path) => page.$eval(`#main select[data-path="${path}"]`, (el) => el.value);

test('pending changes', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  for (const lang of ['en', 'pl']) {
    await t.test(`edit, review and apply (${lang})`, async () => {
      const { server, page, values } = await setup(browser, lang);
      try {
        await tab(page, 'outputs');
        await choose(page, '/outputs/main/09/src', '20'); // Matrix 1 · Stream
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 1, nb: 1, x: 'Demo' })));
        // Choosing the value the console has is no change.
        await choose(page, '/outputs/main/10/src', '20');
        await choose(page, '/outputs/main/10/src', '11');
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 1, nb: 1, x: 'Demo' })));

        await tab(page, 'inputs');
        await page.click('#main button.cell[data-path="/config/routing/IN/1-8"][data-v="1"]');
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 2, nb: 2, x: 'Demo' })));
        const row = '#main .mx-row[data-path="/config/routing/IN/1-8"]';
        assert.match(await page.getAttribute(`${row} .cell[data-v="1"]`, 'class'), /\bnew\b/);
        assert.match(await page.getAttribute(`${row} .cell[data-v="0"]`, 'class'), /\bwas\b/);
        assert.strictEqual(await page.innerText('#mixerTabs .badge.pending'), '2');

        await page.click('#pendingBar [data-act="review"].warn');
        const rows = await page.$$eval('#modalBody .diff-row', (els) => els.map((e) => e.textContent));
        assert.strictEqual(rows.length, 2);
        assert.match(rows[0], /Out 9.*MixBus 07.*→.*Matrix 1 · Stream/);
        assert.match(rows[1], /Ch 1-8.*AN1-8.*→.*AN9-16/);
        assert.strictEqual(await page.innerText('#doApply'), text(lang, 'review.apply', { n: 2 }));
        await page.click('#doApply');
        await page.waitForSelector('#toasts .toast.ok');
        assert.strictEqual(await page.innerText('#toasts .toast.ok'), text(lang, 'apply.ok', { n: 2, x: 'Demo' }));
        await page.waitForSelector('#pendingBar', { state: 'hidden' });
        const v = await values();
        assert.strictEqual(v['/outputs/main/09/src'], 20);
        assert.strictEqual(v['/config/routing/IN/1-8'], 1);
        assert.match(await page.getAttribute(`${row} .cell[data-v="1"]`, 'class'), /\bcur\b/);
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`keyboard edits, configuration and the review of risky changes (${lang})`, async () => {
      const { server, page, values } = await setup(browser, lang);
      try {
        await tab(page, 'outputs');
        const sel = '#main select[data-path="/outputs/main/15/src"]';
        await page.focus(sel);
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('ArrowDown');
        // The select is rebuilt after each change and keeps the focus.
        assert.strictEqual(await page.evaluate(() => document.activeElement.getAttribute('data-path')), '/outputs/main/15/src');
        assert.strictEqual(await selectValue(page, '/outputs/main/15/src'), '18'); // MixBus 13 → MixBus 15
        assert.strictEqual(await page.evaluate(() => S.pending[S.cur]['/outputs/main/15/src']), 18);

        await tab(page, 'config');
        await page.check('#main input[name="/-prefs/clockrate"][value="1"]');
        await page.click('#main .cfg-box[data-path="/-show/showfile/show/console"] [data-cfgall]');
        await page.uncheck('#main input[data-cfg="/-prefs/safe_masterlevels"]');
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 4, nb: 4, x: 'Demo' })));
        await page.click('#pendingBar [data-act="review"]');
        const rows = await page.$$eval('#modalBody .diff-row', (els) => els.map((e) => ({ text: e.textContent, risky: !!e.querySelector('.risky') })));
        const clock = rows.find((r) => /44\.1 kHz/.test(r.text));
        assert.ok(clock && clock.risky, JSON.stringify(rows));
        assert.match(clock.text, new RegExp(`^${label(lang, 'Konfiguracja miksera')} · Sample Rate · Sample Rate`));
        const safes = rows.find((r) => /Surface state/.test(r.text));
        assert.ok(safes && !safes.risky);
        await page.click('#doApply');
        await page.waitForSelector('#pendingBar', { state: 'hidden' });
        const v = await values();
        assert.strictEqual(v['/-prefs/clockrate'], 1);
        assert.strictEqual(v['/-show/showfile/show/console'], 127);
        assert.strictEqual(v['/-prefs/safe_masterlevels'], 0);
        assert.strictEqual(v['/outputs/main/15/src'], 18);
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`two mixers keep their own changes; no apply while offline (${lang})`, async () => {
      const { server, cookie, mixer, page } = await setup(browser, lang);
      try {
        const second = await h.addDemo(server, cookie);
        await h.api(server, 'PATCH', `/api/mixers/${second.id}`, { label: 'Monitors' }, cookie);
        // The rename arrives as its own event after the one of the new console.
        await page.waitForFunction((id) => {
          const t = document.querySelector(`#mixerTabs [data-mixer="${id}"]`);
          return t && t.textContent.includes('Monitors');
        }, second.id);
        await tab(page, 'inputs');
        await page.click('#main .cell[data-path="/config/routing/IN/1-8"][data-v="2"]');
        await page.click(`#mixerTabs [data-mixer="${second.id}"]`);
        await page.waitForFunction((id) => S.cur === id && document.querySelector('#main .cell'), second.id);
        assert.ok(await page.isHidden('#pendingBar'));
        await page.click('#main .cell[data-path="/config/routing/IN/1-8"][data-v="3"]');
        await page.click('#main .cell[data-path="/config/routing/IN/9-16"][data-v="3"]');
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 2, nb: 2, x: 'Monitors' })));
        assert.strictEqual(await page.innerText(`#mixerTabs [data-mixer="${mixer.id}"] .badge.pending`), '1');
        assert.strictEqual(await page.innerText(`#mixerTabs [data-mixer="${second.id}"] .badge.pending`), '2');

        // The console stops answering: the server reports it offline.
        await page.evaluate((id) => handleEvent({ type: 'status', mixerId: id, status: { online: false } }), second.id);
        await page.click('#pendingBar [data-act="review"].warn');
        assert.strictEqual(await page.innerText('#modalBody .err-t'), text(lang, 'review.offline'));
        assert.ok(await page.isDisabled('#doApply'));
        await page.click('#modalBody [data-close]');
        await page.click(`#mixerTabs [data-mixer="${mixer.id}"]`);
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 1, nb: 1, x: 'Demo' })));
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`a refused change stays pending; discard (${lang})`, async () => {
      const { server, page, values } = await setup(browser, lang);
      try {
        // The console takes Out 11 but keeps its own value for Out 10.
        await page.route('**/apply', async (route) => {
          const body = JSON.parse(route.request().postData());
          delete body.changes['/outputs/main/10/src'];
          const res = await route.fetch({ postData: JSON.stringify(body) });
          const reply = await res.json();
          reply.failed.push({ path: '/outputs/main/10/src', expected: 21, actual: 11 });
          await route.fulfill({ response: res, json: reply });
        });
        await tab(page, 'outputs');
        await choose(page, '/outputs/main/10/src', '21');
        await choose(page, '/outputs/main/11/src', '22');
        await page.click('#pendingBar [data-act="review"].warn');
        await page.click('#doApply');
        await page.waitForSelector('#toasts .toast.err');
        assert.strictEqual(await page.innerText('#toasts .toast.err'), text(lang, 'apply.failed', { n: 1, x: 'Out 10' }));
        await h.waitFor(async () => (await values())['/outputs/main/11/src'] === 22, { what: 'Out 11 written' });
        assert.strictEqual((await values())['/outputs/main/10/src'], 11);
        // After the follow-up scan the refused change is still there, over the console's value.
        await h.waitFor(() => page.evaluate(() => !S.mixers[0].scanning), { what: 'scan' });
        await page.waitForFunction(() => document.querySelectorAll('#main tr.pending').length === 1);
        assert.strictEqual(await barText(page), strip(text(lang, 'pending.bar', { n: 1, nb: 1, x: 'Demo' })));
        assert.strictEqual(await page.getAttribute('#main tr.pending', 'data-path'), '/outputs/main/10/src');
        assert.strictEqual(await chipText(page, '/outputs/main/10/src'), 'MixBus 08 Matrix 2 · Tłumacze');
        assert.strictEqual(await page.innerText('#main tr[data-path="/outputs/main/10/src"] .chip s'), 'MixBus 08');

        await page.click('#pendingBar [data-act="discard"]');
        await page.click('#modalBody [data-confirm-ok]');
        await page.waitForSelector('#pendingBar', { state: 'hidden' });
        assert.strictEqual(await selectValue(page, '/outputs/main/10/src'), '11');
        assert.strictEqual(await page.locator('#main tr.pending').count(), 0);
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`live updates keep a focused select (${lang})`, async () => {
      const { server, cookie, mixer, page } = await setup(browser, lang);
      try {
        await page.waitForFunction(() => /Tom 2/.test(document.querySelector('#main .chtile[data-path="/ch/05/config/source"]').innerText));
        await h.sendOsc(mixer.port, '/ch/05/config/source', 7);
        await page.waitForFunction(() => /In 07/.test(document.querySelector('#main .chtile[data-path="/ch/05/config/source"] .ct-top').innerText));

        await tab(page, 'outputs');
        const focused = '#main select[data-path="/outputs/main/12/src"]';
        await page.focus(focused);
        await page.$eval(focused, (el) => { el.dataset.mark = 'kept'; });
        await h.sendOsc(mixer.port, '/outputs/main/13/src', 30); // DirOut Ch 05 · Tom 2
        await page.waitForFunction(() => S.mixers[0].values['/outputs/main/13/src'] === 30);
        await h.sleep(100);
        // The view waits while the select has the focus, then catches up.
        assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.mark), 'kept');
        assert.doesNotMatch(await chipText(page, '/outputs/main/13/src'), /DirOut Ch 05 · Tom 2/);
        await page.click('#main .hint');
        await page.waitForFunction(() => /DirOut Ch 05 · Tom 2/.test(document.querySelector('#main tr[data-path="/outputs/main/13/src"] .chip').innerText));

        // Another browser applies a change.
        const r = await h.api(server, 'POST', `/api/mixers/${mixer.id}/apply`, { changes: { '/outputs/main/14/src': 20 } }, cookie);
        assert.strictEqual(r.body.applied, 1);
        await page.waitForFunction(() => /Matrix 1 · Stream/.test(document.querySelector('#main tr[data-path="/outputs/main/14/src"] .chip').innerText));
        assert.strictEqual(await selectValue(page, '/outputs/main/14/src'), '20');
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`a viewer sees the values, changes nothing and previews the mode (${lang})`, async () => {
      const { server, page, values } = await setup(browser, lang, true);
      try {
        assert.strictEqual(await page.locator('#main .chtile').count(), 40);
        await tab(page, 'inputs');
        await page.click('#main button.cell[data-path="/config/routing/IN/1-8"][data-v="3"]');
        await page.waitForSelector('#toasts .toast.err');
        assert.strictEqual(await page.innerText('#toasts .toast.err'), text(lang, 'ro.notice'));
        assert.ok(await page.isHidden('#pendingBar'));
        assert.match(await page.getAttribute('#main .mx-row[data-path="/config/routing/IN/1-8"] .cell[data-v="0"]', 'class'), /\bcur\b/);
        await tab(page, 'outputs');
        assert.strictEqual(await page.$eval('#main select[data-path="/outputs/main/01/src"]', (el) => getComputedStyle(el).pointerEvents), 'none');
        await tab(page, 'channels');
        assert.strictEqual(await page.locator('#main select').count(), 0);

        await tab(page, 'inputs');
        await page.click('#main [data-set="/config/routing/routswitch"][data-v="1"]');
        await page.waitForSelector('#previewBar', { state: 'visible' });
        assert.match(await page.innerText('#previewBar'), new RegExp(strip(text(lang, 'pv.mode', { m: 'PLAY', cur: 'REC' }))));
        const heads = await page.$$eval('#main .panel h2', (els) => els.map((e) => e.innerText));
        assert.ok(heads.some((x) => /– PLAY/.test(x) && x.includes(text(lang, 'common.preview'))), heads.join(' | '));
        assert.ok(heads.some((x) => /– REC/.test(x) && x.includes(text(lang, 'common.active'))), heads.join(' | '));
        await tab(page, 'overview');
        assert.match(await page.innerText('#main .node.dst[data-path="/config/routing/PLAY/1-8"]'), /CARD1-8/);

        await page.click('#previewBar [data-act="endPreview"]');
        await page.waitForSelector('#previewBar', { state: 'hidden' });
        assert.strictEqual(await page.innerText('#main .ov-flows .panel h2 .badge'), text(lang, 'common.mode', { m: 'REC' }));
        assert.strictEqual(await page.locator('#main .node.dst[data-path="/config/routing/IN/1-8"]').count(), 1);
        const v = await values();
        assert.strictEqual(v['/config/routing/routswitch'], 0);
        assert.strictEqual(v['/config/routing/IN/1-8'], 0);
        h.assertClean(page);
      } finally { await server.stop(); }
    });
  }

  await t.test('the review of a console that another browser removes closes, and says why', async () => {
    const { server, cookie, page } = await setup(browser, 'pl');
    try {
      const second = await h.addDemo(server, cookie);
      await page.waitForSelector(`#mixerTabs [data-mixer="${second.id}"]`);
      await page.click(`#mixerTabs [data-mixer="${second.id}"]`);
      await tab(page, 'inputs');
      await page.click('#main .cell[data-path="/config/routing/IN/1-8"][data-v="2"]');
      await page.click('#pendingBar [data-act="review"].warn');
      await page.waitForSelector('#doApply');
      const removed = await h.api(server, 'DELETE', `/api/mixers/${second.id}`, undefined, cookie);
      assert.strictEqual(removed.status, 200, removed.text);
      await page.waitForSelector('#modal', { state: 'hidden' });
      assert.strictEqual(await page.innerText('#toasts .toast.err'), text('pl', 'err.mixer_not_found'));
      assert.strictEqual(await page.$(`#mixerTabs [data-mixer="${second.id}"]`), null);
      assert.ok(await page.isHidden('#pendingBar'));
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('an applied change shows at once, before any live update or the follow-up scan', async () => {
    const { server, page } = await setup(browser, 'en');
    let releaseScan;
    const scanHeld = new Promise((r) => { releaseScan = r; });
    try {
      // No live updates, and the follow-up scan waits: only the apply's own reply can change the view.
      await page.evaluate(() => { events.close(); events = null; });
      await page.route('**/scan', async (route) => { await scanHeld; await route.continue(); });
      await tab(page, 'inputs');
      const row = '#main .mx-row[data-path="/config/routing/IN/1-8"]';
      await page.click(`${row} button.cell[data-v="1"]`);
      await page.click('#pendingBar [data-act="review"].warn');
      await page.click('#doApply');
      await page.waitForSelector('#pendingBar', { state: 'hidden' });
      assert.match(await page.getAttribute(`${row} .cell[data-v="1"]`, 'class'), /\bcur\b/);
      assert.doesNotMatch(await page.getAttribute(`${row} .cell[data-v="0"]`, 'class'), /\bcur\b/);
      const scanned = page.waitForResponse('**/scan');
      releaseScan();
      await scanned;
      h.assertClean(page);
    } finally { releaseScan(); await server.stop(); }
  });
});
