'use strict';
// Screens of the routing views at a large and a small window: every view,
// the lower parts of the long ones, the option picker, pending changes with
// the review dialog, and a viewer's preview of the other input mode.
const VIEWS = ['overview', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config'];
const SIZES = [{ width: 1440, height: 900 }, { width: 900, height: 600 }];

async function tab(page, view) {
  await page.click(`#views [data-view="${view}"]`);
  await page.waitForSelector(`#main.view-${view}`);
}

async function scrollTo(page, selector) {
  await page.$eval(selector, (el) => el.scrollIntoView({ block: 'start' }));
  await page.evaluate(() => window.scrollBy(0, -150));
}

module.exports = async function routingShots(ctx) {
  const { h } = ctx;
  for (const size of SIZES) {
    const tag = size.width;
    const page = await ctx.open('/', { viewport: size });
    await page.waitForSelector('#main .chtile');
    for (const view of VIEWS) {
      await tab(page, view);
      await ctx.shot(page, `${view}-${tag}`);
    }
    await tab(page, 'overview');
    await scrollTo(page, '#main .chmap');
    await ctx.shot(page, `overview-chmap-${tag}`);
    await tab(page, 'config');
    await scrollTo(page, '#main .info-box');
    await ctx.shot(page, `config-safes-${tag}`);
    await tab(page, 'channels');
    await scrollTo(page, '#main tr[data-path="/ch/25/config/source"]');
    await ctx.shot(page, `channels-aux-${tag}`);

    // Option picker beside a flow target, then pending changes and review.
    await tab(page, 'overview');
    await page.click('#main .node.dst[data-path="/config/routing/AES50B/1-8"]');
    await page.waitForSelector('#popover:not([hidden])');
    await ctx.shot(page, `picker-${tag}`);
    await page.click('#popover [data-pick="20"]');
    await tab(page, 'inputs');
    await page.click('#main button.cell[data-path="/config/routing/IN/17-24"][data-v="20"]');
    await page.click('#main [data-set="/config/routing/routswitch"][data-v="1"]');
    await ctx.shot(page, `inputs-pending-${tag}`);
    await tab(page, 'channels');
    await ctx.shot(page, `channels-pending-${tag}`);
    await page.click('#pendingBar [data-act="review"].warn');
    await page.waitForSelector('#doApply');
    await ctx.shot(page, `review-${tag}`);
  }

  // A viewer previewing PLAY.
  await h.addViewer(ctx.server, ctx.cookie, { name: 'Stage', password: 'viewer-pass-1' });
  const viewerCookie = await h.login(ctx.server, 'viewer-pass-1');
  for (const size of SIZES) {
    const page = await ctx.open('/', { viewport: size, cookie: viewerCookie });
    await page.waitForSelector('#main .chtile');
    await tab(page, 'inputs');
    await page.click('#main [data-set="/config/routing/routswitch"][data-v="1"]');
    await page.waitForSelector('#previewBar:not([hidden])');
    await ctx.shot(page, `viewer-preview-inputs-${size.width}`);
    await tab(page, 'overview');
    await ctx.shot(page, `viewer-preview-overview-${size.width}`);
  }
};
