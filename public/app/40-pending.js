// ---- Pending changes, read-only preview, review and applying ----
// The state (S.pending, S.preview, S.justApplied) and its changes are in the store.

function renderPreviewBar() {
  var bar = document.getElementById('previewBar');
  if (!bar) return;
  var m = mixerById(S.cur), pv = m && S.preview[m.id];
  document.body.classList.toggle('has-preview', !!pv);
  if (!pv) { bar.hidden = true; bar.innerHTML = ''; return; }
  var lines = [], vals = pv.values || {}, readMode = curVal(ROUTSWITCH);
  if (pv.preset) {
    var n = Object.keys(vals).filter(function (p) { return p !== ROUTSWITCH && vals[p] !== curVal(p); }).length;
    lines.push(trHtml('pv.preset', { name: strong(tr('common.quoted', { x: pv.preset.name })), n: n }));
  }
  if (hasOwn(vals, ROUTSWITCH) && vals[ROUTSWITCH] !== readMode) {
    lines.push(trHtml('pv.mode', { m: strong(modeName(vals[ROUTSWITCH] === 1 ? 'PLAY' : 'IN')), cur: modeName(readMode === 1 ? 'PLAY' : 'IN') }));
  }
  if (!lines.length) lines.push(trHtml('pv.modeOnly', { m: strong(modeName()) }));
  bar.innerHTML = '<div class="pb-text">' + lines.join('<br>') + '<br><small class="muted">' + tx('pv.simulated', { x: mixerName(m) }) +
    '</small></div><button type="button" class="btn small" data-act="endPreview">' + tx('pv.showMixer') + '</button>';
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
  bar.innerHTML = '<span class="pb-text">' + trHtml('pending.bar', { n: n, nb: strong(n), x: mixerName(m) }) + '</span>' +
    '<button type="button" class="btn small" data-act="review">' + tx('common.previewBtn') + '</button>' +
    '<button type="button" class="btn small" data-act="discard">' + tx('common.discard') + '</button>' +
    '<button type="button" class="btn small warn" data-act="review">' + tx('common.applyOnMixer') + '…</button>';
  bar.hidden = false;
}

RENDERS.pendingBar = renderPendingBar;

// diffRowHtml(path, old value, new value, mixer, extra HTML after the row's
// text): where the parameter is, its name, and old → new in the console's words.
function diffRowHtml(path, from, to, m, extra) {
  var sections = S.schema.sections, id = m ? m.id : undefined;
  var p = paramOf(path) || { path: path };
  var where = [lbl(sections[p.section] || p.section || ''), groupLabel(p.group)].filter(Boolean).map(esc).join(' · ');
  var risky = p.risky ? ' <span class="risky" title="' + esc(tr('cfg.risky')) + '">⚠</span>' : '';
  return '<div class="diff-row" data-path="' + esc(path) + '"><span class="muted">' + where + ' · </span><b>' + esc(p.label || path) +
    '</b>' + risky + ' ' + chip(p, from, false, undefined, id) + ' → ' + chip(p, to, true, undefined, id) + (extra || '') + '</div>';
}

// diffListHtml(changes { path: value }, mixer = current): old → new per
// change, the protected ones marked.
function diffListHtml(changes, m) {
  m = m || mixerById(S.cur);
  var paths = Object.keys(changes || {});
  if (!paths.length) return '<p class="ok-t">' + tx('restore.noDiff') + '</p>';
  var mark = ' <span class="lock prot-mark">' + lockIcon() + ' ' + tx('prot.protected') + '</span>';
  return '<div class="diff-list">' + paths.map(function (path) {
    return diffRowHtml(path, m && m.values ? m.values[path] : undefined, changes[path], m, m && isProtected(path, m.id) ? mark : '');
  }).join('') + '</div>';
}

// The protected paths among changes of mixer m.
function protectedPaths(changes, m) {
  return Object.keys(changes).filter(function (p) { return isProtected(p, m.id); });
}

