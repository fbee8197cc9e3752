'use strict';
// Protected routes at desktop and tablet size: Connections and Output signals
// with locks, the Protect mode, the review's tick and the banner of a change
// made at the console.
const OUT1 = '/outputs/main/01/src';
const SIZES = [
  ['desktop', undefined],
  ['tablet', { width: 1024, height: 768 }],
  ['portrait', { width: 768, height: 1024 }],
];

module.exports = async function protectionShots(ctx) {
  const url = `/api/mixers/${ctx.demo.id}/protected`;
  const paths = [OUT1, '/outputs/main/02/src', '/outputs/p16/01/src', '/config/routing/OUT/1-4', '/config/userrout/out/05'];
  await ctx.h.api(ctx.server, 'PUT', url, { paths, note: 'FOH L/R – show 20:00', showLock: false }, ctx.cookie);
  const show = (page, view) => page.evaluate((v) => { update({ type: 'show', view: v }); flushRenders(); }, view);
  let alarmRaised = false;
  for (const [size, viewport] of SIZES) {
    const page = await ctx.open('/', { viewport });
    await page.waitForSelector('#mixerBar .prot-count');
    await show(page, 'patch');
    await page.waitForSelector('#patchWires .wire.locked');
    await ctx.shot(page, `${size}-patch`);
    await show(page, 'outputs');
    await ctx.shot(page, `${size}-outputs`);

    await page.click('#mixerBar [data-act="protectOpen"]');
    await page.waitForSelector('#protectBar .prot-mode');
    await ctx.shot(page, `${size}-protect-mode`);
    await page.click('#protectBar [data-act="protectCancel"]');

    const sel = `#main select[data-path="${OUT1}"]`;
    await page.focus(sel);
    await page.selectOption(sel, '20');
    await page.click('#pendingBar [data-act="review"].warn');
    await page.waitForSelector('#modalBody #protConfirm');
    await ctx.shot(page, `${size}-review`);
    await page.keyboard.press('Escape');
    await page.evaluate(() => { update({ type: 'discard' }); flushRenders(); });

    if (!alarmRaised) {
      await ctx.h.sendOsc(ctx.demo.port, OUT1, 9);
      alarmRaised = true;
    }
    await page.waitForSelector('#protectBar .prot-alarm', { timeout: 5000 });
    await ctx.shot(page, `${size}-banner`);
  }
};
