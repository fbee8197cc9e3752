'use strict';
// Presets: the list with a two-console preset, and loading that preset onto
// two consoles.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function presetPictures(ctx) {
  const { h, server, cookie, demo } = ctx;
  const demo2 = await h.addDemo(server, cookie);
  await h.api(server, 'PATCH', `/api/mixers/${demo.id}`, { label: 'FOH' }, cookie);
  await h.api(server, 'PATCH', `/api/mixers/${demo2.id}`, { label: 'Monitors' }, cookie);
  await h.api(server, 'POST', '/api/presets', { name: ctx.lang === 'pl' ? 'Koncert – sala A' : 'Concert – hall A',
    note: ctx.lang === 'pl' ? 'Obie konsole, po próbie.' : 'Both consoles, after the sound check.',
    mixerIds: [demo.id, demo2.id], sections: ['inputs', 'outblocks', 'outputs', 'channels', 'user'] }, cookie);
  await h.api(server, 'POST', '/api/presets', { name: ctx.lang === 'pl' ? 'Konferencja' : 'Conference',
    mixerIds: [demo.id], sections: ['inputs', 'outputs'] }, cookie);

  // The monitors console has changed since: the restore has work to do.
  await h.api(server, 'POST', `/api/mixers/${demo2.id}/apply`,
    { changes: { '/config/routing/IN/1-8': 3, '/outputs/main/01/src': 7 } }, cookie);

  const page = await ctx.open('/', { viewport: WINDOW });
  await page.click('.topbar [data-view="presets"]');
  await page.waitForSelector('.preset-row');
  await ctx.shot(page, 'presets');
  await page.locator('.preset-row', { hasText: ctx.lang === 'pl' ? 'Koncert' : 'Concert' })
    .locator('[data-preset="restore"]').click();
  await page.waitForSelector('.restore-job');
  await ctx.shot(page, 'preset-restore', { crop: '#modalBody' });
};
