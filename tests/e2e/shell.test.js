'use strict';
// The page shell: live updates through the event stream, the connection dot,
// the language switch, the viewer role, logout and 401s, stored preferences,
// and every view loading cleanly in both languages.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser;
test.before(async () => { browser = await h.launchBrowser(); });
test.after(async () => { await browser.close(); });

async function admin(t, opts) {
  const server = await h.startServer(opts);
  t.after(() => server.stop());
  const { cookie } = await h.setupAdmin(server);
  return { server, cookie };
}

const tabNames = (page) => page.$$eval('.mixer-tab .name', (els) => els.map((e) => e.textContent));

test('mixers added, renamed and removed in another browser appear live', async (t) => {
  const { server, cookie } = await admin(t);
  const page = await h.openPanel(browser, server, { cookie });
  const other = await h.openPanel(browser, server, { cookie: await h.login(server) });

  await other.click('#demoBtn');
  await page.waitForSelector('.mixer-tab');
  const [demo] = await h.mixers(server, cookie);
  assert.deepStrictEqual(await tabNames(page), ['Demo']);
  // The first mixer becomes the selected one and its routing shows once read.
  await page.waitForSelector('#main .node.dst');

  await h.api(server, 'PATCH', `/api/mixers/${demo.id}`, { label: 'FOH' }, cookie);
  await page.waitForFunction(() => document.querySelector('#mixerBar .title').textContent === 'FOH');
  assert.deepStrictEqual(await tabNames(page), ['FOH']);

  await h.api(server, 'DELETE', `/api/mixers/${demo.id}`, {}, cookie);
  await page.waitForSelector('#main [data-empty]');
  assert.deepStrictEqual(await tabNames(page), []);
  h.assertClean(page);
  h.assertClean(other);
});

test('a console renamed while the list is being fetched shows its new name', async (t) => {
  const { server, cookie } = await admin(t);
  const page = await h.openPanel(browser, server, { cookie });
  // The list the page asks for after the new console's event is read from the
  // server at once but handed over only after the rename's event has come.
  let handOver;
  const held = new Promise((resolve) => { handOver = resolve; });
  let fetched;
  const listRead = new Promise((resolve) => { fetched = resolve; });
  await page.route('**/api/mixers', async (route) => {
    const res = await route.fetch();
    fetched();
    await held;
    await route.fulfill({ response: res });
  });
  await page.evaluate(() => {
    const handle = window.handleEvent;
    window.handleEvent = (msg) => {
      if (msg.type === 'status' && msg.status && msg.status.label === 'Monitors') window.renameArrived = true;
      handle(msg);
    };
  });

  const demo = await h.addDemo(server, cookie);
  await listRead;
  await h.api(server, 'PATCH', `/api/mixers/${demo.id}`, { label: 'Monitors' }, cookie);
  await page.waitForFunction(() => window.renameArrived === true);
  handOver();
  await page.waitForSelector('.mixer-tab');
  await h.waitFor(async () => (await tabNames(page)).includes('Monitors'), { what: 'the new name on the tab' });
  assert.deepStrictEqual(await tabNames(page), ['Monitors']);
  h.assertClean(page);
});

test('values from the console: merged, matching pending changes dropped, changed elements flashed', async (t) => {
  const { server, cookie } = await admin(t);
  const demo = await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  const path = '/config/routing/IN/1-8';
  const other = '/config/routing/IN/9-16';
  await page.waitForSelector(`#main [data-path="${path}"]`);
  const before = demo.values[path];
  const next = before === 1 ? 2 : 1;
  // Two pending edits: one the console is about to confirm, one it is not.
  await page.evaluate(([id, p, v, o, ov]) => { S.pending[id] = { [p]: v, [o]: ov }; renderAll(); },
    [demo.id, path, next, other, demo.values[other] === 3 ? 2 : 3]);

  const r = await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`, { changes: { [path]: next } }, cookie);
  assert.strictEqual(r.body.applied, 1);
  await page.waitForFunction(([id, p, v]) => S.mixers.find((m) => m.id === id).values[p] === v, [demo.id, path, next]);
  const pending = await page.evaluate((id) => S.pending[id], demo.id);
  assert.deepStrictEqual(Object.keys(pending), [other]);
  await page.waitForSelector(`#main [data-path="${path}"].flash`);
  assert.strictEqual(await page.$(`#main [data-path="${other}"].flash`), null);
  h.assertClean(page);
});

