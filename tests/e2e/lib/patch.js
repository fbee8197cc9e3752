'use strict';
// Helpers of the Connections view and slot editor tests: a demo console in a
// signed-in page, real pointer drags, applying through the review dialog and
// reading what the console ends with through the API.
const assert = require('node:assert');
const h = require('./harness');

// A fresh server with one demo console; `changes` are applied to the console
// before the page opens. Returns { server, cookie, mixer, page }.
async function demoPanel(browser, { lang = 'en', changes = null, viewer = false, viewport } = {}) {
  const server = await h.startServer();
  const { cookie } = await h.setupAdmin(server);
  const mixer = await h.addDemo(server, cookie);
  if (changes) await applyApi(server, cookie, mixer.id, changes);
  let pageCookie = cookie;
  if (viewer) {
    await h.addViewer(server, cookie, { name: 'Viewer', password: 'viewer-pass-1' });
    const r = await h.api(server, 'POST', '/api/login', { password: 'viewer-pass-1' });
    assert.strictEqual(r.status, 200, r.text);
    pageCookie = r.cookie;
  }
  const page = await h.openPanel(browser, server, { lang, cookie: pageCookie, viewport });
  return { server, cookie, mixer, page };
}

async function applyApi(server, cookie, id, changes) {
  const r = await h.api(server, 'POST', `/api/mixers/${id}/apply`, { changes }, cookie);
  assert.strictEqual(r.status, 200, r.text);
  assert.deepStrictEqual(r.body.failed, []);
}

// The console's values as the server reads them.
async function consoleValues(server, cookie, id) {
  const list = await h.mixers(server, cookie);
  return list.find((m) => m.id === id).values;
}

async function openPatch(page) {
  await page.click('#views [data-view="patch"]');
  await page.waitForSelector('#main.view-patch #patch .prow');
  await waitCables(page);
}

// Waits until the cables are drawn for the current render.
async function waitCables(page) {
  await page.waitForFunction(() => {
    const svg = document.getElementById('patchWires');
    return svg && svg.querySelector('.wire');
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Centre of an element (a locator or selector) in window coordinates.
async function centre(page, target) {
  const loc = typeof target === 'string' ? page.locator(target).first() : target;
  await loc.scrollIntoViewIfNeeded();
  const b = await loc.boundingBox();
  assert.ok(b, 'element is visible');
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

// A click on an output cable just right of the console card (its click
// area's point 14 px from the start), which opens its tap-point popover.
async function openTapPopover(page, pin) {
  const pt = await page.evaluate((pin) => {
    const hit = document.querySelector(`#patchWires .wire-hit[data-tappin="${pin}"]`);
    const pos = hit.getPointAtLength(14), box = document.getElementById('patch').getBoundingClientRect();
    return { x: box.left + pos.x, y: box.top + pos.y };
  }, pin);
  await page.mouse.click(pt.x, pt.y);
  await page.waitForSelector('#popover:not([hidden]) .tappop');
}

// A real pointer drag from one element to another, in small steps.
async function drag(page, from, to, { release = true } = {}) {
  const a = await centre(page, from);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(a.x + 12, a.y + 4, { steps: 3 });
  const b = await centre(page, to);
  await page.mouse.move(b.x, b.y, { steps: 12 });
  if (release) await release_(page);
}

// Releases the button; the page ignores clicks for 80 ms after a drag ends,
// so the next click of a test comes after that, as a person's would.
async function release_(page) {
  await page.mouse.up();
  await page.waitForTimeout(90);
}

// A click on a row that a cable can be dragged from: its release counts as
// the end of a drag, so the page ignores clicks for the next 80 ms.
async function clickRow(page, selector) {
  await page.click(selector);
  await page.waitForTimeout(90);
}

function pendingOf(page) {
  return page.evaluate(() => Object.assign({}, S.pending[S.cur] || {}));
}

// Applies the pending changes through the pending bar and the review dialog,
// then waits until the page has no pending change left.
async function applyUi(page) {
  await page.click('#pendingBar [data-act="review"].warn');
  await page.click('#doApply');
  await page.waitForFunction(() => !S.pending[S.cur] || Object.keys(S.pending[S.cur]).length === 0, null, { timeout: 15000 });
}

module.exports = { release: release_, clickRow, openTapPopover, demoPanel, applyApi, consoleValues, openPatch, waitCables, centre, drag, pendingOf, applyUi };
