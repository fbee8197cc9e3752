'use strict';
// "Find consoles" in the add dialog and the offer of a quiet console's new
// address, against small fake consoles on loopback addresses (the server's
// default targets are set to them; nothing is broadcast).
const test = require('node:test');
const assert = require('node:assert');
const dgram = require('node:dgram');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./lib/harness');

let browser;
test.before(async () => { browser = await h.launchBrowser(); });
test.after(async () => { await browser.close(); });

const pad = (b) => { const o = Buffer.alloc(Math.ceil((b.length + 1) / 4) * 4); b.copy(o); return o; };
function xinfoReply(ip, name) {
  return Buffer.concat([pad(Buffer.from('/xinfo')), pad(Buffer.from(',ssss'))].concat([ip, name, 'X32', '4.06'].map((s) => pad(Buffer.from(s)))));
}

// A console on ip:port that answers "/xinfo" with its name and every other
// read with 0, so that adding it (identify, then scan) goes through.
async function fakeConsole(t, ip, name, port = 0) {
  const sock = dgram.createSocket('udp4');
  sock.on('message', (msg, from) => {
    const address = msg.toString('latin1', 0, msg.indexOf(0));
    if (address === '/xinfo') sock.send(xinfoReply(ip, name), from.port, from.address);
    else if (msg.length <= pad(Buffer.from(address)).length + 4) sock.send(h.oscMessage(address, 0), from.port, from.address);
  });
  await new Promise((resolve, reject) => { sock.once('error', reject); sock.bind(port, ip, resolve); });
  t.after(() => sock.close());
  return { ip, name, port: sock.address().port, target: `${ip}:${sock.address().port}` };
}

async function adminServer(t, env, dataDir) {
  const server = await h.startServer({ env, dataDir });
  t.after(() => server.stop());
  const { cookie } = await h.setupAdmin(server);
  return { server, cookie };
}

// A data directory whose mixers.json already holds these consoles.
function dataDirWith(mixers) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-e2e-'));
  fs.writeFileSync(path.join(dir, 'mixers.json'), JSON.stringify(mixers));
  return dir;
}

const TEXTS = {
  en: { find: 'Find consoles', added: 'Added', add: 'Add', none: 'No mixer answered.', noInterface: 'This computer has no network to search', wide: 'The range 127.0.0.0/21 is too wide', found: 'Found at' },
  pl: { find: 'Znajdź miksery', added: 'Dodany', add: 'Dodaj', none: 'Żaden mikser nie odpowiedział.', noInterface: 'Ten komputer nie ma sieci do przeszukania', wide: 'Zakres 127.0.0.0/21 jest za szeroki', found: 'Znaleziony pod' },
};

async function openFind(page, lang) {
  await page.click('#addMixerBtn');
  await page.waitForSelector('#findForm');
  assert.strictEqual((await page.textContent('#findBtn')).trim(), TEXTS[lang].find);
}

