'use strict';
// The passwords dialog against the real server: administrator password
// change with its refusals, viewers created, changed, allowed presets and
// deleted, and what that does to a viewer's open browser.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

async function openDialog(page) {
  await page.waitForFunction(() => window.S && S.schema && document.querySelector('#main').dataset.key !== undefined);
  await page.click('#pwBtn');
  const dlg = page.locator('#modalBody .pw-dlg');
  await dlg.waitFor();
  return dlg;
}

// Counts the requests a page sends to a path.
function countRequests(page, pathname, method) {
  const seen = { n: 0 };
  page.on('request', (r) => { if (r.method() === method && new URL(r.url()).pathname === pathname) seen.n++; });
  return seen;
}

async function viewers(server, cookie) {
  const r = await h.api(server, 'GET', '/api/auth/viewers', undefined, cookie);
  assert.strictEqual(r.status, 200);
  return r.body;
}

test('passwords dialog', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const { cookie } = await h.setupAdmin(server);
  const demo = await h.addDemo(server, cookie);
  const page = await h.openPage(browser, server, { cookie });
  const dlg = await openDialog(page);
  const NEW_ADMIN = 'admin-pass-2';

  await t.test('administrator password: refusals show their texts, a change works', async () => {
    const form = dlg.locator('#pwAdmin');
    const err = dlg.locator('#pwAdminErr');
    const sent = countRequests(page, '/api/auth/password', 'POST');
    const fill = async (old, pw, repeat) => {
      await form.locator('input[name="old"]').fill(old);
      await form.locator('input[name="password"]').fill(pw);
      await form.locator('input[name="repeat"]').fill(repeat);
      await form.locator('button[type="submit"]').click();
    };
    assert.strictEqual(await err.isVisible(), false);

    // Repetitions that differ never reach the server.
    await fill(h.ADMIN_PASSWORD, NEW_ADMIN, NEW_ADMIN + 'x');
    assert.strictEqual(await err.textContent(), 'The new passwords do not match.');
    // Seven characters: the browser refuses the form itself.
    await fill(h.ADMIN_PASSWORD, 'short12', 'short12');
    assert.strictEqual(await form.locator('input[name="password"]').evaluate((e) => e.validity.tooShort), true);
    assert.strictEqual(sent.n, 0);

    await fill('wrong-old-pass', NEW_ADMIN, NEW_ADMIN);
    await page.waitForFunction(() => document.querySelector('#pwAdminErr').textContent === 'The current password is incorrect.');
    // Seven characters outside the BMP pass the browser's length check (it
    // counts UTF-16 units) and are refused by the server with its text.
    const astral = '𝄞'.repeat(7);
    await fill(h.ADMIN_PASSWORD, astral, astral);
    await page.waitForFunction(() => document.querySelector('#pwAdminErr').textContent === 'The password must be at least 8 characters long.');
    assert.strictEqual(sent.n, 2);

    await fill(h.ADMIN_PASSWORD, NEW_ADMIN, NEW_ADMIN);
    await page.locator('.toast.ok', { hasText: 'Administrator password changed.' }).waitFor();
    assert.strictEqual(await err.isVisible(), false);
    assert.strictEqual(await form.locator('input[name="old"]').inputValue(), '');
    assert.strictEqual((await h.api(server, 'POST', '/api/login', { password: h.ADMIN_PASSWORD })).status, 401);
    assert.strictEqual((await h.api(server, 'POST', '/api/login', { password: NEW_ADMIN })).status, 200);
    // The changing browser stays signed in.
    assert.strictEqual((await h.api(server, 'GET', '/api/me', undefined, cookie)).status, 200);
  });

  let viewerPage;
  await t.test('viewers: add with refusals, sign in, presets right takes effect on the next request', async () => {
    const form = dlg.locator('#pwAdd');
    const err = dlg.locator('#pwAddErr');
    await dlg.getByText('No read-only passwords.').waitFor();
    const add = async (name, pw, repeat, allow) => {
      await form.locator('input[name="name"]').fill(name);
      await form.locator('input[name="password"]').fill(pw);
      await form.locator('input[name="repeat"]').fill(repeat);
      await form.locator('input[name="allowPresets"]').setChecked(allow);
      await form.locator('button[type="submit"]').click();
    };
    await add('Stage', 'stage-pass-1', 'stage-pass-2', false);
    assert.strictEqual(await err.textContent(), 'The passwords do not match.');
    await add('Stage', NEW_ADMIN, NEW_ADMIN, false);
    await page.waitForFunction(() => /cannot be the same as the administrator password/.test(document.querySelector('#pwAddErr').textContent));
    await add('  Stage  ', 'stage-pass-1', 'stage-pass-1', false);
    await page.locator('.toast.ok', { hasText: 'Added the read-only password “Stage”.' }).waitFor();
    assert.strictEqual(await err.isVisible(), false);
    assert.strictEqual(await form.locator('input[name="name"]').inputValue(), '');
    await add('Monitor', 'stage-pass-1', 'stage-pass-1', true);
    await page.waitForFunction(() => document.querySelector('#pwAddErr').textContent === 'This password is already used by another read-only access.');
    await add('Monitor', 'monitor-pass-1', 'monitor-pass-1', true);
    await page.locator('.toast.ok', { hasText: '“Monitor”' }).waitFor();

    const list = await viewers(server, cookie);
    assert.deepStrictEqual(list.map((v) => [v.name, v.allowPresets]), [['Stage', false], ['Monitor', true]]);
    assert.deepStrictEqual(await dlg.locator('.pw-row .pw-row-name').allTextContents(), ['Stage', 'Monitor']);
    assert.deepStrictEqual(await dlg.locator('.pw-row input[data-vact="presets"]').evaluateAll((l) => l.map((c) => c.checked)), [false, true]);

    // The viewer signs in in another browser.
    const stageCookie = await h.login(server, 'stage-pass-1');
    viewerPage = await h.openPage(browser, server, { cookie: stageCookie });
    await viewerPage.waitForFunction(() => window.S && S.me.role === 'viewer' && S.mixers.length === 1);
    assert.strictEqual(await viewerPage.locator('#pwBtn').isVisible(), false);

    // A stored preset; the viewer may not apply it until allowed.
    const preset = (await h.api(server, 'POST', '/api/presets', { name: 'P', mixerIds: [demo.id], sections: ['inputs'] }, cookie)).body;
    const applyAsViewer = () => viewerPage.evaluate(([id, pid]) => api('POST', '/api/mixers/' + id + '/apply', { changes: {}, presetId: pid, part: 0 })
      .then(() => 'ok', (e) => e.message), [demo.id, preset.id]);
    assert.strictEqual(await applyAsViewer(), 'Read-only mode – nothing can be changed.');
    const row = dlg.locator('.pw-row', { hasText: 'Stage' });
    await viewerPage.click('[data-view="presets"]');
    await viewerPage.locator('.preset-ro').waitFor();
    await row.locator('input[data-vact="presets"]').check();
    await page.locator('.toast.ok', { hasText: '“Stage” can load presets.' }).waitFor();
    assert.strictEqual(await applyAsViewer(), 'ok');
    // The open viewer page learns of the right when it opens the presets
    // again: the badge and the restore button follow, the notice goes.
    await viewerPage.evaluate(() => { rightsCheckedAt = 0; });
    await viewerPage.click('[data-view="presets"]');
    await viewerPage.locator('[data-act="presetRestore"]').waitFor();
    assert.strictEqual(await viewerPage.locator('.preset-ro').count(), 0);
    assert.strictEqual(await viewerPage.textContent('#roleBadge'), await viewerPage.evaluate(() => tr('role.roPresets')));
    await row.locator('input[data-vact="presets"]').uncheck();
    await page.locator('.toast.ok', { hasText: '“Stage” can no longer load presets.' }).waitFor();
    assert.strictEqual(await applyAsViewer(), 'Read-only mode – nothing can be changed.');
    // Coming back to the window is enough to learn it has gone.
    await viewerPage.evaluate(() => { rightsCheckedAt = 0; window.dispatchEvent(new Event('focus')); });
    await viewerPage.locator('.preset-ro').waitFor();
    assert.strictEqual(await viewerPage.locator('[data-act="presetRestore"]').count(), 0);
    assert.strictEqual((await viewers(server, cookie))[0].allowPresets, false);
  });

  await t.test('a viewer gets a new password in its row', async () => {
    const row = dlg.locator('.pw-row', { hasText: 'Monitor' });
    const vform = row.locator('[data-vform]');
    assert.strictEqual(await vform.isVisible(), false);
    await row.locator('[data-vact="pw"]').click();
    assert.strictEqual(await vform.locator('input[name="password"]').evaluate((e) => document.activeElement === e), true);
    await vform.locator('input[name="password"]').fill('monitor-pass-2');
    await vform.locator('input[name="repeat"]').fill('monitor-pass-3');
    await vform.locator('button[type="submit"]').click();
    assert.strictEqual(await row.locator('[data-verr]').textContent(), 'The passwords do not match.');
    await vform.locator('input[name="password"]').fill('stage-pass-1');
    await vform.locator('input[name="repeat"]').fill('stage-pass-1');
    await vform.locator('button[type="submit"]').click();
    await page.waitForFunction(() => /already used by another/.test(document.querySelectorAll('.pw-row [data-verr]')[1].textContent));
    // Any row button clears the row's error; Cancel hides and empties the form.
    await row.locator('[data-vact="cancel"]').click();
    assert.strictEqual(await row.locator('[data-verr]').isVisible(), false);
    assert.strictEqual(await vform.isVisible(), false);
    await row.locator('[data-vact="pw"]').click();
    assert.strictEqual(await vform.locator('input[name="password"]').inputValue(), '');
    await vform.locator('input[name="password"]').fill('monitor-pass-2');
    await vform.locator('input[name="repeat"]').fill('monitor-pass-2');
    await vform.locator('button[type="submit"]').click();
    await page.locator('.toast.ok', { hasText: 'Changed the password “Monitor”.' }).waitFor();
    assert.strictEqual(await vform.isVisible(), false);
    assert.strictEqual((await h.api(server, 'POST', '/api/login', { password: 'monitor-pass-2' })).status, 200);
  });

  await t.test('a refused permission change turns the box back', async () => {
    const monitor = (await viewers(server, cookie)).find((v) => v.name === 'Monitor');
    // Deleted behind the dialog's back: the server refuses the change.
    assert.strictEqual((await h.api(server, 'DELETE', `/api/auth/viewers/${monitor.id}`, undefined, cookie)).status, 200);
    const row = dlg.locator('.pw-row', { hasText: 'Monitor' });
    const box = row.locator('input[data-vact="presets"]');
    assert.strictEqual(await box.isChecked(), true);
    await box.click();
    await page.waitForFunction(() => /Read-only password not found\./.test(document.querySelectorAll('.pw-row [data-verr]')[1].textContent));
    assert.strictEqual(await box.isChecked(), true);
    assert.strictEqual(await box.isEnabled(), true);
  });

  await t.test('delete takes two clicks; a redraw disarms; the viewer is sent to the login page', async () => {
    const stageRow = dlg.locator('.pw-row', { hasText: 'Stage' });
    const del = stageRow.locator('[data-vact="del"]');
    await del.click();
    assert.strictEqual(await del.textContent(), 'Really delete?');
    // Adding another viewer redraws the list: the armed button is disarmed.
    await dlg.locator('#pwAdd input[name="name"]').fill('FOH');
    await dlg.locator('#pwAdd input[name="password"]').fill('foh-pass-11');
    await dlg.locator('#pwAdd input[name="repeat"]').fill('foh-pass-11');
    await dlg.locator('#pwAdd button[type="submit"]').click();
    await dlg.locator('.pw-row', { hasText: 'FOH' }).waitFor();
    assert.strictEqual(await del.textContent(), 'Delete');
    await del.click();
    assert.strictEqual((await viewers(server, cookie)).some((v) => v.name === 'Stage'), true);
    await del.click();
    await page.locator('.toast.ok', { hasText: 'Deleted the password “Stage”.' }).waitFor();
    assert.strictEqual(await dlg.locator('.pw-row', { hasText: 'Stage' }).count(), 0);
    assert.strictEqual((await viewers(server, cookie)).some((v) => v.name === 'Stage'), false);

    // The deleted viewer's next request lands on the login page.
    await viewerPage.evaluate(() => { api('GET', '/api/me').catch(() => {}); });
    await viewerPage.waitForURL((u) => u.pathname === '/login');
    h.assertClean(page);
  });

  await t.test('closing and opening again fetches the list anew; a viewer cannot manage passwords', async () => {
    await dlg.locator('[data-close]').last().click();
    await page.locator('#modal').waitFor({ state: 'hidden' });
    await h.api(server, 'POST', '/api/auth/viewers', { name: 'Late', password: 'late-pass-11' }, cookie);
    const again = await openDialog(page);
    assert.deepStrictEqual(await again.locator('.pw-row .pw-row-name').allTextContents(), ['FOH', 'Late']);
    const viewerCookie = await h.login(server, 'late-pass-11');
    assert.strictEqual((await h.api(server, 'GET', '/api/auth/viewers', undefined, viewerCookie)).status, 403);

    // Opened from the keyboard and closed with Escape: the focus is back on the key button.
    await page.keyboard.press('Escape');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    await page.focus('#pwBtn');
    await page.keyboard.press('Enter');
    await page.locator('#modalBody .pw-dlg').waitFor();
    await page.waitForFunction(() => document.activeElement && document.activeElement.name === 'old');
    await page.keyboard.press('Escape');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'pwBtn');
    h.assertClean(page);
  });
});

test('passwords dialog with APP_PASSWORD: only the note, viewers still managed', async (t) => {
  const server = await h.startServerWithAppPassword('env-admin-pass');
  const browser = await h.launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const cookie = await h.login(server, 'env-admin-pass');
  const page = await h.openPage(browser, server, { cookie, lang: 'pl' });
  const dlg = await openDialog(page);
  await dlg.getByText('Hasło administratora jest ustawione zmienną środowiskową APP_PASSWORD – zmień je tam.').waitFor();
  assert.strictEqual(await dlg.locator('#pwAdmin').count(), 0);
  await dlg.locator('#pwAdd input[name="name"]').fill('Scena');
  await dlg.locator('#pwAdd input[name="password"]').fill('env-admin-pass');
  await dlg.locator('#pwAdd input[name="repeat"]').fill('env-admin-pass');
  await dlg.locator('#pwAdd button[type="submit"]').click();
  await page.waitForFunction(() => /nie może być takie samo jak hasło administratora/.test(document.querySelector('#pwAddErr').textContent));
  assert.deepStrictEqual(await viewers(server, cookie), []);
  h.assertClean(page);
});
