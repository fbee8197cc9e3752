'use strict';
// Screens of the shell, the mixer list and the login page.
module.exports = async function shellShots(ctx) {
  const { h } = ctx;

  // Login page of a configured server, its recovery mode and an error.
  let page = await ctx.open('/login', { cookie: null });
  await ctx.shot(page, 'login');
  await page.fill('#password', 'wrong-password');
  await page.click('#submit');
  await page.waitForSelector('#err:not([hidden])');
  await ctx.shot(page, 'login-error');
  await page.click('#forgot');
  await ctx.shot(page, 'login-recover');

  // First set-up on a fresh server, and the recovery code dialog.
  const fresh = await ctx.startServer();
  page = await ctx.open('/login', { server: fresh, cookie: null });
  await page.waitForSelector('#repeatRow:not([hidden])');
  await ctx.shot(page, 'setup');
  await page.fill('#password', 'first-pass-1');
  await page.fill('#repeat', 'first-pass-1');
  await page.click('#submit');
  await page.waitForSelector('#rc1:not([hidden])');
  await ctx.shot(page, 'recovery-step1');
  await page.check('#rc1Ack');
  await page.click('#rc1Next');
  await ctx.shot(page, 'recovery-step2');
  await page.click('#rc2Toggle');
  await ctx.shot(page, 'recovery-step2-shown');
  await page.click('#rc2Done');
  await page.waitForSelector('#conn.on');
  await ctx.shot(page, 'panel-no-mixers');

  // The panel with the demo console.
  page = await ctx.open('/');
  await ctx.shot(page, 'panel-demo');
  await page.click('.lang-btn');
  await ctx.shot(page, 'language-menu');
  await page.keyboard.press('Escape');

  await page.click('#addMixerBtn');
  await ctx.shot(page, 'add-dialog');
  await page.fill('#addForm [name=ip]', '127.0.0.1');
  await page.fill('#addForm [name=port]', String(await h.freePort()));
  await page.fill('#addForm [name=label]', 'Stage left');
  await page.click('#addBtn');
  await page.waitForSelector('#addForce:not([hidden])', { timeout: 15000 });
  await ctx.shot(page, 'add-no-reply');
  await page.click('#addForce');
  await page.waitForSelector('#modal[hidden]', { state: 'attached', timeout: 15000 });
  await ctx.shot(page, 'panel.offline');

  await page.click(`[data-mixer="${ctx.demo.id}"]`);
  await page.click('#mixerBar [data-act=rename]');
  await ctx.shot(page, 'rename-dialog');
  await page.keyboard.press('Escape');
  await page.click('#mixerBar [data-act=remove]');
  await ctx.shot(page, 'remove-dialog');
  await page.keyboard.press('Escape');
  await page.click('#mixerBar [data-act=diag]');
  await page.waitForFunction(() => document.querySelectorAll('#diagResults h4').length === 8, null, { timeout: 20000 });
  await ctx.shot(page, 'diagnostics');
  await page.keyboard.press('Escape');

  // A viewer: the badge and no administrator controls.
  await h.api(ctx.server, 'POST', '/api/auth/viewers', { name: 'Stage', password: 'viewer-pass-1', allowPresets: true }, ctx.cookie);
  const viewerCookie = await h.login(ctx.server, 'viewer-pass-1');
  page = await ctx.open('/', { cookie: viewerCookie });
  await ctx.shot(page, 'viewer');

  // Narrow window.
  page = await ctx.open('/', { viewport: { width: 900, height: 700 } });
  await ctx.shot(page, 'panel-narrow');
};
