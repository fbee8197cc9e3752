'use strict';
// The panel's script. The browser loads it as one /app.js: the files of
// public/shared/ and then those of public/app/ joined in name order, nothing
// rewritten. Each area of the panel has a file of its own. A file uses only
// what the files before it define (and the translation library); what an
// earlier file needs from a later one it gets through the tables below, which
// the later file fills when it loads.

// View name → { render(m): the view's HTML for `main` (m: the current mixer),
//   after(): optional, runs in the animation frame after the HTML is in place,
//   resize(): optional, runs when the window is resized }. The one list of views.
var VIEWS = {};
// Everything the user does with the mouse or the form controls is a named
// action, registered once with action(name, …) (a second registration of a
// name throws) and dispatched in one place, the shell's document listeners:
// the nearest element around the event's target that an action takes wins.
//   action(name, fn): a click on a [data-act="name"] element (not disabled);
//   action(name, { on, sel, run }): an event of type `on` ('click', 'change',
//     'input', 'submit') on an element matching the selector `sel`.
// run(element, event) gets the element that matched.
var ACTIONS = {};
function action(name, def) {
  if (hasOwn(ACTIONS, name)) throw new Error('the action ' + name + ' is registered twice');
  ACTIONS[name] = typeof def === 'function' ? { on: 'click', sel: null, run: def } : def;
}
// Functions (click event) run before every click's action: each closes what
// the click leaves (an open menu or popover).
var DISMISS = [];
// Parts of the page the store draws again after a change, by name (see
// RENDER_ORDER in 04-schedule.js): name → function ().
var RENDERS = {};
// Further hooks of the shell, called with no arguments: resize, langchange,
// escape (the Escape key), presetsLoaded (a fresh preset list came),
// presetsOpened (the Presets view was chosen), refused (the server refused
// an action for want of a right), addOpened (the add dialog opened), shown
// (another view or console is shown) and mixersLoaded (a fresh mixer list came).
// Event-stream message type → function (message), called after the shell's
// own handling of it.
var EVENTS = {};
var HOOKS = { resize: [], langchange: [], escape: [], presetsLoaded: [], presetsOpened: [], refused: [], addOpened: [], shown: [],
  mixersLoaded: [] };

function runHooks(name) {
  HOOKS[name].forEach(function (fn) { fn(); });
}

// Source families in the order used wherever sources are listed by family.
var FAM_ORDER = ['local', 'aes50a', 'aes50b', 'card', 'user', 'out', 'p16', 'aux', 'main',
  'bus', 'matrix', 'direct', 'input', 'fx', 'monitor', 'off', 'other'];

// A finger rather than a mouse is the main pointer: texts say "tap", not "click".
var COARSE_POINTER = window.matchMedia ? window.matchMedia('(pointer: coarse)') : { matches: false };

// ---- Small helpers ----

function $(sel, root) { return (root || document).querySelector(sel); }
function $$(sel, root) { return Array.prototype.slice.call((root || document).querySelectorAll(sel)); }

function pad2(n) { return (n < 10 ? '0' : '') + n; }

function hasOwn(o, k) { return !!o && Object.prototype.hasOwnProperty.call(o, k); }

// Stored preferences: JSON under keys starting with "vldr."; unreadable values
// give the default and failed writes are ignored.
var prefs = {
  key: function (k) { return k.indexOf('vldr.') === 0 ? k : 'vldr.' + k; },
  get: function (k, def) {
    try {
      var v = JSON.parse(localStorage.getItem(prefs.key(k)));
      return v === null || v === undefined ? def : v;
    } catch (e) { return def; }
  },
  set: function (k, v) {
    try { localStorage.setItem(prefs.key(k), JSON.stringify(v)); } catch (e) { /* not stored */ }
  }
};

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

// True once the page leaves for the login page because the session ended.
var leavingForLogin = false;

// One API call of the panel. Resolves with the reply body; rejects with an
// Error whose message is the translated API error (plus .data = body,
// .status). A 401 sends the browser to the login page.
function api(method, url, body) {
  return request(method, url, body).then(function (r) {
    if (r.status === 401) {
      leavingForLogin = true;
      location.href = '/login';
      throw new Error(tr('api.loginRequired'));
    }
    if (!r.ok) {
      var err = new Error(I18N.apiError(r.data) || r.statusText || String(r.status));
      err.data = r.data;
      err.status = r.status;
      throw err;
    }
    return r.data;
  });
}

// A message of the dictionary that is HTML (it may hold markup of its own),
// with its parameters escaped; a parameter made by strong() is put in bold.
function trHtml(key, params) {
  var safe = {};
  Object.keys(params || {}).forEach(function (k) {
    var v = params[k];
    safe[k] = v && typeof v === 'object' && 'html' in v ? v.html : esc(v);
  });
  return tr(key, safe);
}
// A padlock drawn in the text's colour, closed or open.
function lockIcon(open) {
  return '<svg class="lock-i" width="11" height="13" viewBox="0 0 11 13" aria-hidden="true"><path d="' + (open ? 'M2.5 6V4a3 3 0 0 1 6-0.5' : 'M2.5 6V4a3 3 0 0 1 6 0v2') +
    '" fill="none" stroke="currentColor" stroke-width="1.6"/><rect x="0.5" y="6" width="10" height="6.5" rx="1.5" fill="currentColor"/></svg>';
}

function strong(text) { return { html: '<b>' + esc(text) + '</b>' }; }

// A name made safe for a downloaded file: lower case; every run of other
// characters than a–z, digits and Polish letters becomes one "-"; no "-" at
// either end; "preset" when nothing is left.
function fileSafeName(name) {
  var s = String(name || '').toLowerCase().replace(/[^a-z0-9ąćęłńóśźż]+/g, '-').replace(/^-+|-+$/g, '');
  return s || 'preset';
}

// Saves a Blob as a file of the browser's downloads.
function downloadBlob(fileName, blob) {
  var url = URL.createObjectURL(blob);
  var a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.hidden = true;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
}

// A plain-text message of the dictionary as HTML that a language switch
// translates again in place (dialogs stay open across a switch).
function tx(key, params) {
  var attr = params ? ' data-i18n-params="' + esc(JSON.stringify(params)) + '"' : '';
  return '<span data-i18n="' + esc(key) + '"' + attr + '>' + esc(tr(key, params)) + '</span>';
}

var roNoticeAt = -Infinity;
// The read-only notice, at most once every 4 s.
function roNotice() {
  var now = Date.now();
  if (now - roNoticeAt < 4000) return;
  roNoticeAt = now;
  toast(tr('ro.notice'), 'err');
}
