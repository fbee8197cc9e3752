'use strict';
// The panel over HTTPS: an http:// address lands on the login page over
// HTTPS, signing in there sets a Secure cookie, the panel runs with its event
// stream and shows its https:// address.
process.env.VELDRIN_E2E_TLS = '1';
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser;
test.before(async () => { browser = await h.launchBrowser(); });
test.after(async () => { await browser.close(); });

test('an http:// address is sent to HTTPS and the panel works there in both languages', async (t) => {
  const server = await h.startServer();
  t.after(() => server.stop());
  assert.match(server.url, /^https:\/\//);
  const { cookie: admin } = await h.setupAdmin(server);
  const demo = await h.addDemo(server, admin);

  for (const lang of ['en', 'pl']) {
    const context = await browser.newContext({ locale: lang === 'pl' ? 'pl-PL' : 'en-GB' });
    await context.addInitScript((code) => localStorage.setItem('vldr.lang', JSON.stringify(code)), lang);
    const page = await context.newPage();
    h.watchPage(page);
    await page.goto(`http://127.0.0.1:${server.port}/login`);
    assert.strictEqual(page.url(), `${server.url}/login`);

    await page.fill('#password', h.ADMIN_PASSWORD);
    await page.click('#submit');
    await page.waitForURL(`${server.url}/`);
    const [cookie] = await context.cookies();
    assert.strictEqual(cookie.name, 'vldr_sid');
    assert.strictEqual(cookie.secure, true);

    await page.waitForSelector('#conn.on', { timeout: 15000 });
    // The addresses of this computer's interfaces, if it has any, each with its scheme.
    const shown = await page.$$eval('.srv-url', (els) => els.map((e) => [e.dataset.url, e.textContent]));
    for (const [url, text] of shown) {
      assert.match(url, new RegExp(`^https://[0-9.]+:${server.port}$`));
      assert.strictEqual(text, url);
    }
    // A change made elsewhere reaches the page through the event stream.
    await page.waitForSelector('.mixer-tab');
    await h.api(server, 'PATCH', `/api/mixers/${demo.id}`, { label: `FOH ${lang}` }, admin);
    await page.waitForFunction((name) => document.querySelector('.mixer-tab .name').textContent === name, `FOH ${lang}`);
    h.assertClean(page);
    await context.close();
  }
});
