'use strict';
// The mixer list: adding from the dialog (demo, a console that does not
// answer, "Add anyway"), rename, rescan, remove, diagnostics, and escaping of
// labels that look like HTML.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser;
test.before(async () => { browser = await h.launchBrowser(); });
test.after(async () => { await browser.close(); });

async function admin(t) {
  const server = await h.startServer();
  t.after(() => server.stop());
  const { cookie } = await h.setupAdmin(server);
  return { server, cookie };
}

const activeTab = (page) => page.$eval('.mixer-tab.active', (el) => el.getAttribute('data-mixer'));

test('demo from the empty state: its tab appears, is selected and shows the routing', async (t) => {
  const { server, cookie } = await admin(t);
  const page = await h.openPanel(browser, server, { cookie });
  assert.strictEqual(await page.textContent('#main h2'), 'No mixers');
  assert.ok(await page.isHidden('#mixerBar'));
  await page.click('#main [data-act=demo]');
  await page.waitForSelector('.mixer-tab.active');
  // The tab comes with the event of the new console; the toast only when the
  // request has ended, after the console's first scan.
  await page.locator('#toasts .toast', { hasText: 'Added “Demo” – an X32 simulator' }).waitFor();
  const [demo] = await h.mixers(server, cookie);
  assert.strictEqual(demo.label, 'Demo');
  assert.strictEqual(await activeTab(page), demo.id);
  assert.strictEqual(await page.textContent('#mixerBar .title'), 'Demo');
  assert.match(await page.textContent('#mixerBar .meta'), new RegExp(`IP 127\\.0\\.0\\.1:${demo.port}`));
  assert.strictEqual(await page.$('#main [data-empty]'), null, 'the view replaces the empty state');
  // The choice is stored: a reload keeps the mixer and the view.
  await page.click('#views [data-view=config]');
  await page.reload();
  await page.waitForSelector('#conn.on');
  assert.strictEqual(await activeTab(page), demo.id);
  assert.strictEqual(await page.getAttribute('#main', 'class'), 'view-config');
  h.assertClean(page);
});

test('a console that does not answer is offered "Add anyway" and is registered offline; labels stay text', async (t) => {
  const { server, cookie } = await admin(t);
  const page = await h.openPanel(browser, server, { cookie });
  const evil = '<img src=x onerror=alert(1)>';
  page.on('dialog', (d) => { page.problems.push('dialog opened: ' + d.message()); d.dismiss(); });

  await page.click('#addMixerBtn');
  await page.fill('#addForm [name=ip]', 'bad_host');
  await page.click('#addBtn');
  await page.waitForSelector('#addErr:not([hidden])');
  assert.strictEqual(await page.textContent('#addErr'), 'Invalid IP address / host name.');
  assert.ok(await page.isHidden('#addForce'));

  const port = await h.freePort();
  await page.fill('#addForm [name=ip]', ' 127.0.0.1 ');
  await page.fill('#addForm [name=label]', evil);
  await page.fill('#addForm [name=port]', String(port));
  await page.click('#addBtn');
  assert.strictEqual(await page.textContent('#addBtn'), 'Connecting…');
  assert.ok(await page.isDisabled('#addBtn'));
  await page.waitForSelector('#addForce:not([hidden])', { timeout: 15000 });
  assert.strictEqual(await page.textContent('#addErr'), `No reply from an X32 at 127.0.0.1:${port}. Check the address and that the mixer is on the same network.`);
  assert.strictEqual(await page.textContent('#addBtn'), 'Connect and scan');
  assert.deepStrictEqual(await h.mixers(server, cookie), []);
  // An edit of the address drops the answer about the old one: no stale
  // error, and no "Add anyway" that would register an address never tried.
  await page.fill('#addForm [name=port]', '70000');
  assert.ok(await page.isHidden('#addErr'));
  assert.ok(await page.isHidden('#addForce'));
  await page.fill('#addForm [name=port]', String(port));
  await page.click('#addBtn');
  await page.waitForSelector('#addForce:not([hidden])', { timeout: 15000 });

  // A later failure without canForce hides the button again.
  await page.fill('#addForm [name=ip]', 'bad_host');
  await page.click('#addBtn');
  await page.waitForFunction(() => document.getElementById('addErr').textContent === 'Invalid IP address / host name.');
  assert.ok(await page.isHidden('#addForce'));
  await page.fill('#addForm [name=ip]', ' 127.0.0.1 ');
  await page.click('#addBtn');
  await page.waitForSelector('#addForce:not([hidden])', { timeout: 15000 });
  await page.click('#addForce');
  await page.waitForSelector('#modal', { state: 'hidden', timeout: 15000 });

  const list = await h.mixers(server, cookie);
  assert.strictEqual(list.length, 1);
  assert.deepStrictEqual([list[0].ip, list[0].port, list[0].label, list[0].online], ['127.0.0.1', port, evil, false]);
  assert.strictEqual(await activeTab(page), list[0].id);
  assert.strictEqual(await page.textContent('.mixer-tab.active .name'), evil);
  assert.strictEqual(await page.textContent('#mixerBar .title'), evil);
  assert.match(await page.textContent('#toasts'), /\(offline\)/);
  assert.strictEqual(await page.textContent('#main h2'), 'Mixer offline');
  assert.match(await page.textContent('#main'), /no reply from 127\.0\.0\.1/);
  // The remove dialog names it as text too.
  await page.click('#mixerBar [data-act=remove]');
  assert.match(await page.textContent('#modalBody'), /“<img src=x onerror=alert\(1\)>” will be removed/);
  await page.click('#modalBody [data-close]');
  assert.strictEqual(await page.$$eval('img[src=x]', (els) => els.length), 0);
  h.assertClean(page);
});

