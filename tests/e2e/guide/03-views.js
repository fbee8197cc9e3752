'use strict';
// Reading the views: the overview, the connections, the User In editor and a
// tap point.
const p = require('../lib/patch');
const { WINDOW } = require('../lib/guide-window');

module.exports = async function viewPictures(ctx) {
  const page = await ctx.open('/', { viewport: WINDOW });
  await page.waitForSelector('#main .chtile');
  await ctx.shot(page, 'overview');
  await page.evaluate(() => localStorage.removeItem('vldr.collapsed'));
  await p.openPatch(page);
  await p.waitCables(page);
  await ctx.shot(page, 'connections');

  // An output cable, scrolled into the middle of the window, clicked near
  // its start.
  await page.$eval('#patchWires .wire-hit[data-tappin="OUT:1"]', (el) => el.scrollIntoView({ block: 'center' }));
  await page.waitForTimeout(100);
  await p.openTapPopover(page, 'OUT:1');
  await ctx.shot(page, 'tap-point', { crop: '#popover' });
  await page.click('#main h2');

  await p.clickRow(page, '#patch .prow.uio[data-pin="UIN:0"]');
  await page.waitForSelector('#ublk .ucab');
  await ctx.shot(page, 'user-in-editor', { crop: '#ublk' });
};
