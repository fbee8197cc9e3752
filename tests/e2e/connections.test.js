'use strict';
// The Connections view against the demo console, driven with real pointer
// drags: what a drop makes pending (and what the console ends with after
// applying), refused drops, the picker limited to a target's candidates,
// collapsed cards across reloads, the cables of the known demo scene, the
// editors a click opens and the tap popover.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');
const p = require('./lib/patch');

const AES50A_17 = '/config/routing/AES50A/17-24';
const AES50A_25 = '/config/routing/AES50A/25-32';
const IN_1 = '/config/routing/IN/1-8';
const IN_AUX = '/config/routing/IN/AUX';

const src = (pin) => `#patch .prow.src[data-pin="${pin}"], #patch .prow.uio[data-pin="${pin}"]`;
const dst = (path) => `#patch .prow.dst[data-path="${path}"]`;

// Pairs "source>target" of the drawn cables. A re-render (a live update, the
// scan after an apply) empties the cables until the next frame draws them, so
// they are read in one step once they are there.
async function cables(page) {
  const handle = await page.waitForFunction(() => {
    const ws = document.querySelectorAll('#patchWires .wire');
    return ws.length ? [...ws].map((w) => w.dataset.src + '>' + w.dataset.dst).sort() : null;
  });
  return handle.jsonValue();
}

