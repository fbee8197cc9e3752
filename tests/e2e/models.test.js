'use strict';
// Demo consoles of the smaller models: the Connections view draws only the
// local jacks the desk has, the patch sheet (screen and CSV) lists only its
// real sockets, Console inputs and Physical outputs grey what reaches
// missing jacks (still choosable), the review dialog warns about such
// changes, and a console of unknown model is said to be one.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./lib/harness');

async function showConsole(page, id, view) {
  await page.click(`#mixerTabs [data-mixer="${id}"]`);
  await page.waitForSelector(`.mixer-tab.active[data-mixer="${id}"]`);
  await page.click(`#views [data-view="${view}"]`);
  const ready = { patch: '#main.view-patch #patch .prow', sheet: '#main.view-sheet table.sheet-outputs' };
  await page.waitForSelector(ready[view] || `#main.view-${view} .matrix`);
}

// What the Connections view draws of the local jacks.
const localRows = (page) => page.evaluate(() => ({
  cards: [...document.querySelectorAll('#patch .pcard')].map((c) => c.dataset.card),
  inputs: [...document.querySelectorAll('#patch .prow.src[data-pin^="AN:"]')].map((r) => r.dataset.pin),
  xlrOut: [...document.querySelectorAll('#patch .prow.dst[data-path^="/config/routing/OUT/"]')].map((r) => r.dataset.path.slice(20)),
  p16: document.querySelectorAll('#patch .prow.src[data-pin^="P16:"]').length,
  localSub: (document.querySelector('#patch [data-card="src:local"] small') || {}).textContent,
  targets: [...document.querySelectorAll('#patch .prow.dst[data-path^="/config/routing/IN/"]')]
    .map((r) => [r.dataset.path, r.querySelector('small').textContent, r.classList.contains('absent')]),
}));

// The greyed option heads of the first matrix of a list, and the greyed rows
// of the view with their note.
const absentMarks = (page) => page.evaluate(() => {
  const first = document.querySelector('#main .matrix');
  return {
    options: [...first.querySelectorAll('.mx-opt.absent')].map((o) => o.textContent),
    cells: [...first.querySelector('.mx-row').querySelectorAll('.cell.absent')].map((c) => +c.dataset.v),
    rows: [...document.querySelectorAll('#main .mx-row.absent')].map((r) => [r.dataset.path, r.querySelector('.io-absent').textContent]),
  };
});

const column = (page, name, col) => page.$$eval(`#main table.sheet-${name} tbody tr`,
  (trs, c) => trs.map((tr) => tr.cells[c].innerText.trim()), col);

