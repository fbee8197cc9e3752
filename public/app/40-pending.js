// ---- Pending changes, read-only preview, review and applying ----
// S.pending: mixer id → { path: value } (never equal to the read value);
// S.preview: mixer id → { values, preset } (read-only role only);
// S.justApplied: path → Date.now() when this page last sent it.

var pendHas = function (o, k) { return !!o && Object.prototype.hasOwnProperty.call(o, k); };

// pendingOf(mixer id, default the current one): its set of pending changes (created empty).
function pendingOf(id) {
  id = id === undefined ? S.cur : id;
  if (!S.pending) S.pending = {};
  if (!id) return {};
  return S.pending[id] || (S.pending[id] = {});
}

// curVal(path, mixer id = current): the value read from the console.
function curVal(path, id) {
  var m = mixerById(id === undefined ? S.cur : id);
  return m && m.values ? m.values[path] : undefined;
}

// isPending(path): the current mixer has a pending change of the path.
function isPending(path) {
  return pendHas(S.pending && S.pending[S.cur], path);
}

// eff(path, mixer id = current): preview value, else pending value, else read value.
function eff(path, id) {
  id = id === undefined ? S.cur : id;
  var pv = S.preview && S.preview[id];
  if (pv && pendHas(pv.values, path)) return pv.values[path];
  var set = S.pending && S.pending[id];
  if (pendHas(set, path)) return set[path];
  return curVal(path, id);
}

// Removes the pending changes of a mixer that the console now has.
function dropConfirmed(id) {
  var set = S.pending && S.pending[id], m = mixerById(id);
  if (!set || !m) return;
  Object.keys(set).forEach(function (p) { if (m.values && m.values[p] === set[p]) delete set[p]; });
}

function rerenderAll() {
  if (typeof renderAll === 'function') renderAll();
  if (typeof renderUserModal === 'function') renderUserModal();
}

// setPending(path, value): the one way the views change a value. A viewer gets
// a preview of the mode switch and a notice for anything else.
function setPending(path, v) {
  if (RO()) {
    if (path === ROUTSWITCH) setPreview(path, v);
    else { roNotice(); if (typeof renderView === 'function') renderView(); }
    return;
  }
  if (!S.cur) return;
  var set = pendingOf();
  if (v === curVal(path)) delete set[path];
  else set[path] = v;
  // A select changed with the keyboard keeps the focus across the re-render.
  var a = document.activeElement, main = document.getElementById('main');
  var focusPath = a && a.tagName === 'SELECT' && main && main.contains(a) ? a.getAttribute('data-path') : null;
  if (typeof renderTabs === 'function') renderTabs();
  if (typeof renderView === 'function') renderView();
  renderPendingBar();
  if (typeof renderUserModal === 'function') renderUserModal();
  if (focusPath && main) {
    var again = main.querySelector('select[data-path="' + CSS.escape(focusPath) + '"]');
    if (again) again.focus();
  }
}

function setPreview(path, v) {
  if (!S.cur) return;
  if (!S.preview) S.preview = {};
  var pv = S.preview[S.cur] || (S.preview[S.cur] = { values: {}, preset: null });
  if (!pv.preset && v === curVal(path)) delete pv.values[path];
  else pv.values[path] = v;
  if (!pv.preset && !Object.keys(pv.values).length) delete S.preview[S.cur];
  rerenderAll();
}

function renderPreviewBar() {
  var bar = document.getElementById('previewBar');
  if (!bar) return;
  var m = mixerById(S.cur), pv = m && S.preview && S.preview[m.id];
  document.body.classList.toggle('has-preview', !!pv);
  if (!pv) { bar.hidden = true; bar.innerHTML = ''; return; }
  var lines = [], vals = pv.values || {}, readMode = curVal(ROUTSWITCH);
  if (pv.preset) {
    var n = Object.keys(vals).filter(function (p) { return p !== ROUTSWITCH && vals[p] !== curVal(p); }).length;
    lines.push(tr('pv.preset', { name: '<b>' + tr('common.quoted', { x: esc(pv.preset.name) }) + '</b>', n: n }));
  }
  if (pendHas(vals, ROUTSWITCH) && vals[ROUTSWITCH] !== readMode) {
    lines.push(tr('pv.mode', { m: '<b>' + modeName(vals[ROUTSWITCH] === 1 ? 'PLAY' : 'IN') + '</b>', cur: modeName(readMode === 1 ? 'PLAY' : 'IN') }));
  }
  if (!lines.length) lines.push(tr('pv.modeOnly', { m: '<b>' + modeName() + '</b>' }));
  bar.innerHTML = '<div class="pb-text">' + lines.join('<br>') + '<br><small class="muted">' + esc(tr('pv.simulated', { x: mixerName(m) })) +
    '</small></div><button type="button" class="btn small" data-act="endPreview">' + esc(tr('pv.showMixer')) + '</button>';
  bar.hidden = false;
}

// renderPendingBar(): the preview bar, then the bar of the current mixer's pending changes.
function renderPendingBar() {
  renderPreviewBar();
  var bar = document.getElementById('pendingBar');
  if (!bar) return;
  var m = mixerById(S.cur), n = m ? Object.keys(pendingOf(m.id)).length : 0;
  document.body.classList.toggle('has-pending', n > 0);
  if (!n) { bar.hidden = true; bar.innerHTML = ''; return; }
  bar.innerHTML = '<span class="pb-text">' + tr('pending.bar', { n: n, nb: '<b>' + n + '</b>', x: esc(mixerName(m)) }) + '</span>' +
    '<button type="button" class="btn small" data-act="review">' + esc(tr('common.previewBtn')) + '</button>' +
    '<button type="button" class="btn small" data-act="discard">' + esc(tr('common.discard')) + '</button>' +
    '<button type="button" class="btn small warn" data-act="review">' + esc(tr('common.applyOnMixer')) + '…</button>';
  bar.hidden = false;
}

