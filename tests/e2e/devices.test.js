'use strict';
// The panel on tablets and phones (Chromium's device emulation: touch screen,
// mobile viewport), by touch and by the keyboard alone; pending changes kept
// across a reload; the console state while the server is gone.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

const SIZES = [
  { name: 'tablet landscape', viewport: { width: 1024, height: 768 } },
  { name: 'tablet portrait', viewport: { width: 768, height: 1024 } },
  { name: 'phone', viewport: { width: 390, height: 844 } },
];
const VIEWS = ['overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'presets'];

// What lies outside the window sideways and is not inside a box that scrolls
// sideways: such content can be neither seen nor reached. Also whether the page
// itself scrolls sideways.
function offScreen() {
  const W = document.documentElement.clientWidth;
  const scrollsInside = (el) => {
    for (let p = el.parentElement; p && p !== document.body; p = p.parentElement) {
      if (/(auto|scroll)/.test(getComputedStyle(p).overflowX)) return true;
    }
    return false;
  };
  const out = [];
  for (const el of document.querySelectorAll('body *')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height || (r.left >= -1 && r.right <= W + 1)) continue;
    if (getComputedStyle(el).position === 'fixed' || el.closest('svg') || scrollsInside(el)) continue;
    out.push(`${el.tagName.toLowerCase()}.${String(el.className).trim().replace(/\s+/g, '.')} ${Math.round(r.left)}..${Math.round(r.right)}`);
  }
  return { pageWidth: document.documentElement.scrollWidth, width: W, out: out.slice(0, 5) };
}

// Controls smaller than 40×40 px (a check box or radio counts with its label).
function smallTargets() {
  const out = [];
  for (const el of document.querySelectorAll('button, select, input, a[href], [role=button], td.uc')) {
    const target = /^(checkbox|radio)$/.test(el.type) && el.closest('label') ? el.closest('label') : el;
    const r = target.getBoundingClientRect();
    if (!r.width || !r.height || el.closest('[hidden]')) continue;
    if (r.width < 40 || r.height < 40) out.push(`${el.tagName.toLowerCase()}.${String(el.className).trim().split(/\s+/)[0]} ${Math.round(r.width)}×${Math.round(r.height)}`);
  }
  return [...new Set(out)].slice(0, 5);
}

async function showView(page, view) {
  await page.evaluate((v) => { update({ type: 'show', view: v }); flushRenders(); }, view);
  await page.waitForTimeout(120);
}

async function pendingOfCurrent(page) {
  return page.evaluate(() => Object.assign({}, S.pending[S.cur] || {}));
}

