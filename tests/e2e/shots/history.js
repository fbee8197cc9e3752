'use strict';
// Screens of the History view: entries of the administrator, a viewer's
// preset and the console, the filter, a revert with values changed since,
// a viewer's view, and tablet and phone widths.
module.exports = async function historyShots(ctx) {
  const { h, server, cookie, demo } = ctx;
  const out9 = '/outputs/main/09/src';
  const out11 = '/outputs/main/11/src';
  const ch1 = '/config/routing/IN/1-8';

  await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`, { changes: { [out9]: 20, [out11]: 21, [ch1]: 1 } }, cookie);
  await h.addViewer(server, cookie, { name: 'Stage left', password: 'viewer-pass-1', allowPresets: true });
  const preset = await h.api(server, 'POST', '/api/presets/import',
    { name: 'Evening show', parts: [{ source: null, sections: ['outputs'], values: { '/outputs/main/12/src': 3 } }] }, cookie);
  const viewer = await h.login(server, 'viewer-pass-1');
  await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`,
    { changes: { '/outputs/main/12/src': 3 }, presetId: preset.body[0].id, part: 0 }, viewer);
  await h.sendOsc(demo.port, out11, 5);
  await h.sleep(400);

  const open = async (opts) => {
    const page = await ctx.open('/', opts);
    await page.click('#views [data-view="history"]');
    await page.waitForSelector('#main .history-entry');
    return page;
  };

  let page = await open();
  await ctx.shot(page, 'history-list');
  await page.selectOption('#main [data-history-filter]', 'console');
  await ctx.shot(page, 'history-filter-console');
  await page.selectOption('#main [data-history-filter]', 'all');
  await page.click('#main .history-entry[data-by="admin"] [data-act="historyRevert"]');
  await page.waitForSelector('#main [data-history-note]');
  await ctx.shot(page, 'history-revert-note');
  await page.click('#pendingBar [data-act="review"].warn');
  await ctx.shot(page, 'history-revert-review');
  await page.keyboard.press('Escape');

  page = await open({ viewport: { width: 1024, height: 768 } });
  await ctx.shot(page, 'history-tablet');
  page = await open({ viewport: { width: 390, height: 844 } });
  await ctx.shot(page, 'history-phone');
  page = await open({ cookie: viewer });
  await ctx.shot(page, 'history-viewer');
};