// diffListHtml(changes { path: value }, mixer = current): old → new per change.
function diffListHtml(changes, m) {
  m = m || mixerById(S.cur);
  var paths = Object.keys(changes || {});
  if (!paths.length) return '<p class="ok-t">' + esc(tr('restore.noDiff')) + '</p>';
  var sections = (S.schema && S.schema.sections) || {}, id = m ? m.id : undefined;
  return '<div class="diff-list">' + paths.map(function (path) {
    var p = paramOf(path) || { path: path };
    var where = [lbl(sections[p.section] || p.section || ''), groupLabel(p.group)].filter(Boolean).map(esc).join(' · ');
    var risky = p.risky ? ' <span class="risky" title="' + esc(tr('cfg.risky')) + '">⚠</span>' : '';
    return '<div class="diff-row" data-path="' + esc(path) + '"><span class="muted">' + where + ' · </span><b>' + esc(p.label || path) +
      '</b>' + risky + ' ' + chip(p, m && m.values ? m.values[path] : undefined, false, undefined, id) + ' → ' +
      chip(p, changes[path], true, undefined, id) + '</div>';
  }).join('') + '</div>';
}

ACTS.review = function () {
  var m = mixerById(S.cur);
  if (!m) return;
  var changes = Object.assign({}, pendingOf(m.id)), n = Object.keys(changes).length;
  var body = openModal('<h2 data-for-mixer="' + esc(m.id) + '">' + esc(tr('review.title', { x: mixerName(m) })) + '</h2><p class="hint">' + esc(tr('review.hint')) + '</p>' +
    diffListHtml(changes, m) + (m.online ? '' : '<p class="bad-t err-t">' + esc(tr('review.offline')) + '</p>') +
    '<div class="actions"><button type="button" class="btn" data-close>' + esc(tr('common.close')) + '</button>' +
    '<button type="button" class="btn warn" id="doApply"' + (m.online && n ? '' : ' disabled') + '>' + esc(tr('review.apply', { n: n })) +
    '</button></div>', true);
  var btn = body && body.querySelector('#doApply');
  if (!btn) return;
  btn.onclick = function () {
    btn.disabled = true;
    var done = applyChanges(m, Object.assign({}, pendingOf(m.id)));
    closeModal();
    return done;
  };
};

ACTS.discard = function () {
  confirmModal(tr('discard.title'), tr('discard.text'), tr('common.discard'), true).then(function (yes) {
    if (!yes || !S.cur) return;
    S.pending[S.cur] = {};
    rerenderAll();
  });
};

ACTS.endPreview = function () {
  if (S.preview && S.cur) delete S.preview[S.cur];
  rerenderAll();
};

// applyChanges(mixer or id, changes { path: value }, extra fields of the body
// such as presetId and part): writes them, reports what the console confirmed,
// then reads the whole routing again. Resolves when all is done.
function applyChanges(mixer, changes, extra) {
  var m = typeof mixer === 'string' ? mixerById(mixer) : mixer;
  if (!m) return Promise.resolve();
  var id = m.id, now = Date.now();
  if (!S.justApplied) S.justApplied = {};
  Object.keys(changes).forEach(function (p) { S.justApplied[p] = now; });
  var body = Object.assign({ changes: changes }, extra || {});
  return api('POST', '/api/mixers/' + encodeURIComponent(id) + '/apply', body).then(function (r) {
    var failed = (r && r.failed) || [], bad = {}, set = pendingOf(id), cur = mixerById(id) || m;
    failed.forEach(function (f) {
      bad[f.path] = true;
      if (f.actual !== undefined && f.actual !== null && cur.values) cur.values[f.path] = f.actual;
    });
    // Only what was sent and confirmed leaves the set; a newer edit of the same path stays.
    // The server read every confirmed value back, so it is the console's value now:
    // without storing it the view would show the old value until the live update came.
    Object.keys(changes).forEach(function (p) {
      if (bad[p]) return;
      if (cur.values) cur.values[p] = changes[p];
      if (set[p] === changes[p]) delete set[p];
    });
    dropConfirmed(id);
    if (failed.length) {
      toast(tr('apply.failed', { n: failed.length, x: failed.map(function (f) { var p = paramOf(f.path); return p && p.label ? p.label : f.path; }).join(', ') }), 'err');
    } else {
      toast(tr('apply.ok', { n: r && r.applied !== undefined ? r.applied : 0, x: mixerName(cur) }), 'ok');
    }
  }, function (e) {
    toast(tr('apply.error', { e: e && e.message ? e.message : String(e) }), 'err');
  }).then(function () {
    rerenderAll();
    return api('POST', '/api/mixers/' + encodeURIComponent(id) + '/scan');
  }).then(function (fresh) {
    if (fresh && fresh.id) {
      if (typeof upsertMixer === 'function') upsertMixer(fresh);
      else { var cur = mixerById(fresh.id); if (cur) Object.assign(cur, fresh); }
    }
    dropConfirmed(id);
    var missing = (fresh && fresh.missing) || [];
    if (missing.length) toast(tr('apply.rescanMissing', { x: tr('mixer.missing', { n: missing.length }) }), 'err');
  }, function (e) {
    toast(tr('apply.rescanError', { e: e && e.message ? e.message : String(e) }), 'err');
  }).then(rerenderAll);
}