// The explicit tick a change of protected routes needs ("Change protected
// routes: Out 1, Out 2"); a viewer cannot give it. attrs: the checkbox's own.
function protectConfirmHtml(paths, attrs) {
  if (!paths.length) return '';
  var names = paths.map(function (p) { var q = paramOf(p); return q && q.label ? q.label : p; }).join(', ');
  return '<label class="prot-confirm"><input type="checkbox" ' + attrs + (RO() ? ' disabled' : '') + '> ' +
    tx('prot.confirm', { x: names }) + '</label>' + (RO() ? '<p class="err-t">' + tx('err.protected_admin_only') + '</p>' : '');
}

action('review', function () {
  var m = mixerById(S.cur);
  if (!m) return;
  var changes = Object.assign({}, pendingOf(m.id)), n = Object.keys(changes).length, prot = protectedPaths(changes, m);
  var body = openModal('<h2 data-for-mixer="' + esc(m.id) + '">' + tx('review.title', { x: mixerName(m) }) + '</h2><p class="hint">' + tx('review.hint') + '</p>' +
    diffListHtml(changes, m) + absentWarningHtml(m, changes) + protectConfirmHtml(prot, 'id="protConfirm"') +
    (m.online ? '' : '<p class="bad-t err-t">' + tx('review.offline') + '</p>') +
    '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.close') + '</button>' +
    '<button type="button" class="btn warn" id="doApply"' + (m.online && n && !prot.length ? '' : ' disabled') + ' data-can="' + !!(m.online && n) + '">' + tx('review.apply', { n: n }) +
    '</button></div>', true);
  var btn = body && body.querySelector('#doApply');
  if (!btn) return;
  btn.onclick = function () {
    btn.disabled = true;
    var tick = body.querySelector('#protConfirm');
    var done = applyChanges(m, Object.assign({}, pendingOf(m.id)), tick && tick.checked ? { confirmProtected: true } : undefined);
    closeModal();
    return done;
  };
});

// Apply waits for the tick of the protected routes.
action('protectConfirm', { on: 'change', sel: '#protConfirm', run: function (el) {
  var btn = document.getElementById('doApply');
  if (btn) btn.disabled = !(el.checked && btn.getAttribute('data-can') === 'true');
} });

action('discard', function () {
  confirmModal(tr('discard.title'), tr('discard.text'), tr('common.discard'), true).then(function (yes) {
    if (yes) update({ type: 'discard' });
  });
});

action('endPreview', function () { update({ type: 'endPreview' }); });

// applyChanges(mixer or id, changes { path: value }, extra fields of the body
// such as presetId and part): writes them, reports what the console confirmed,
// then reads the whole routing again. Resolves when all is done.
function applyChanges(mixer, changes, extra) {
  var m = typeof mixer === 'string' ? mixerById(mixer) : mixer;
  if (!m) return Promise.resolve();
  var id = m.id;
  update({ type: 'sending', paths: Object.keys(changes) });
  var body = Object.assign({ changes: changes }, extra || {});
  return api('POST', '/api/mixers/' + encodeURIComponent(id) + '/apply', body).then(function (r) {
    var failed = (r && r.failed) || [];
    update({ type: 'applied', mixerId: id, changes: changes, failed: failed });
    if (failed.length) {
      toast(tr('apply.failed', { n: failed.length, x: failed.map(function (f) { var p = paramOf(f.path); return p && p.label ? p.label : f.path; }).join(', ') }), 'err');
    } else {
      toast(tr('apply.ok', { n: r && r.applied !== undefined ? r.applied : 0, x: mixerName(mixerById(id) || m) }), 'ok');
    }
  }, function (e) {
    toast(tr('apply.error', { e: e && e.message ? e.message : String(e) }), 'err');
  }).then(function () {
    return api('POST', '/api/mixers/' + encodeURIComponent(id) + '/scan');
  }).then(function (fresh) {
    update({ type: 'rescanned', mixer: fresh });
    var missing = (fresh && fresh.missing) || [];
    if (missing.length) toast(tr('apply.rescanMissing', { x: tr('mixer.missing', { n: missing.length }) }), 'err');
  }, function (e) {
    toast(tr('apply.rescanError', { e: e && e.message ? e.message : String(e) }), 'err');
  });
}
