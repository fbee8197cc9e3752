'use strict';
// The first start: the first password, the recovery code, and the login
// page's way back in with that code.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function firstStartPictures(ctx) {
  const fresh = await ctx.startServer();
  let page = await ctx.open('/login', { server: fresh, cookie: null, viewport: WINDOW });
  await page.waitForSelector('#repeatRow:not([hidden])');
  await ctx.shot(page, 'first-password', { crop: '#f' });
  await page.fill('#password', 'first-pass-1');
  await page.fill('#repeat', 'first-pass-1');
  await page.click('#submit');
  await page.waitForSelector('#rc1:not([hidden])');
  await page.check('#rc1Ack');
  await ctx.shot(page, 'recovery-code', { crop: '#rc1 .rc-dialog' });

  page = await ctx.open('/login', { cookie: null, viewport: WINDOW });
  await page.click('#forgot');
  await page.waitForSelector('#codeRow:not([hidden])');
  await ctx.shot(page, 'forgot-password', { crop: '#f' });
};
