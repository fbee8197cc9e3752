'use strict';
// The routing history: changes by the administrator and at the desk, and a
// revert put back as pending changes.
const { WINDOW } = require('../lib/guide-window');

module.exports = async function historyPictures(ctx) {
  const { h, server, cookie, demo } = ctx;
  await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`,
    { changes: { '/outputs/main/09/src': 20, '/outputs/main/11/src': 21, '/config/routing/IN/1-8': 1 } }, cookie);
  await h.sendOsc(demo.port, '/outputs/main/11/src', 5);
  await h.sleep(400);
  const page = await ctx.open('/', { viewport: WINDOW });
  await page.click('#views [data-view="history"]');
  await page.waitForSelector('#main .history-entry');
  await ctx.shot(page, 'history');
  await page.click('#main .history-entry[data-by="admin"] [data-act="historyRevert"]');
  await page.waitForSelector('#main [data-history-note]');
  await ctx.shot(page, 'history-revert');
};
