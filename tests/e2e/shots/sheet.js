'use strict';
// Screens of the patch sheet: the view at a desktop, tablet and phone size,
// with pending changes shown, and its printed PDF, of one console and of
// every console (written next to the pictures as sheet-print.pdf and
// sheet-print-all.pdf; pdftoppm turns their pages into pictures).
const fs = require('node:fs');
const path = require('node:path');

const SIZES = [{ width: 1440, height: 900 }, { width: 768, height: 1024 }, { width: 390, height: 844 }];

module.exports = async function sheetShots(ctx) {
  for (const size of SIZES) {
    const page = await ctx.open('/', { viewport: size });
    await page.waitForSelector('#main .chtile');
    await page.click('#views [data-view="sheet"]');
    await page.waitForSelector('#main table.sheet-inputs');
    await ctx.shot(page, `view-${size.width}`);
    if (size.width !== 1440) continue;
    await page.$eval('#main table.sheet-stage', (el) => el.scrollIntoView({ block: 'start' }));
    await ctx.shot(page, `stage-${size.width}`);
    await page.click('#views [data-view="inputs"]');
    await page.click('#main button.cell[data-path="/config/routing/IN/17-24"][data-v="10"]');
    await page.click('#views [data-view="sheet"]');
    await page.check('#main [data-sheet-pending]');
    await page.$eval('#main table.sheet-inputs tbody tr:nth-child(15)', (el) => el.scrollIntoView({ block: 'start' }));
    await ctx.shot(page, `pending-${size.width}`);
    await page.emulateMedia({ media: 'print' });
    const dir = path.join(process.env.VELDRIN_SHOTS || process.argv[2] || '/tmp/veldrin-shots', ctx.lang);
    fs.writeFileSync(path.join(dir, 'sheet-print.pdf'), await page.pdf({ format: 'A4' }));
    await page.emulateMedia({ media: 'screen' });
    // Every console: a second demo console, printed on Letter pages.
    await ctx.h.addDemo(ctx.server, ctx.cookie);
    await page.waitForSelector('#mixerTabs .mixer-tab:nth-child(2)');
    await page.evaluate(() => { window.print = () => {}; });
    await page.click('#main [data-act="print-all"]');
    await page.emulateMedia({ media: 'print' });
    fs.writeFileSync(path.join(dir, 'sheet-print-all.pdf'), await page.pdf({ format: 'Letter' }));
    await page.emulateMedia({ media: 'screen' });
  }
};
