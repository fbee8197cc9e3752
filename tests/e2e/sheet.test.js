'use strict';
// The patch sheet against the demo console, in English and Polish: the three
// lists agree with the console's values after known changes (a block moved
// to AES50, a User In slot, an output's signal and tap, a User Out port), the
// pending-changes switch, live updates, names that are HTML or spreadsheet
// formulas, the CSV files byte for byte, printing, and the empty state.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');

const pad = (n) => String(n).padStart(2, '0');
const BLOCKS = ['1-8', '9-16', '17-24', '25-32'];

async function schemaEnums(server, cookie) {
  const r = await h.api(server, 'GET', '/api/schema', undefined, cookie);
  assert.strictEqual(r.status, 200, r.text);
  return r.body.enums;
}

function jackName(lang, prefix, n) {
  return { AN: text(lang, 'phys.local'), A: 'AES50-A', B: 'AES50-B', CARD: text(lang, 'phys.card') }[prefix] + ' ' + n;
}

// Where a channel source comes from, worked out from the console's values for
// the routing this test sets up (blocks of jacks or of User In slots, Aux In
// on its local jacks, internal sources): { text, jack } with jack the
// stage-box key ("AN:5") or null.
function origin(lang, values, enums, src) {
  if (src === 0) return { text: text(lang, 'common.off'), jack: null };
  const mode = values['/config/routing/routswitch'] === 1 ? 'PLAY' : 'IN';
  if (src <= 32) {
    const label = enums.IN_BLOCK[values[`/config/routing/${mode}/${BLOCKS[(src - 1) >> 3]}`]];
    const [, prefix, s] = /^([A-Z]+)(\d+)-\d+$/.exec(label);
    const n = +s + (src - 1) % 8;
    if (prefix !== 'UIN') return { text: jackName(lang, prefix, n), jack: prefix + ':' + n };
    const u = values['/config/userrout/in/' + pad(n)];
    if (u === 0) return { text: text(lang, 'phys.userInOff', { k: n }), jack: null };
    const [, p2, n2] = /^(AN|A|B|CARD)(\d+)$/.exec(enums.USER_IN[u]);
    return { text: `${jackName(lang, p2, +n2)} (User In ${n})`, jack: p2 + ':' + n2 };
  }
  if (src <= 38) return { text: text(lang, 'phys.auxInLocal', { k: src - 32 }), jack: 'AUX:' + (src - 32) };
  return { text: enums.CH_SOURCE[src], jack: null };
}

// The inputs and stage-box rows the console's values call for, as cell texts.
function expectedLists(lang, values, enums) {
  const inputs = [];
  const stage = {};
  const rows = [];
  for (let n = 1; n <= 32; n++) rows.push([`Ch ${pad(n)}`, `/ch/${pad(n)}/config`]);
  for (let n = 1; n <= 8; n++) rows.push([`AuxIn ${n}`, `/auxin/${pad(n)}/config`]);
  for (const [no, base] of rows) {
    const src = values[base + '/source'];
    const name = (values[base + '/name'] || '').trim();
    const o = origin(lang, values, enums, src);
    inputs.push([no, name, enums.CH_SOURCE[src], o.text]);
    if (o.jack) (stage[o.jack] = stage[o.jack] || []).push(no + (name ? ' · ' + name : ''));
  }
  const order = ['AN', 'A', 'B', 'CARD', 'AUX'];
  const blockName = { AN: text(lang, 'phys.local'), A: 'AES50-A', B: 'AES50-B', CARD: text(lang, 'phys.card'), AUX: 'Aux In' };
  const stageRows = Object.keys(stage).map((k) => k.split(':')).sort((a, b) => order.indexOf(a[0]) - order.indexOf(b[0]) || a[1] - b[1])
    .map(([p, n]) => [blockName[p], p === 'AUX' ? 'Aux In ' + n : jackName(lang, p, +n), stage[p + ':' + n].join('\n')]);
  return { inputs, stage: stageRows };
}

const tableCells = (page, name) => page.$$eval(`#main table.sheet-${name} tbody tr`,
  (trs) => trs.map((tr) => [...tr.cells].map((td) => td.innerText.replace(/^✱\s*/, '').trim())));

async function sheetPage(browser, lang, opts = {}) {
  const server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  let pageCookie = cookie;
  if (opts.viewer) {
    await h.addViewer(server, cookie, { name: 'Stage', password: 'viewer-pass-1' });
    pageCookie = await h.login(server, 'viewer-pass-1');
  }
  const page = await h.openPanel(browser, server, { lang, cookie: pageCookie, viewport: opts.viewport });
  await page.waitForSelector('#main .chtile');
  const enums = await schemaEnums(server, cookie);
  const values = async () => (await h.mixers(server, cookie)).find((m) => m.id === mixer.id).values;
  const apply = async (changes) => {
    const r = await h.api(server, 'POST', `/api/mixers/${mixer.id}/apply`, { changes }, cookie);
    assert.strictEqual(r.status, 200, r.text);
    assert.deepStrictEqual(r.body.failed, []);
  };
  const open = async () => {
    await page.click('#views [data-view="sheet"]');
    await page.waitForSelector('#main.view-sheet table.sheet-inputs');
  };
  return { server, cookie, mixer, page, enums, values, apply, open };
}

