'use strict';
// Screens of console files: the opened file against a console, the download
// chooser, at desktop, tablet and phone size.
const SHOW = [
  '#2.1# "Gościnny koncert" "" %000000000 1',
  '/ch/01/eq/1 PEQ 124.7 +0.00 2.0',
  '/config/routing/IN AN9-16 AN1-8 A1-8 A9-16 AUX1-4',
  '/outputs/main/01 5 PRE OFF',
  '/ch/01/config "Stopa \\"wewn.\\"" 1 RD 1',
  '/ch/02/config "Werbel góra z bardzo długą nazwą kanału" 1 YE 3',
  '/bus/01/config "Odsłuch gitary" 1 GN',
  '/config/routing/CARD AN1-8 AN9-16 NOPE A9-16',
  '',
].join('\n');

const SIZES = [
  ['desktop', undefined],
  ['tablet', { width: 768, height: 1024 }],
  ['phone', { width: 390, height: 844 }],
];

module.exports = async function consoleFileShots(ctx) {
  for (const [size, viewport] of SIZES) {
    const page = await ctx.open('/', { viewport });
    await ctx.shot(page, `mixer-bar-${size}`);
    await page.click('#mixerBar [data-act="sceneDownload"]');
    await page.waitForSelector('#sDownload');
    await ctx.shot(page, `download-${size}`);
    await page.keyboard.press('Escape');
    await page.click('.topbar [data-view="presets"]');
    await page.waitForSelector('.preset-list');
    await page.locator('#sceneFile').setInputFiles({ name: 'gosc.scn', mimeType: 'text/plain', buffer: Buffer.from(SHOW) });
    await page.waitForSelector('#modalBody .scene-dlg .restore-job');
    await page.click('.scene-skipped summary');
    await ctx.shot(page, `open-file-${size}`);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
    if (wide) throw new Error(`sideways scroll at ${size}`);
  }
};