test('rename, rescan and remove', async (t) => {
  const { server, cookie } = await admin(t);
  const first = await h.addDemo(server, cookie);
  const second = await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  await page.click(`[data-mixer="${second.id}"]`);

  await page.click('#mixerBar [data-act=rename]');
  assert.strictEqual(await page.inputValue('#modalBody input'), 'Demo 2');
  await page.fill('#modalBody input', '  Monitors  ');
  await page.press('#modalBody input', 'Enter');
  await page.waitForFunction(() => document.querySelector('#mixerBar .title').textContent === 'Monitors');
  assert.strictEqual((await h.mixers(server, cookie))[1].label, 'Monitors');
  // Cancel changes nothing.
  await page.click('#mixerBar [data-act=rename]');
  await page.fill('#modalBody input', 'Not this');
  await page.click('#modalBody [data-close]');
  assert.ok(await page.isHidden('#modal'));
  assert.strictEqual((await h.mixers(server, cookie))[1].label, 'Monitors');

  await page.click('#mixerBar [data-act=scan]');
  await page.waitForFunction(() => /Routing read\./.test(document.getElementById('toasts').textContent));
  assert.ok(await page.isEnabled('#mixerBar [data-act=scan]'));
  assert.match(await page.textContent('#mixerBar .meta'), /Last scan: \d/);

  // Cancelling the confirmation keeps the mixer; confirming removes it and selects the first.
  await page.click('#mixerBar [data-act=remove]');
  assert.strictEqual(await page.textContent('#modalBody h2'), 'Remove the mixer?');
  await page.keyboard.press('Escape');
  assert.strictEqual((await h.mixers(server, cookie)).length, 2);
  await page.click('#mixerBar [data-act=remove]');
  await page.click('#modalBody .danger-fill');
  await page.waitForFunction(() => document.querySelectorAll('.mixer-tab').length === 1);
  assert.deepStrictEqual((await h.mixers(server, cookie)).map((m) => m.id), [first.id]);
  assert.strictEqual(await activeTab(page), first.id);

  await page.click('#mixerBar [data-act=remove]');
  await page.click('#modalBody .danger-fill');
  await page.waitForSelector('#main [data-empty]');
  assert.strictEqual(await page.textContent('#main h2'), 'No mixers');
  assert.ok(await page.isHidden('#mixerBar'));
  assert.deepStrictEqual(await h.mixers(server, cookie), []);
  h.assertClean(page);
});

test('diagnostics compares every node of the console with the page labels', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  await page.click('#mixerBar [data-act=diag]');
  await page.waitForFunction(() => document.querySelectorAll('#diagResults h4').length === 8, null, { timeout: 20000 });
  const heads = await page.$$eval('#diagResults h4', (els) => els.map((e) => e.textContent));
  assert.strictEqual(heads[0], '/config/routing/IN ✓ match');
  assert.ok(heads.every((x) => /✓ match$/.test(x)), heads.join('\n'));
  assert.match(await page.textContent('#diagResults pre'), /^mixer: AN1-8 AN9-16 .*\napp: {3}AN1-8 {2}AN9-16/);
  h.assertClean(page);
});
