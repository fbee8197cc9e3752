'use strict';
// Consoles: the empty panel, finding and adding a console, a console that
// does not answer ("Add anyway"), how an offline console looks, and the
// offer of a console's new address.
const { WINDOW } = require('../lib/guide-window');

// A console is offered a new address once it has been quiet this long.
const MOVED_AFTER_MS = 31000;

module.exports = async function consolePictures(ctx) {
  const { h } = ctx;
  // The empty panel of a server without consoles.
  const empty = await ctx.startServer();
  const { cookie } = await h.setupAdmin(empty);
  let page = await ctx.open('/', { server: empty, cookie, viewport: WINDOW });
  await ctx.shot(page, 'empty-panel', { crop: ['.topbar', '#main'] });

  // A second console on this computer, found by its address.
  const other = await ctx.startServer();
  const otherDemo = await h.addDemo(other, (await h.setupAdmin(other)).cookie);
  // A console that was registered under the other console's name at an
  // address where nothing answers any more: it has "moved".
  if (!otherDemo.info || !otherDemo.info.name) throw new Error('the demo console has no name');
  const moved = await h.api(ctx.server, 'POST', '/api/mixers',
    { ip: '127.0.0.1', port: await h.freePort(), label: otherDemo.info.name, force: true }, ctx.cookie);
  if (moved.status !== 201) throw new Error(`adding the moved console: ${moved.status} ${moved.text}`);
  const movedSince = Date.now();
  page = await ctx.open('/', { viewport: WINDOW });
  await page.click('#addMixerBtn');
  await page.fill('#findForm [name=target]', `127.0.0.1:${otherDemo.port}`);
  await page.click('#findBtn');
  await page.waitForSelector('#findResult [data-find-add]', { timeout: 15000 });
  await ctx.shot(page, 'add-console', { crop: '#modalBody' });

  // Nothing answers at an address.
  await page.fill('#findForm [name=target]', `127.0.0.1:${await h.freePort()}`);
  await page.click('#findBtn');
  await page.waitForSelector('#findResult .find-empty', { timeout: 20000 });
  await ctx.shot(page, 'find-nothing', { crop: '#findBox' });

  await page.fill('#addForm [name=ip]', '127.0.0.1');
  await page.fill('#addForm [name=port]', String(await h.freePort()));
  await page.fill('#addForm [name=label]', 'Monitors');
  await page.click('#addBtn');
  await page.waitForSelector('#addForce:not([hidden])', { timeout: 15000 });
  await ctx.shot(page, 'add-anyway', { crop: '#addForm' });
  await page.click('#addForce');
  await page.waitForSelector('#modal[hidden]', { state: 'attached', timeout: 15000 });
  await page.waitForSelector('#mixerBar:not([hidden])');
  await ctx.shot(page, 'console-offline', { crop: ['.topbar', '#mixerBar', '#main > :first-child'] });

  // A search after the quiet time finds the moved console's name elsewhere.
  await h.sleep(Math.max(0, movedSince + MOVED_AFTER_MS - Date.now()));
  const found = await h.api(ctx.server, 'POST', '/api/discover', { targets: [`127.0.0.1:${otherDemo.port}`] }, ctx.cookie);
  if (found.status !== 200) throw new Error(`discovery: ${found.status} ${found.text}`);
  await page.click(`[data-mixer="${moved.body.id}"]`);
  await page.waitForSelector('#mixerBar [data-act="useFound"]', { timeout: 15000 });
  await ctx.shot(page, 'console-moved', { crop: ['.topbar', '#mixerBar'] });
};
