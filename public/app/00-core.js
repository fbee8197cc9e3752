'use strict';
// The panel's script. The browser loads it as one /app.js: the files of
// public/app/ joined in name order, nothing rewritten. Each area of the panel
// has a file of its own and plugs into the shell through the tables below.

// View name → { render(m): the view's HTML for `main` (m: the current mixer),
//   after(): optional, runs in the animation frame after the HTML is in place,
//   resize(): optional, runs when the window is resized }.
var VIEWS = {};
// data-act name → function (element, event).
var ACTS = {};
// Click handlers of the areas: { step, fn(event) → true when it took the click }.
// The shell's document click dispatch runs them at their step among its own
// (1 option picker, 3 slot editor, 4 User In/Out block buttons, 8 routing views
// and Connections view, 10 presets).
var CLICKS = [];
// change and submit handlers of the areas: fn(event) → true when it took the event.
var CHANGES = [];
var SUBMITS = [];
// Further hooks the shell calls: resize and langchange (no arguments).
var HOOKS = { resize: [], langchange: [] };

// ---- State ----

// Source families in the order used wherever sources are listed by family.
var FAM_ORDER = ['local', 'aes50a', 'aes50b', 'card', 'user', 'out', 'p16', 'aux', 'main',
  'bus', 'matrix', 'direct', 'input', 'fx', 'monitor', 'off', 'other'];

var S = {
  me: { role: 'admin', allowPresets: true, name: '', urls: [] },
  schema: null,
  params: {},            // path → schema parameter
  mixers: [],
  cur: null,             // id of the selected mixer
  view: 'overview',
  pending: {},           // mixer id → { path → value }
  preview: {},           // mixer id → { values, preset }
  presets: [],
  justApplied: {},       // path → time (ms) this page last sent a value for it
  collapsed: new Set(),  // collapsed cards of the Connections view
  userModal: null,       // open slot editor
  userAuto: true,        // slot editor: move to the next slot after a choice
  dragEndedAt: 0         // performance.now() when a cable drag last ended
};

// ---- Small helpers ----

function $(sel, root) { return (root || document).querySelector(sel); }
function $$(sel, root) { return Array.prototype.slice.call((root || document).querySelectorAll(sel)); }

var ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
// Every value from the server or the user goes through esc before it enters HTML.
function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, function (c) { return ESC_MAP[c]; });
}

function pad2(n) { return (n < 10 ? '0' : '') + n; }

// Stored preferences: JSON under keys starting with "vldr."; unreadable values
// give the default and failed writes are ignored.
var store = {
  key: function (k) { return k.indexOf('vldr.') === 0 ? k : 'vldr.' + k; },
  get: function (k, def) {
    try {
      var v = JSON.parse(localStorage.getItem(store.key(k)));
      return v === null || v === undefined ? def : v;
    } catch (e) { return def; }
  },
  set: function (k, v) {
    try { localStorage.setItem(store.key(k), JSON.stringify(v)); } catch (e) { /* not stored */ }
  }
};

function saveUi() { store.set('vldr.ui', { cur: S.cur, view: S.view }); }

function curMixer() {
  for (var i = 0; i < S.mixers.length; i++) if (S.mixers[i].id === S.cur) return S.mixers[i];
  return null;
}
function mixerById(id) {
  for (var i = 0; i < S.mixers.length; i++) if (S.mixers[i].id === id) return S.mixers[i];
  return null;
}
// A mixer's display name: its label, or its address when the label is empty.
function mixerName(m) { return m ? (m.label || m.ip || '') : ''; }

// A notification at the bottom of the window; the message is plain text.
// type: '' (neutral), 'ok' or 'err'.
function toast(message, type) {
  var host = $('#toasts');
  if (!host) return;
  var el = document.createElement('div');
  el.className = 'toast' + (type ? ' ' + type : '');
  el.textContent = message;
  host.appendChild(el);
  setTimeout(function () { el.remove(); }, type === 'err' ? 7000 : 3500);
}

// One API call. Resolves with the reply body; rejects with an Error whose
// message is the translated API error (plus .data = body, .status).
// A 401 sends the browser to the login page.
function api(method, url, body) {
  var opts = { method: method, headers: {} };
  if (method !== 'GET') {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body === undefined ? {} : body);
  }
  return fetch(url, opts).then(function (res) {
    if (res.status === 401) {
      location.href = '/login';
      throw new Error(tr('api.loginRequired'));
    }
    return res.text().then(function (text) {
      var data;
      try { data = JSON.parse(text); } catch (e) { data = {}; }
      if (data === null || typeof data !== 'object') data = {};
      if (res.status < 200 || res.status > 299) {
        var err = new Error(I18N.apiError(data) || res.statusText || String(res.status));
        err.data = data;
        err.status = res.status;
        throw err;
      }
      return data;
    });
  });
}

