'use strict';
// The browser translation library. Dictionaries register themselves here;
// pages ask for texts by key (tr), translate schema labels (lbl) and API
// error codes (apiError), and translate their static markup through the
// data-i18n* attributes (apply).
var I18N = (function () {
  var LANGS = [
    { code: 'pl', name: 'Polski', locale: 'pl-PL' },
    { code: 'en', name: 'English', locale: 'en-GB' }
  ];
  var FALLBACK = ['en', 'pl'];
  var STORE_KEY = 'vldr.lang';
  var ATTRS = [
    ['data-i18n', function (el, text) { el.textContent = text; }],
    ['data-i18n-html', function (el, text) { el.innerHTML = text; }],
    ['data-i18n-title', function (el, text) { el.title = text; }],
    ['data-i18n-aria', function (el, text) { el.setAttribute('aria-label', text); }],
    ['data-i18n-placeholder', function (el, text) { el.placeholder = text; }]
  ];
  var dicts = {};
  var pluralRules = {};

  function known(code) {
    for (var i = 0; i < LANGS.length; i++) if (LANGS[i].code === code) return true;
    return false;
  }

  function detect() {
    try {
      var stored = JSON.parse(localStorage.getItem(STORE_KEY));
      if (typeof stored === 'string' && known(stored)) return stored;
    } catch (e) { /* storage missing, refused or corrupt */ }
    var prefs = navigator.languages;
    if (!prefs || !prefs.length) prefs = [navigator.language || ''];
    for (var i = 0; i < prefs.length; i++) {
      var code = String(prefs[i] || '').toLowerCase().split('-')[0];
      if (known(code)) return code;
    }
    return 'en';
  }

  var lang = detect();

  // A key's text in the current language, else in the first fallback that has it.
  function raw(key) {
    var d = dicts[lang];
    if (d && Object.prototype.hasOwnProperty.call(d, key)) return d[key];
    for (var i = 0; i < FALLBACK.length; i++) {
      d = dicts[FALLBACK[i]];
      if (d && Object.prototype.hasOwnProperty.call(d, key)) return d[key];
    }
    return undefined;
  }

  function locale() {
    for (var i = 0; i < LANGS.length; i++) if (LANGS[i].code === lang) return LANGS[i].locale;
    return LANGS[0].locale;
  }

  function pluralCategory(n) {
    var loc = locale();
    try {
      if (!pluralRules[loc]) pluralRules[loc] = new Intl.PluralRules(loc);
      return pluralRules[loc].select(n);
    } catch (e) {
      return n === 1 ? 'one' : 'other';
    }
  }

  function t(key, params) {
    params = params || {};
    var value = raw(key);
    if (value === undefined || value === null) return key;
    if (typeof value === 'object') {
      var n = Number(params.n);
      if (!isFinite(n)) n = 0;
      var cat = pluralCategory(n);
      if (typeof value[cat] === 'string') value = value[cat];
      else if (typeof value.other === 'string') value = value.other;
      else {
        var first = Object.keys(value)[0];
        value = first === undefined ? key : String(value[first]);
      }
    }
    return String(value).replace(/\{([A-Za-z0-9_]+)\}/g, function (whole, name) {
      return Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole;
    });
  }

  function lbl(label) {
    var d = dicts[lang];
    var map = d && d.lbl;
    if (!map || typeof map !== 'object') return label;
    var text = Object.prototype.hasOwnProperty.call(map, label) ? map[label] : '';
    return typeof text === 'string' && text !== '' ? text : label;
  }

  function apiError(body) {
    if (!body) return undefined;
    if (body.code) {
      var key = 'err.' + body.code;
      if (raw(key) !== undefined) return t(key, body.params && typeof body.params === 'object' ? body.params : {});
    }
    return body.error;
  }

  // Parameters of an element's texts: the JSON object of data-i18n-params, if any.
  function params(el) {
    var text = el.getAttribute('data-i18n-params');
    if (!text) return {};
    try {
      var v = JSON.parse(text);
      return v && typeof v === 'object' ? v : {};
    } catch (e) { return {}; }
  }

  function apply(root) {
    root = root || document;
    document.documentElement.lang = lang;
    ATTRS.forEach(function (pair) {
      var nodes = root.querySelectorAll('[' + pair[0] + ']');
      for (var i = 0; i < nodes.length; i++) pair[1](nodes[i], t(nodes[i].getAttribute(pair[0]), params(nodes[i])));
    });
    var title = document.querySelector('title[data-i18n]');
    if (title) document.title = title.textContent;
  }

  function setLang(code) {
    if (!known(code) || code === lang) return;
    lang = code;
    try { localStorage.setItem(STORE_KEY, JSON.stringify(code)); } catch (e) { /* not stored */ }
    apply();
    document.dispatchEvent(new CustomEvent('langchange', { detail: { lang: code } }));
  }

  function mountSwitcher(host) {
    if (!host) return;
    host.classList.add('lang-switch');
    host.innerHTML = '';
    var btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'btn ghost lang-btn';
    btn.setAttribute('aria-haspopup', 'menu');
    btn.setAttribute('aria-expanded', 'false');
    var menu = document.createElement('div');
    menu.className = 'lang-menu';
    menu.setAttribute('role', 'menu');
    menu.hidden = true;
    host.appendChild(btn);
    host.appendChild(menu);

    function close() {
      menu.hidden = true;
      btn.setAttribute('aria-expanded', 'false');
    }
    function render() {
      btn.textContent = lang.toUpperCase();
      btn.title = t('lang.choose');
      btn.setAttribute('aria-label', t('lang.choose'));
      menu.textContent = '';
      LANGS.forEach(function (l) {
        var cur = l.code === lang;
        var item = document.createElement('button');
        item.type = 'button';
        item.setAttribute('role', 'menuitemradio');
        item.setAttribute('aria-checked', String(cur));
        if (cur) item.className = 'sel';
        item.setAttribute('data-lang', l.code);
        var code = document.createElement('b');
        code.textContent = l.code.toUpperCase();
        item.appendChild(code);
        item.appendChild(document.createTextNode(' ' + l.name));
        menu.appendChild(item);
      });
    }
    btn.addEventListener('click', function (ev) {
      ev.stopPropagation();
      menu.hidden = !menu.hidden;
      btn.setAttribute('aria-expanded', String(!menu.hidden));
    });
    menu.addEventListener('click', function (ev) {
      ev.stopPropagation();
      var item = ev.target.closest('[data-lang]');
      if (!item) return;
      close();
      setLang(item.getAttribute('data-lang'));
    });
    document.addEventListener('click', close);
    document.addEventListener('keydown', function (ev) { if (ev.key === 'Escape') close(); });
    document.addEventListener('langchange', render);
    render();
  }

  var api = {
    LANGS: LANGS,
    FALLBACK: FALLBACK,
    register: function (code, dict) { dicts[code] = dict; },
    t: t,
    lbl: lbl,
    apiError: apiError,
    apply: apply,
    setLang: setLang,
    mountSwitcher: mountSwitcher,
    locale: locale
  };
  Object.defineProperty(api, 'lang', { get: function () { return lang; }, enumerable: true });
  return api;
})();
var tr = I18N.t;
var lbl = I18N.lbl;
