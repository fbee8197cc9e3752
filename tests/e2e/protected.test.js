'use strict';
// Protected routes in the panel, in English and Polish: locks in the views,
// the review's explicit tick before Apply, the Protect mode saving paths, the
// banner of a change made at the console, with Restore, and a preset's apply.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');

const OUT1 = '/outputs/main/01/src';
const OUT2 = '/outputs/main/02/src';
const XLR1 = '/config/routing/OUT/1-4';
const UOUT5 = '/config/userrout/out/05';

async function tab(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function setup(browser, lang, paths) {
  const server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  const url = `/api/mixers/${mixer.id}/protected`;
  const put = await h.api(server, 'PUT', url, { paths, note: 'FOH L/R', showLock: false }, cookie);
  assert.strictEqual(put.status, 200, put.text);
  const page = await h.openPanel(browser, server, { lang, cookie });
  await page.waitForSelector('#main .chtile');
  const values = async () => (await h.mixers(server, cookie))[0].values;
  const protection = async () => (await h.api(server, 'GET', url, undefined, cookie)).body;
  const schema = (await h.api(server, 'GET', '/api/schema', undefined, cookie)).body;
  const optionOf = (path, v) => schema.enums[schema.params.find((p) => p.path === path).enum][v];
  return { server, cookie, mixer, page, values, protection, optionOf };
}

const locked = (page, sel) => page.$$eval(sel, (els) => els.map((e) => !!e.querySelector('.lock')));

test('protected routes in the panel', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  for (const lang of ['en', 'pl']) {
    await t.test(`locks, the review's tick and the Protect mode (${lang})`, async () => {
      const { server, page, values, protection } = await setup(browser, lang, [OUT1, XLR1, UOUT5]);
      try {
        await page.waitForSelector('#mixerBar .prot-count');
        assert.match(await page.innerText('#mixerBar .prot-count'), new RegExp(text(lang, 'prot.count', { n: 3 })));

        // Locks where the protected values are, and nowhere else.
        await tab(page, 'outputs');
        assert.deepStrictEqual(await locked(page, `#main tr[data-path="${OUT1}"], #main tr[data-path="${OUT2}"]`), [true, false]);
        await tab(page, 'outblocks');
        assert.deepStrictEqual(await locked(page, `#main .mx-row[data-path="${XLR1}"] .mx-head`), [true]);
        await tab(page, 'user');
        assert.deepStrictEqual(await locked(page, `#main tr[data-path="${UOUT5}"], #main tr[data-path="/config/userrout/out/06"]`), [true, false]);
        await tab(page, 'patch');
        assert.deepStrictEqual(await locked(page, `#main .prow.dst[data-path="${XLR1}"], #main .prow.dst[data-path="/config/routing/OUT/5-8"]`), [true, false]);
        assert.ok(await page.$(`#patchWires .wire.locked[data-dst="${XLR1}"]`), 'the cable into XLR Out 1-4 is drawn locked');
        await tab(page, 'sheet');
        assert.ok(await page.$('#main .sheet .lock'), 'the patch sheet marks protected rows');

        // A change to Out 1 waits for the tick; the console gets nothing before it.
        await tab(page, 'outputs');
        const before = (await values())[OUT1];
        const next = before === 20 ? 21 : 20;
        const sel = `#main select[data-path="${OUT1}"]`;
        await page.focus(sel);
        await page.selectOption(sel, String(next));
        await page.click('#pendingBar [data-act="review"].warn');
        await page.waitForSelector('#modalBody #protConfirm');
        assert.ok(await page.$(`#modalBody .diff-row[data-path="${OUT1}"] .prot-mark`));
        assert.strictEqual((await page.innerText('#modalBody .prot-confirm')).trim(), text(lang, 'prot.confirm', { x: 'Out 1' }));
        assert.strictEqual(await page.$eval('#doApply', (b) => b.disabled), true);
        await page.click('#doApply', { force: true });
        await h.sleep(300);
        assert.strictEqual((await values())[OUT1], before);
        await page.check('#protConfirm');
        assert.strictEqual(await page.$eval('#doApply', (b) => b.disabled), false);
        await page.click('#doApply');
        await h.waitFor(async () => (await values())[OUT1] === next, { what: 'Out 1 written after the tick' });

        // The Protect mode: Out 2 ticked, a note, saved.
        await page.click('#mixerBar [data-act="protectOpen"]');
        await page.waitForSelector('#protectBar .prot-mode');
        await page.click(`#main tr[data-path="${OUT2}"] .lock-tick`);
        // A tick on a Connections pin ticks it and opens nothing else.
        await tab(page, 'patch');
        await page.click('#main .prow.dst[data-path="/config/routing/OUT/5-8"] .lock-tick');
        assert.strictEqual(await page.getAttribute('#main .prow.dst[data-path="/config/routing/OUT/5-8"] .lock-tick', 'aria-pressed'), 'true');
        assert.strictEqual(await page.isVisible('#popover'), false);
        assert.strictEqual(await page.isVisible('#modal'), false);
        await tab(page, 'outputs');
        await page.fill('#protNote', 'IEMs – show 20:00');
        await page.click('#protectBar [data-act="protectSave"]');
        await page.waitForSelector('#protectBar .prot-mode', { state: 'detached' });
        const saved = await protection();
        assert.deepStrictEqual(saved.paths.slice().sort(), [OUT1, OUT2, XLR1, '/config/routing/OUT/5-8', UOUT5].sort());
        assert.strictEqual(saved.note, 'IEMs – show 20:00');
        assert.deepStrictEqual(await locked(page, `#main tr[data-path="${OUT2}"]`), [true]);

        // The show lock: every routing value is protected, and the bar says so.
        await page.click('#mixerBar [data-act="protectOpen"]');
        await page.check('#protShowLock');
        await page.click('#protectBar [data-act="protectSave"]');
        await page.waitForSelector('#mixerBar .showlock-on');
        assert.strictEqual((await protection()).showLock, true);
        assert.deepStrictEqual(await locked(page, '#main tr[data-path="/outputs/main/03/src"]'), [true]);
        h.assertClean(page);
      } finally {
        await page.context().close();
        await server.stop();
      }
    });

    await t.test(`the banner of a change at the console, with Restore (${lang})`, async () => {
      const { server, mixer, page, values, protection, optionOf } = await setup(browser, lang, [OUT1]);
      try {
        const was = (await values())[OUT1];
        const now = was === 9 ? 10 : 9;
        await h.sendOsc(mixer.port, OUT1, now);
        await page.waitForSelector('#protectBar .prot-alarm', { timeout: 5000 });
        // Values as the panel names them: the option, then the signal's name when it has one.
        const expected = text(lang, 'prot.alarm', { p: 'Out 1', was: optionOf(OUT1, was), now: optionOf(OUT1, now) + '§', t: '' });
        const shown = (await page.innerText('#protectBar .pa-text')).replace(/^⚠\s*/, '');
        const [head] = expected.split('§');
        assert.strictEqual(shown.slice(0, head.length), head);
        assert.match(shown, / — \d{1,2}:\d{2}:\d{2}$/);

        // A panel opened later still shows it.
        await page.reload();
        await page.waitForSelector('#protectBar .prot-alarm', { timeout: 10000 });

        // Restore: the protected value goes into the pending changes, the review asks for the tick.
        await page.click('#protectBar [data-act="alarmRestore"]');
        await page.click('#pendingBar [data-act="review"].warn');
        await page.waitForSelector('#modalBody #protConfirm');
        assert.strictEqual(await page.$eval('#doApply', (b) => b.disabled), true);
        await page.check('#protConfirm');
        await page.click('#doApply');
        await h.waitFor(async () => (await values())[OUT1] === was, { what: 'Out 1 restored' });
        // The value is back: the alarm closes by itself.
        await page.waitForSelector('#protectBar .prot-alarm', { state: 'detached', timeout: 5000 });

        // Accept: the console's value stays and the alarm is answered. (A desk change
        // within the same 60 ms batch as the restore's echo would leave no change to see.)
        await new Promise((resolve) => setTimeout(resolve, 500));
        await h.sendOsc(mixer.port, OUT1, now);
        await page.click('#protectBar [data-act="alarmAccept"]');
        await page.waitForSelector('#protectBar .prot-alarm', { state: 'detached', timeout: 5000 });
        assert.deepStrictEqual((await protection()).alarms, []);
        assert.strictEqual((await values())[OUT1], now);
        h.assertClean(page);
      } finally {
        await page.context().close();
        await server.stop();
      }
    });

    await t.test(`a preset's apply lists the protected routes it touches, unticked (${lang})`, async () => {
      const { server, cookie, mixer, page, values } = await setup(browser, lang, [OUT1]);
      try {
        const read = await values();
        const target = { [OUT1]: read[OUT1] === 20 ? 21 : 20, '/outputs/main/03/src': read['/outputs/main/03/src'] === 20 ? 21 : 20 };
        const part = { source: { label: 'Demo', ip: '127.0.0.1', port: mixer.port, name: 'X32-DEMO' }, sections: ['outputs'], values: target };
        const made = await h.api(server, 'POST', '/api/presets/import', { name: 'Show', parts: [part] }, cookie);
        assert.strictEqual(made.status, 201, made.text);
        await h.addViewer(server, cookie, { name: 'Engineer', password: 'engineer-pass-1', allowPresets: true });
        const engineer = await h.login(server, 'engineer-pass-1');
        const viewerPage = await h.openPanel(browser, server, { lang, cookie: engineer });

        for (const p of [viewerPage, page]) {
          await p.click('.topbar [data-view="presets"]');
          await p.locator('.preset-row', { hasText: 'Show' }).locator('[data-act="presetRestore"]').click();
          await p.waitForSelector('#modalBody .restore-dlg .prot-confirm');
          assert.strictEqual((await p.innerText('#modalBody .prot-confirm')).trim(), text(lang, 'prot.confirm', { x: 'Out 1' }));
          assert.strictEqual(await p.isChecked('#modalBody input[data-rprot]'), false);
          assert.strictEqual(await p.isDisabled('#rApply'), true);
        }
        // A viewer cannot give the confirmation.
        assert.strictEqual(await viewerPage.isDisabled('#modalBody input[data-rprot]'), true);
        await viewerPage.context().close();

        await page.check('#modalBody input[data-rprot]');
        assert.strictEqual(await page.isDisabled('#rApply'), false);
        await page.click('#rApply');
        await h.waitFor(async () => (await values())[OUT1] === target[OUT1], { what: 'the preset applied with the confirmation' });
        h.assertClean(page);
      } finally {
        await page.context().close();
        await server.stop();
      }
    });
  }
});