test('a view is not re-rendered under an open select: the values wait until the focus leaves', async (t) => {
  const { server, cookie } = await admin(t);
  const demo = await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  await page.click('#views [data-view=channels]');
  await page.waitForSelector('#main select');
  await page.focus('#main select');
  await page.evaluate(() => { document.activeElement.__marked = true; });
  const chain = () => page.innerText('#main tr[data-path="/ch/01/config/source"] .sigpath');
  const before = await chain();
  const path = '/config/routing/IN/1-8';
  const next = demo.values[path] === 1 ? 2 : 1;
  await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`, { changes: { [path]: next } }, cookie);
  await page.waitForFunction(([id, p, v]) => S.mixers.find((m) => m.id === id).values[p] === v, [demo.id, path, next]);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
  assert.ok(await page.evaluate(() => document.activeElement.__marked === true && document.getElementById('main').contains(document.activeElement)),
    'the focused select is still the one the user opened');
  assert.strictEqual(await chain(), before, 'the view waits while the select is open');
  await page.click('#mixerBar .title');
  await page.waitForFunction((text) => document.querySelector('#main tr[data-path="/ch/01/config/source"] .sigpath').innerText !== text, before);
  h.assertClean(page);
});

test('the connection dot follows the server; a restarted server asks for a new login', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  assert.ok(await page.$('#conn.on'));
  await server.stop();
  await page.waitForSelector('#conn:not(.on)');

  // Sessions live in the server's memory: after the restart the stream is
  // refused and the page goes to the login page; logging in brings the dot back.
  const again = await h.startServer({ dataDir: server.dataDir, port: server.port });
  t.after(() => again.stop());
  await page.waitForURL(server.url + '/login', { timeout: 20000 });
  page.problems.length = 0;
  await page.waitForSelector('#forgot:not([hidden])');
  await page.fill('#password', h.ADMIN_PASSWORD);
  await page.click('#submit');
  await page.waitForSelector('#conn.on');
  await page.waitForSelector('.mixer-tab');
  h.assertClean(page);
});

test('switching to Polish translates the page at once and survives a reload', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  const page = await h.openPanel(browser, server, { cookie });
  const translated = await page.evaluate(() => {
    const p = S.schema.params.find((x) => typeof x.label0 === 'string' && x.label !== x.label0);
    return p && p.path;
  });
  assert.ok(translated, 'some schema label has an English translation');
  assert.strictEqual(await page.textContent('#views [data-view=overview]'), 'Overview');

  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.click('.lang-btn');
  assert.strictEqual(await page.getAttribute('.lang-btn', 'aria-expanded'), 'true');
  await page.click('.lang-menu [data-lang=pl]');
  assert.deepStrictEqual(requests, [], 'nothing is reloaded');
  assert.ok(await page.isHidden('.lang-menu'));
  assert.strictEqual(await page.textContent('.lang-btn'), 'PL');
  assert.strictEqual(await page.textContent('#views [data-view=overview]'), 'Przegląd');
  assert.strictEqual(await page.textContent('#logoutBtn'), 'Wyloguj');
  assert.match(await page.textContent('#mixerBar .meta'), /Ostatni skan/);
  assert.strictEqual(await page.getAttribute('html', 'lang'), 'pl');
  assert.strictEqual(await page.evaluate((p) => S.params[p].label === S.params[p].label0, translated), true);
  assert.strictEqual(await page.getAttribute('.lang-menu [data-lang=pl]', 'aria-checked'), 'true');

  await page.reload();
  await page.waitForSelector('#conn.on');
  assert.strictEqual(await page.textContent('#views [data-view=overview]'), 'Przegląd');
  assert.strictEqual(await page.evaluate(() => localStorage.getItem('vldr.lang')), '"pl"');
  h.assertClean(page);
});

test('a viewer sees the badge, no administrator control, and the read-only notice', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  const offline = await h.api(server, 'POST', '/api/mixers', { ip: '127.0.0.1', port: await h.freePort(), label: 'Off', force: true }, cookie);
  await h.addViewer(server, cookie, { name: 'Stage', password: 'viewer-pass-1', allowPresets: false });
  const page = await h.openPanel(browser, server, { cookie: await h.login(server, 'viewer-pass-1') });
  await page.waitForSelector('#main .node.dst');

  assert.strictEqual(await page.textContent('#roleBadge'), 'Read only');
  assert.strictEqual(await page.getAttribute('#roleBadge', 'title'), 'Logged in as “Stage”. You cannot change the routing.');
  for (const sel of ['#addMixerBtn', '#demoBtn', '#pwBtn', '#mixerBar [data-act=scan]', '#mixerBar [data-act=diag]',
    '#mixerBar [data-act=rename]', '#mixerBar [data-act=remove]']) {
    assert.ok(await page.isHidden(sel), sel + ' is hidden');
  }
  assert.ok(await page.isVisible('#logoutBtn'));

  const before = (await h.mixers(server, cookie))[0].values;
  await page.click('#main .node.dst');
  await page.waitForSelector('.toast.err');
  assert.strictEqual(await page.textContent('.toast.err'), 'Read-only mode – the routing cannot be changed.');
  await page.click('#main .node.dst');
  assert.strictEqual(await page.$$eval('.toast.err', (els) => els.length), 1, 'the notice is throttled');
  assert.deepStrictEqual((await h.mixers(server, cookie))[0].values, before);

  // A console never read still offers "Scan" to a viewer.
  await page.click(`[data-mixer="${offline.body.id}"]`);
  assert.strictEqual(await page.textContent('#main h2'), 'Mixer offline');
  assert.ok(await page.isVisible('#main [data-act=scan]'));
  h.assertClean(page);
});

test('logging out lands on the login page; a call without a session does too', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  const session = await h.login(server);
  let page = await h.openPanel(browser, server, { cookie: session });
  await page.click('#logoutBtn');
  await page.waitForURL(server.url + '/login');
  assert.strictEqual((await h.api(server, 'GET', '/api/me', undefined, session)).status, 401);

  // The session ends elsewhere; the next call of the page goes to the login page.
  const second = await h.login(server);
  page = await h.openPanel(browser, server, { cookie: second });
  await h.api(server, 'POST', '/api/logout', {}, second);
  await page.click('#mixerBar [data-act=scan]');
  await page.waitForURL(server.url + '/login');
});

test('a server address copies itself on click, with and without the clipboard interface', async (t) => {
  const { server, cookie } = await admin(t);
  for (const secure of [true, false]) {
    const page = await h.openPanel(browser, server, { cookie });
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    const url = `http://10.1.2.${secure ? 3 : 4}:8032`;
    await page.evaluate(([u, secure]) => {
      // Over plain HTTP to a LAN address the page is not a secure context.
      if (!secure) Object.defineProperty(window, 'isSecureContext', { value: false });
      S.me.urls = [u];
      renderUrls();
    }, [url, secure]);
    assert.strictEqual(await page.textContent('#srvUrls .srv-url'), url.replace('http://', ''));
    await page.click('#srvUrls .srv-url');
    await page.waitForSelector('.toast.ok');
    assert.strictEqual(await page.textContent('.toast.ok'), `Copied the address ${url}`);
    assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), url);
    h.assertClean(page);
    await page.context().close();
  }
});

