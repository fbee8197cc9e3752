'use strict';
// Viewers: the passwords dialog with two read-only passwords, and the panel
// as a viewer sees it.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function viewerPictures(ctx) {
  const { h, server, cookie } = ctx;
  const pl = ctx.lang === 'pl';
  await h.addViewer(server, cookie, { name: pl ? 'Scena' : 'Stage', password: 'stage-pass-1', allowPresets: false });
  await h.addViewer(server, cookie, { name: pl ? 'Realizator' : 'Engineer', password: 'engineer-pass-1', allowPresets: true });
  let page = await ctx.open('/', { viewport: WINDOW });
  await page.click('#pwBtn');
  await page.waitForSelector('.pw-dlg .pw-row');
  await ctx.shot(page, 'passwords', { crop: '#modalBody' });

  page = await ctx.open('/', { viewport: WINDOW, cookie: await h.login(server, 'engineer-pass-1') });
  await page.waitForSelector('#main .chtile');
  await ctx.shot(page, 'viewer-panel', { crop: ['.topbar', '#mixerBar', '#views'] });
};
