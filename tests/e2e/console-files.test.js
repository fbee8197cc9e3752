'use strict';
// Console files in the panel against the real server and a demo console:
// open a file, see its differences and channel names, load them into the
// pending set and apply; save a file as a preset; download a console's file
// and open it again without a difference.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');

async function openPanel(browser, server, cookie, lang) {
  const page = await h.openPage(browser, server, { cookie, lang });
  await page.waitForFunction(() => window.S && S.schema && S.mixers.length === 1 && S.mixers[0].values &&
    Object.keys(S.mixers[0].values).length > 300 && document.querySelector('#main').dataset.key);
  return page;
}

async function toPresets(page) {
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('#main.view-presets .preset-list');
}

async function consoleValues(server, cookie) {
  return (await h.api(server, 'GET', '/api/mixers', undefined, cookie)).body[0].values;
}

async function openFile(page, file) {
  await page.locator('#sceneFile').setInputFiles(file);
  await page.waitForSelector('#modalBody .scene-dlg #sResult .restore-job');
}

const SHOW = [
  '#4.0# "Gościnny \\"A\\"" "Wieczór, scena B" %000000000 1      ',
  '/ch/01/eq/1 PEQ 124.7 +0.00 2.0',
  '/config/routing/IN AN9-16 AN1-8 A1-8 A9-16 AUX1-4',
  '/outputs/main/01 5 PRE OFF',
  '/ch/01/config "Stopa \\"K\\"" 1 RD 1',
  '/config/routing/CARD AN1-8 AN9-16 NOPE A9-16',
  '',
].join('\r\n');

