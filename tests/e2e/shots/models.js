'use strict';
// Screens of the smaller models: Connections, Physical outputs and the patch
// sheet of an X32 Rack and an X32 Core, and the add dialog's demo models.

module.exports = async function modelShots(ctx) {
  const page = await ctx.open('/', { viewport: { width: 1440, height: 900 } });
  for (const model of ['X32RACK', 'X32CORE']) {
    const m = await ctx.h.addDemo(ctx.server, ctx.cookie, model);
    const name = model.toLowerCase();
    await page.click(`#mixerTabs [data-mixer="${m.id}"]`);
    await page.waitForSelector(`.mixer-tab.active[data-mixer="${m.id}"]`);
    await page.click('#views [data-view="patch"]');
    await page.waitForSelector('#main.view-patch #patch .prow');
    await ctx.shot(page, `${name}-connections`);
    await page.click('#views [data-view="outblocks"]');
    await page.waitForSelector('#main .matrix');
    await ctx.shot(page, `${name}-outblocks`);
    await page.click('#views [data-view="sheet"]');
    await page.waitForSelector('#main table.sheet-outputs');
    await page.$eval('#main table.sheet-outputs', (el) => el.scrollIntoView({ block: 'start' }));
    await ctx.shot(page, `${name}-sheet-outputs`);
    await page.$eval('#main table.sheet-stage', (el) => el.scrollIntoView({ block: 'start' }));
    await ctx.shot(page, `${name}-sheet-stage`);
  }
  await page.click('#addMixerBtn');
  await page.waitForSelector('#demoForm');
  await ctx.shot(page, 'add-demo', { crop: '#modalBody' });
};
