// ---- Page shell: the main area, event stream, role, addresses, dispatch ----

function emptyHtml(title, text, extra) {
  return '<div class="empty" data-empty><h2>' + esc(title) + '</h2><p>' + esc(text) + '</p>' + (extra || '') + '</div>';
}

// The main area's content when there is nothing to show a view for, or
// undefined when the view itself should render.
function emptyState(m) {
  if (S.view === 'presets') return undefined;
  if (S.view === 'history' && m) return undefined;
  if (!S.mixers.length) {
    if (RO()) return emptyHtml(tr('empty.noMixers'), tr('empty.noMixersRo'));
    return emptyHtml(tr('empty.noMixers'), tr('empty.addHint'),
      '<div class="actions"><button type="button" class="btn primary" data-act="add">+ ' + esc(tr('top.addMixer')) + '</button>' +
      '<button type="button" class="btn" data-act="demo">' + esc(tr('empty.runDemo')) + '</button></div>' +
      '<p class="hint">' + esc(tr('empty.demoHint')) + '</p>');
  }
  if (m && neverRead(m)) {
    var scanBtn = '<div class="actions"><button type="button" class="btn" data-act="scan"' + (m.scanning ? ' disabled' : '') +
      '>⟳ ' + esc(tr('mixer.scan')) + '</button></div>';
    if (m.online) return emptyHtml(tr('empty.noData'), tr('empty.notRead'), scanBtn);
    return emptyHtml(tr('empty.offline'), tr('empty.noReply', { ip: m.ip }), scanBtn);
  }
  return undefined;
}

var firstViewMarked = false;

function renderView() {
  $$('#views [data-view], .topbar [data-view]').forEach(function (b) {
    b.classList.toggle('active', b.getAttribute('data-view') === S.view);
  });
  var main = $('#main');
  if (!S.schema) { replaceHtml(main, ''); return; }
  var m = curMixer();
  var key = S.view + ' ' + (m ? m.id : '') + ' ' + I18N.lang;
  // The same view of the same console in the same language is changed in
  // place; another one replaces the content.
  var same = main.getAttribute('data-key') === key;
  var view = VIEWS[S.view];
  var html = emptyState(m);
  var isEmpty = html !== undefined;
  if (!isEmpty) {
    try {
      html = view.render(m);
    } catch (e) {
      console.error(e);
      html = '<div class="empty" data-empty><p>' + esc(String(e && e.message || e)) + '</p></div>';
      isEmpty = true;
    }
  }
  if (main.className !== 'view-' + S.view) main.className = 'view-' + S.view;
  if (!same) main.setAttribute('data-key', key);
  if (same) morphHtml(main, html); else replaceHtml(main, html);
  if (!firstViewMarked) {
    firstViewMarked = true;
    try { performance.mark('vldr:first-view'); } catch (e) { /* no marks */ }
  }
  if (!isEmpty && view.after) {
    var shown = S.view;
    afterLayout(function () {
      if (S.view !== shown) return;
      try { view.after(); } catch (e) { console.error(e); }
    });
  }
}

RENDERS.view = renderView;

// ---- Mixer list ----

// "values" and "status" events that arrive while the list is being fetched
// are kept and applied again to the fetched list, which may predate them (a
// console renamed right after it was added would otherwise keep its old
// label, its event having come before the console was in the list).
var eventJournal = null;

// `sent` is an already sent GET /api/mixers (start-up), or none.
function loadMixers(sent) {
  var journal = eventJournal = eventJournal || [];
  return (sent || api('GET', '/api/mixers')).then(function (list) {
    if (eventJournal === journal) eventJournal = null;
    update({ type: 'mixers', list: list, journal: journal });
  }, function (e) {
    if (eventJournal === journal) eventJournal = null;
    throw e;
  });
}

// ---- Event stream ----

var events = null;

function openEvents() {
  if (events) events.close();
  var es = new EventSource('/api/events');
  events = es;
  es.onopen = function () {
    $('#conn').classList.add('on');
    update({ type: 'stream', down: false });
  };
  es.onmessage = function (ev) {
    var msg;
    try { msg = JSON.parse(ev.data); } catch (e) { return; }
    if (msg && typeof msg === 'object') handleEvent(msg);
  };
  es.onerror = function () {
    $('#conn').classList.remove('on');
    update({ type: 'stream', down: true });
    // The browser reconnects by itself after a lost connection, but not after
    // an error reply (an ended session): ask who we are (a 401 goes to the
    // login page) and open a new stream a little later.
    if (es.readyState === EventSource.CLOSED && events === es) {
      setTimeout(function () {
        if (events !== es) return;
        api('GET', '/api/me').then(function () { if (events === es) openEvents(); },
          function () { if (events === es) setTimeout(openEvents, 3000); });
      }, 1000);
    }
  };
}