test('console files', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-scene-'));
  t.after(async () => { await browser.close(); await server.stop(); fs.rmSync(tmp, { recursive: true, force: true }); });
  const { cookie } = await h.setupAdmin(server);
  const demo = await h.addDemo(server, cookie);

  await t.test('open a file, see the differences, load into pending and apply', async () => {
    const page = await openPanel(browser, server, cookie, 'en');
    await toPresets(page);
    await openFile(page, { name: 'guest.scn', mimeType: 'text/plain', buffer: Buffer.from(SHOW) });
    const dlg = page.locator('#modalBody .scene-dlg');
    assert.strictEqual(await dlg.locator('h2').innerText(), 'Console file: Gościnny "A"');
    assert.strictEqual(await dlg.locator('.scene-note').innerText(), 'Note: Wieczór, scena B');
    // Channel 1 takes In 01 on the demo console too, unless the console moved it meanwhile.
    const rows = (await dlg.locator('.diff-row').evaluateAll((els) => els.map((e) => e.dataset.path)))
      .filter((p) => p !== '/ch/01/config/source');
    assert.deepStrictEqual(rows, ['/config/routing/IN/1-8', '/config/routing/IN/9-16', '/outputs/main/01/src', '/outputs/main/01/pos']);
    // Two lines skipped, each reason with its line number.
    assert.match(await dlg.locator('.scene-skipped summary').innerText(), /Lines skipped: 2/);
    await dlg.locator('.scene-skipped summary').click();
    const reasons = await dlg.locator('.scene-skipped li').allInnerTexts();
    assert.deepStrictEqual(reasons, ['1× not routing (EQ, dynamics, mutes, …) (2)', '1× a value not in the list or out of range (6)']);
    // The channel name from the file beside the console's.
    const name = dlg.locator('.scene-names tr[data-path="/ch/01/config/name"]');
    assert.deepStrictEqual(await name.locator('th, td').allInnerTexts(), ['Ch 01', 'Stopa "K"', 'Kick']);
    assert.strictEqual(await name.getAttribute('class'), 'scene-name-diff');

    await page.click('#sLoad');
    await page.waitForSelector('#pendingBar:not([hidden])');
    const pending = await page.evaluate((id) => Object.assign({}, pendingOf(id)), demo.id);
    delete pending['/ch/01/config/source'];
    assert.deepStrictEqual(pending, { '/config/routing/IN/1-8': 1, '/config/routing/IN/9-16': 0, '/outputs/main/01/src': 5, '/outputs/main/01/pos': 6 });
    await page.click('#pendingBar [data-act="review"].warn');
    await page.click('#doApply');
    await h.waitFor(async () => {
      const v = await consoleValues(server, cookie);
      return v['/config/routing/IN/1-8'] === 1 && v['/config/routing/IN/9-16'] === 0 && v['/outputs/main/01/src'] === 5 &&
        v['/outputs/main/01/pos'] === 6;
    }, { what: 'the file applied on the console' });
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('save a file as a preset for the selected console (Polish)', async () => {
    const page = await openPanel(browser, server, cookie, 'pl');
    await toPresets(page);
    await openFile(page, { name: 'guest.scn', mimeType: 'text/plain', buffer: Buffer.from(SHOW) });
    assert.strictEqual(await page.locator('#modalBody .scene-dlg h2').innerText(), 'Plik konsoli: Gościnny "A"');
    assert.strictEqual(await page.locator('#modalBody .scene-note').innerText(), 'Notatka: Wieczór, scena B');
    await page.click('#sSave');
    await page.waitForSelector('#modal[hidden]', { state: 'attached' });
    const presets = (await h.api(server, 'GET', '/api/presets', undefined, cookie)).body;
    assert.strictEqual(presets.length, 1);
    assert.strictEqual(presets[0].name, 'Gościnny "A"');
    assert.strictEqual(presets[0].note, 'Wieczór, scena B');
    assert.strictEqual(presets[0].parts.length, 1);
    assert.strictEqual(presets[0].parts[0].source.ip, demo.ip);
    assert.deepStrictEqual(presets[0].parts[0].values, { '/config/routing/IN/1-8': 1, '/config/routing/IN/9-16': 0, '/config/routing/IN/17-24': 4,
      '/config/routing/IN/25-32': 5, '/config/routing/IN/AUX': 0, '/outputs/main/01/src': 5, '/outputs/main/01/pos': 6,
      '/ch/01/config/source': 1 });
    await page.waitForSelector('.preset-row [data-act="scenePart"]');
    h.assertClean(page);
    await page.context().close();
  });

  for (const form of ['scn', 'rou']) {
    await t.test(`download a console's ${form} file and open it again without a difference`, async () => {
      const page = await openPanel(browser, server, cookie, 'en');
      await page.click('#mixerBar [data-act="sceneDownload"]');
      await page.check(`#modalBody input[name="sceneForm"][value="${form}"]`);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#sDownload')]);
      assert.strictEqual(download.suggestedFilename(), `${demo.label.toLowerCase()}.${form}`);
      const file = path.join(tmp, download.suggestedFilename());
      await download.saveAs(file);
      const text = fs.readFileSync(file, 'utf8');
      // A scene starts with its name and note, a routing preset with its position, name and type.
      const header = form === 'scn' ? `#4.0# "${demo.label}" "" %000000000 1\n` : `#4.0# 0 "${demo.label}" 0 %0000000000000000 1\n`;
      assert.ok(text.startsWith(header), text.slice(0, 60));
      // The routing as the first test left it.
      assert.match(text, /\n\/config\/routing\/IN AN9-16 AN1-8 A1-8 A9-16 AUX1-4\n/);
      assert.match(text, /\n\/outputs\/main\/01 5 PRE OFF\n/);
      assert.strictEqual(/\n\/ch\/01\/config /.test(text), form === 'scn');
      // The demo console answers every node query, so nothing is left at a default.
      const toast = await page.locator('.toast').first().innerText();
      assert.match(toast, /^Downloaded /);
      assert.doesNotMatch(toast, /Default icon/);

      await toPresets(page);
      await openFile(page, file);
      const dlg = page.locator('#modalBody .scene-dlg');
      // The demo console moves a channel source by itself now and then: a
      // difference may only be such a source, and only where the console moved.
      const now = await consoleValues(server, cookie);
      const fileValues = await page.evaluate(() => sceneState.parsed.values);
      for (const p of await dlg.locator('.diff-row').evaluateAll((els) => els.map((e) => e.dataset.path))) {
        assert.match(p, /^\/ch\/\d\d\/config\/source$/);
        assert.notStrictEqual(now[p], fileValues[p]);
      }
      assert.strictEqual(await dlg.locator('.scene-name-diff').count(), 0);
      assert.strictEqual(await dlg.locator('.scene-skipped').count(), 0);
      h.assertClean(page);
      await page.context().close();
    });
  }

  await t.test('a stored preset part downloads as a routing preset', async () => {
    const page = await openPanel(browser, server, cookie, 'en');
    await toPresets(page);
    await page.click('.preset-row [data-act="scenePart"]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#sDownload')]);
    const text = fs.readFileSync(await download.path(), 'utf8');
    assert.strictEqual(download.suggestedFilename(), 'gościnny-a.rou');
    assert.strictEqual(text, '#4.0# 0 "Gościnny \\"A\\"" 0 %0000000000000000 1\n/config/routing/IN AN9-16 AN1-8 A1-8 A9-16 AUX1-4\n' +
      '/outputs/main/01 5 PRE OFF\n');
    const toast = await page.locator('.toast').first().innerText();
    assert.match(toast, /Left out, no value: \/config\/userrout\/out, \/config\/userrout\/in, \/config\/routing, /);
    assert.match(toast, /Default icon, colour or polarity on: \/outputs\/main\/01$/);
    h.assertClean(page);
    await page.context().close();
  });
});
