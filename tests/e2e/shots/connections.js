'use strict';
// Screens of the Connections view and the slot editor.
const p = require('../lib/patch');

module.exports = async function connectionsShots(ctx) {
  const page = await ctx.open('/');
  await page.evaluate(() => localStorage.removeItem('vldr.collapsed'));
  await p.openPatch(page);
  await ctx.shot(page, 'patch');

  // A few cards collapsed and one pending cable.
  for (const key of ['src:aes50b', 'src:card', 'out:outblocks.card']) await page.click(`[data-collapse="${key}"]`);
  await p.drag(page, '#patch .prow.src[data-pin="A:2"]', '#patch .prow.dst[data-path="/config/routing/AES50A/33-40"]');
  await page.mouse.move(5, 5);
  await p.waitCables(page);
  await ctx.shot(page, 'patch-collapsed-pending');

  // A drag in progress over an accepting target.
  await p.drag(page, '#patch .prow.src[data-pin="AN:2"]', '#patch .prow.dst[data-path="/config/routing/IN/17-24"]', { release: false });
  await ctx.shot(page, 'patch-dragging');
  await page.mouse.up();
  await page.keyboard.press('Escape');
  await page.waitForTimeout(100); // past the click suppression after a drag

  // Tap popover of an output cable.
  await p.openTapPopover(page, 'OUT:1');
  await ctx.shot(page, 'patch-tap');
  await page.click('#main h2');

  // The slot editor in its three modes.
  await p.clickRow(page, '#patch .prow.uio[data-pin="UIN:0"]');
  await page.waitForSelector('#ublk .ucab');
  await page.click('#ublk [data-ugtoggle="A"]');
  await p.drag(page, '#ublk [data-uv="37"]', '#ublk .uslots [data-uslot="3"]');
  await page.waitForTimeout(100);
  await ctx.shot(page, 'slot-cables');
  await page.click('#ublk [data-umode="grid"]');
  await ctx.shot(page, 'slot-grid');
  await page.click('#ublk [data-umode="matrix"]');
  await ctx.shot(page, 'slot-matrix');
  await page.keyboard.press('Escape');

  await p.clickRow(page, '#patch .prow.src[data-pin="OUT:1"]');
  await page.waitForSelector('#ublk .umx');
  await ctx.shot(page, 'slot-mainout');
  await page.click('#ublk [data-umode="grid"]');
  await ctx.shot(page, 'slot-mainout-grid');
  await page.keyboard.press('Escape');

  await page.click('#patch .prow.dst.auxin');
  await page.waitForSelector('#ublk .ucab');
  await page.selectOption('#ublk select[data-path]', '2');
  await page.waitForTimeout(100);
  await ctx.shot(page, 'slot-auxin');
  await page.keyboard.press('Escape');

  await p.clickRow(page, '#patch .prow.src[data-pin="auxout"]');
  await page.waitForSelector('#ublk .umx, #ublk .ucab');
  await ctx.shot(page, 'slot-auxout');
  await page.keyboard.press('Escape');

  // A viewer's read-only editor.
  await ctx.h.addViewer(ctx.server, ctx.cookie, { name: 'Viewer', password: 'viewer-pass-1' });
  const r = await ctx.h.api(ctx.server, 'POST', '/api/login', { password: 'viewer-pass-1' });
  const ro = await ctx.open('/', { cookie: r.cookie });
  await p.openPatch(ro);
  await p.clickRow(ro, '#patch .prow.uio[data-pin="UOUT:0"]');
  await ro.waitForSelector('#ublk .ucab');
  await ctx.shot(ro, 'slot-readonly');
};
