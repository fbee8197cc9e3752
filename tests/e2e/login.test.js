'use strict';
// The login page: first set-up with the recovery code dialog, wrong passwords
// and the wait that follows, recovery with the code, a remote first start.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser;
test.before(async () => { browser = await h.launchBrowser(); });
test.after(async () => { await browser.close(); });

async function withServer(t) {
  const server = await h.startServer();
  t.after(() => server.stop());
  return server;
}

test('first set-up shows the recovery code dialog once and lands on the panel', async (t) => {
  const server = await withServer(t);
  const page = await h.openPage(browser, server, { path: '/login' });
  await page.waitForSelector('#repeatRow:not([hidden])');
  assert.match(await page.textContent('#sub'), /First run/);
  assert.strictEqual(await page.textContent('#submit'), 'Set password');

  // Mismatching passwords: an error and no request.
  let posted = 0;
  page.on('request', (r) => { if (r.method() === 'POST') posted++; });
  await page.fill('#password', 'first-pass-1');
  await page.fill('#repeat', 'first-pass-2');
  await page.click('#submit');
  assert.strictEqual(await page.textContent('#err'), 'The passwords do not match.');
  assert.strictEqual(posted, 0);

  await page.fill('#repeat', 'first-pass-1');
  await page.click('#submit');
  await page.waitForSelector('#rc1:not([hidden])');
  assert.ok(await page.isHidden('#f'));
  const code = (await page.textContent('#rc1Code')).trim();
  assert.match(code, /^[A-Z0-9]{4}(-[A-Z0-9]{4}){4}$/);
  assert.ok(await page.isDisabled('#rc1Next'));
  await page.check('#rc1Ack');
  assert.ok(await page.isEnabled('#rc1Next'));
  await page.click('#rc1Next');

  // Step 2: masked, the toggle reveals the code; a language switch keeps the step.
  assert.strictEqual(await page.textContent('#rc2Code'), '••••-••••-••••-••••-••••');
  await page.click('#rc2Toggle');
  assert.strictEqual(await page.textContent('#rc2Code'), code);
  assert.strictEqual(await page.textContent('#rc2Toggle'), 'Hide');
  await page.click('#rc2Back');
  await page.click('#rc1Next');
  assert.strictEqual(await page.textContent('#rc2Code'), '••••-••••-••••-••••-••••', 'entering step 2 masks again');
  await page.click('.lang-btn');
  await page.click('.lang-menu [data-lang=pl]');
  assert.ok(await page.isVisible('#rc2'));
  assert.strictEqual(await page.textContent('#rc2Title'), 'Na pewno?');
  assert.strictEqual(await page.textContent('#rc2Code'), '••••-••••-••••-••••-••••');

  // Copy puts the code itself on the clipboard, never the mask.
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
  await page.click('#rc2 [data-copy]');
  assert.strictEqual(await page.evaluate(() => navigator.clipboard.readText()), code);
  assert.strictEqual(await page.textContent('#rc2 [data-copy]'), 'Skopiowano ✓');

  await page.click('#rc2Done');
  await page.waitForURL(server.url + '/');
  await page.waitForSelector('#conn.on');
  assert.ok(await page.isVisible('[data-act=demo]'));
  // The password chosen in the page is the administrator's.
  await h.login(server, 'first-pass-1');
  h.assertClean(page);
});

