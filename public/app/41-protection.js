// ---- Protected routes: loading, the alarm banner and the Protect mode ----
// The state (S.protection, S.protectDraft) and its changes are in the store;
// the locks in the views are drawn by 29-locks.js, the review's confirmation
// by 40-pending.js.

function protectionUrl(id) { return '/api/mixers/' + encodeURIComponent(id) + '/protected'; }

function loadProtection(id) {
  return api('GET', protectionUrl(id)).then(function (pr) {
    update({ type: 'protection', mixerId: id, protection: pr });
  }, function () { /* shown without locks until the next event */ });
}

HOOKS.mixersLoaded.push(function () {
  S.mixers.forEach(function (m) { loadProtection(m.id); });
});

EVENTS.protected = function (msg) {
  if (msg.mixerId && msg.protected) update({ type: 'protection', mixerId: msg.mixerId, protection: msg.protected });
};
EVENTS.protectedChanged = function (msg) {
  if (msg.mixerId && msg.alarm) update({ type: 'protectionAlarm', mixerId: msg.mixerId, alarm: msg.alarm });
};

// ---- The banner ----

function alarmTime(at) {
  var d = at ? new Date(at) : null;
  return d && !isNaN(d.getTime()) ? d.toLocaleTimeString(I18N.locale()) : '';
}

function alarmHtml(m, a, many) {
  var p = paramOf(a.path) || { path: a.path, label: a.path };
  var text = tr('prot.alarm', { p: p.label || a.path, was: optLabel(p, a.was, m.id), now: optLabel(p, a.now, m.id), t: alarmTime(a.at) });
  var ids = ' data-mid="' + esc(m.id) + '" data-alarm="' + esc(a.id) + '"';
  return chunk('<div class="prot-alarm" role="alert" data-key="' + esc(m.id + ' ' + a.id) + '"><span class="pa-text">⚠ ' +
    (many ? '<b>' + esc(mixerName(m)) + ':</b> ' : '') + esc(text) + '</span>' +
    (RO() ? '' : '<button type="button" class="btn small" data-act="alarmRestore"' + ids + '>' + tx('prot.restore') + '</button>' +
      '<button type="button" class="btn small warn" data-act="alarmAccept"' + ids + '>' + tx('prot.accept') + '</button>') + '</div>');
}

function alarmsHtml() {
  var many = S.mixers.length > 1, h = '';
  S.mixers.forEach(function (m) {
    var pr = protectionOf(m.id);
    (pr ? pr.alarms : []).forEach(function (a) { h += alarmHtml(m, a, many); });
  });
  return h;
}

// ---- The Protect mode's bar ----

function protectModeHtml(d) {
  var n = Object.keys(d.paths).length;
  return '<div class="prot-mode"><b>' + lockIcon() + ' ' + tx('prot.modeTitle') + '</b> <span class="muted">' + tx('prot.modeHint') + '</span>' +
    '<label class="prot-note"><span>' + tx('prot.note') + '</span><input id="protNote" maxlength="200" value="' + esc(d.note) +
    '" placeholder="' + esc(tr('prot.notePh')) + '"></label>' +
    '<label class="prot-switch"><input type="checkbox" id="protShowLock"' + (d.showLock ? ' checked' : '') + '> ' + tx('prot.showLockSwitch') + '</label>' +
    '<span class="prot-n">' + (d.showLock ? tx('prot.showLockOn') : tx('prot.count', { n: n })) + '</span>' +
    '<span class="spacer"></span><button type="button" class="btn small" data-act="protectCancel">' + tx('common.cancel') + '</button>' +
    '<button type="button" class="btn small primary" data-act="protectSave">' + tx('prot.save') + '</button></div>';
}

function renderProtectBar() {
  var bar = document.getElementById('protectBar');
  if (!bar) return;
  var d = protectDraftHere(), html = (d ? protectModeHtml(d) : '') + alarmsHtml();
  bar.hidden = !html;
  morphHtml(bar, html);
}
RENDERS.protectBar = renderProtectBar;

// ---- Actions ----

action('protectOpen', function () {
  if (RO()) { roNotice(); return; }
  update({ type: 'protectMode', open: !protectDraftHere() });
});
action('protectCancel', function () { update({ type: 'protectMode', open: false }); });
action('protectTick', function (el) {
  var paths = el.getAttribute('data-lock').split(' ');
  update({ type: 'protectTick', paths: paths, on: el.getAttribute('aria-pressed') !== 'true' });
});
action('protectNote', { on: 'input', sel: '#protNote', run: function (el) { update({ type: 'protectDraftSet', note: el.value }); } });
action('protectShowLock', { on: 'change', sel: '#protShowLock', run: function (el) { update({ type: 'protectDraftSet', showLock: el.checked }); } });

action('protectSave', function (btn) {
  var d = S.protectDraft;
  if (!d) return;
  btn.disabled = true;
  var body = { paths: Object.keys(d.paths), note: d.note.trim(), showLock: d.showLock };
  api('PUT', protectionUrl(d.mixerId), body).then(function (pr) {
    update({ type: 'protection', mixerId: d.mixerId, protection: pr });
    update({ type: 'protectMode', open: false });
    toast(tr('prot.saved'), 'ok');
  }, function (e) {
    btn.disabled = false;
    toast(e.message, 'err');
    if (e.status === 403) runHooks('refused');
  });
});

function alarmOf(el) {
  var pr = protectionOf(el.getAttribute('data-mid')), id = el.getAttribute('data-alarm');
  return pr ? pr.alarms.find(function (a) { return a.id === id; }) || null : null;
}

// Restore: the protected value goes back into the pending changes, where the
// review asks for the usual confirmation.
action('alarmRestore', function (el) {
  var a = alarmOf(el), id = el.getAttribute('data-mid');
  if (!a || RO()) return;
  var sets = {};
  sets[id] = {};
  sets[id][a.path] = a.was;
  update({ type: 'show', cur: id });
  update({ type: 'pendingLoaded', sets: sets });
  toast(tr('prot.restored'), 'ok');
});

action('alarmAccept', function (el) {
  var a = alarmOf(el), id = el.getAttribute('data-mid');
  if (!a || RO()) return;
  el.disabled = true;
  api('POST', protectionUrl(id) + '/alarms/' + encodeURIComponent(a.id), { answer: 'accept' }).then(function (pr) {
    if (pr && Array.isArray(pr.paths)) update({ type: 'protection', mixerId: id, protection: pr });
  }, function (e) {
    el.disabled = false;
    toast(e.message, 'err');
    if (e.status === 404) loadProtection(id);
  });
});
