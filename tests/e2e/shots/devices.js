'use strict';
// Every view on a tablet (landscape and portrait) and a phone, with touch:
// <size>-<view>.png, plus the folded top-bar menu, a dialog, the option
// picker, the notice without a server connection and the login page.
const SIZES = { tablet: { width: 1024, height: 768 }, portrait: { width: 768, height: 1024 }, phone: { width: 390, height: 844 } };
const VIEWS = ['overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'presets'];

module.exports = async function deviceShots(ctx) {
  for (const [size, viewport] of Object.entries(SIZES)) {
    const page = await ctx.open('/', { viewport, touch: true });
    for (const view of VIEWS) {
      await page.evaluate((v) => { update({ type: 'show', view: v }); flushRenders(); }, view);
      await ctx.shot(page, `${size}-${view}`);
    }
    await page.evaluate(() => { update({ type: 'show', view: 'overview' }); flushRenders(); });
    if (await page.isVisible('#menuBtn')) {
      await page.tap('#menuBtn');
      await ctx.shot(page, `${size}-menu`);
      await page.keyboard.press('Escape');
    }
    await page.tap('#main .node.dst');
    await ctx.shot(page, `${size}-picker`);
    await page.keyboard.press('Escape');
    await page.evaluate(() => { ACTIONS.add.run(); flushRenders(); });
    await ctx.shot(page, `${size}-add-dialog`);
    await page.keyboard.press('Escape');
    const login = await ctx.open('/login', { viewport, touch: true, cookie: null });
    await ctx.shot(login, `${size}-login`);
  }
  // The server gone: consoles unknown, the notice.
  const other = await ctx.startServer();
  const { cookie } = await ctx.h.setupAdmin(other);
  await ctx.h.addDemo(other, cookie);
  const page = await ctx.open('/', { viewport: SIZES.phone, touch: true, server: other, cookie });
  await other.stop();
  await page.waitForSelector('#staleBar:not([hidden])', { timeout: 15000 });
  page.problems.length = 0; // the lost stream and its retries are expected here
  await ctx.shot(page, 'phone-no-server');
};