test('wrong passwords show the error, then the wait the server asks for', async (t) => {
  const server = await withServer(t);
  await h.setupAdmin(server);
  const page = await h.openPage(browser, server, { path: '/login' });
  await page.waitForSelector('#forgot:not([hidden])');
  for (let i = 0; i < 5; i++) {
    await page.fill('#password', 'wrong-' + i);
    await page.click('#submit');
    await page.waitForFunction(() => !document.getElementById('submit').disabled && !document.getElementById('err').hidden);
    assert.strictEqual(await page.textContent('#err'), 'Incorrect password.');
    // The password is selected for retyping.
    assert.ok(await page.evaluate(() => { const p = document.getElementById('password'); return document.activeElement === p && p.selectionEnd - p.selectionStart === p.value.length; }));
  }
  await page.fill('#password', h.ADMIN_PASSWORD);
  await page.click('#submit');
  await page.waitForFunction(() => /\d/.test(document.getElementById('err').textContent));
  const text = await page.textContent('#err');
  const m = /^Too many attempts\. Try again in (\d+) s\.$/.exec(text);
  assert.ok(m, text);
  assert.ok(Number(m[1]) > 50 && Number(m[1]) <= 60, text);
  assert.strictEqual(new URL(page.url()).pathname, '/login');

  // The wait counts down, and the button stays disabled until it is over:
  // pressing Enter again sends nothing.
  assert.ok(await page.isDisabled('#submit'));
  let posted = 0;
  page.on('request', (r) => { if (r.method() === 'POST') posted++; });
  await page.press('#password', 'Enter');
  await page.waitForFunction((first) => {
    const n = /in (\d+) s/.exec(document.getElementById('err').textContent);
    return n && Number(n[1]) < first;
  }, Number(m[1]), { timeout: 3000 });
  assert.ok(await page.isDisabled('#submit'));
  assert.strictEqual(posted, 0);
});

test('recovery with the code sets a new password; a wrong code selects the code field', async (t) => {
  const server = await withServer(t);
  const { recoveryCode } = await h.setupAdmin(server);
  const page = await h.openPage(browser, server, { path: '/login' });
  await page.waitForSelector('#forgot:not([hidden])');
  assert.strictEqual(await page.textContent('#forgot'), 'I forgot my password');
  await page.click('#forgot');
  assert.ok(await page.isVisible('#codeRow'));
  assert.ok(await page.isVisible('#repeatRow'));
  assert.strictEqual(await page.textContent('#forgot'), 'Back to login');
  assert.strictEqual(await page.textContent('#pwLabel'), 'New password');

  await page.fill('#code', 'AAAA-AAAA-AAAA-AAAA-AAAA');
  await page.fill('#password', 'recovered-pass-1');
  await page.fill('#repeat', 'recovered-pass-1');
  await page.click('#submit');
  await page.waitForSelector('#err:not([hidden])');
  assert.strictEqual(await page.textContent('#err'), 'Invalid recovery code.');
  assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'code');

  await page.fill('#code', recoveryCode);
  await page.click('#submit');
  await page.waitForSelector('#rc1:not([hidden])');
  const newCode = (await page.textContent('#rc1Code')).trim();
  assert.notStrictEqual(newCode, recoveryCode);
  await page.check('#rc1Ack');
  await page.click('#rc1Next');
  await page.click('#rc2Done');
  await page.waitForSelector('#conn.on');
  await h.login(server, 'recovered-pass-1');
  const old = await h.api(server, 'POST', '/api/login', { password: h.ADMIN_PASSWORD });
  assert.strictEqual(old.status, 401);
  h.assertClean(page);
});

test('a first start opened from another computer shows the notice and a disabled form', async (t) => {
  const server = await withServer(t);
  const context = await browser.newContext({ extraHTTPHeaders: { 'X-Forwarded-For': '192.0.2.10' } });
  t.after(() => context.close());
  const page = await context.newPage();
  h.watchPage(page);
  await page.goto(server.url + '/login');
  await page.waitForFunction(() => document.getElementById('password').disabled);
  assert.strictEqual(await page.textContent('#sub'), 'The password is not set yet. Set it on the computer where Veldrin is running.');
  assert.ok(await page.isDisabled('#submit'));
  assert.ok(await page.isHidden('#repeatRow'));
  // The language menu stays usable.
  await page.click('.lang-btn');
  await page.click('.lang-menu [data-lang=pl]');
  assert.match(await page.textContent('#sub'), /Hasło nie jest jeszcze ustawione/);
  h.assertClean(page);
});