function handleEvent(msg) {
  switch (msg.type) {
    case 'hello':
    case 'mixers':
      loadMixers().then(closeDialogOfRemovedMixer, function () { /* next event retries */ });
      break;
    case 'presets':
      api('GET', '/api/presets').then(function (list) {
        update({ type: 'presets', list: list });
        runHooks('presetsLoaded');
      }, function () { /* keep the old list */ });
      break;
    case 'status':
      onStatus(msg);
      break;
    case 'values':
      onValues(msg);
      break;
  }
  if (hasOwn(EVENTS, msg.type)) EVENTS[msg.type](msg);
}

// A dialog about one console (the review of its changes, the slot editor)
// closes when another browser removes that console: its buttons could only
// fail, or would edit the console selected in its place.
function closeDialogOfRemovedMixer() {
  var el = $('#modalBody [data-for-mixer]');
  if (!el || $('#modal').hidden || mixerById(el.getAttribute('data-for-mixer'))) return;
  dismissModal();
  toast(tr('err.mixer_not_found'), 'err');
}

function onStatus(msg) {
  if (!msg.status || typeof msg.status !== 'object') return;
  if (eventJournal) eventJournal.push(msg);
  update({ type: 'status', mixerId: msg.mixerId, status: msg.status });
}

function onValues(msg) {
  var vals = msg.values;
  if (!vals || typeof vals !== 'object') return;
  if (eventJournal) eventJournal.push(msg);
  var m = mixerById(msg.mixerId);
  if (!m) return;
  update({ type: 'values', mixerId: m.id, values: vals });
  if (m.id !== S.cur || m.scanning) return;
  // Changed values flash once drawn, except those this page has just sent.
  var now = Date.now();
  var flash = {};
  var any = false;
  for (var q in vals) {
    var sent = S.justApplied[q];
    if (sent && now - sent < 3000) continue;
    flash[q] = true;
    any = true;
  }
  if (any) requestAnimationFrame(function () { flashPaths(flash); });
}

function flashPaths(paths) {
  $$('[data-path]').forEach(function (el) {
    if (!paths[el.getAttribute('data-path')]) return;
    el.classList.remove('flash');
    void el.offsetWidth; // restart a running animation
    el.classList.add('flash');
  });
}

// ---- Role, addresses ----

function renderRole() {
  document.body.classList.toggle('readonly', RO());
  var b = $('#roleBadge');
  if (!RO()) { b.hidden = true; return; }
  var presets = !!S.me.allowPresets;
  b.textContent = tr(presets ? 'role.roPresets' : 'role.ro');
  b.title = tr(presets ? 'role.titlePresets' : 'role.title', { x: S.me.name || '' });
  b.hidden = false;
}

