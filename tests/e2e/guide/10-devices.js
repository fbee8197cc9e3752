'use strict';
// Tablets and phones: the connections on a tablet, the overview and the
// folded menu on a phone, and the notice when the server is out of reach.
const { TABLET, PHONE } = require('../lib/guide-window');

module.exports = async function devicePictures(ctx) {
  let page = await ctx.open('/', { viewport: TABLET, touch: true });
  await page.click('#views [data-view="patch"]');
  await page.waitForSelector('#main.view-patch #patch .prow');
  await ctx.shot(page, 'tablet-connections');

  page = await ctx.open('/', { viewport: PHONE, touch: true });
  await ctx.shot(page, 'phone-overview');
  await page.tap('#menuBtn');
  await ctx.shot(page, 'phone-menu');

  const other = await ctx.startServer();
  const { cookie } = await ctx.h.setupAdmin(other);
  await ctx.h.addDemo(other, cookie);
  page = await ctx.open('/', { viewport: PHONE, touch: true, server: other, cookie });
  await other.stop();
  await page.waitForSelector('#staleBar:not([hidden])', { timeout: 15000 });
  page.problems.length = 0; // the lost stream and its retries are expected here
  await ctx.shot(page, 'no-server');
};