test('Connections view', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  await t.test('a dragged cable is one pending change, drawn dashed, and applied to the console', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      // AN 9-16 onto AES50-A 17-24: its one option with AN:1 is "AN9-16" (index 1).
      // Half-way a live update rebuilds the view under the drag.
      await p.drag(page, src('AN:1'), '#patch [data-pcol="uin"]', { release: false });
      await page.evaluate(() => renderView());
      const to = await p.centre(page, dst(AES50A_17));
      await page.mouse.move(to.x, to.y, { steps: 8 });
      assert.strictEqual(await page.locator(dst(AES50A_17) + '.accept.over').count(), 1);
      assert.strictEqual(await page.locator('#patchDrag .dragwire').count(), 1);
      await p.release(page);
      assert.deepStrictEqual(await p.pendingOf(page), { [AES50A_17]: 1 });
      await p.waitCables(page);
      assert.strictEqual(await page.locator(`#patchWires .wire.pending[data-src="AN:1"][data-dst="${AES50A_17}"]`).count(), 1);
      // Out 1-4 onto AES50-A 25-32: the block "OUT1-8" (index 20) carries it.
      await p.drag(page, src('OUT:0'), dst(AES50A_25));
      assert.deepStrictEqual(await p.pendingOf(page), { [AES50A_17]: 1, [AES50A_25]: 20 });
      assert.ok(await page.locator(dst(AES50A_25)).evaluate((el) => el.classList.contains('pending')));
      await p.applyUi(page);
      const values = await p.consoleValues(server, cookie, mixer.id);
      assert.strictEqual(values[AES50A_17], 1);
      assert.strictEqual(values[AES50A_25], 20);
      // The applied cables are drawn solid (read in one step: the follow-up
      // scan re-renders the view, which empties the cables until the next frame).
      await page.waitForFunction((dst25) => document.querySelector('#patchWires .wire') &&
        !document.querySelector('#patchWires .wire.pending') &&
        document.querySelectorAll(`#patchWires .wire[data-src="OUT:1"][data-dst="${dst25}"]`).length === 1, AES50A_25);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('a drop on a target that cannot take the pin changes nothing', async () => {
    const { server, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      for (const pin of ['P16:0', 'UOUT:0']) {
        await p.drag(page, src(pin), dst(IN_1), { release: false });
        const cls = await page.locator(dst(IN_1)).getAttribute('class');
        assert.match(cls, /\breject\b/);
        assert.doesNotMatch(cls, /\bover\b/);
        await p.release(page);
        assert.deepStrictEqual(await p.pendingOf(page), {});
        await page.waitForSelector(`.toast.err:has-text("${text('en', 'patch.cannotConnect')}")`);
      }
      // A drop on empty space does nothing either.
      await p.drag(page, src('AN:0'), '.patch-panel > h2');
      assert.deepStrictEqual(await p.pendingOf(page), {});
      assert.ok(await page.locator('#popover').isHidden());
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('a viewer can look and collapse, but a drop changes nothing', async () => {
    const { server, page } = await p.demoPanel(browser, { viewer: true });
    try {
      await p.openPatch(page);
      await p.drag(page, src('AN:1'), dst(AES50A_17));
      await page.waitForSelector(`.toast.err:has-text("${text('en', 'ro.notice')}")`);
      assert.deepStrictEqual(await p.pendingOf(page), {});
      await page.click('[data-collapse="uout"]');
      await page.waitForSelector('#patch .pcard.collapsed[data-card="uout"]');
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('a target with several candidates opens the picker limited to them', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      await p.drag(page, src('AN:0'), '#patch .prow.dst.auxin');
      await page.waitForSelector('#popover:not([hidden]) [data-pick]');
      const offered = await page.$$eval('#popover [data-pick]', (bs) => bs.map((b) => b.textContent));
      assert.deepStrictEqual(offered, ['AN1-2', 'AN1-4', 'AN1-6']);
      await page.click('#popover [data-pick="1"]');
      assert.deepStrictEqual(await p.pendingOf(page), { [IN_AUX]: 1 });
      // A click on the target offers every option.
      await page.click('#patch .prow.dst[data-path="/config/routing/IN/9-16"]');
      assert.strictEqual(await page.locator('#popover [data-pick]').count(), 24);
      await page.keyboard.press('Escape');
      await p.applyUi(page);
      assert.strictEqual((await p.consoleValues(server, cookie, mixer.id))[IN_AUX], 1);
      // Aux In on "AN1-2": cables from the local inputs and from the Aux jacks.
      await p.waitCables(page);
      const toAux = (await cables(page)).filter((c) => c.endsWith('>' + IN_AUX));
      assert.deepStrictEqual(toAux, ['AN:0>' + IN_AUX, 'auxloc>' + IN_AUX]);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('a collapsed card stays collapsed after a reload and its cables end on its header', async () => {
    // User In 1 and 2 take A1 and A9: the block row gets cables from A:0 and A:1.
    const { server, page } = await p.demoPanel(browser, { changes: { '/config/userrout/in/01': 33, '/config/userrout/in/02': 41 } });
    try {
      await p.openPatch(page);
      const intoUin = async () => (await cables(page)).filter((c) => c.endsWith('>UIN:0'));
      assert.deepStrictEqual(await intoUin(), ['A:0>UIN:0', 'A:1>UIN:0', 'AN:0>UIN:0']);
      await page.click('[data-collapse="src:aes50a"]');
      await p.waitCables(page);
      // One cable per distinct target from the header instead of one per pin.
      assert.strictEqual((await intoUin()).length, 2);
      await page.reload();
      await page.waitForSelector('#patch .pcard.collapsed[data-card="src:aes50a"]');
      await p.waitCables(page);
      assert.deepStrictEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('vldr.collapsed'))), ['src:aes50a']);
      assert.strictEqual((await intoUin()).length, 2);
      // Every cable from an AES50-A pin starts at the header's pin.
      const gaps = await page.evaluate(() => {
        const patch = document.getElementById('patch').getBoundingClientRect();
        const dot = document.querySelector('[data-collapse="src:aes50a"] > .dot.r').getBoundingClientRect();
        const hx = dot.left + dot.width / 2 - patch.left, hy = dot.top + dot.height / 2 - patch.top;
        return [...document.querySelectorAll('#patchWires .wire')].filter((w) => /^A:/.test(w.dataset.src)).map((w) => {
          const m = /^M([\d.-]+) ([\d.-]+)/.exec(w.getAttribute('d'));
          return Math.hypot(+m[1] - hx, +m[2] - hy);
        });
      });
      assert.ok(gaps.length >= 3, 'cables leave the collapsed card');
      for (const g of gaps) assert.ok(g < 1, `cable starts ${g} px from the header pin`);
      await page.click('[data-collapse="src:aes50a"]');
      await p.waitCables(page);
      assert.strictEqual((await intoUin()).length, 3);
      // Cards stored collapsed under the labels of earlier versions keep their state under their keys.
      await page.evaluate(() => localStorage.setItem('vldr.collapsed', JSON.stringify(['src:Karta', 'src:Wejścia lokalne'])));
      await page.reload();
      await page.waitForSelector('#patch .pcard.collapsed[data-card="src:card"]');
      assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#patch .pcard.collapsed')].map((c) => c.dataset.card)),
        ['src:local', 'src:card']);
      assert.deepStrictEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('vldr.collapsed'))), ['src:card', 'src:local']);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  for (const lang of ['en', 'pl']) {
    await t.test(`the cables are the demo scene's routing and follow the console (${lang})`, async () => {
      const { server, mixer, page } = await p.demoPanel(browser, { lang });
      try {
        await p.openPatch(page);
        const all = await cables(page);
        // Inputs 5, output blocks 22, Aux Out jacks 1, User In 4, User Out 8.
        assert.strictEqual(all.length, 40);
        for (const c of ['AN:0>/config/routing/IN/1-8', 'A:1>/config/routing/IN/25-32', 'auxloc>/config/routing/IN/AUX',
          'OUT:0>/config/routing/AES50A/1-8', 'OUT:1>/config/routing/AES50A/1-8', 'auxout>auxout', 'AN:3>UIN:3',
          'OUT:3>UOUT:1', 'AN:3>UOUT:5']) {
          assert.ok(all.includes(c), c);
        }
        // Hovering a row highlights its cables and dims the others.
        await page.hover(src('AN:0'));
        const lit = await page.$$eval('#patchWires .wire.hl', (ws) => ws.map((w) => w.dataset.src));
        assert.deepStrictEqual([...new Set(lit)], ['AN:0']);
        assert.strictEqual(lit.length, all.filter((c) => c.startsWith('AN:0>')).length);
        assert.ok(await page.locator('#patch.hover').count());
        // A change made at the desk moves the cable.
        await h.sendOsc(mixer.port, IN_1, 16);
        await page.waitForFunction(() => document.querySelector('#patchWires .wire[data-src="CARD:0"][data-dst="/config/routing/IN/1-8"]'));
        assert.strictEqual((await cables(page)).length, 40);
        assert.doesNotMatch(await page.innerText('#main'), /\b(patch|slot|common|fam)\.[a-z][A-Za-z]+\b/);
        h.assertClean(page);
      } finally { await server.stop(); }
    });
  }

  await t.test('a press without moving opens the editors; the wheel scrolls the side columns', async () => {
    const { server, page } = await p.demoPanel(browser, { viewport: { width: 1440, height: 700 } });
    try {
      await p.openPatch(page);
      await p.clickRow(page, src('UIN:1'));
      await page.waitForSelector('#ublk .ucab');
      assert.match(await page.innerText('#ublk h2'), /^User In 9-16/);
      await page.keyboard.press('Escape');
      await p.clickRow(page, src('OUT:1'));
      await page.waitForSelector('#ublk .umx');
      assert.match(await page.innerText('#ublk .umx tr.active .umx-head'), /^\s*Out 5\b/);
      await page.keyboard.press('Escape');
      // The output column is taller than the console: the wheel scrolls it, not the page.
      const col = page.locator('#patch [data-pcol="out"]');
      const over = await p.centre(page, col);
      await page.mouse.move(over.x, over.y);
      const before = await page.evaluate(() => window.scrollY);
      await page.mouse.wheel(0, 200);
      await page.waitForFunction(() => document.querySelector('#patch [data-pcol="out"]').scrollTop > 0);
      assert.strictEqual(await page.evaluate(() => window.scrollY), before);
      // Cables to rows scrolled out of the column end at its edge, 6 px inside.
      await page.evaluate(() => { document.querySelector('#patch [data-pcol="out"]').scrollTop = 0; });
      await page.waitForFunction(() => {
        const patch = document.getElementById('patch').getBoundingClientRect();
        const col = document.querySelector('#patch [data-pcol="out"]').getBoundingClientRect();
        const row = document.querySelector('#patch .prow.dst[data-fixed="auxout"]').getBoundingClientRect();
        const w = document.querySelector('#patchWires .wire[data-dst="auxout"]');
        const y = +/([\d.-]+)$/.exec(w.getAttribute('d'))[1];
        return row.top > col.bottom && Math.abs(y - (col.bottom - 6 - patch.top)) < 0.5;
      });
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('a click on an output cable sets its tap', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      await p.openTapPopover(page, 'OUT:0');
      assert.strictEqual(await page.locator('#popover .taprow').count(), 4);
      await page.click('#popover [data-tapset="/outputs/main/02/pos:6"]');
      assert.deepStrictEqual(await p.pendingOf(page), { '/outputs/main/02/pos': 6 });
      assert.strictEqual(await page.locator('#popover [data-tapset="/outputs/main/02/pos:6"].sel').count(), 1);
      await page.click('#main h2');
      assert.ok(await page.locator('#popover').isHidden());
      await p.applyUi(page);
      assert.strictEqual((await p.consoleValues(server, cookie, mixer.id))['/outputs/main/02/pos'], 6);
      h.assertClean(page);
    } finally { await server.stop(); }
  });
});
