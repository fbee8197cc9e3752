'use strict';
// Console files: the download chooser and a file from the desk's USB stick
// opened against the console.
const { WINDOW } = require('../lib/guide-window');

const SHOW = [
  '#2.1# "Show" "" %000000000 1',
  '/config/routing/IN AN9-16 AN1-8 A1-8 A9-16 AUX1-4',
  '/outputs/main/01 5 PRE OFF',
  '/ch/01/config "Kick" 1 RD 1',
  '/ch/02/config "Snare" 1 YE 3',
  '/ch/01/eq/1 PEQ 124.7 +0.00 2.0',
  '',
].join('\n');

module.exports = async function consoleFilePictures(ctx) {
  const page = await ctx.open('/', { viewport: WINDOW });
  await page.click('#mixerBar [data-act="sceneDownload"]');
  await page.waitForSelector('#sDownload');
  await ctx.shot(page, 'console-file-download', { crop: '#modalBody' });
  await page.keyboard.press('Escape');
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('.preset-list');
  await page.locator('#sceneFile').setInputFiles({ name: 'show.scn', mimeType: 'text/plain', buffer: Buffer.from(SHOW) });
  await page.waitForSelector('#modalBody .scene-dlg .restore-job');
  await ctx.shot(page, 'console-file-open', { crop: '#modalBody' });
};
