'use strict';
// The presets view against the real server and two demo consoles: saving,
// live list, export/import round trip, refused files, restore through the
// pending set and at once, and what viewers may do with presets.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');

// Paths changed on the consoles after a preset was saved (sections inputs and outputs).
const PATHS = ['/config/routing/IN/1-8', '/config/routing/IN/9-16', '/outputs/main/01/src'];

async function openPresets(browser, server, cookie, mixers, lang = 'en') {
  const page = await h.openPage(browser, server, { cookie, lang });
  await page.waitForFunction((n) => window.S && S.schema && S.mixers.length === n && document.querySelector('#main').dataset.key, mixers);
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('#main.view-presets .preset-list');
  return page;
}

async function getPresets(server, cookie) {
  const r = await h.api(server, 'GET', '/api/presets', undefined, cookie);
  assert.strictEqual(r.status, 200);
  return r.body;
}

async function mixerValues(server, cookie, id) {
  const r = await h.api(server, 'GET', '/api/mixers', undefined, cookie);
  return r.body.find((m) => m.id === id).values;
}

// Changes PATHS on a console to valid values `shift` steps away from `base`
// (default: what the console has); returns the new values.
async function disturb(server, cookie, schema, mixer, shift, base) {
  const values = base || await mixerValues(server, cookie, mixer.id);
  const changes = {};
  for (const p of PATHS) {
    const param = schema.params.find((x) => x.path === p);
    const n = schema.enums[param.enum].length;
    changes[p] = (values[p] + shift) % n;
  }
  const r = await h.api(server, 'POST', `/api/mixers/${mixer.id}/apply`, { changes }, cookie);
  assert.strictEqual(r.status, 200, r.text);
  assert.strictEqual(r.body.applied, PATHS.length);
  return changes;
}

// Waits until a page has received the given values of a mixer.
function pageHas(page, id, values) {
  return page.waitForFunction(([mid, vals]) => {
    const m = S.mixers.find((x) => x.id === mid);
    return m && Object.keys(vals).every((p) => m.values[p] === vals[p]);
  }, [id, values]);
}

function sameValues(actual, expected) {
  for (const [p, v] of Object.entries(expected)) assert.strictEqual(actual[p], v, p);
}

async function toastText(page, re) {
  const t = page.locator('.toast', { hasText: re });
  await t.first().waitFor();
  return t.first().textContent();
}

