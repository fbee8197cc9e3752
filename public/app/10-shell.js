// ---- Page shell: rendering, event stream, role, addresses, dispatch ----

var VIEW_NAMES = ['overview', 'patch', 'inputs', 'outblocks', 'outputs', 'channels', 'user', 'config', 'presets'];

function renderAll() {
  renderTabs();
  renderMixerBar();
  renderView();
  if (typeof renderPendingBar === 'function') renderPendingBar();
}

// A mixer whose routing has never been read: no scan finished and no values.
function neverRead(m) {
  return !m.lastScan && (!m.values || Object.keys(m.values).length === 0);
}

function emptyHtml(title, text, extra) {
  return '<div class="empty" data-empty><h2>' + esc(title) + '</h2><p>' + esc(text) + '</p>' + (extra || '') + '</div>';
}

// The main area's content when there is nothing to show a view for, or
// undefined when the view itself should render.
function emptyState(m) {
  if (S.view === 'presets') return undefined;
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

// Values of the fields of forms marked data-keep (the preset form), so that a
// re-render of the same view does not lose what the user has typed.
function keptFields(main) {
  return $$('form[data-keep] [name]', main).map(function (el) {
    return { name: el.name, form: el.form ? el.form.getAttribute('data-keep') : '', value: el.value, checked: el.checked };
  });
}
function restoreFields(main, kept) {
  kept.forEach(function (k) {
    var el = $('form[data-keep="' + CSS.escape(k.form) + '"] [name="' + CSS.escape(k.name) + '"]', main);
    if (!el || el.type === 'file') return;
    if (el.type === 'checkbox' || el.type === 'radio') el.checked = k.checked;
    else el.value = k.value;
  });
}

var firstViewMarked = false;

function renderView() {
  $$('#views [data-view], .topbar [data-view]').forEach(function (b) {
    b.classList.toggle('active', b.getAttribute('data-view') === S.view);
  });
  viewDeferred = false;
  var main = $('#main');
  if (!S.schema) { main.innerHTML = ''; return; }
  var m = curMixer();
  var key = S.view + (m ? m.id : '');
  var same = main.getAttribute('data-key') === key;
  var scrolls = same ? $$('.matrix-wrap', main).map(function (w) { return w.scrollLeft; }) : [];
  var kept = same ? keptFields(main) : [];
  var view = VIEWS[S.view];
  var html = emptyState(m);
  var isEmpty = html !== undefined;
  if (!isEmpty) {
    if (!view || typeof view.render !== 'function') {
      html = '<div class="empty" data-empty><p>' + esc(tr('common.loading')) + '</p></div>';
      isEmpty = true;
    } else {
      try {
        html = view.render(m);
      } catch (e) {
        console.error(e);
        html = '<div class="empty" data-empty><p>' + esc(String(e && e.message || e)) + '</p></div>';
        isEmpty = true;
      }
    }
  }
  main.className = 'view-' + S.view;
  main.setAttribute('data-key', key);
  main.innerHTML = html;
  $$('.matrix-wrap', main).forEach(function (w, i) { if (scrolls[i]) w.scrollLeft = scrolls[i]; });
  if (kept.length) restoreFields(main, kept);
  if (!firstViewMarked) {
    firstViewMarked = true;
    try { performance.mark('vldr:first-view'); } catch (e) { /* no marks */ }
  }
  if (!isEmpty && view && typeof view.after === 'function') {
    var shown = S.view;
    requestAnimationFrame(function () {
      if (S.view !== shown) return;
      try { view.after(); } catch (e) { console.error(e); }
    });
  }
}

// Re-renders the view now, or right after the focus leaves a select of the
// view (re-rendering would close the select under the user's pointer).
var viewDeferred = false;
function renderViewSoon() {
  var a = document.activeElement;
  if (a && a.tagName === 'SELECT' && $('#main').contains(a)) { viewDeferred = true; return; }
  renderView();
}

// ---- Schema ----

// Every parameter keeps the server's label in label0 and shows its
// translation in label.
function translateSchema() {
  if (!S.schema || !Array.isArray(S.schema.params)) return;
  S.schema.params.forEach(function (p) {
    if (!('label0' in p)) p.label0 = p.label;
    if (typeof p.label0 === 'string') p.label = lbl(p.label0);
  });
}

function setSchema(schema) {
  S.schema = schema && typeof schema === 'object' ? schema : null;
  S.params = {};
  if (!S.schema) return;
  if (!Array.isArray(S.schema.params)) S.schema.params = [];
  translateSchema();
  S.schema.params.forEach(function (p) { S.params[p.path] = p; });
}

// ---- Mixer list ----

// "values" and "status" events that arrive while the list is being fetched
// are kept and applied again to the fetched list, which may predate them (a
// console renamed right after it was added would otherwise keep its old
// label, its event having come before the console was in the list).
var eventJournal = null;

// `request` is an already sent GET /api/mixers (start-up), or none.
function loadMixers(request) {
  var journal = eventJournal = eventJournal || [];
  return (request || api('GET', '/api/mixers')).then(function (list) {
    if (eventJournal === journal) eventJournal = null;
    S.mixers = Array.isArray(list) ? list : [];
    journal.forEach(function (msg) {
      var m = mixerById(msg.mixerId);
      if (!m) return;
      if (msg.type === 'status') Object.assign(m, msg.status);
      else m.values = Object.assign(m.values || {}, msg.values);
    });
    if (!mixerById(S.cur)) S.cur = S.mixers.length ? S.mixers[0].id : null;
  }, function (e) {
    if (eventJournal === journal) eventJournal = null;
    throw e;
  });
}

function upsertMixer(mixer) {
  if (!mixer || !mixer.id) return null;
  var m = mixerById(mixer.id);
  if (m) { Object.assign(m, mixer); return m; }
  S.mixers.push(mixer);
  return mixer;
}

// ---- Event stream ----

var events = null;

function openEvents() {
  if (events) events.close();
  var es = new EventSource('/api/events');
  events = es;
  es.onopen = function () { $('#conn').classList.add('on'); };
  es.onmessage = function (ev) {
    var msg;
    try { msg = JSON.parse(ev.data); } catch (e) { return; }
    if (msg && typeof msg === 'object') handleEvent(msg);
  };
  es.onerror = function () {
    $('#conn').classList.remove('on');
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
      loadMixers().then(function () {
        closeDialogOfRemovedMixer();
        renderAll();
      }, function () { /* next event retries */ });
      break;
    case 'presets':
      api('GET', '/api/presets').then(function (list) {
        S.presets = Array.isArray(list) ? list : [];
        if (typeof closeRestoreOfDeletedPreset === 'function') closeRestoreOfDeletedPreset();
        if (S.view === 'presets') renderView();
      }, function () { /* keep the old list */ });
      break;
    case 'status':
      onStatus(msg);
      break;
    case 'values':
      onValues(msg);
      break;
  }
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
  var m = mixerById(msg.mixerId);
  if (!m) return;
  Object.assign(m, msg.status);
  renderTabs();
  if (m.id !== S.cur) return;
  renderMixerBar();
  // An empty state (never read, offline) depends on the status too.
  if ($('#main [data-empty]') || neverRead(m)) renderViewSoon();
}

function onValues(msg) {
  var vals = msg.values;
  if (!vals || typeof vals !== 'object') return;
  if (eventJournal) eventJournal.push(msg);
  var m = mixerById(msg.mixerId);
  if (!m) return;
  if (!m.values) m.values = {};
  var pend = S.pending[m.id];
  for (var p in vals) {
    m.values[p] = vals[p];
    if (pend && Object.prototype.hasOwnProperty.call(pend, p) && pend[p] === vals[p]) delete pend[p];
  }
  if (m.id !== S.cur) { renderTabs(); return; }
  renderViewSoon();
  if (typeof renderPendingBar === 'function') renderPendingBar();
  renderTabs();
  if (S.userModal && typeof renderUserModal === 'function') renderUserModal();
  if (m.scanning) return;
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
      esc(String(u).replace(/^[^/]*\/\//, '')) + '</button>';
  }).join('');
  host.hidden = urls.length === 0;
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
  if (typeof closePicker === 'function') closePicker();
  renderRole();
  renderUrls();
  if (S.schema) {
    translateSchema();
    renderAll();
    if (S.userModal && typeof renderUserModal === 'function') renderUserModal();
  }
  HOOKS.langchange.forEach(function (fn) { fn(); });
}

// ---- Document-level dispatch ----

function selectView(view) {
  if (VIEW_NAMES.indexOf(view) < 0) return;
  S.view = view;
  saveUi();
  // A viewer's presets right may have changed since the page learnt it.
  if (view === 'presets' && typeof refreshRights === 'function') refreshRights(false);
  renderAll();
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
    S.cur = el.getAttribute('data-mixer');
    saveUi();
    renderAll();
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
    var fn = ACTS[el.getAttribute('data-act')];
    if (typeof fn === 'function') fn(el, ev);
    return true;
  } }
];

