'use strict';
// The browser translation library: language detection, plural forms,
// fallbacks, schema labels, API errors, page translation and the menu.
const test = require('node:test');
const assert = require('node:assert');
const h = require('./lib/harness');

let browser;
let server;
test.before(async () => {
  browser = await h.launchBrowser();
  server = await h.startServer();
});
test.after(async () => { await browser.close(); await server.stop(); });

// The login page in a browser with the given preferred language and stored value.
async function loginPage(t, { locale = 'en-GB', stored } = {}) {
  const context = await browser.newContext({ locale });
  t.after(() => context.close());
  if (stored !== undefined) await context.addInitScript((v) => localStorage.setItem('vldr.lang', v), stored);
  const page = await context.newPage();
  h.watchPage(page);
  await page.goto(server.url + '/login');
  return page;
}

test('detection: a stored choice wins, then the browser languages, then English', async (t) => {
  const cases = [
    { locale: 'pl-PL', stored: undefined, lang: 'pl' },
    { locale: 'en-US', stored: undefined, lang: 'en' },
    { locale: 'de-DE', stored: undefined, lang: 'en' },
    { locale: 'en-GB', stored: '"pl"', lang: 'pl' },
    { locale: 'pl-PL', stored: '"en"', lang: 'en' },
    { locale: 'pl-PL', stored: '"de"', lang: 'pl' },
    { locale: 'en-GB', stored: 'not json', lang: 'en' },
  ];
  for (const c of cases) {
    const page = await loginPage(t, c);
    const got = await page.evaluate(() => [I18N.lang, document.documentElement.lang, document.title]);
    assert.deepStrictEqual(got.slice(0, 2), [c.lang, c.lang], JSON.stringify(c));
    assert.strictEqual(got[2], c.lang === 'pl' ? 'Veldrin – logowanie' : 'Veldrin – sign in');
    h.assertClean(page);
  }
});

test('texts: plural forms, parameters, fallbacks, labels and API errors', async (t) => {
  const page = await loginPage(t, { stored: '"en"' });
  const en = await page.evaluate(() => ({
    one: tr('review.apply', { n: 1 }),
    many: tr('review.apply', { n: 5 }),
    missing: tr('no.such.key'),
    keep: tr('common.quoted', {}),
    label: lbl('Wejścia (REC)'),
    unknownLabel: lbl('No such label'),
    err: I18N.apiError({ error: 'ignored', code: 'mixer_not_found', params: {} }),
    errParams: I18N.apiError({ code: 'too_many_attempts', params: { s: 30 } }),
    unknownCode: I18N.apiError({ error: 'Server text', code: 'no_such_code' }),
    none: I18N.apiError(null),
    locale: I18N.locale(),
  }));
  assert.deepStrictEqual(en, {
    one: 'Apply 1 change', many: 'Apply 5 changes', missing: 'no.such.key', keep: '“{x}”',
    label: 'Inputs (REC)', unknownLabel: 'No such label', err: 'Mixer not found.',
    errParams: 'Too many attempts. Try again in 30 s.', unknownCode: 'Server text', none: undefined, locale: 'en-GB',
  });

  await page.click('.lang-btn');
  await page.click('.lang-menu [data-lang=pl]');
  const pl = await page.evaluate(() => ({
    one: tr('review.apply', { n: 1 }),
    few: tr('review.apply', { n: 22 }),
    many: tr('review.apply', { n: 5 }),
    zero: tr('review.apply'),
    label: lbl('Wejścia (REC)'),
    err: I18N.apiError({ error: 'Mixer not found.', code: 'mixer_not_found' }),
    locale: I18N.locale(),
  }));
  assert.deepStrictEqual(pl, {
    one: 'Zastosuj 1 zmianę', few: 'Zastosuj 22 zmiany', many: 'Zastosuj 5 zmian', zero: 'Zastosuj {n} zmian',
    label: 'Wejścia (REC)', err: 'Nie znaleziono miksera.', locale: 'pl-PL',
  });
  // A key only English has falls back to English.
  const fallback = await page.evaluate(() => {
    I18N.register('pl', Object.assign({}, { lbl: {} }));
    return [tr('login.copy'), tr('login.copy') === 'Copy'];
  });
  assert.deepStrictEqual(fallback, ['Copy', true]);
  h.assertClean(page);
});

test('apply translates the five attributes; setLang ignores the current and unknown codes', async (t) => {
  const page = await loginPage(t, { stored: '"en"' });
  const result = await page.evaluate(() => {
    const host = document.createElement('div');
    host.innerHTML = '<span id="a" data-i18n="login.copy" data-i18n-title="login.show"></span>' +
      '<span id="b" data-i18n-html="login.rc1Text"></span><button id="c" data-i18n-aria="lang.choose"></button>' +
      '<input id="d" data-i18n-placeholder="pw.password">';
    document.body.appendChild(host);
    let events = 0;
    document.addEventListener('langchange', (e) => { events++; window.__detail = e.detail.lang; });
    I18N.setLang('en');
    I18N.setLang('de');
    const before = events;
    I18N.setLang('pl');
    const q = (id) => document.getElementById(id);
    return {
      before, after: events, detail: window.__detail, stored: localStorage.getItem('vldr.lang'),
      text: q('a').textContent, title: q('a').title, html: q('b').querySelector('strong') && q('b').querySelector('strong').textContent,
      aria: q('c').getAttribute('aria-label'), ph: q('d').placeholder,
      menu: [...document.querySelectorAll('.lang-menu [data-lang]')].map((b) => [b.dataset.lang, b.getAttribute('aria-checked'), b.className, b.textContent]),
    };
  });
  assert.deepStrictEqual(result, {
    before: 0, after: 1, detail: 'pl', stored: '"pl"',
    text: 'Kopiuj', title: 'Pokaż', html: 'tylko teraz', aria: 'Język interfejsu', ph: 'Hasło',
    menu: [['pl', 'true', 'sel', 'PL Polski'], ['en', 'false', '', 'EN English']],
  });
  h.assertClean(page);
});