// A finger's drag through CDP touch events, in steps.
async function touchDrag(page, from, to, steps = 12) {
  const cdp = await page.context().newCDPSession(page);
  const point = (x, y) => [{ x: Math.round(x), y: Math.round(y), id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from.x, from.y) });
  for (let i = 1; i <= steps; i++) {
    const x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(x, y) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  assert.ok(box, `${selector} is on the page`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('tablets and phones', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  const { cookie } = await h.setupAdmin(server);
  const demo = await h.addDemo(server, cookie);
  t.after(async () => { await browser.close(); await server.stop(); });

  await t.test('every view, a dialog and the login page fit the screen in both languages: no sideways page scroll, nothing out of reach, touch targets of 40 px', async () => {
    const problems = [];
    for (const lang of ['en', 'pl']) {
      for (const size of SIZES) {
        const page = await h.openPanel(browser, server, { cookie, lang, viewport: size.viewport, touch: true });
        for (const view of VIEWS) {
          await showView(page, view);
          const r = await page.evaluate(offScreen);
          if (r.pageWidth > r.width || r.out.length) problems.push(`${lang} ${size.name} ${view}: page ${r.pageWidth}/${r.width} ${r.out.join(', ')}`);
          const small = await page.evaluate(smallTargets);
          if (small.length) problems.push(`${lang} ${size.name} ${view}: touch targets under 40 px: ${small.join(', ')}`);
        }
        // Dialogs fit the screen too.
        await page.click('#menuBtn:visible, #addMixerBtn:visible');
        if (await page.isVisible('.topbar.menu-open')) await page.click('#addMixerBtn');
        await page.waitForSelector('#modal:not([hidden])');
        const dlg = await page.evaluate(() => {
          const r = document.getElementById('modalBody').getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, w: innerWidth, h: innerHeight };
        });
        if (dlg.left < 0 || dlg.right > dlg.w || dlg.top < 0 || dlg.bottom > dlg.h) problems.push(`${lang} ${size.name}: add dialog ${JSON.stringify(dlg)}`);
        h.assertClean(page);
        await page.context().close();
        const login = await h.openPage(browser, server, { lang, path: '/login', viewport: size.viewport, touch: true });
        await login.waitForSelector('#pw, input[type=password]');
        const r = await login.evaluate(offScreen);
        if (r.pageWidth > r.width || r.out.length) problems.push(`${lang} ${size.name} login: page ${r.pageWidth}/${r.width} ${r.out.join(', ')}`);
        h.assertClean(login);
        await login.context().close();
      }
    }
    assert.deepStrictEqual(problems, []);
  });

  await t.test('the top bar folds into a menu on a phone and not on a wide screen', async () => {
    const phone = await h.openPanel(browser, server, { cookie, viewport: { width: 390, height: 844 }, touch: true });
    assert.ok(await phone.isVisible('#menuBtn'));
    assert.ok(!(await phone.isVisible('#logoutBtn')), 'log out is folded away');
    await phone.tap('#menuBtn');
    assert.strictEqual(await phone.getAttribute('#menuBtn', 'aria-expanded'), 'true');
    for (const sel of ['#addMixerBtn', '#demoBtn', '#logoutBtn', '.lang-btn']) {
      const box = await phone.locator(sel).boundingBox();
      assert.ok(box && box.x >= 0 && box.x + box.width <= 390, `${sel} inside the screen: ${JSON.stringify(box)}`);
      // Touch targets are at least 40 px high.
      assert.ok(box.height >= 40, `${sel} is ${box.height} px high`);
    }
    await phone.keyboard.press('Escape');
    assert.ok(!(await phone.isVisible('#logoutBtn')));
    h.assertClean(phone);
    await phone.context().close();

    const wide = await h.openPanel(browser, server, { cookie, viewport: { width: 1440, height: 900 } });
    assert.ok(!(await wide.isVisible('#menuBtn')));
    assert.ok(await wide.isVisible('#logoutBtn'));
    const cell = await wide.evaluate(() => { update({ type: 'show', view: 'inputs' }); flushRenders(); return document.querySelector('.matrix .cell').getBoundingClientRect().width; });
    assert.strictEqual(cell, 24, 'the desktop matrix keeps its cell width');
    await wide.context().close();
  });

  await t.test('a cable dragged by a finger becomes one pending change, without scrolling the page', async () => {
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 1024, height: 768 }, touch: true });
    await showView(page, 'patch');
    const target = '#patch .prow.dst[data-path="/config/routing/IN/1-8"]';
    const source = '#patch .prow.src[data-pin="A:2"]';
    await page.locator(target).scrollIntoViewIfNeeded();
    await page.locator(source).scrollIntoViewIfNeeded();
    const scrollBefore = await page.evaluate(() => window.scrollY);
    await touchDrag(page, await centre(page, source), await centre(page, target));
    await h.waitFor(async () => Object.keys(await pendingOfCurrent(page)).length === 1, { what: 'the pending change' });
    const pending = await pendingOfCurrent(page);
    const label = await page.evaluate(() => enumOf(paramOf('/config/routing/IN/1-8').enum)[S.pending[S.cur]['/config/routing/IN/1-8']]);
    assert.deepStrictEqual(Object.keys(pending), ['/config/routing/IN/1-8']);
    assert.strictEqual(label, 'A17-24');
    assert.strictEqual(await page.evaluate(() => window.scrollY), scrollBefore, 'the page did not scroll under the drag');
    assert.strictEqual(await page.locator('#pendingBar:not([hidden])').count(), 1);
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('pending changes survive a reload, come back with a notice and ask before leaving', async () => {
    const page = await h.openPanel(browser, server, { cookie, viewport: { width: 768, height: 1024 }, touch: true });
    await showView(page, 'outputs');
    // Two changes by the user's own select; then the console moves one of the
    // two to the pending value (done) and leaves the other alone.
    const sel1 = 'select[data-path="/outputs/main/01/src"]', sel2 = 'select[data-path="/outputs/main/02/src"]';
    for (const [sel, v] of [[sel1, '30'], [sel2, '31']]) {
      await page.focus(sel);
      await page.selectOption(sel, v);
    }
    assert.deepStrictEqual(await pendingOfCurrent(page), { '/outputs/main/01/src': 30, '/outputs/main/02/src': 31 });

    let asked = null;
    page.once('dialog', (d) => { asked = d.type(); d.accept(); });
    await page.reload();
    assert.strictEqual(asked, 'beforeunload', 'the browser asked before leaving');
    await page.waitForSelector('#conn.on');
    assert.deepStrictEqual(await pendingOfCurrent(page), { '/outputs/main/01/src': 30, '/outputs/main/02/src': 31 });
    assert.match(await page.textContent('#toasts'), /2 pending changes restored/);

    // The console takes one of them meanwhile (another browser applied it).
    const r = await h.api(server, 'POST', `/api/mixers/${demo.id}/apply`, { changes: { '/outputs/main/01/src': 30 } }, cookie);
    assert.strictEqual(r.status, 200);
    await h.waitFor(async () => !(await pendingOfCurrent(page))['/outputs/main/01/src'], { what: 'the applied change to leave the set' });
    page.once('dialog', (d) => d.accept());
    await page.reload();
    await page.waitForSelector('#conn.on');
    assert.deepStrictEqual(await pendingOfCurrent(page), { '/outputs/main/02/src': 31 });
    assert.match(await page.textContent('#toasts'), /1 pending change restored/);

    // With no pending change, nothing is kept and nothing is asked.
    await page.click('[data-act="discard"]');
    await page.click('[data-confirm-ok]');
    asked = null;
    page.once('dialog', (d) => { asked = d.type(); d.accept(); });
    await page.reload();
    await page.waitForSelector('#conn.on');
    assert.strictEqual(asked, null);
    assert.deepStrictEqual(await pendingOfCurrent(page), {});
    assert.strictEqual(await page.evaluate(() => Object.keys(sessionStorage).filter((k) => k.startsWith('vldr.pending.')).length), 0);
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('the keyboard alone: Overview blocks and Connections pins', async () => {
    const page = await h.openPanel(browser, server, { cookie });
    await showView(page, 'overview');
    // Tab from the view tabs reaches the first input block.
    await page.focus('#views [data-view="config"]');
    let reached = false;
    for (let i = 0; i < 40 && !reached; i++) {
      await page.keyboard.press('Tab');
      reached = await page.evaluate(() => document.activeElement.matches('#main .node.dst'));
    }
    assert.ok(reached, 'Tab reaches an Overview block');
    const path = await page.evaluate(() => document.activeElement.dataset.path);
    const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.notStrictEqual(ring, 'none', 'the focused block shows a focus ring');
    await page.keyboard.press('Enter');
    assert.ok(await page.isVisible('#popover .chip.pick'));
    assert.ok(await page.evaluate(() => document.activeElement.matches('#popover .chip.pick')), 'the focus is in the picker');
    await page.keyboard.press('Escape');
    assert.ok(await page.isHidden('#popover'));
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.path), path, 'the focus is back on the block');
    // Enter, an arrow key to another option, Enter: a pending change.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    const picked = await pendingOfCurrent(page);
    assert.deepStrictEqual(Object.keys(picked), [path]);
    await page.evaluate(() => { update({ type: 'discard' }); flushRenders(); });

    // Connections: Enter on a source pin, arrows to the target, Enter.
    await showView(page, 'patch');
    await page.focus('#patch .prow.src[data-pin="A:2"]');
    await page.keyboard.press('Enter');
    assert.ok(await page.isVisible('.key-hint'));
    for (let i = 0; i < 60; i++) {
      if (await page.evaluate(() => document.activeElement.dataset.path === '/config/routing/IN/1-8')) break;
      await page.keyboard.press('ArrowDown');
    }
    await page.keyboard.press('Enter');
    assert.deepStrictEqual(await pendingOfCurrent(page), { '/config/routing/IN/1-8': await page.evaluate(() => enumOf(paramOf('/config/routing/IN/1-8').enum).indexOf('A17-24')) });
    assert.ok(await page.isHidden('.key-hint'));
    // Esc cancels a chosen pin and gives the focus back to it.
    await page.focus('#patch .prow.src[data-pin="A:3"]');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.ok(await page.isHidden('.key-hint'));
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.pin), 'A:3');
    assert.strictEqual(Object.keys(await pendingOfCurrent(page)).length, 1);
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('the keyboard alone: the routing matrix and the slot editor matrix', async () => {
    const page = await h.openPanel(browser, server, { cookie });
    await showView(page, 'inputs');
    const focused = () => page.evaluate(() => {
      const a = document.activeElement;
      return { path: a.dataset.path || null, v: a.dataset.v || null, umx: a.dataset.umx || null, uslot: a.dataset.uslot || null };
    });
    // Tab stops once in a matrix: at its first row's value.
    const first = '/config/routing/IN/1-8', read = await page.evaluate((p) => curVal(p), first);
    await page.focus('#main .mode-switch .btn:last-child');
    const stops = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      stops.push(await focused());
    }
    const inMatrix = stops.filter((f) => f.v !== null);
    assert.deepStrictEqual(inMatrix[0], { path: first, v: String(read), umx: null, uslot: null }, JSON.stringify(stops));
    assert.ok(inMatrix.every((f) => f.path !== inMatrix[0].path || f === inMatrix[0]), 'one stop per matrix: ' + JSON.stringify(stops));
    // Arrows move down and across; Enter sets the value.
    await page.focus(`#main .cell[data-path="${first}"][data-v="${read}"]`);
    await page.keyboard.press('ArrowDown');
    const second = await page.evaluate(() => document.querySelectorAll('#main .matrix')[0].querySelectorAll('.mx-row')[1].dataset.path);
    assert.deepStrictEqual(await focused(), { path: second, v: String(read), umx: null, uslot: null });
    const read2 = await page.evaluate((p) => curVal(p), second);
    await page.keyboard.press('ArrowRight');
    if (+(await focused()).v === read2) await page.keyboard.press('ArrowRight');
    const target = await focused();
    assert.strictEqual(target.path, second);
    assert.notStrictEqual(+target.v, read2);
    await page.keyboard.press('Enter');
    assert.deepStrictEqual(await pendingOfCurrent(page), { [second]: +target.v });
    assert.deepStrictEqual(await focused(), target, 'the focus stays on the cell after the redraw');
    await page.evaluate(() => { update({ type: 'discard' }); flushRenders(); });

    // The slot editor's matrix: from a slot's head, the arrows reach its cells.
    await showView(page, 'outputs');
    await page.evaluate(() => { openSlotEditor({ type: 'mainout', active: 1, mode: 'matrix' }); flushRenders(); });
    await page.focus('#ublk .umx th.umx-head[data-uslot="2"]');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowUp');
    // On to a source that slot 1 does not have and can take.
    const taken = () => page.evaluate(() => {
      const [k, v] = document.activeElement.dataset.umx.split(':').map(Number), d = slotDesc(S.userModal);
      return d.value(k) === v || !d.can(k, v);
    });
    for (let i = 0; i < 20 && await taken(); i++) await page.keyboard.press('ArrowRight');
    const cell = await focused();
    assert.match(cell.umx || '', /^1:/, JSON.stringify(cell));
    assert.ok(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'a focused cell says what it is');
    await page.keyboard.press('Space');
    const [slot, value] = cell.umx.split(':').map(Number);
    const path = await page.evaluate((k) => slotDesc(S.userModal).path(k), slot);
    assert.strictEqual((await pendingOfCurrent(page))[path], value);
    await page.keyboard.press('Home');
    assert.strictEqual((await focused()).uslot, '1');
    h.assertClean(page);
    await page.context().close();
  });

  await t.test('small faults: translated status words, a dialog translated in place, taps of a collapsed console card', async () => {
    const page = await h.openPanel(browser, server, { cookie, lang: 'pl' });
    assert.match(await page.textContent('#mixerBar .meta'), /Połączony/);
    assert.strictEqual((await page.textContent('#views [data-view="user"]')).trim(), 'User In / Out');
    await page.click('#addMixerBtn');
    // The dialog puts the focus on its first field a moment after it opens;
    // typing before that could land in the address field.
    await page.waitForFunction(() => document.activeElement && document.activeElement.name === 'ip');
    await page.fill('#addForm [name="label"]', 'Scena');
    // The backdrop covers the language menu; the switch comes as the menu makes it.
    await page.evaluate(() => I18N.setLang('en'));
    assert.strictEqual(await page.textContent('#modalBody h2'), 'Add an X32 mixer');
    assert.strictEqual(await page.inputValue('#addForm [name="label"]'), 'Scena', 'what was typed stays');
    assert.strictEqual((await page.textContent('#findBtn')).trim(), 'Find consoles');
    assert.strictEqual(await page.getAttribute('#findForm [name="target"]', 'placeholder'), 'empty: this network; or e.g. 10.8.0.0/24');
    assert.match(await page.textContent('#mixerBar .meta'), /Online/);
    await page.keyboard.press('Escape');

    await showView(page, 'patch');
    await page.click('#patch [data-collapse="console"]');
    await page.waitForSelector('#patch .pcard.collapsed[data-card="console"]');
    // A point of an output cable's click area that nothing covers.
    const pt = await page.evaluate(() => {
      for (const hit of document.querySelectorAll('#patchWires .wire-hit')) {
        for (let f = 0.1; f < 1; f += 0.1) {
          const p = hit.getPointAtLength(hit.getTotalLength() * f).matrixTransform(hit.getScreenCTM());
          if (document.elementFromPoint(p.x, p.y) === hit) return { x: p.x, y: p.y };
        }
      }
      return null;
    });
    assert.ok(pt, 'a collapsed console card keeps a click area on its output cables');
    await page.mouse.click(pt.x, pt.y);
    assert.ok(await page.isVisible('#popover .tappop'));
    await page.keyboard.press('Escape');
    await page.click('#patch [data-collapse="console"]');
    h.assertClean(page);
    await page.context().close();
  });
});

test('the console state is unknown while the server is gone', async (t) => {
  const server = await h.startServer();
  const browser = await h.launchBrowser();
  const { cookie } = await h.setupAdmin(server);
  await h.addDemo(server, cookie);
  t.after(async () => { await browser.close(); await server.stop(); });
  const page = await h.openPanel(browser, server, { cookie, viewport: { width: 390, height: 844 }, touch: true });
  assert.ok(await page.isHidden('#staleBar'));
  assert.match(await page.textContent('#mixerBar .status'), /Online/);
  await server.stop();
  await page.waitForSelector('#staleBar:not([hidden])', { timeout: 15000 });
  assert.match(await page.textContent('#staleBar'), /may be out of date/);
  assert.strictEqual(await page.textContent('#mixerBar .status'), 'unknown');
  assert.strictEqual(await page.locator('#mixerTabs .dot.unknown').count(), 1);
  assert.strictEqual(await page.locator('#mixerTabs .dot.on').count(), 0);
  await page.context().close();
});