for (const lang of ['en', 'pl']) {
  test(`[${lang}] Find consoles lists the consoles, marks the one already added and adds another with a click`, async (t) => {
    const foh = await fakeConsole(t, '127.0.0.2', 'FOH');
    const monitors = await fakeConsole(t, '127.0.0.3', 'Monitors <b>');
    const known = { id: '11111111-2222-4333-8444-555555555555', ip: monitors.ip, port: monitors.port, label: 'Monitors' };
    const { server, cookie } = await adminServer(t, { VELDRIN_DISCOVERY_TARGETS: `${monitors.target},${foh.target}` }, dataDirWith([known]));
    const page = await h.openPanel(browser, server, { cookie, lang });
    page.on('dialog', (d) => { page.problems.push('dialog opened: ' + d.message()); d.dismiss(); });

    await openFind(page, lang);
    await page.click('#findBtn');
    assert.ok(await page.isDisabled('#findBtn'), 'the button waits for the search');
    await page.waitForSelector('#findResult .find-busy');
    await page.waitForSelector('#findResult table', { timeout: 10000 });
    const rows = await page.$$eval('#findResult tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
    assert.deepStrictEqual(rows, [
      [TEXTS[lang].add, 'FOH', 'X32', '4.06', foh.target],
      [TEXTS[lang].added, 'Monitors <b>', 'X32', '4.06', monitors.target],
    ]);
    assert.strictEqual(await page.$('#findResult tbody tr:nth-child(2) button'), null, 'an added console has no add button');

    await page.click('#findResult [data-find-add="0"]');
    await page.waitForSelector('#modal', { state: 'hidden', timeout: 20000 });
    const list = await h.mixers(server, cookie);
    const added = list.find((m) => m.ip === foh.ip);
    assert.ok(added, 'the found console is registered');
    assert.strictEqual(added.port, foh.port);
    assert.strictEqual(added.label, 'FOH');
    assert.strictEqual(added.online, true);
    await page.waitForSelector(`.mixer-tab.active[data-mixer="${added.id}"]`);
    h.assertClean(page);
  });

  test(`[${lang}] nothing found, no interface, the address and range field`, async (t) => {
    const silentPort = await h.freePort();
    const desk = await fakeConsole(t, '127.0.0.4', 'Desk');
    const { server, cookie } = await adminServer(t, { VELDRIN_DISCOVERY_TARGETS: `127.0.0.2:${silentPort}` });
    const page = await h.openPanel(browser, server, { cookie, lang });
    await openFind(page, lang);

    await page.click('#findBtn');
    await page.waitForSelector('#findResult .find-empty', { timeout: 10000 });
    assert.match(await page.textContent('#findResult'), new RegExp('^' + TEXTS[lang].none));
    assert.match(await page.textContent('#findResult'), /10023/);

    // The field's addresses and ranges replace the default targets.
    await page.fill('#findForm [name=target]', `${desk.target}, 127.0.0.0/21`);
    await page.press('#findForm [name=target]', 'Enter');
    await page.waitForSelector('#findResult .form-err');
    assert.match(await page.textContent('#findResult'), new RegExp(TEXTS[lang].wide));
    await page.fill('#findForm [name=target]', desk.target);
    await page.click('#findBtn');
    await page.waitForSelector('#findResult table', { timeout: 10000 });
    assert.strictEqual(await page.textContent('#findResult tbody td.lab'), 'Desk');

    // A range of loopback addresses, swept on the console port; only when
    // this machine leaves 127.0.0.9:10023 free for the test's console.
    let ranged = null;
    try { ranged = await fakeConsole(t, '127.0.0.9', 'Ranged', 10023); } catch { t.diagnostic('127.0.0.9:10023 is taken here: the range sweep is not checked in the browser'); }
    if (ranged) {
      await page.fill('#findForm [name=target]', '127.0.0.8/29');
      await page.click('#findBtn');
      await page.waitForSelector('#findResult table', { timeout: 10000 });
      assert.strictEqual(await page.textContent('#findResult tbody td.lab'), 'Ranged');
    }

    const none = await adminServer(t, { VELDRIN_DISCOVERY_TARGETS: 'none' });
    const bare = await h.openPanel(browser, none.server, { cookie: none.cookie, lang });
    await openFind(bare, lang);
    await bare.click('#findBtn');
    await bare.waitForSelector('#findResult .find-empty', { timeout: 10000 });
    assert.match(await bare.textContent('#findResult'), new RegExp('^' + TEXTS[lang].noInterface));
    h.assertClean(page);
    h.assertClean(bare);
  });
}

// A console registered at a port nobody answers on, and the same name
// answering elsewhere: after 30 s offline the panel offers the new address.
test('a quiet console is offered the address its name answers at, in both languages, and moves there', async (t) => {
  const moved = await fakeConsole(t, '127.0.0.5', 'Stage left');
  const quiet = { id: '21111111-2222-4333-8444-555555555555', ip: '127.0.0.1', port: await h.freePort(), label: 'Stage left' };
  const { server, cookie } = await adminServer(t, { VELDRIN_DISCOVERY_TARGETS: moved.target }, dataDirWith([quiet]));
  const pages = {};
  for (const lang of ['en', 'pl']) pages[lang] = await h.openPanel(browser, server, { cookie, lang });
  // Offline for more than 30 s since the server started.
  await h.sleep(31000);
  const r = await h.api(server, 'POST', '/api/discover', {}, cookie);
  assert.strictEqual(r.status, 200);
  assert.deepStrictEqual(r.body.map((c) => [c.ip, c.port, c.sameName]), [[moved.ip, moved.port, [quiet.id]]]);

  for (const lang of ['en', 'pl']) {
    const offer = pages[lang].locator('#mixerBar [data-act=useFound]');
    await offer.waitFor();
    assert.match(await offer.textContent(), new RegExp(`^${TEXTS[lang].found} ${moved.target.replace(/\./g, '\\.')}`));
  }
  await pages.pl.click('#mixerBar [data-act=useFound]');
  await pages.pl.locator('#toasts .toast', { hasText: `używa teraz adresu ${moved.ip}` }).waitFor({ timeout: 20000 });
  const [mixer] = await h.mixers(server, cookie);
  assert.deepStrictEqual([mixer.id, mixer.ip, mixer.port, mixer.online], [quiet.id, moved.ip, moved.port, true]);
  assert.strictEqual(mixer.foundAt, undefined);
  // The other page follows through the event stream.
  await pages.en.waitForSelector('#mixerBar [data-act=useFound]', { state: 'detached' });
  assert.match(await pages.en.textContent('#mixerBar .meta'), new RegExp(`IP ${moved.target.replace(/\./g, '\\.')}`));
  for (const lang of ['en', 'pl']) h.assertClean(pages[lang]);
});
