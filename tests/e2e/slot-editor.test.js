'use strict';
// The slot editor opened from the Connections view: filling a User In block
// with a real drag and the fill button, auto-advance, undo, the Aux In rules,
// the output signals matrix with its taps, and a viewer's read-only editor.
// Every edit is applied through the review dialog and checked on the console.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');
const { text } = require('./lib/routing-dict');
const p = require('./lib/patch');

const uin = (k) => '/config/userrout/in/' + String(k).padStart(2, '0');
const IN_AUX = '/config/routing/IN/AUX';
// USER_IN indices: AN k = k, A k = 32 + k, AuxIn k = 160 + k.
const A = (k) => 32 + k;
const AUXIN = (k) => 160 + k;

async function openEditor(page, selector) {
  await p.clickRow(page, selector);
  await page.waitForSelector('#ublk .uhead');
}
const active = (page) => page.evaluate(() => S.userModal && S.userModal.active);
const slotRow = (k) => `#ublk .uslots [data-uslot="${k}"]`;

test('slot editor', async (t) => {
  const browser = await h.launchBrowser();
  t.after(() => browser.close());

  await t.test('User In block: drag, fill, auto-advance, undo and apply', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      await openEditor(page, '#patch .prow.uio[data-pin="UIN:0"]');
      assert.strictEqual(await page.locator('#ublk [data-umode="cables"].primary').count(), 1);
      // AES50-A is not used yet: its group starts closed.
      assert.strictEqual(await page.locator('#ublk [data-uv="37"]').count(), 0);
      await page.click('#ublk [data-ugtoggle="A"]');
      await p.drag(page, '#ublk [data-uv="37"]', slotRow(3));
      assert.deepStrictEqual(await p.pendingOf(page), { [uin(3)]: A(5) });
      assert.strictEqual(await active(page), 3);
      await page.waitForFunction(() => document.querySelectorAll('#ublk .ucab-wires .wire.pending').length === 1);
      // Fill from slot 3: A6 … A10 in slots 4 … 8.
      await page.click('#ublk [data-ufill]');
      const want = {};
      for (let k = 3; k <= 8; k++) want[uin(k)] = A(k + 2);
      assert.deepStrictEqual(await p.pendingOf(page), want);
      assert.match(await page.innerText('#ublk .uactions'), new RegExp(text('en', 'slot.nPending', { n: 6 })));
      // Auto-advance: slot 5 → 6; on the last slot it stays.
      await page.click(slotRow(5));
      await p.clickRow(page, '#ublk [data-uv="2"]');
      assert.strictEqual(await active(page), 6);
      assert.strictEqual((await p.pendingOf(page))[uin(5)], 2);
      await page.click(slotRow(8));
      await p.clickRow(page, '#ublk [data-uv="1"]');
      assert.strictEqual(await active(page), 8);
      // Undo drops every change of the block.
      await page.click('#ublk [data-ureset]');
      assert.deepStrictEqual(await p.pendingOf(page), {});
      assert.strictEqual(await page.locator('#ublk .ucab-wires .wire.pending').count(), 0);
      // Fill stops at the end of the group: A47 in slot 6 gives A48 to slot 7 only.
      await page.click('#ublk [data-umode="grid"]');
      await page.click('#ublk .uslot[data-uslot="6"]');
      await page.click(`#ublk [data-usrc="${A(47)}"]`);
      await page.click('#ublk .uslot[data-uslot="6"]');
      await page.click('#ublk [data-ufill]');
      assert.deepStrictEqual(await p.pendingOf(page), { [uin(6)]: A(47), [uin(7)]: A(48) });
      // Apply from the editor.
      await page.click('#ublk [data-act="review"]');
      await page.click('#doApply');
      await page.waitForFunction(() => Object.keys(S.pending[S.cur] || {}).length === 0, null, { timeout: 15000 });
      const values = await p.consoleValues(server, cookie, mixer.id);
      assert.deepStrictEqual([6, 7, 8].map((k) => values[uin(k)]), [A(47), A(48), 8]);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('auto-advance can be switched off and the choice is remembered', async () => {
    const { server, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      await openEditor(page, '#patch .prow.uio[data-pin="UOUT:2"]');
      await page.click('#ublk #uAuto');
      await page.click(slotRow(18));
      await p.clickRow(page, '#ublk [data-uv="20"]');
      assert.strictEqual(await active(page), 18);
      assert.deepStrictEqual(await p.pendingOf(page), { '/config/userrout/out/18': 20 });
      await page.keyboard.press('Escape');
      await openEditor(page, '#patch .prow.uio[data-pin="UIN:1"]');
      assert.strictEqual(await page.isChecked('#ublk #uAuto'), false);
      // Block navigation resets the active slot to the block's first.
      await page.click('#ublk [data-unav="1"]');
      assert.match(await page.innerText('#ublk h2'), /^User In 17-24/);
      assert.strictEqual(await active(page), 17);
      // The block buttons of the User In / Out view open the same editor.
      await page.keyboard.press('Escape');
      await page.click('#views [data-view="user"]');
      await openEditor(page, '#main [data-ublk="out:3"]');
      assert.match(await page.innerText('#ublk h2'), /^User Out 25-32/);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('Aux In: block sources, User In slots and moving to User In 1-6', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser, { changes: { [IN_AUX]: 2 } }); // AN1-4
    try {
      await p.openPatch(page);
      await openEditor(page, '#patch .prow.dst.auxin');
      await page.click('#ublk [data-umode="grid"]');
      const shown = await page.$$eval('#ublk .uslot .usrcname', (els) => els.map((e) => e.textContent));
      assert.deepStrictEqual(shown, ['AN1', 'AN2', 'AN3', 'AN4', 'AuxIn5', 'AuxIn6']);
      const cases = [
        // slot, source, pending afterwards, error toast
        { k: 3, v: 3, pending: {} },
        { k: 5, v: 3, pending: {}, err: text('en', 'slot.auxNoBlock', { k: 5 }) },
        { k: 3, v: 1002, pending: {}, err: text('en', 'slot.auxOnlyUin', { k: 3 }) },
        { k: 3, v: 1003, pending: { [IN_AUX]: 14 } }, // UIN1-4
        { k: 2, v: AUXIN(2), pending: { [IN_AUX]: 0 } }, // the jack needs the block AUX1-4
      ];
      for (const c of cases) {
        await page.click(`#ublk .uslot[data-uslot="${c.k}"]`);
        await page.click(`#ublk [data-usrc="${c.v}"]`);
        assert.deepStrictEqual(await p.pendingOf(page), c.pending, `slot ${c.k} ← ${c.v}`);
        if (c.err) {
          await page.waitForSelector(`.toast.err:has-text("${c.err}")`);
          await page.evaluate(() => document.querySelectorAll('.toast').forEach((el) => el.remove()));
        }
      }
      // "Move to User In 1-6" from the block AN1-2.
      await page.selectOption('#ublk select[data-path]', '1');
      await page.click('#ublk [data-auin]');
      assert.deepStrictEqual(await p.pendingOf(page), {
        [uin(3)]: AUXIN(3), [uin(4)]: AUXIN(4), [uin(5)]: AUXIN(5), [uin(6)]: AUXIN(6), [IN_AUX]: 15,
      });
      // The sources reach Aux In through User In now.
      const shownAfter = await page.$$eval('#ublk .uslot .usrcname b', (els) => els.map((e) => e.textContent));
      assert.deepStrictEqual(shownAfter, [1, 2, 3, 4, 5, 6].map((k) => 'User In ' + k));
      await page.click('#ublk [data-act="review"]');
      await page.click('#doApply');
      await page.waitForFunction(() => Object.keys(S.pending[S.cur] || {}).length === 0, null, { timeout: 15000 });
      const values = await p.consoleValues(server, cookie, mixer.id);
      assert.deepStrictEqual([1, 2, 3, 4, 5, 6].map((k) => values[uin(k)]), [1, 2, AUXIN(3), AUXIN(4), AUXIN(5), AUXIN(6)]);
      assert.strictEqual(values[IN_AUX], 15);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('output signals: matrix cells, the tap of the active point and the tap bar', async () => {
    const { server, cookie, mixer, page } = await p.demoPanel(browser);
    try {
      await p.openPatch(page);
      await openEditor(page, '#patch .prow.src[data-pin="OUT:1"]');
      assert.strictEqual(await active(page), 5);
      await page.click('#ublk [data-umx="6:20"]'); // Out 6 ← Matrix 1
      assert.strictEqual(await active(page), 6);
      // Out 7 has MixBus 05 (8): its point opens the tap popover for Out 7.
      await page.click('#ublk [data-umx="7:8"]');
      await page.waitForSelector('#popover:not([hidden]) .tappop');
      assert.strictEqual(await page.locator('#popover .taprow').count(), 1);
      await page.click('#popover [data-tapset="/outputs/main/07/pos:1"]');
      await page.click('#ublk h2');
      assert.ok(await page.locator('#popover').isHidden());
      // The tap bar sets the active slot's tap.
      await page.click('#ublk [data-umx="9:0"]'); // Out 9 off
      await page.click('#ublk [data-utap="6"]');
      assert.deepStrictEqual(await p.pendingOf(page), {
        '/outputs/main/06/src': 20, '/outputs/main/07/pos': 1, '/outputs/main/09/src': 0, '/outputs/main/09/pos': 6,
      });
      await page.click('#ublk [data-act="review"]');
      await page.click('#doApply');
      await page.waitForFunction(() => Object.keys(S.pending[S.cur] || {}).length === 0, null, { timeout: 15000 });
      const v = await p.consoleValues(server, cookie, mixer.id);
      assert.deepStrictEqual(['06/src', '07/pos', '09/src', '09/pos'].map((s) => v['/outputs/main/' + s]), [20, 1, 0, 6]);
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('keyboard: Tab and Shift+Tab stay in the editor, never reach the view behind it', async () => {
    const { server, page } = await p.demoPanel(browser);
    try {
      await page.click('#views [data-view=user]');
      await page.focus('#main .panel button');
      await page.keyboard.press('Enter');
      await page.waitForSelector('#ublk .uhead');
      const focused = () => page.evaluate(() => {
        const a = document.activeElement;
        return { inside: document.getElementById('modalBody').contains(a), text: a.innerText.trim() };
      });
      const seen = [];
      const press = async (key) => {
        await page.keyboard.press(key);
        const f = await focused();
        assert.ok(f.inside, `${key} moved the focus behind the editor, to “${f.text}”`);
        seen.push(f.text);
      };
      // Tab until the focus has come round to the first control again (every
      // source row and slot of the cables is a stop), then back with Shift+Tab.
      await press('Tab');
      for (let i = 0; i < 300 && (seen.length < 2 || seen[seen.length - 1] !== seen[0]); i++) await press('Tab');
      for (let i = 0; i < 4; i++) await press('Shift+Tab');
      // The focus went round: past the last control back to the first one.
      assert.ok(seen.includes(text('en', 'common.done')));
      assert.ok(seen.filter((x) => x === seen[0]).length >= 2, seen.join(' | '));
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test('the editor of a console that another browser removes closes and edits no other console', async () => {
    const { server, cookie, page } = await p.demoPanel(browser);
    try {
      const second = await h.addDemo(server, cookie);
      await page.click(`#mixerTabs [data-mixer="${second.id}"]`);
      await page.click('#views [data-view=user]');
      await page.click('#main .panel button');
      await page.waitForSelector('#ublk .uhead');
      const removed = await h.api(server, 'DELETE', `/api/mixers/${second.id}`, undefined, cookie);
      assert.strictEqual(removed.status, 200, removed.text);
      await page.waitForSelector('#modal', { state: 'hidden', timeout: 5000 });
      assert.strictEqual(await page.innerText('#toasts .toast.err'), text('en', 'err.mixer_not_found'));
      assert.deepStrictEqual(await p.pendingOf(page), {});
      h.assertClean(page);
    } finally { await server.stop(); }
  });

  await t.test("a viewer's editor shows everything and changes nothing", async () => {
    const { server, page } = await p.demoPanel(browser, { viewer: true });
    try {
      await p.openPatch(page);
      await openEditor(page, '#patch .prow.uio[data-pin="UIN:0"]');
      assert.strictEqual(await page.innerText('#ublk .utop > .hint'), text('en', 'slot.roHint'));
      assert.strictEqual(await page.locator('#ublk .utapbar, #ublk .upick, #ublk [data-act="review"]').count(), 0);
      assert.strictEqual(await page.locator('#ublk [data-close]').innerText(), text('en', 'common.close'));
      await p.clickRow(page, '#ublk [data-uv="5"]');
      await p.drag(page, '#ublk [data-uv="6"]', slotRow(2));
      await page.click(slotRow(4));
      assert.strictEqual(await active(page), 1);
      await page.click('#ublk [data-umode="matrix"]');
      await page.click('#ublk [data-umx="2:9"]');
      assert.deepStrictEqual(await p.pendingOf(page), {});
      // Modes and block navigation work.
      assert.strictEqual(await page.locator('#ublk .umx').count(), 1);
      await page.click('#ublk [data-unav="1"]');
      assert.match(await page.innerText('#ublk h2'), /^User In 9-16/);
      // In the Aux In editor a press on a User In source opens the User In editor.
      await page.keyboard.press('Escape');
      await openEditor(page, '#patch .prow.dst.auxin');
      await p.clickRow(page, '#ublk [data-mid="2"]');
      await page.waitForFunction(() => S.userModal && S.userModal.type === 'user' && S.userModal.kind === 'in');
      assert.match(await page.innerText('#ublk [data-uback]'), /Aux In 1-6/);
      await page.click('#ublk [data-uback]');
      await page.waitForFunction(() => S.userModal && S.userModal.type === 'auxin');
      h.assertClean(page);
    } finally { await server.stop(); }
  });
});