test('presets panel', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-presets-'));
  t.after(async () => { await browser.close(); await server.stop(); fs.rmSync(tmp, { recursive: true, force: true }); });
  const { cookie } = await h.setupAdmin(server);
  const demo1 = await h.addDemo(server, cookie);
  const demo2 = await h.addDemo(server, cookie);
  const schema = (await h.api(server, 'GET', '/api/schema', undefined, cookie)).body;

  await t.test('save from two consoles, live in a second browser, export, delete, import', async () => {
    const a = await openPresets(browser, server, cookie, 2);
    const b = await openPresets(browser, server, cookie, 2);
    assert.strictEqual(await b.locator('.preset-list').textContent().then((x) => x.includes('No presets.')), true);

    const form = a.locator('#presetForm');
    await form.locator('input[name="name"]').fill('Konferencja – sala Ź');
    await form.locator('input[name="note"]').fill('both rooms');
    // The current mixer is ticked; tick the other one too. Config is not ticked by default.
    assert.strictEqual(await form.locator(`input[name="mix"][value="${demo1.id}"]`).isChecked(), true);
    assert.strictEqual(await form.locator('input[name="sec"][value="config"]').isChecked(), false);
    await form.locator(`input[name="mix"][value="${demo2.id}"]`).check();
    // The demo consoles change channel sources by themselves now and then:
    // leave that section out so that the comparisons below stay exact.
    await form.locator('input[name="sec"][value="channels"]').uncheck();
    await form.locator('button[type="submit"]').click();
    assert.match(await toastText(a, /Preset saved/), /Preset saved \(2 mixers\)\./);
    // Name and note are emptied, the ticks stay.
    await a.waitForFunction(() => document.querySelector('#presetForm input[name="name"]').value === '');
    assert.strictEqual(await form.locator(`input[name="mix"][value="${demo2.id}"]`).isChecked(), true);

    // The second browser shows it without a reload.
    const rowB = b.locator('.preset-row', { hasText: 'Konferencja – sala Ź' });
    await rowB.waitFor();
    assert.match(await rowB.textContent(), /2 mixers/);
    assert.match(await rowB.textContent(), /from mixers Demo, Demo 2/);
    assert.match(await rowB.textContent(), /both rooms/);

    const saved = await getPresets(server, cookie);
    assert.strictEqual(saved.length, 1);
    assert.strictEqual(saved[0].parts.length, 2);
    assert.deepStrictEqual(saved[0].parts.map((p) => p.source.port), [demo1.port, demo2.port]);
    assert.deepStrictEqual(saved[0].parts[0].sections, ['inputs', 'outblocks', 'outputs', 'user']);

    // Export: the file name keeps Polish letters, the content is the record.
    const row = a.locator('.preset-row', { hasText: 'Konferencja – sala Ź' });
    const [download] = await Promise.all([a.waitForEvent('download'), row.locator('[data-act="presetExport"]').click()]);
    assert.strictEqual(download.suggestedFilename(), 'x32-preset-konferencja-sala-ź.json');
    const file = path.join(tmp, 'one.json');
    await download.saveAs(file);
    const text = fs.readFileSync(file, 'utf8');
    assert.deepStrictEqual(JSON.parse(text), saved[0]);
    assert.match(text, /^\{\n {2}"id"/);

    // Delete asks first; Cancel keeps it.
    await row.locator('[data-act="presetDelete"]').click();
    await a.locator('#modalBody').getByText('“Konferencja – sala Ź” will be permanently deleted.').waitFor();
    await a.locator('#modalBody [data-close]').click();
    assert.strictEqual((await getPresets(server, cookie)).length, 1);
    await row.locator('[data-act="presetDelete"]').click();
    await a.locator('[data-confirm-ok]').click();
    await b.locator('.preset-list', { hasText: 'No presets.' }).waitFor();
    assert.strictEqual((await getPresets(server, cookie)).length, 0);

    // Import the exported file: the preset is back with a new id.
    await a.locator('#importFile').setInputFiles(file);
    assert.match(await toastText(a, /Imported/), /Imported 1 preset\./);
    const back = await getPresets(server, cookie);
    assert.strictEqual(back.length, 1);
    assert.notStrictEqual(back[0].id, saved[0].id);
    assert.deepStrictEqual(back[0].parts, saved[0].parts);
    assert.strictEqual(back[0].name, saved[0].name);
    await b.locator('.preset-row', { hasText: 'Konferencja – sala Ź' }).waitFor();

    // Export all: dated file with the list.
    const [all] = await Promise.all([a.waitForEvent('download'), a.click('[data-act="presetExportAll"]')]);
    assert.match(all.suggestedFilename(), /^x32-presety-\d{4}-\d{2}-\d{2}\.json$/);
    assert.strictEqual(all.suggestedFilename().slice(12, 22), new Date().toISOString().slice(0, 10));

    // Broken files are refused with their message and import nothing; the
    // same file can be chosen again at once.
    for (let i = 0; i < 2; i++) {
      await a.locator('#importFile').setInputFiles({ name: 'broken.json', mimeType: 'application/json', buffer: Buffer.from('{"name": "x", ') });
      assert.strictEqual(await toastText(a, /Import failed/), 'Import failed: Invalid JSON');
      await a.evaluate(() => document.querySelectorAll('.toast').forEach((e) => e.remove()));
    }
    await a.locator('#importFile').setInputFiles({ name: 'bad.json', mimeType: 'application/json',
      buffer: Buffer.from(JSON.stringify([{ name: 'fine', parts: [{ values: {} }] }, { name: 'bad', parts: [] }])) });
    assert.strictEqual(await toastText(a, /Import failed/), 'Import failed: Invalid preset');
    assert.strictEqual((await getPresets(server, cookie)).length, 1);

    h.assertClean(a);
    h.assertClean(b);
    await a.context().close();
    await b.context().close();
  });

  await t.test('the save form keeps its entries across live re-renders', async () => {
    const page = await openPresets(browser, server, cookie, 2);
    const name = page.locator('#presetForm input[name="name"]');
    await name.fill('Half typed');
    await page.locator('#presetForm input[name="sec"][value="config"]').check();
    await page.locator('#presetForm input[name="sec"][value="user"]').uncheck();
    // Another client renames the preset: the list is redrawn from the event stream.
    const [p] = await getPresets(server, cookie);
    await h.api(server, 'PATCH', `/api/presets/${p.id}`, { name: 'Renamed elsewhere' }, cookie);
    await page.locator('.preset-row', { hasText: 'Renamed elsewhere' }).waitFor();
    // A value change on the current console redraws the view too.
    const vals = await disturb(server, cookie, schema, demo1, 1);
    await pageHas(page, demo1.id, vals);
    assert.strictEqual(await name.inputValue(), 'Half typed');
    assert.strictEqual(await page.locator('#presetForm input[name="sec"][value="config"]').isChecked(), true);
    assert.strictEqual(await page.locator('#presetForm input[name="sec"][value="user"]').isChecked(), false);
    // Typing goes on in the same field after the redraw.
    await name.press('End');
    await name.pressSequentially(' more');
    assert.strictEqual(await name.inputValue(), 'Half typed more');
    // Refused saves keep the form as it is.
    const posts = [];
    page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/api/presets')) posts.push(r); });
    const form = page.locator('#presetForm');
    const secs = form.locator('input[name="sec"]');
    const cases = [
      ['Select at least one mixer.', async () => { await form.locator(`input[name="mix"][value="${demo1.id}"]`).uncheck(); }],
      ['Enter a preset name.', async () => { await form.locator(`input[name="mix"][value="${demo1.id}"]`).check(); await name.fill('   '); }],
      ['Select at least one section.', async () => { await name.fill('No sections'); for (const c of await secs.all()) await c.uncheck(); }],
    ];
    for (const [text, prepare] of cases) {
      await prepare();
      await form.locator('button[type="submit"]').click();
      await page.locator('.toast.err', { hasText: text }).waitFor();
    }
    assert.strictEqual(posts.length, 2);
    assert.strictEqual(await name.inputValue(), 'No sections');
    assert.strictEqual((await getPresets(server, cookie)).length, 1);
    // Rename through the panel.
    await page.locator('.preset-row [data-act="presetRename"]').click();
    await page.locator('#modalBody input[name="value"]').fill('  Konferencja  ');
    await page.locator('#modalBody button[type="submit"]').click();
    await page.locator('.preset-row', { hasText: 'Konferencja' }).waitFor();
    assert.strictEqual((await getPresets(server, cookie))[0].name, 'Konferencja');
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('restore: load into pending, review and apply; apply now', async () => {
    const [preset] = await getPresets(server, cookie);
    const want1 = preset.parts[0].values;
    const want2 = preset.parts[1].values;
    const page = await openPresets(browser, server, cookie, 2);
    const got1 = await disturb(server, cookie, schema, demo1, 2, want1);
    const got2 = await disturb(server, cookie, schema, demo2, 1, want2);
    await pageHas(page, demo1.id, got1);
    await pageHas(page, demo2.id, got2);

    await page.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetRestore"]').click();
    const dlg = page.locator('#modalBody .restore-dlg');
    await dlg.waitFor();
    assert.strictEqual(await dlg.locator('select[data-part="0"]').inputValue(), demo1.id);
    assert.strictEqual(await dlg.locator('select[data-part="1"]').inputValue(), demo2.id);
    assert.strictEqual(await dlg.locator('.restore-job h4').count(), 2);
    for (const hdr of await dlg.locator('.restore-job h4').allTextContents()) assert.match(hdr, /changes: 3$/);

    // Both parts on one console: the duplicate warning, both actions off.
    await dlg.locator('select[data-part="1"]').selectOption(demo1.id);
    await dlg.getByText('The same mixer is selected for several parts').waitFor();
    assert.strictEqual(await page.locator('#rLoad').isDisabled(), true);
    assert.strictEqual(await page.locator('#rApply').isDisabled(), true);
    await dlg.locator('select[data-part="1"]').selectOption(demo2.id);
    assert.strictEqual(await page.locator('#rApply').isDisabled(), false);
    // No section ticked: nothing to do.
    for (const c of await dlg.locator('input[data-rsec]').all()) await c.uncheck();
    assert.deepStrictEqual(await dlg.locator('.restore-job h4').allTextContents().then((x) => x.map((s) => /changes: (\d+)/.exec(s)[1])), ['0', '0']);
    assert.strictEqual(await page.locator('#rLoad').isDisabled(), true);
    for (const c of await dlg.locator('input[data-rsec]').all()) await c.check();

    await page.click('#rLoad');
    assert.match(await toastText(page, /Loaded/), /^Loaded 6 changes on 2 mixers/);
    await page.waitForSelector('#main.view-overview');
    const pending = await page.evaluate(() => S.pending);
    assert.deepStrictEqual(Object.keys(pending[demo1.id]).sort(), [...PATHS].sort());
    assert.deepStrictEqual(Object.keys(pending[demo2.id]).sort(), [...PATHS].sort());
    // Nothing reached the consoles yet.
    sameValues(await mixerValues(server, cookie, demo1.id), got1);

    // Review and apply on each console.
    for (const m of [demo1, demo2]) {
      await page.click(`#mixerTabs [data-mixer="${m.id}"]`);
      await page.locator('#pendingBar [data-act="review"]').last().click();
      await page.click('#doApply');
      await page.locator('.toast', { hasText: `Saved 3 changes on “${m.label}”.` }).waitFor();
    }
    sameValues(await mixerValues(server, cookie, demo1.id), want1);
    sameValues(await mixerValues(server, cookie, demo2.id), want2);
    await page.waitForFunction(() => Object.values(S.pending).every((set) => Object.keys(set).length === 0));

    // Apply now: one step, both consoles.
    const again1 = await disturb(server, cookie, schema, demo1, 1, want1);
    const again2 = await disturb(server, cookie, schema, demo2, 2, want2);
    await pageHas(page, demo1.id, again1);
    await pageHas(page, demo2.id, again2);
    await page.click('.topbar [data-view="presets"]');
    await page.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetRestore"]').click();
    await page.click('#rApply');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    sameValues(await mixerValues(server, cookie, demo1.id), want1);
    sameValues(await mixerValues(server, cookie, demo2.id), want2);

    // A single-part preset from a console that is not here is proposed for
    // the current mixer, marked with where it was saved.
    const foreign = { name: 'Other desk', parts: [{ source: { label: 'FOH desk', ip: '10.9.9.9', port: 10023, name: 'X32-FOH' },
      sections: ['inputs'], values: { [PATHS[0]]: want1[PATHS[0]] } }] };
    assert.strictEqual((await h.api(server, 'POST', '/api/presets/import', foreign, cookie)).status, 201);
    await page.click(`#mixerTabs [data-mixer="${demo2.id}"]`);
    await page.click('.topbar [data-view="presets"]');
    await page.locator('.preset-row', { hasText: 'Other desk' }).locator('[data-act="presetRestore"]').click();
    assert.strictEqual(await dlg.locator('select[data-part="0"]').inputValue(), demo2.id);
    assert.match(await dlg.locator('.restore-job h4').textContent(), /^Demo 2 \(saved from FOH desk\) – changes: \d+$/);
    await dlg.locator('select[data-part="0"]').selectOption('');
    await dlg.getByText('No target mixer selected.').waitFor();
    assert.strictEqual(await page.locator('#rApply').isDisabled(), true);
    await page.keyboard.press('Escape');
    h.assertClean(page);
    await page.context().close();
  });

  await t.test("a change list for another console names its signals with that console's names", async () => {
    const page = await openPresets(browser, server, cookie, 2);
    // Mix bus 1 (signal 4) is named on the second console only.
    await h.sendOsc(demo2.port, '/bus/01/config/name', 'Wedges B');
    await page.waitForFunction((id) => S.mixers.find((m) => m.id === id).values['/bus/01/config/name'] === 'Wedges B', demo2.id);
    const list = (id) => page.evaluate((mid) => diffListHtml({ '/outputs/main/01/src': 4 }, mixerById(mid)), id);
    assert.strictEqual(await page.evaluate(() => S.cur), demo1.id);
    assert.match(await list(demo2.id), /MixBus 01 · Wedges B/);
    assert.doesNotMatch(await list(demo1.id), /Wedges B/);
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('a restore dialog whose preset another browser deletes closes and says so', async () => {
    const part = { source: { label: 'Demo', ip: '127.0.0.1', port: demo1.port, name: 'X32-DEMO' }, sections: ['inputs'], values: { [PATHS[0]]: 1 } };
    const made = await h.api(server, 'POST', '/api/presets/import', { name: 'Short-lived', parts: [part] }, cookie);
    assert.strictEqual(made.status, 201, made.text);
    const page = await openPresets(browser, server, cookie, 2);
    await page.locator('.preset-row', { hasText: 'Short-lived' }).locator('[data-act="presetRestore"]').click();
    await page.locator('#modalBody .restore-dlg').waitFor();
    const gone = await h.api(server, 'DELETE', `/api/presets/${made.body[0].id}`, undefined, cookie);
    assert.strictEqual(gone.status, 200, gone.text);
    await page.locator('#modal').waitFor({ state: 'hidden' });
    await page.locator('.toast.err', { hasText: 'Preset not found.' }).waitFor();
    assert.strictEqual(await page.locator('.preset-row', { hasText: 'Short-lived' }).count(), 0);
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('viewers: without the right only preview, with it apply a stored preset', async () => {
    const preset = (await getPresets(server, cookie)).find((p) => p.name === 'Konferencja');
    const want1 = preset.parts[0].values;
    const stranger = (ip) => ({ source: { label: ip, ip, port: 10023, name: '' }, sections: ['inputs'], values: { [PATHS[0]]: 1 } });
    await h.api(server, 'POST', '/api/presets/import', { name: 'Two strangers', parts: [stranger('10.1.1.1'), stranger('10.1.1.2')] }, cookie);
    for (const [name, password, allowPresets] of [['Stage', 'stage-pass-1', false], ['Engineer', 'engineer-pass-1', true]]) {
      const r = await h.api(server, 'POST', '/api/auth/viewers', { name, password, allowPresets }, cookie);
      assert.strictEqual(r.status, 201, r.text);
    }
    const stage = await h.login(server, 'stage-pass-1');
    const engineer = await h.login(server, 'engineer-pass-1');

    // Without the right: the hint, a Preview button, nothing to load or apply.
    const ro = await openPresets(browser, server, stage, 2);
    await ro.getByText('loading presets has been disabled by the administrator').waitFor();
    assert.strictEqual(await ro.locator('[data-act="presetRestore"]').count(), 0);
    assert.strictEqual(await ro.locator('#presetForm').count(), 0);
    assert.strictEqual(await ro.locator('.preset-list [data-act^="preset"]:not([data-act="presetPreview"])').filter({ visible: true }).count(), 0);
    assert.strictEqual(await ro.locator('[data-act="presetPreview"]').first().isEnabled(), true);
    const refused = await h.api(server, 'POST', `/api/mixers/${demo1.id}/apply`,
      { changes: { [PATHS[0]]: want1[PATHS[0]] }, presetId: preset.id, part: 0 }, stage);
    assert.strictEqual(refused.status, 403);

    // Preview: both consoles show the preset, the consoles stay as they are.
    const before1 = await disturb(server, cookie, schema, demo1, 1, want1);
    await pageHas(ro, demo1.id, before1);
    // A preset that matches no console cannot be previewed.
    await ro.locator('.preset-row', { hasText: 'Two strangers' }).locator('[data-act="presetPreview"]').click();
    await ro.locator('.toast.err', { hasText: 'None of the added mixers matches this preset.' }).waitFor();
    assert.strictEqual(await ro.locator('#previewBar').isVisible(), false);
    await ro.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetPreview"]').click();
    await ro.waitForSelector('#main.view-overview');
    assert.match(await toastText(ro, /preview of preset/), /covers 2 mixers/);
    const bar = ro.locator('#previewBar');
    await bar.waitFor();
    assert.match(await bar.textContent(), /Preset preview “Konferencja” · differences from the mixer: 3/);
    sameValues(await mixerValues(server, cookie, demo1.id), before1);
    h.assertClean(ro);
    await ro.context().close();

    // With the right: "Load / compare…", no loading into the pending set, apply now works.
    const eng = await openPresets(browser, server, engineer, 2);
    await pageHas(eng, demo1.id, before1);
    const btn = eng.locator('.preset-row', { hasText: 'Konferencja' }).locator('[data-act="presetRestore"]');
    assert.strictEqual((await btn.textContent()).trim(), 'Load / compare…');
    await btn.click();
    await eng.locator('#modalBody .restore-dlg').waitFor();
    assert.strictEqual(await eng.locator('#rLoad').isVisible(), false);
    await eng.click('#rApply');
    await eng.locator('#modal').waitFor({ state: 'hidden' });
    sameValues(await mixerValues(server, cookie, demo1.id), want1);
    // Only what the preset holds: another value is refused.
    const param = schema.params.find((x) => x.path === PATHS[0]);
    const other = (want1[PATHS[0]] + 1) % schema.enums[param.enum].length;
    const r = await h.api(server, 'POST', `/api/mixers/${demo1.id}/apply`, { changes: { [PATHS[0]]: other }, presetId: preset.id, part: 0 }, engineer);
    assert.strictEqual(r.status, 403);
    h.assertClean(eng);
    await eng.context().close();
  });
});