function renderUrls() {
  var host = $('#srvUrls');
  var urls = Array.isArray(S.me.urls) ? S.me.urls : [];
  host.innerHTML = urls.map(function (u) {
    return '<button type="button" class="srv-url" data-url="' + esc(u) + '" title="' + esc(tr('urls.title')) + '">' +
      esc(String(u).replace(/^http:\/\//, '')) + '</button>';
  }).join('');
  host.hidden = urls.length === 0;
}

RENDERS.role = function () { renderRole(); renderUrls(); };

// Without the event stream the page learns of no change: the notice says
// that what it shows may be out of date.
RENDERS.stale = function () {
  $('#staleBar').hidden = !S.streamDown;
  document.body.classList.toggle('stale', S.streamDown);
};

// ---- Leaving the page ----

function hasAnyPending() {
  return Object.keys(S.pending).some(function (id) { return Object.keys(S.pending[id]).length > 0; });
}

// Leaving or reloading with pending changes asks first (the browser's own
// prompt); the changes are kept in the tab either way. A lost session goes
// to the login page without asking.
window.addEventListener('beforeunload', function (ev) {
  if (leavingForLogin || RO() || !hasAnyPending()) return;
  ev.preventDefault();
  ev.returnValue = '';
});

// The pending changes this tab kept from before a reload come back once the
// consoles are known.
function restorePending() {
  if (RO()) return;
  var sets = storedPendingSets(), n = 0;
  update({ type: 'pendingRestored', sets: sets });
  Object.keys(sets).forEach(function (id) { n += Object.keys(pendingOf(id)).length; });
  if (n) toast(tr('panel.pendingRestored', { n: n }), 'ok');
}

function copyUrl(url) {
  copyText(url).then(function (ok) {
    if (ok) toast(tr('urls.copied', { x: url }), 'ok');
    else toast(tr('urls.copyFail'), 'err');
  });
}

function logout() {
  api('POST', '/api/logout').catch(function () { /* leaving anyway */ }).then(function () {
    location.href = '/login';
  });
}

// ---- Language ----

function onLangChange() {
  runHooks('langchange');
  update({ type: 'language' });
  flushRenders();
}

// ---- Document-level dispatch ----

function selectView(view) {
  if (!isView(view)) return;
  update({ type: 'show', view: view });
  if (view === 'presets') runHooks('presetsOpened');
  window.scrollTo(0, 0);
}

// The shell's own steps of the click dispatch; the areas add theirs to CLICKS.
var SHELL_CLICKS = [
  { step: 2, fn: function (ev) {
    if (ev.target.closest('[data-close]') || ev.target === $('#modal')) { dismissModal(); return true; }
    return false;
  } },
  { step: 5, fn: function (ev) {
    var el = ev.target.closest('[data-mixer]');
    if (!el) return false;
    update({ type: 'show', cur: el.getAttribute('data-mixer') });
    return true;
  } },
  { step: 6, fn: function (ev) {
    var el = ev.target.closest('[data-goto]');
    if (!el) return false;
    ev.preventDefault();
    selectView(el.getAttribute('data-goto'));
    return true;
  } },
  { step: 7, fn: function (ev) {
    var el = ev.target.closest('#views [data-view], .topbar [data-view]');
    if (!el) return false;
    selectView(el.getAttribute('data-view'));
    return true;
  } },
  { step: 7.5, fn: function (ev) {
    var el = ev.target.closest('.srv-url[data-url]');
    if (!el) return false;
    copyUrl(el.getAttribute('data-url'));
    return true;
  } },
  { step: 9, fn: function (ev) {
    var el = ev.target.closest('[data-act]');
    if (!el || el.disabled) return false;
    var act = el.getAttribute('data-act');
    if (hasOwn(ACTS, act)) ACTS[act](el, ev);
    return true;
  } }
];

function clickHandlers() {
  return SHELL_CLICKS.concat(CLICKS).sort(function (a, b) { return a.step - b.step; });
}

function onDocClick(ev) {
  if (clickEndsDrag()) return;
  var list = clickHandlers();
  for (var i = 0; i < list.length; i++) {
    try {
      if (list[i].fn(ev)) return;
    } catch (e) { console.error(e); return; }
  }
}

function runTable(table, ev) {
  for (var i = 0; i < table.length; i++) {
    try {
      if (table[i](ev)) return true;
    } catch (e) { console.error(e); return true; }
  }
  return false;
}

// Tab inside an open dialog stays in it: the controls of the view behind
// the backdrop are out of reach of the keyboard as they are of the mouse.
function keepTabInModal(ev) {
  var back = $('#modal');
  if (!back || back.hidden) return;
  var body = $('#modalBody');
  var items = $$('button, [href], input, select, textarea, [tabindex]', body).filter(function (el) {
    return !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0;
  });
  var a = document.activeElement;
  var inside = body.contains(a);
  if (!items.length) { ev.preventDefault(); return; }
  var first = items[0], last = items[items.length - 1];
  if (!inside) {
    ev.preventDefault();
    (ev.shiftKey ? last : first).focus();
  } else if (!ev.shiftKey && a === last) {
    ev.preventDefault();
    first.focus();
  } else if (ev.shiftKey && a === first) {
    ev.preventDefault();
    last.focus();
  }
}

// Enter or Space on an element drawn as a button (role="button") acts like a
// click; clickByKey is true while that click is dispatched.
var clickByKey = false;
function pressByKey(ev) {
  var el = ev.target;
  if ((ev.key !== 'Enter' && ev.key !== ' ') || !el || !el.getAttribute || el.getAttribute('role') !== 'button') return false;
  if (/^(BUTTON|A|INPUT|SELECT|TEXTAREA)$/.test(el.tagName) || ev.defaultPrevented) return false;
  ev.preventDefault();
  clickByKey = true;
  try { el.click(); } finally { clickByKey = false; }
  return true;
}

function onKey(ev) {
  if (ev.key === 'Tab') { keepTabInModal(ev); return; }
  if (pressByKey(ev)) return;
  if (ev.key !== 'Escape') return;
  runHooks('escape');
  dismissModal();
}

var resizeQueued = false;
function onResize() {
  if (resizeQueued) return;
  resizeQueued = true;
  requestAnimationFrame(function () {
    resizeQueued = false;
    var view = VIEWS[S.view];
    if (view.resize) {
      try { view.resize(); } catch (e) { console.error(e); }
    }
    runHooks('resize');
  });
}

// What a user's click, change, submit or key changes is drawn before the
// handler returns.
function drawnAtOnce(handler) {
  return function (ev) {
    handler(ev);
    flushRenders();
  };
}

function bindDocument() {
  document.addEventListener('click', drawnAtOnce(onDocClick));
  document.addEventListener('change', drawnAtOnce(function (ev) { runTable(CHANGES, ev); }));
  document.addEventListener('submit', drawnAtOnce(function (ev) {
    // A form of the panel never navigates.
    ev.preventDefault();
    runTable(SUBMITS, ev);
  }));
  document.addEventListener('keydown', drawnAtOnce(onKey));
  document.addEventListener('langchange', onLangChange);
  window.addEventListener('resize', onResize);
}

ACTS.logout = function () { logout(); };