test('smaller models', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());
  const server = await h.startServer();
  t.after(() => server.stop());
  const { cookie } = await h.setupAdmin(server);
  const rack = await h.addDemo(server, cookie, 'X32RACK');
  const core = await h.addDemo(server, cookie, 'X32CORE');
  const compact = await h.addDemo(server, cookie, 'X32C');
  const full = await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { lang: 'en', cookie });

  await t.test('Connections draws only the local jacks of the model', async () => {
    const cases = [
      [rack, { missing: /^← AN(17|25)-/, inputs: ['AN:0', 'AN:1'], xlrOut: ['1-4', '5-8'], localSub: 'XLR AN 1-16', local: true }],
      [core, { missing: /^← AN\d/, inputs: [], xlrOut: [], localSub: undefined, local: false }],
      [full, { missing: /^$/, inputs: ['AN:0', 'AN:1', 'AN:2', 'AN:3'], xlrOut: ['1-4', '5-8', '9-12', '13-16'], localSub: 'XLR AN 1-32', local: true }],
    ];
    for (const [mixer, want] of cases) {
      await showConsole(page, mixer.id, 'patch');
      const got = await localRows(page);
      assert.deepStrictEqual(got.inputs, want.inputs, mixer.info.model);
      assert.deepStrictEqual(got.xlrOut, want.xlrOut, mixer.info.model);
      assert.strictEqual(got.localSub, want.localSub, mixer.info.model);
      assert.strictEqual(got.cards.includes('src:local'), want.local);
      assert.strictEqual(got.cards.includes('out:outblocks.xlr'), want.xlrOut.length > 0);
      // Aux jacks and P16 are on every model of the table.
      assert.ok(got.cards.includes('src:aux') && got.cards.includes('out:auxjack'));
      assert.strictEqual(got.p16, 2);
      // Input blocks fed from missing local jacks are marked.
      assert.deepStrictEqual(got.targets.filter((r) => r[2]).map((r) => r[0]),
        got.targets.filter((r) => want.missing.test(r[1])).map((r) => r[0]), mixer.info.model);
    }
  });

  await t.test('the patch sheet and its CSV list only the sockets of an X32 Compact', async () => {
    await showConsole(page, compact.id, 'sheet');
    const ports = await column(page, 'outputs', 0);
    const xlr = ports.filter((p) => /^XLR Out /.test(p));
    assert.deepStrictEqual(xlr, [1, 2, 3, 4, 5, 6, 7, 8].map((n) => 'XLR Out ' + n));
    // The AES50, card, P16, aux and AES/EBU ports stay.
    assert.strictEqual(ports.length, 8 + 48 + 48 + 32 + 16 + 6 + 2);
    const stageJacks = await column(page, 'stage', 1);
    const local = stageJacks.filter((j) => /^Local /.test(j)).map((j) => +j.slice(6));
    assert.ok(local.every((n) => n >= 1 && n <= 16), stageJacks.join(', '));
    // Every channel keeps its row, with the source it is given.
    assert.strictEqual((await column(page, 'inputs', 0)).length, 40);

    // The sheet's head and the console bar name the model, not its code.
    assert.match(await page.textContent('#main .sheet-meta'), /^X32 Compact · /);
    assert.match(await page.textContent('#mixerBar .meta'), /X32 Compact “[^”]*” · FW /);
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#main [data-act="csv-outputs"]')]);
    const csv = fs.readFileSync(await file.path(), 'utf8').replace(/^\uFEFF/, '').trimEnd().split('\r\n');
    assert.deepStrictEqual(csv.slice(1).map((l) => l.split(',')[0]), ports);
  });

  await t.test('Console inputs and Physical outputs grey what reaches missing jacks', async () => {
    const an = (blocks) => blocks.map((b) => 'AN' + b);
    const cases = [
      [rack, 'inputs', { options: an(['17-24', '25-32']), cells: [2, 3], rows: [] }],
      [core, 'inputs', { options: an(['1-8', '9-16', '17-24', '25-32']), cells: [0, 1, 2, 3], rows: [] }],
      [full, 'inputs', { options: [], cells: [], rows: [] }],
      [rack, 'outblocks', { options: ['AN17-20', 'AN21-24', 'AN25-28', 'AN29-32'].filter((_, i) => i % 2 === 0), cells: null,
        rows: ['9-12', '13-16'].map((b) => ['/config/routing/OUT/' + b, 'no sockets on X32 Rack']) }],
      // One matrix per value list: XLR Out 1-4 and 9-12 share theirs.
      [core, 'outblocks', { options: null, cells: null,
        rows: ['1-4', '9-12', '5-8', '13-16'].map((b) => ['/config/routing/OUT/' + b, 'no sockets on X32 Core']) }],
    ];
    for (const [mixer, view, want] of cases) {
      await showConsole(page, mixer.id, view);
      const got = await absentMarks(page);
      const what = mixer.info.model + ' ' + view;
      if (want.options) assert.deepStrictEqual(got.options, want.options, what);
      if (want.cells) assert.deepStrictEqual(got.cells, want.cells, what);
      assert.deepStrictEqual(got.rows, want.rows, what);
    }
  });

  await t.test('the review dialog lists changes that use missing jacks, in both languages', async () => {
    await showConsole(page, rack.id, 'inputs');
    const row = '#main .mx-row[data-path="/config/routing/IN/9-16"]';
    // A greyed option stays choosable.
    await page.click(`${row} .cell.absent[data-v="2"]`);
    await page.click('#main .mx-row[data-path="/config/routing/IN/1-8"] .cell[data-v="4"]');
    await showConsole(page, rack.id, 'outblocks');
    await page.click('#main .mx-row[data-path="/config/routing/OUT/13-16"] .cell[data-v="1"]');
    const warned = async (p) => {
      await p.click('#pendingBar [data-act="review"]');
      await p.waitForSelector('.modal .diff-list');
      const list = await p.$$eval('.modal .io-warn li', (lis) => lis.map((li) => li.dataset.path));
      const head = await p.$eval('.modal .io-warn p', (el) => el.textContent).catch(() => null);
      return { list, head };
    };
    const en = await warned(page);
    assert.deepStrictEqual(en.list, ['/config/routing/IN/9-16', '/config/routing/OUT/13-16']);
    assert.match(en.head, /the X32 Rack does not have/);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#modal', { state: 'hidden' });

    await page.evaluate(() => I18N.setLang('pl'));
    const pl = await warned(page);
    assert.deepStrictEqual(pl.list, en.list);
    assert.match(pl.head, /których nie ma X32 Rack/);
    await page.keyboard.press('Escape');
    await page.evaluate(() => I18N.setLang('en'));
  });

  await t.test('a console of unknown model is said to be one and drawn as the full-size desk', async () => {
    // A demo console whose stored model the table does not know.
    const other = await h.startServer();
    const admin = await h.setupAdmin(other);
    await h.addDemo(other, admin.cookie, 'X32RACK');
    await other.stop();
    const file = path.join(other.dataDir, 'mixers.json');
    fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace('"X32RACK"', '"X99"'));
    const again = await h.startServer({ dataDir: other.dataDir });
    t.after(() => again.stop());
    const cookie2 = await h.login(again);
    const [odd] = await h.mixers(again, cookie2);
    assert.strictEqual(odd.io.known, false);
    for (const [lang, note] of [['en', 'The console model is unknown'], ['pl', 'Model konsoli jest nieznany']]) {
      const p = await h.openPanel(browser, again, { lang, cookie: cookie2 });
      await showConsole(p, odd.id, 'patch');
      assert.ok((await p.textContent('#main .io-unknown')).startsWith(note));
      assert.strictEqual((await localRows(p)).inputs.length, 4);
      await showConsole(p, odd.id, 'inputs');
      assert.ok((await p.textContent('#main .io-unknown')).startsWith(note));
      assert.deepStrictEqual((await absentMarks(p)).options, []);
      await p.close();
    }
  });

  await t.test('the add dialog adds a demo console of the chosen model', async () => {
    await page.click('#addMixerBtn');
    await page.waitForSelector('#demoForm');
    const offered = await page.$$eval('#demoForm option', (os) => os.map((o) => o.value + '=' + o.textContent));
    assert.ok(offered.includes('X32RACK=X32 Rack') && offered.includes('M32C=M32C'), offered.join(', '));
    const before = (await h.mixers(server, cookie)).length;
    await page.selectOption('#demoForm select', 'M32R');
    await page.click('#demoForm button[type="submit"]');
    await page.waitForSelector('#modal', { state: 'hidden' });
    await h.waitFor(async () => {
      const list = await h.mixers(server, cookie);
      return list.length === before + 1 && list[before].info && list[before].info.model === 'M32R';
    }, { what: 'an M32R demo console' });
  });
});