function clickHandlers() {
  return SHELL_CLICKS.concat(CLICKS).sort(function (a, b) { return a.step - b.step; });
}

function onDocClick(ev) {
  // A click that ends a cable drag is not a click on what lies below.
  if (performance.now() - S.dragEndedAt < 80) return;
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

function onKey(ev) {
  if (ev.key === 'Tab') { keepTabInModal(ev); return; }
  if (ev.key !== 'Escape') return;
  if (typeof closePicker === 'function') closePicker();
  dismissModal();
}

var resizeQueued = false;
function onResize() {
  if (resizeQueued) return;
  resizeQueued = true;
  requestAnimationFrame(function () {
    resizeQueued = false;
    var view = VIEWS[S.view];
    if (view && typeof view.resize === 'function') {
      try { view.resize(); } catch (e) { console.error(e); }
    }
    HOOKS.resize.forEach(function (fn) { fn(); });
  });
}

function bindDocument() {
  document.addEventListener('click', onDocClick);
  document.addEventListener('change', function (ev) { runTable(CHANGES, ev); });
  document.addEventListener('submit', function (ev) {
    // A form of the panel never navigates.
    ev.preventDefault();
    runTable(SUBMITS, ev);
  });
  document.addEventListener('keydown', onKey);
  document.addEventListener('focusout', function () {
    if (!viewDeferred) return;
    setTimeout(function () {
      var a = document.activeElement;
      if (viewDeferred && !(a && a.tagName === 'SELECT' && $('#main').contains(a))) renderView();
    }, 0);
  });
  document.addEventListener('langchange', onLangChange);
  window.addEventListener('resize', onResize);
}

ACTS.logout = function () { logout(); };
