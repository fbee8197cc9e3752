'use strict';
// The patch sheet with its print and CSV buttons.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function sheetPictures(ctx) {
  const page = await ctx.open('/', { viewport: WINDOW });
  await page.waitForSelector('#main .chtile');
  await page.click('#views [data-view="sheet"]');
  await page.waitForSelector('#main table.sheet-inputs');
  await ctx.shot(page, 'patch-sheet');
};