test('in a narrow window the top bar folds its controls into a menu; in a wide one they sit together at the right edge', async (t) => {
  const { server, cookie } = await admin(t);
  for (const label of ['FOH', 'Monitor stage left, long name']) {
    await h.api(server, 'POST', '/api/mixers', { ip: '127.0.0.1', port: await h.freePort(), label, force: true }, cookie);
  }
  const mid = (b) => b.top + b.height / 2;
  for (const [lang, width, folded] of [['pl', 900, true], ['en', 900, true], ['en', 1280, false]]) {
    const page = await h.openPanel(browser, server, { cookie, lang, viewport: { width, height: 720 } });
    await page.waitForSelector('.mixer-tab.active');
    await page.waitForTimeout(100); // the bar is refitted after its first layout
    assert.strictEqual(await page.isVisible('#menuBtn'), folded, `${lang} ${width}: menu button`);
    const right = folded ? ['#conn', '#menuBtn'] : ['#conn', '#langSwitch', '#pwBtn', '#logoutBtn'];
    const boxes = await page.$$eval(right.join(', '), (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    for (const b of boxes) assert.ok(Math.abs(mid(b) - mid(boxes[0])) < 4, `${lang} ${width}: the controls sit on one line`);
    const last = boxes[boxes.length - 1];
    assert.ok(last.right > width - 40 && last.right <= width, `${lang} ${width}: the last control at the right edge (${last.right})`);
    if (folded) {
      assert.ok(!(await page.isVisible('#logoutBtn')));
      await page.click('#menuBtn');
      for (const sel of ['#langSwitch', '#pwBtn', '#logoutBtn']) {
        const b = await page.locator(sel).boundingBox();
        assert.ok(b && b.x >= 0 && b.x + b.width <= width, `${lang} ${width}: ${sel} in the open menu, inside the window`);
      }
      await page.keyboard.press('Escape');
      assert.ok(!(await page.isVisible('#logoutBtn')), `${lang} ${width}: Esc folds the menu again`);
    }
    h.assertClean(page);
    await page.context().close();
  }
});

test('a stored mixer that no longer exists selects the first one and keeps the stored view', async (t) => {
  const { server, cookie } = await admin(t);
  const demo = await h.addDemo(server, cookie);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  t.after(() => context.close());
  await context.addCookies([{ name: 'vldr_sid', value: cookie.split('=')[1], url: server.url }]);
  await context.addInitScript(() => {
    localStorage.setItem('vldr.lang', '"en"');
    localStorage.setItem('vldr.ui', JSON.stringify({ cur: 'gone', view: 'config' }));
  });
  const page = await context.newPage();
  h.watchPage(page);
  await page.goto(server.url + '/');
  await page.waitForSelector('#conn.on');
  assert.strictEqual(await page.getAttribute('.mixer-tab.active', 'data-mixer'), demo.id);
  assert.strictEqual(await page.getAttribute('#main', 'class'), 'view-config');
  assert.ok(await page.$('#views [data-view=config].active'));
  h.assertClean(page);
});

test('every view and the presets page load cleanly in English and Polish', async (t) => {
  const { server, cookie } = await admin(t);
  await h.addDemo(server, cookie);
  for (const lang of ['en', 'pl']) {
    const page = await h.openPanel(browser, server, { cookie, lang });
    const views = await page.$$eval('#views [data-view], .topbar [data-view]', (els) => els.map((e) => e.getAttribute('data-view')));
    assert.deepStrictEqual(views, ['presets', 'overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'sheet', 'history']);
    for (const view of views) {
      await page.click(`[data-view="${view}"]`);
      await page.waitForFunction((v) => document.getElementById('main').className === 'view-' + v, view);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.ok((await page.textContent('#main')).trim().length > 0, `${view} (${lang}) shows something`);
    }
    h.assertClean(page);
    await page.context().close();
  }
});
