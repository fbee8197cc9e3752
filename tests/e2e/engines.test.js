'use strict';
// The panel's main paths in Chromium, Firefox and WebKit, each in English and
// Polish: signing in through the login form, every view of a demo console, a
// cable dragged with the mouse in Connections and applied through the review
// dialog, and the patch sheet printed to PDF where the engine's driver can
// print. VELDRIN_E2E_ENGINES=firefox,webkit picks engines; VELDRIN_E2E_SHOTS=dir keeps a
// screenshot of every view.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./lib/harness');
const p = require('./lib/patch');
const engines = require('./lib/engines');

const AES50A_17 = '/config/routing/AES50A/17-24';
const SHOTS = process.env.VELDRIN_E2E_SHOTS || '';
const chosen = (process.env.VELDRIN_E2E_ENGINES || engines.ENGINES.join(',')).split(',');

// In the page: the views the panel offers, as [view, dictionary key].
function viewButtons() {
  return [...document.querySelectorAll('#views [data-view], .topbar [data-view]')]
    .map((b) => [b.getAttribute('data-view'), b.getAttribute('data-i18n')]);
}

// In the page: the shown view's state once it is drawn, else null.
function shownView(view, key) {
  const main = document.getElementById('main');
  if (!main || !main.classList.contains('view-' + view) || !main.textContent.trim()) return null;
  const active = document.querySelector(`[data-view="${view}"].active`);
  return {
    lang: document.documentElement.lang,
    label: active && active.textContent.trim(),
    expected: tr(key),
    // Wider than the window: a layout this engine does not lay out as the others.
    overflow: document.documentElement.scrollWidth - window.innerWidth,
  };
}

async function signIn(d, server, lang) {
  await d.goto(server.url + '/login');
  await d.evaluate((code) => localStorage.setItem('vldr.lang', JSON.stringify(code)), lang);
  await d.goto(server.url + '/login');
  const title = await d.waitFor(() => document.getElementById('password') && document.title, [], 'the login form');
  assert.strictEqual(title, lang === 'pl' ? 'Veldrin – logowanie' : 'Veldrin – sign in');
  await d.type('#password', h.ADMIN_PASSWORD);
  await d.click('#submit');
  await d.waitFor(() => location.pathname === '/' && !!document.querySelector('#conn.on'), [], 'the panel after signing in');
}

async function everyView(d, lang) {
  const views = await d.evaluate(viewButtons);
  assert.ok(views.length >= 10, `the panel offers its views: ${JSON.stringify(views)}`);
  for (const [view, key] of views) {
    await d.click(`[data-view="${view}"]`);
    const shown = await d.waitFor(shownView, [view, key], `the ${view} view`);
    assert.strictEqual(shown.lang, lang);
    assert.strictEqual(shown.label, shown.expected, `the ${view} tab's label`);
    assert.ok(shown.overflow <= 0, `the ${view} view is ${shown.overflow} px wider than the window`);
    if (SHOTS) await d.screenshot(path.join(SHOTS, `${d.engine}-${lang}-${view}.png`));
  }
}

// A block of local jacks dragged onto AES50-A 17-24 is one pending change;
// applied through the review dialog, the console has it.
async function dragAndApply(d, server, cookie, mixer) {
  await d.click('#views [data-view="patch"]');
  await d.waitFor(() => !!document.querySelector('#patchWires .wire'), [], 'the cables');
  await d.drag('#patch .prow.src[data-pin="AN:1"]', `#patch .prow.dst[data-path="${AES50A_17}"]`);
  const pending = await d.waitFor(() => {
    const changes = S.pending[S.cur];
    return changes && Object.keys(changes).length ? changes : null;
  }, [], 'the pending change of the drop');
  assert.deepStrictEqual(pending, { [AES50A_17]: 1 });
  await d.click('#pendingBar [data-act="review"].warn');
  await d.click('#doApply');
  await d.waitFor(() => !S.pending[S.cur] || Object.keys(S.pending[S.cur]).length === 0, [], 'the apply');
  assert.strictEqual((await p.consoleValues(server, cookie, mixer.id))[AES50A_17], 1);
  await d.waitFor((dst) => !!document.querySelector(`#patchWires .wire[data-src="AN:1"][data-dst="${dst}"]:not(.pending)`),
    [AES50A_17], 'the applied cable');
}

// The patch sheet printed: the lists in the page's language, the controls left out.
async function printSheet(d, lang) {
  await d.click('#views [data-view="sheet"]');
  const texts = await d.waitFor(() => document.querySelector('#main table.sheet-inputs tbody tr') &&
    { inputs: tr('sheet.inputs'), stage: tr('sheet.stage'), print: tr('sheet.printAll') }, [], 'the patch sheet');
  const pdf = await d.pdf();
  if (!pdf) return false;
  assert.strictEqual(pdf.subarray(0, 5).toString(), '%PDF-');
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'veldrin-pdf-')), 'sheet.pdf');
  fs.writeFileSync(file, pdf);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8', timeout: 20000 });
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  for (const heading of [texts.inputs, texts.stage]) assert.ok(text.includes(heading), `the PDF has "${heading}" (${lang})`);
  assert.match(text, /Ch 01/);
  assert.match(text, /Ch 32/);
  assert.ok(!text.includes(texts.print), 'the print buttons are not printed');
  if (SHOTS) fs.writeFileSync(path.join(SHOTS, `${d.engine}-${lang}-sheet.pdf`), pdf);
  return true;
}

for (const engine of chosen) {
  test(`smoke in ${engine}`, async (t) => {
    if (SHOTS) fs.mkdirSync(SHOTS, { recursive: true });
    // Polish, with the longer labels, on a tablet's screen, where the view
    // tabs scroll sideways.
    for (const [lang, viewport] of [['en', { width: 1440, height: 900 }], ['pl', { width: 1024, height: 768 }]]) {
      await t.test(`${lang} at ${viewport.width}×${viewport.height}`, async () => {
        const server = await h.startServer();
        let d = null;
        try {
          const { cookie } = await h.setupAdmin(server);
          const mixer = await h.addDemo(server, cookie);
          d = await engines.launch(engine, viewport);
          await signIn(d, server, lang);
          await everyView(d, lang);
          await dragAndApply(d, server, cookie, mixer);
          const printed = await printSheet(d, lang);
          assert.strictEqual(printed, engine !== 'webkit', 'only WebKit\'s driver has no print command');
          assert.deepStrictEqual(await d.problems(), []);
        } finally {
          if (d) await d.close();
          await server.stop();
        }
      });
    }
  });
}
