'use strict';
// The panel and the login page load in both languages without script errors.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

test('pages load cleanly', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  t.after(async () => { await browser.close(); await server.stop(); });
  const { cookie } = await h.setupAdmin(server);
  for (const lang of ['en', 'pl']) {
    const page = await h.openPage(browser, server, { lang, cookie });
    assert.strictEqual(new URL(page.url()).pathname, '/');
    const login = await h.openPage(browser, server, { lang, path: '/login' });
    await login.waitForLoadState('networkidle');
    assert.strictEqual(await login.title(), lang === 'pl' ? 'Veldrin – logowanie' : 'Veldrin – sign in');
    await page.waitForSelector('#conn.on');
    assert.strictEqual(await page.title(), 'Veldrin');
    h.assertClean(page);
    h.assertClean(login);
  }
});