// ---- Role ----

function RO() { return S.me.role !== 'admin'; }
function canPresets() { return !RO() || !!S.me.allowPresets; }
var roNoticeAt = -Infinity;
// The read-only notice, at most once every 4 s.
function roNotice() {
  var now = Date.now();
  if (now - roNoticeAt < 4000) return;
  roNoticeAt = now;
  toast(tr('ro.notice'), 'err');
}

// ---- Modals ----

// Opens the modal with the given HTML. wide: true for the wide variant, or a
// class name ('xl', 'pw-modal'). Returns the modal body element.
// The control that had the focus before a dialog opened gets it back when
// the dialog closes, so keyboard users keep their place.
var modalOpener = null;

function openModal(html, wide) {
  S.userModal = null;
  var body = $('#modalBody');
  if ($('#modal').hidden) {
    var had = document.activeElement;
    modalOpener = had && had !== document.body && !body.contains(had) ? had : null;
  }
  body.className = 'modal' + (wide === true ? ' wide' : (typeof wide === 'string' && wide ? ' ' + wide : ''));
  body.innerHTML = html;
  $('#modal').hidden = false;
  setTimeout(function () {
    var first = $('input:not([type=checkbox]):not([type=hidden]), select', body);
    if (first && !$('#modal').hidden) first.focus();
  }, 30);
  return body;
}

function closeModal() {
  var back = $('#modal');
  if (!back) return;
  back.hidden = true;
  $('#modalBody').innerHTML = '';
  var opener = modalOpener;
  modalOpener = null;
  if (opener && opener.isConnected && typeof opener.focus === 'function') opener.focus({ preventScroll: true });
}

// Closes the modal as the user does (Cancel, backdrop, Escape): open dialogs
// waiting for an answer learn of it through the close-modal event.
function dismissModal() {
  var back = $('#modal');
  if (!back || back.hidden) return;
  closeModal();
  back.dispatchEvent(new CustomEvent('close-modal'));
}

function onModalClosed(fn) {
  var back = $('#modal');
  back.addEventListener('close-modal', fn, { once: true });
  return function () { back.removeEventListener('close-modal', fn); };
}

// Asks a yes/no question; title and text are plain text. Resolves true on OK.
function confirmModal(title, text, okLabel, danger) {
  return new Promise(function (resolve) {
    var body = openModal('<h2>' + esc(title) + '</h2><p class="confirm-text">' + esc(text) + '</p>' +
      '<div class="actions"><button type="button" class="btn" data-close>' + esc(tr('common.cancel')) + '</button>' +
      '<button type="button" class="btn ' + (danger ? 'danger-fill' : 'primary') + '" data-confirm-ok>' +
      esc(okLabel || 'OK') + '</button></div>');
    var off = onModalClosed(function () { resolve(false); });
    var ok = $('[data-confirm-ok]', body);
    ok.addEventListener('click', function () { off(); closeModal(); resolve(true); });
    setTimeout(function () { if (document.activeElement === document.body) ok.focus(); }, 40);
  });
}

// Asks for one line of text (at most 100 characters). Resolves the trimmed
// text on Save, or undefined when the dialog is closed.
function promptModal(title, label, value) {
  return new Promise(function (resolve) {
    var body = openModal('<h2>' + esc(title) + '</h2><form class="prompt-form">' +
      '<label class="field"><span>' + esc(label) + '</span><input name="value" required maxlength="100" autocomplete="off" value="' + esc(value) + '"></label>' +
      '<div class="actions"><button type="button" class="btn" data-close>' + esc(tr('common.cancel')) + '</button>' +
      '<button type="submit" class="btn primary">' + esc(tr('common.save')) + '</button></div></form>');
    var off = onModalClosed(function () { resolve(undefined); });
    $('form', body).addEventListener('submit', function (ev) {
      ev.preventDefault();
      ev.stopPropagation();
      var text = ev.target.elements.value.value.trim();
      off();
      closeModal();
      resolve(text);
    });
  });
}

// Copies text: the clipboard interface in a secure context, otherwise a hidden
// text area and the copy command (the panel is usually served over plain HTTP).
function copyText(text) {
  if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
    return navigator.clipboard.writeText(text).then(function () { return true; }, function () { return legacyCopy(text); });
  }
  return Promise.resolve(legacyCopy(text));
}
function legacyCopy(text) {
  var ta = document.createElement('textarea');
  ta.value = text;
  ta.readOnly = true;
  ta.style.position = 'fixed';
  ta.style.opacity = '0';
  ta.style.left = '-1000px';
  document.body.appendChild(ta);
  ta.select();
  var ok = false;
  try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
  ta.remove();
  return ok;
}
