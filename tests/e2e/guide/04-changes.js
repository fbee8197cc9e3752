'use strict';
// Making changes: the option picker beside a block, pending changes in a
// view, and the review before they go to the console.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function changePictures(ctx) {
  const page = await ctx.open('/', { viewport: WINDOW });
  await page.waitForSelector('#main .chtile');
  await page.click('#main .node.dst[data-path="/config/routing/AES50B/1-8"]');
  await page.waitForSelector('#popover:not([hidden])');
  await ctx.shot(page, 'picker', { crop: ['#popover', '#main .node.dst[data-path="/config/routing/AES50B/1-8"]'] });
  await page.click('#popover [data-pick="20"]');
  await page.click('#views [data-view="inputs"]');
  await page.waitForSelector('#main.view-inputs');
  await page.click('#main button.cell[data-path="/config/routing/IN/17-24"][data-v="20"]');
  await ctx.shot(page, 'pending');
  await page.click('#pendingBar [data-act="review"].warn');
  await page.waitForSelector('#doApply');
  await ctx.shot(page, 'review', { crop: '#modalBody' });
};