// Waits until the shown inputs and stage boxes are those the console's values
// call for (the demo console changes a channel source now and then, so the
// values are read again on every try).
async function assertListsMatchConsole(ctx, lang) {
  let last = null;
  await h.waitFor(async () => {
    const want = expectedLists(lang, await ctx.values(), ctx.enums);
    const got = { inputs: await tableCells(ctx.page, 'inputs'), stage: await tableCells(ctx.page, 'stage') };
    last = { want, got };
    return JSON.stringify(want) === JSON.stringify(got);
  }, { what: 'the sheet to show the console values' }).catch(() => {
    assert.deepStrictEqual(last.got, last.want);
  });
}

function outputRow(rows, port) {
  const row = rows.find((r) => r[0] === port);
  assert.ok(row, 'no row for ' + port);
  return row;
}

async function download(page, act) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(`#main [data-act="${act}"]`)]);
  return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
}

test('patch sheet', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  for (const lang of ['en', 'pl']) {
    await t.test(`the lists follow the console's routing (${lang})`, async () => {
      const ctx = await sheetPage(browser, lang);
      const { server, page, apply } = ctx;
      try {
        await apply({
          '/config/routing/IN/9-16': 4, // A1-8: channels 9-16 from AES50-A 1-8
          '/config/routing/IN/1-8': 20, // UIN1-8: channels 1-8 through User In 1-8
          '/config/userrout/in/01': 5, // User In 1 ← AN5
          '/config/userrout/in/02': 0, // User In 2 off
          '/ch/31/config/source': 9, // In 09 feeds channels 9 and 31
          '/ch/32/config/source': 41, // FX 1L: no jack
          '/outputs/main/03/src': 6, // MixBus 03
          '/outputs/main/03/pos': 6, // Pre Fader
          '/config/routing/CARD/1-8': 26, // UOUT1-8 on card 1-8
        });
        await ctx.open();
        assert.match(await page.innerText('#main .sheet-part:first-of-type h2'), new RegExp(text(lang, 'sheet.mode', { m: 'REC' })));
        await assertListsMatchConsole(ctx, lang);
        const outs = await tableCells(page, 'outputs');
        const ports = outs.map((r) => r[0]);
        const want = [];
        for (let n = 1; n <= 16; n++) want.push('XLR Out ' + n);
        for (let n = 1; n <= 48; n++) want.push('AES50-A ' + n);
        for (let n = 1; n <= 48; n++) want.push('AES50-B ' + n);
        for (let n = 1; n <= 32; n++) want.push('Card ' + n);
        for (let n = 1; n <= 16; n++) want.push('P16 ' + n);
        for (let n = 1; n <= 6; n++) want.push('Aux Out ' + n);
        want.push('AES L', 'AES R');
        assert.deepStrictEqual(ports, want);
        assert.deepStrictEqual(outputRow(outs, 'XLR Out 3'), ['XLR Out 3', 'MixBus 03 · Mon Vox', 'Pre Fader', 'Out 3']);
        assert.deepStrictEqual(outputRow(outs, 'AES50-A 3'), ['AES50-A 3', 'MixBus 03 · Mon Vox', 'Pre Fader', 'Out 3']);
        assert.deepStrictEqual(outputRow(outs, 'AES50-B 2'), ['AES50-B 2', jackName(lang, 'AN', 2), '', '']);
        assert.deepStrictEqual(outputRow(outs, 'Card 2'), ['Card 2', 'Main R', 'Post Fader', 'Out 2 → User Out 2']);
        assert.deepStrictEqual(outputRow(outs, 'P16 1'), ['P16 1', 'DirOut Ch 01 · Kick', 'Post Fader', '']);
        assert.deepStrictEqual(outputRow(outs, 'Aux Out 1'), ['Aux Out 1', 'OFF', 'Post Fader', '']);
        assert.deepStrictEqual(outputRow(outs, 'AES L'), ['AES L', 'Main L', 'Post Fader', '']);

        // PLAY mode: the channels come from the card, and the sheet says so.
        await apply({ '/config/routing/routswitch': 1 });
        await page.waitForFunction((m) => document.querySelector('#main .sheet-part h2').innerText.includes(m),
          text(lang, 'sheet.mode', { m: 'PLAY' }));
        await assertListsMatchConsole(ctx, lang);
        h.assertClean(page);
      } finally { await server.stop(); }
    });
  }

  await t.test('pending changes: off by default, then shown and marked', async () => {
    const { server, page, open, values } = await sheetPage(browser, 'en');
    try {
      await page.click('#views [data-view="outputs"]');
      const tap = '#main select[data-path="/outputs/main/05/pos"]';
      await page.focus(tap);
      await page.selectOption(tap, '2'); // Pre EQ
      await page.click('#views [data-view="inputs"]');
      await page.click('#main button.cell[data-path="/config/routing/IN/17-24"][data-v="10"]'); // B1-8
      await open();
      const state = () => page.innerText('#main .sheet-state');
      assert.strictEqual(await state(), text('en', 'sheet.readValues'));
      assert.strictEqual(await page.isChecked('#main [data-sheet-pending]'), false);
      assert.strictEqual(await page.locator('#main tr.changed').count(), 0);
      assert.strictEqual(outputRow(await tableCells(page, 'outputs'), 'XLR Out 5')[2], 'Post Fader');

      await page.check('#main [data-sheet-pending]');
      assert.strictEqual(await state(), text('en', 'sheet.withPending'));
      assert.strictEqual(outputRow(await tableCells(page, 'outputs'), 'XLR Out 5')[2], 'Pre EQ');
      const changedOut = await page.$$eval('#main table.sheet-outputs tr.changed td:first-child', (tds) => tds.map((td) => td.innerText));
      // Out 5 reaches XLR Out 5 and AES50-A 5 (the demo's OUT blocks).
      assert.deepStrictEqual(changedOut, ['✱ XLR Out 5', '✱ AES50-A 5']);
      const ch17 = await page.$eval('#main table.sheet-inputs tbody tr:nth-child(17)', (tr) => ({ cls: tr.className, text: tr.innerText }));
      assert.strictEqual(ch17.cls, 'changed');
      assert.match(ch17.text, /AES50-B 1/);
      // Planning only: the console keeps its values.
      assert.strictEqual((await values())['/outputs/main/05/pos'], 8);
      await page.uncheck('#main [data-sheet-pending]');
      assert.strictEqual(await page.locator('#main tr.changed').count(), 0);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('live names, HTML shown as text, CSV quoting and formulas, byte for byte', async () => {
    for (const lang of ['en', 'pl']) {
      const ctx = await sheetPage(browser, lang);
      const { server, page, mixer } = ctx;
      try {
        await ctx.open();
        const names = { 1: '=SUM(A1:A2)', 2: 'Kick, "in"', 3: '<b>Snare</b>', 4: '@Tom', 5: '+48V', 6: '-10 dB', 7: 'Łódź ąę', 8: 'Bass\nDI' };
        for (const [n, name] of Object.entries(names)) await h.sendOsc(mixer.port, `/ch/${pad(n)}/config/name`, name);
        await page.waitForFunction(() => /Łódź ąę/.test(document.querySelector('#main table.sheet-inputs').innerText));
        assert.strictEqual(await page.locator('#main table.sheet-inputs b').count(), 0);
        assert.strictEqual(await page.innerText('#main table.sheet-inputs tbody tr:nth-child(3) td:nth-child(2)'), '<b>Snare</b>');

        let last = null;
        await h.waitFor(async () => {
          const file = await download(page, 'csv-inputs');
          const { inputs } = expectedLists(lang, await ctx.values(), ctx.enums);
          const field = (s) => {
            const f = /^[=+\-@]/.test(s) ? "'" + s : s;
            return f !== s || /[",\n]/.test(f) ? '"' + f.replace(/"/g, '""') + '"' : f;
          };
          const head = [text(lang, 'sheet.no'), text(lang, 'common.name'), text(lang, 'ch.source'), text(lang, 'sp.physJack')];
          const want = '\uFEFF' + [head].concat(inputs).map((r) => r.map(field).join(',')).join('\r\n') + '\r\n';
          last = { got: file.bytes.toString('utf8'), want, name: file.name };
          return last.got === want;
        }, { what: 'the CSV to match the console' }).catch(() => assert.strictEqual(last.got, last.want));
        assert.strictEqual(last.name, 'demo-inputs.csv');
        const bytes = Buffer.from(last.got, 'utf8');
        assert.deepStrictEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
        // The literal lines of the tricky names (source and jack as the demo has them unless it moved them).
        assert.match(last.got, /\r\nCh 01,"'=SUM\(A1:A2\)",/);
        assert.match(last.got, /\r\nCh 02,"Kick, ""in""",/);
        assert.match(last.got, /\r\nCh 04,"'@Tom",/);
        assert.match(last.got, /\r\nCh 05,"'\+48V",/);
        assert.match(last.got, /\r\nCh 06,"'-10 dB",/);
        assert.match(last.got, /\r\nCh 08,"Bass\nDI",/);

        const outs = await download(page, 'csv-outputs');
        assert.strictEqual(outs.name, 'demo-outputs.csv');
        const lines = outs.bytes.toString('utf8').split('\r\n');
        assert.strictEqual(lines[0], '\uFEFF' + ['sheet.port', 'outs.signal', 'sheet.tap', 'sheet.via'].map((k) => text(lang, k)).join(','));
        assert.strictEqual(lines[3], 'XLR Out 3,MixBus 01 · Mon Git,Post Fader,Out 3');
        assert.strictEqual(lines.length, 1 + 168 + 1); // heading, one line per port, the last line's end
        const stage = await download(page, 'csv-stage');
        assert.strictEqual(stage.name, 'demo-stage.csv');
        assert.ok(stage.bytes.toString('utf8').startsWith('\uFEFF' + text(lang, 'sheet.block') + ','));
        h.assertClean(page);
      } finally { await server.stop(); }
    }
  });

  for (const lang of ['en', 'pl']) {
    await t.test(`printing: one console, every console, the controls hidden (${lang})`, async () => {
      const ctx = await sheetPage(browser, lang);
      const { server, cookie, page } = ctx;
      try {
        await h.addDemo(server, cookie);
        await page.waitForSelector('#mixerTabs .mixer-tab:nth-child(2)');
        await ctx.open();
        const shown = (sel) => page.$eval(sel, (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden');
        await page.emulateMedia({ media: 'print' });
        for (const sel of ['#stickyHead', '#main .sheet-controls', '#main [data-act="csv-inputs"]']) assert.strictEqual(await shown(sel), false, sel);
        assert.strictEqual(await shown('#main .sheet-head'), true);
        assert.strictEqual(await page.$eval('#main table.sheet-outputs tbody tr', (el) => getComputedStyle(el).breakInside), 'avoid');
        assert.strictEqual(await page.$eval('#main table.sheet-outputs thead', (el) => getComputedStyle(el).display), 'table-header-group');
        assert.strictEqual(await page.$eval('#main table.sheet td', (el) => getComputedStyle(el).color), 'rgb(0, 0, 0)');
        const onePdf = await page.pdf({ format: 'A4' });
        const pages = (pdf) => (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
        assert.ok(pages(onePdf) >= 2, 'the sheet of one console fills more than one page');
        await page.emulateMedia({ media: 'screen' });

        // Every console: one section each, the second on a page of its own.
        await page.evaluate(() => { window.print = () => { window.printed = (window.printed || 0) + 1; }; });
        await page.click('#main [data-act="print-all"]');
        assert.strictEqual(await page.evaluate(() => window.printed), 1);
        assert.strictEqual(await page.locator('#sheetPrint .sheet-console').count(), 2);
        assert.strictEqual(await page.locator('#sheetPrint [data-act]').count(), 0);
        await page.emulateMedia({ media: 'print' });
        assert.strictEqual(await shown('#main'), false);
        assert.strictEqual(await shown('#sheetPrint'), true);
        assert.strictEqual(await page.$eval('#sheetPrint .sheet-console:nth-child(2)', (el) => getComputedStyle(el).breakBefore), 'page');
        const allPdf = await page.pdf({ format: 'Letter' });
        assert.ok(pages(allPdf) > pages(onePdf), 'two consoles print on more pages than one');
        // After printing the page is as before.
        await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
        assert.strictEqual(await page.locator('#sheetPrint').count(), 0);
        assert.strictEqual(await shown('#main'), true);
        h.assertClean(page);
      } finally { await server.stop(); }
    });
  }

  await t.test('a console without values: the empty state, no lists to download; a viewer sees the sheet', async () => {
    const ctx = await sheetPage(browser, 'en', { viewer: true, viewport: { width: 768, height: 1024 } });
    const { server, cookie, page } = ctx;
    try {
      await ctx.open();
      assert.ok(await page.locator('#main table.sheet-outputs tbody tr').count() > 0);
      // The wide tables scroll in their own box, not the page.
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
      const r = await h.api(server, 'POST', '/api/mixers', { ip: '127.0.0.1', port: await h.freePort(), label: 'Off', force: true }, cookie);
      assert.strictEqual(r.status, 201, r.text);
      await page.click(`#mixerTabs [data-mixer="${r.body.id}"]`);
      await page.waitForSelector('#main [data-empty]');
      assert.strictEqual(await page.locator('#main [data-act^="csv-"]').count(), 0);
      assert.strictEqual(await page.locator('#main table.sheet').count(), 0);
      h.assertClean(page);
    } finally { await server.stop(); }
  });
});
