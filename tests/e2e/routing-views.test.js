'use strict';
// The seven routing views against the demo console, in English and Polish:
// they render without script errors, and show what the console has (physical
// origins, User In chains, named buses, parameters without a reply, a pending
// mode switch).
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');

const VIEWS = {
  overview: { sel: '.node.dst', n: 25 },
  inputs: { sel: '.matrix .mx-row', n: 10 },
  outblocks: { sel: '.matrix .mx-row', n: 20 },
  outputs: { sel: 'table.list tbody tr', n: 42 },
  channels: { sel: 'table.list tbody tr', n: 40 },
  user: { sel: 'table.list tbody tr', n: 80 },
  config: { sel: '.cfg-box', n: 17 },
};

// A dictionary key that was not found shows up as the key itself.
const RAW_KEY = /\b(ov|in|ob|outs|ch|user|cfg|common|sp|phys|pv|review|pending|fam|chip)\.[a-z][A-Za-z]+\b/;

async function tab(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function demoPage(browser, lang) {
  const server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  const page = await h.openPage(browser, server, { lang, cookie });
  await page.waitForSelector('#main.view-overview .chtile');
  const apply = async (changes) => {
    const r = await h.api(server, 'POST', `/api/mixers/${mixer.id}/apply`, { changes }, cookie);
    assert.strictEqual(r.status, 200, r.text);
    assert.deepStrictEqual(r.body.failed, []);
  };
  return { server, cookie, mixer, page, apply };
}

test('routing views', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  for (const lang of ['en', 'pl']) {
    await t.test(`every view renders its rows (${lang})`, async () => {
      const { server, page } = await demoPage(browser, lang);
      try {
        for (const [view, want] of Object.entries(VIEWS)) {
          await tab(page, view);
          assert.strictEqual(await page.locator('#main ' + want.sel).count(), want.n, view);
          const shown = await page.innerText('#main');
          assert.doesNotMatch(shown, RAW_KEY, view);
        }
        await tab(page, 'overview');
        // One curve per target once the frame after the render has run.
        await page.waitForFunction(() => document.querySelectorAll('#main .flow-lines path').length === 25);
        assert.match(await page.innerText('#main'), new RegExp(text(lang, 'ov.chmap')));
        await tab(page, 'config');
        assert.match(await page.innerText('#main'), new RegExp(text(lang, 'cfg.settings')));
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`physical origins, User In chain and usage, named buses (${lang})`, async () => {
      const { server, page, apply, mixer } = await demoPage(browser, lang);
      try {
        const tile9 = '#main .chtile[data-path="/ch/09/config/source"] .ct-origin';
        assert.strictEqual(await page.innerText(tile9), text(lang, 'phys.local') + ' 9');
        await apply({ '/config/routing/IN/9-16': 4 }); // A1-8
        await page.waitForFunction((sel) => document.querySelector(sel).innerText === 'AES50-A 1', tile9);

        await apply({ '/config/routing/IN/1-8': 20, '/config/userrout/in/01': 5 }); // UIN1-8, User In 1 ← AN5
        await tab(page, 'channels');
        await page.waitForFunction(() => /UIN1-8/.test(document.querySelector('#main tr[data-path="/ch/01/config/source"]').innerText));
        const chain = await page.$$eval('#main tr[data-path="/ch/01/config/source"] .sigpath .chip', (els) => els.map((e) => e.innerText));
        assert.deepStrictEqual(chain, [text(lang, 'phys.local') + ' 5', 'User In 1', text(lang, 'sp.block', { label: 'UIN1-8' }), 'In 01']);
        const whole = await page.$eval('#main tr[data-path="/ch/01/config/source"] .sigpath', (el) => el.textContent.replace(/\s+/g, ' '));
        assert.match(whole, /In 01 → Ch 01$/);

        await tab(page, 'user');
        const usage = await page.$eval('#main tr[data-path="/config/userrout/in/01"] td:last-child', (el) => el.innerText);
        assert.strictEqual(usage, 'Ch 1');
        const unused = await page.$eval('#main tr[data-path="/config/userrout/in/09"] td:last-child', (el) => el.innerText);
        assert.strictEqual(unused, text(lang, 'common.unused'));

        await tab(page, 'outputs');
        const chipOf = (path) => page.$eval(`#main tr[data-path="${path}"] .chip`, (el) => el.innerText);
        assert.strictEqual(await chipOf('/outputs/main/03/src'), 'MixBus 01 · Mon Git');
        assert.strictEqual(await chipOf('/outputs/main/09/src'), 'MixBus 07');
        // A name typed at the desk is shown as text, never as markup.
        await h.sendOsc(mixer.port, '/bus/07/config/name', '<b>Fx</b> & "x"');
        await page.waitForFunction(() => /Fx/.test(document.querySelector('#main tr[data-path="/outputs/main/09/src"] .chip').textContent));
        assert.strictEqual(await chipOf('/outputs/main/09/src'), 'MixBus 07 · <b>Fx</b> & "x"');
        assert.strictEqual(await page.locator('#main tr[data-path="/outputs/main/09/src"] .chip b').count(), 0);
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`option picker from the overview (${lang})`, async () => {
      const { server, page } = await demoPage(browser, lang);
      try {
        const target = '#main .node.dst[data-path="/config/routing/AES50B/1-8"]';
        const open = async () => {
          await page.click(target);
          await page.waitForSelector('#popover:not([hidden]) [data-pick]');
        };
        await open();
        const box = await page.$eval('#popover', (el) => { const r = el.getBoundingClientRect(); return { l: r.left, t: r.top, r: r.right, b: r.bottom }; });
        const size = page.viewportSize();
        assert.ok(box.l >= 8 && box.t >= 8 && box.r <= size.width - 8 && box.b <= size.height - 8, JSON.stringify(box));
        assert.strictEqual(await page.innerText('#popover [data-pick].sel'), 'AN1-8');
        await page.keyboard.press('Escape');
        assert.ok(await page.isHidden('#popover'));
        await open();
        await page.click('#main .ov-flows .hint');
        assert.ok(await page.isHidden('#popover'));
        await open();
        await page.click('#popover [data-pick="20"]'); // OUT1-8
        assert.ok(await page.isHidden('#popover'));
        assert.match(await page.getAttribute(target, 'class'), /\bpending\b/);
        assert.match(await page.innerText(target), /OUT1-8/);
        await page.waitForFunction(() => document.querySelectorAll('#main .flow-lines path[stroke-dasharray]').length === 1);

        await page.click('#main .chtile[data-path="/ch/03/config/source"]');
        await page.click('#popover [data-pick="0"]');
        assert.match(await page.getAttribute('#main .chtile[data-path="/ch/03/config/source"]', 'class'), /\bpending\b/);
        assert.strictEqual(await page.innerText('#pendingBar .pb-text'), text(lang, 'pending.bar', { n: 2, nb: 2, x: 'Demo' }).replace(/<[^>]+>/g, ''));
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`matrices keep their horizontal scroll when the view is rebuilt (${lang})`, async () => {
      const server = await h.startServer();
      try {
        const { cookie } = await h.setupAdmin(server);
        const mixer = await h.addDemo(server, cookie);
        const page = await h.openPanel(browser, server, { lang, cookie, viewport: { width: 900, height: 600 } });
        await page.waitForSelector('#main .chtile');
        await tab(page, 'outblocks');
        const scrolls = () => page.$$eval('#main .matrix-wrap', (els) => els.map((e) => e.scrollLeft));
        // The first matrix is in view, the last one far below it.
        await page.$eval('#main .matrix-wrap', (el) => { el.scrollLeft = 60; });
        await page.$$eval('#main .matrix-wrap', (els) => { els[els.length - 1].scrollLeft = 40; });
        const before = await scrolls();
        assert.strictEqual(before[0], 60);
        assert.strictEqual(before[before.length - 1], 40);
        await h.sendOsc(mixer.port, '/config/routing/AES50A/41-48', 3); // AN25-32, pushed by the console
        await page.waitForSelector('#main .mx-row[data-path="/config/routing/AES50A/41-48"] .cell.cur[data-v="3"]', { state: 'attached' });
        assert.deepStrictEqual(await scrolls(), before);
        // The page's own edit rebuilds the view too.
        await page.click('#main .mx-row[data-path="/config/routing/OUT/1-4"] .cell[data-v="8"]');
        assert.deepStrictEqual(await scrolls(), before);
        h.assertClean(page);
      } finally { await server.stop(); }
    });

    await t.test(`parameters without a reply; the pending mode switch (${lang})`, async () => {
      const { server, cookie, mixer, page } = await demoPage(browser, lang);
      try {
        // The console answers these two with text instead of a number.
        await h.sendOsc(mixer.port, '/-prefs/clockrate', 'x');
        await h.sendOsc(mixer.port, '/config/linkcfg/eq', 'x');
        const r = await h.api(server, 'POST', `/api/mixers/${mixer.id}/scan`, {}, cookie);
        assert.strictEqual(r.status, 200);
        await page.reload();
        await page.waitForSelector('#main .chtile');
        await tab(page, 'config');
        const noReply = text(lang, 'cfg.noReply');
        assert.strictEqual(await page.innerText('#main .cfg-box[data-path="/-prefs/clockrate"] .noreply'), noReply);
        assert.strictEqual(await page.locator('#main input[name="/-prefs/clockrate"]').count(), 0);
        assert.strictEqual(await page.innerText('#main .cfg-check[data-path="/config/linkcfg/eq"]'), 'EQ: ' + noReply);
        assert.strictEqual(await page.locator('#main input[name="/-prefs/clocksource"]').count(), 4);

        await tab(page, 'inputs');
        await page.click('#main [data-set="/config/routing/routswitch"][data-v="1"]');
        const play = page.locator('#main [data-set="/config/routing/routswitch"][data-v="1"]');
        assert.match(await play.getAttribute('class'), /primary.*warn|warn.*primary/);
        const heads = await page.$$eval('#main .panel h2', (els) => els.map((e) => e.innerText));
        const active = text(lang, 'common.active');
        assert.ok(heads.some((x) => /– REC/.test(x) && x.includes(active)), heads.join(' | '));
        assert.ok(heads.some((x) => /– PLAY/.test(x) && !x.includes(active)), heads.join(' | '));
        await tab(page, 'overview');
        assert.strictEqual(await page.innerText('#main .ov-flows .panel h2 .badge'), text(lang, 'common.mode', { m: 'PLAY' }));
        assert.match(await page.innerText('#main .node.dst[data-path="/config/routing/PLAY/1-8"]'), /CARD1-8/);
        assert.strictEqual(await page.locator('#main .node.dst[data-path="/config/routing/IN/1-8"]').count(), 0);
        // Channel 1 now comes from the card through the PLAY block.
        assert.strictEqual(await page.innerText('#main .chtile[data-path="/ch/01/config/source"] .ct-origin'), text(lang, 'phys.card') + ' 1');
        const values = (await h.api(server, 'GET', '/api/mixers', undefined, cookie)).body[0].values;
        assert.strictEqual(values['/config/routing/routswitch'], 0);
        h.assertClean(page);
      } finally { await server.stop(); }
    });
  }
});
