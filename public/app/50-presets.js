// ---- Presets view: save, list, export, import, rename, delete, restore, preview ----

// A preset part's label: its source's label, else its address, else "?".
function presetPartLabel(part) {
  var s = part && part.source;
  return (s && (s.label || s.ip)) || '?';
}

// The distinct sections of a preset's parts, in order of appearance.
function presetSectionKeys(p) {
  var out = [];
  (p.parts || []).forEach(function (part) {
    (part.sections || []).forEach(function (k) { if (out.indexOf(k) < 0) out.push(k); });
  });
  return out;
}

function presetSectionLabel(key) {
  var secs = (S.schema && S.schema.sections) || {};
  return Object.prototype.hasOwnProperty.call(secs, key) ? lbl(secs[key]) : key;
}

function presetParamCount(p) {
  return (p.parts || []).reduce(function (n, part) { return n + Object.keys(part.values || {}).length; }, 0);
}

function presetExportFileName(p) { return 'x32-preset-' + fileSafeName(p.name) + '.json'; }
function presetsExportAllFileName(now) { return 'x32-presety-' + (now || new Date()).toISOString().slice(0, 10) + '.json'; }

function presetDownload(fileName, data) {
  downloadBlob(fileName, new Blob([JSON.stringify(data, null, 2)], { type: 'application/json' }));
}

function presetById(id) {
  return (S.presets || []).find(function (p) { return p.id === id; }) || null;
}

// An imported preset may carry any JSON value as its creation time.
function presetTime(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  var d = new Date(value);
  if (value === '' || isNaN(d.getTime())) return String(value);
  try { return d.toLocaleString(I18N.locale()); } catch (e) { return d.toLocaleString(); }
}

// ---- The save form keeps what was typed and ticked across re-renders ----

var presetFormMixer = null; // mixer id the form was last drawn for

function presetFormCapture(m) {
  var form = document.getElementById('presetForm');
  if (!form || !m || presetFormMixer !== m.id) return null;
  var active = document.activeElement;
  return {
    name: form.elements.name ? form.elements.name.value : '',
    note: form.elements.note ? form.elements.note.value : '',
    mix: $$('input[name="mix"]', form).filter(function (c) { return c.checked; }).map(function (c) { return c.value; }),
    sec: $$('input[name="sec"]', form).filter(function (c) { return c.checked; }).map(function (c) { return c.value; }),
    focus: active && form.contains(active) && (active.name === 'name' || active.name === 'note') ? {
      name: active.name, start: active.selectionStart, end: active.selectionEnd
    } : null
  };
}

function presetFormRestoreFocus(kept) {
  if (!kept || !kept.focus) return;
  var form = document.getElementById('presetForm');
  var input = form && form.elements[kept.focus.name];
  if (!input || document.activeElement === input) return;
  input.focus();
  try { input.setSelectionRange(kept.focus.start, kept.focus.end); } catch (e) { /* not a text input */ }
}

function presetSaveHtml(m, kept) {
  var h = '<section class="panel preset-save admin-only"><h2>' + tx('preset.saveTitle') + '</h2>';
  if (!m) return h + '<p class="hint">' + tx('preset.addMixerFirst') + '</p></section>';
  var mixChecked = function (x) { return kept ? kept.mix.indexOf(x.id) >= 0 : x.id === m.id; };
  var secChecked = function (k) { return kept ? kept.sec.indexOf(k) >= 0 : k !== 'config'; };
  h += '<form id="presetForm" class="preset-form" autocomplete="off">';
  h += '<div class="preset-fields">';
  h += '<label class="preset-field"><span>' + tx('common.name') + '</span><input name="name" required maxlength="100" placeholder="' +
    esc(tr('preset.namePh')) + '" value="' + esc(kept ? kept.name : '') + '"></label>';
  h += '<label class="preset-field"><span>' + tx('preset.note') + '</span><input name="note" maxlength="500" value="' +
    esc(kept ? kept.note : '') + '"></label>';
  h += '<button class="btn primary" type="submit">' + tx('preset.save') + '</button></div>';
  h += '<div class="preset-ticks"><span class="preset-ticks-head">' + tx('preset.mixers') + ':</span>';
  (S.mixers || []).forEach(function (x) {
    h += '<label class="preset-tick"><input type="checkbox" name="mix" value="' + esc(x.id) + '"' + (mixChecked(x) ? ' checked' : '') + '> ' +
      esc(mixerName(x)) + ' <small class="muted">' + esc(x.ip) + (x.online ? '' : ' – offline') + '</small></label>';
  });
  h += '</div><div class="preset-ticks"><span class="preset-ticks-head">' + tx('preset.sections') + ':</span>';
  var secs = (S.schema && S.schema.sections) || {};
  Object.keys(secs).forEach(function (k) {
    h += '<label class="preset-tick"' + (k === 'config' ? ' title="' + esc(tr('preset.configTitle')) + '"' : '') + '><input type="checkbox" name="sec" value="' +
      esc(k) + '"' + (secChecked(k) ? ' checked' : '') + '> ' + esc(lbl(secs[k])) + '</label>';
  });
  h += '</div>';
  var pend = Object.keys(pendingOf(m.id)).length;
  if (pend) h += '<p class="preset-pendwarn">' + tx('preset.pendWarn', { n: pend }) + '</p>';
  return h + '</form></section>';
}

function presetRowHtml(p, hasMixers) {
  var parts = p.parts || [];
  var ro = RO();
  var h = '<div class="preset-row" data-pid="' + esc(p.id) + '"><div class="preset-info">';
  h += '<div class="preset-name"><b>' + esc(p.name) + '</b>' +
    (parts.length > 1 ? ' <span class="badge">' + tx('preset.nMixers', { n: parts.length }) + '</span>' : '') + '</div>';
  h += '<div class="preset-meta">' + esc(presetTime(p.createdAt)) + ' · ' +
    tx(parts.length > 1 ? 'preset.fromMixers' : 'preset.fromMixer') + ' ' + esc(parts.map(presetPartLabel).join(', ')) + ' · ' +
    esc(presetSectionKeys(p).map(presetSectionLabel).join(', ')) + ' · ' + tx('preset.nParams', { n: presetParamCount(p) }) + '</div>';
  if (p.note) h += '<div class="preset-note">' + esc(p.note) + '</div>';
  h += '</div><div class="preset-actions">';
  var dis = hasMixers ? '' : ' disabled';
  var id = ' data-id="' + esc(p.id) + '"';
  if (canPresets()) {
    h += '<button class="btn primary" data-preset="restore"' + id + dis + '>' + tx(ro ? 'preset.loadCompare' : 'preset.restoreCompare') + '…</button>';
  }
  parts.forEach(function (part, i) {
    h += '<button class="btn" data-scene="part"' + id + ' data-part="' + i + '">' + tx('scene.download') +
      (parts.length > 1 ? ' – ' + esc(presetPartLabel(part)) : '') + '</button>';
  });
  if (ro) {
    h += '<button class="btn" data-preset="preview"' + id + dis + ' title="' + esc(tr('preset.previewTitle')) + '">' + tx('common.previewBtn') + '</button>';
  } else {
    h += '<button class="btn admin-only" data-preset="export"' + id + '>' + tx('preset.export') + '</button>';
    h += '<button class="btn admin-only" data-preset="rename"' + id + '>' + tx('common.name') + '</button>';
    h += '<button class="btn danger admin-only" data-preset="delete"' + id + '>' + tx('common.delete') + '</button>';
  }
  return h + '</div></div>';
}

function presetListHtml() {
  var list = S.presets || [];
  var hasMixers = (S.mixers || []).length > 0;
  var h = '<section class="panel preset-list"><div class="preset-list-head"><h2>' + tx('preset.saved', { n: list.length }) + '</h2>';
  h += '<span class="spacer"></span>';
  h += '<button class="btn admin-only" type="button" data-preset="import">' + tx('preset.importJson') + '</button>';
  h += '<input type="file" id="importFile" accept=".json,application/json" hidden>';
  h += '<button class="btn" type="button" data-scene="open">' + tx('scene.open') + '</button>';
  h += '<input type="file" id="sceneFile" accept=".scn,.rou,.txt,text/plain" hidden>';
  h += '<button class="btn admin-only" type="button" data-preset="exportAll"' + (list.length ? '' : ' disabled') + '>' + tx('preset.exportAll') + '</button></div>';
  if (RO() && !canPresets()) h += '<p class="hint preset-ro">' + tx('preset.roDisabled') + '</p>';
  if (!list.length) h += '<p class="hint">' + tx('preset.none') + '</p>';
  else h += '<div class="preset-rows">' + list.map(function (p) { return presetRowHtml(p, hasMixers); }).join('') + '</div>';
  return h + '</section>';
}

VIEWS.presets = {
  render: function (m) {
    var kept = presetFormCapture(m);
    presetFormMixer = m ? m.id : null;
    // The shell writes the HTML right after render returns; put the caret back then.
    if (kept && kept.focus) Promise.resolve().then(function () { presetFormRestoreFocus(kept); });
    return '<div class="presets-view">' + (RO() ? '' : presetSaveHtml(m, kept)) + presetListHtml() + '</div>';
  }
};

// ---- Actions ----

async function presetSave(form) {
  var mixerIds = $$('input[name="mix"]', form).filter(function (c) { return c.checked; }).map(function (c) { return c.value; });
  var sections = $$('input[name="sec"]', form).filter(function (c) { return c.checked; }).map(function (c) { return c.value; });
  if (!mixerIds.length) { toast(tr('preset.selectMixer'), 'err'); return; }
  var btn = form.querySelector('button[type="submit"]');
  if (btn) btn.disabled = true;
  try {
    await api('POST', '/api/presets', {
      name: form.elements.name.value.trim(), note: form.elements.note.value.trim(), mixerIds: mixerIds, sections: sections
    });
    toast(mixerIds.length > 1 ? tr('preset.savedMulti', { x: tr('preset.nMixers', { n: mixerIds.length }) }) : tr('preset.savedOk'), 'ok');
    // The list may have been redrawn meanwhile by the event stream: empty the form that is there now.
    var now = document.getElementById('presetForm');
    if (now) { now.elements.name.value = ''; now.elements.note.value = ''; }
  } catch (e) {
    toast(e.message, 'err');
  } finally {
    var b = document.querySelector('#presetForm button[type="submit"]');
    if (b) b.disabled = false;
  }
}

async function presetImport(input) {
  var file = input.files && input.files[0];
  if (!file) return;
  try {
    var data;
    try {
      data = JSON.parse(await file.text());
    } catch (e) {
      // The parser's own message is English and technical: say what is wrong instead.
      toast(tr('preset.importError', { e: tr('err.bad_json') }), 'err');
      return;
    }
    try {
      var added = await api('POST', '/api/presets/import', data);
      toast(tr('preset.imported', { n: Array.isArray(added) ? added.length : 0 }), 'ok');
    } catch (e) {
      toast(tr('preset.importError', { e: e.message }), 'err');
    }
  } finally {
    input.value = '';
  }
}

async function presetRename(p) {
  var name = await promptModal(tr('preset.renameTitle'), tr('common.name'), p.name);
  if (!name) return;
  try { await api('PATCH', '/api/presets/' + encodeURIComponent(p.id), { name: name }); } catch (e) { toast(e.message, 'err'); }
}

async function presetDelete(p) {
  var yes = await confirmModal(tr('preset.deleteTitle'), tr('preset.deleteText', { x: p.name }), tr('common.delete'), true);
  if (!yes) return;
  try { await api('DELETE', '/api/presets/' + encodeURIComponent(p.id)); } catch (e) { toast(e.message, 'err'); }
}

// The mixer a preset part belongs to, among those not yet taken: the same
// address and port (a missing port on either side matches), else the same
// console name.
function matchMixer(source, taken) {
  if (!source) return null;
  var free = (S.mixers || []).filter(function (m) { return taken.indexOf(m.id) < 0; });
  var portOk = function (m) { return source.port === null || source.port === undefined || m.port === null || m.port === undefined || m.port === source.port; };
  var byIp = source.ip ? free.find(function (m) { return m.ip === source.ip && portOk(m); }) : null;
  if (byIp) return byIp;
  if (source.name) return free.find(function (m) { return m.info && m.info.name === source.name; }) || null;
  return null;
}

// Mixer id (or null) per part; a single-part preset without a match falls
// back to the current mixer, or the first one.
function presetTargets(p) {
  var taken = [];
  var out = (p.parts || []).map(function (part) {
    var m = matchMixer(part.source, taken);
    if (m) taken.push(m.id);
    return m ? m.id : null;
  });
  if (out.length === 1 && !out[0] && (S.mixers || []).length) {
    out[0] = mixerById(S.cur) ? S.cur : S.mixers[0].id;
  }
  return out;
}

function presetPreview(p) {
  var targets = presetTargets(p);
  var hit = [], previews = {};
  targets.forEach(function (id, i) {
    if (!id || hit.indexOf(id) >= 0) return;
    hit.push(id);
    previews[id] = { values: Object.assign({}, p.parts[i].values || {}), preset: { id: p.id, name: p.name } };
  });
  if (!hit.length) { toast(tr('pv.noMatch'), 'err'); return; }
  update({ type: 'previewPreset', previews: previews });
  presetGoTo(hit[0]);
  if (hit.length > 1) toast(tr('pv.multi', { name: p.name, n: hit.length }), 'ok');
}

function presetGoTo(mixerId) {
  update({ type: 'show', cur: mixerId, view: 'overview' });
}

// ---- Restore dialog ----

var restoreState = null; // { preset, targets } while the dialog is open

function restoreOpen() {
  return restoreState && document.querySelector('#modalBody .restore-dlg') ? restoreState : null;
}

function restore(p) {
  var targets = presetTargets(p);
  var parts = p.parts || [];
  restoreState = { preset: p, jobs: [] };
  var h = '<div class="restore-dlg"><h2>' + tx('restore.title', { name: p.name }) + '</h2>';
  h += '<h3>' + tx(parts.length > 1 ? 'restore.targets' : 'restore.target') + '</h3><div class="restore-parts">';
  parts.forEach(function (part, i) {
    var src = part.source || {};
    h += '<div class="restore-part"><span>' + trHtml('restore.savedFrom', { x: strong(presetPartLabel(part)) }) +
      (src.ip ? ' <small class="muted">' + esc(src.ip) + '</small>' : '') + '</span><span class="restore-arrow">→</span>';
    h += '<select data-part="' + i + '"><option value="">— ' + esc(tr('restore.skip')) + ' —</option>';
    (S.mixers || []).forEach(function (m) {
      var port = m.port && m.port !== 10023 ? ':' + m.port : '';
      h += '<option value="' + esc(m.id) + '"' + (targets[i] === m.id ? ' selected' : '') + '>' +
        esc(mixerName(m) + ' (' + m.ip + port + ')' + (m.online ? '' : ' – offline')) + '</option>';
    });
    h += '</select></div>';
  });
  h += '</div><h3>' + tx('preset.sections') + '</h3><div class="preset-ticks">';
  presetSectionKeys(p).forEach(function (k) {
    h += '<label class="preset-tick"><input type="checkbox" data-rsec value="' + esc(k) + '" checked> ' + esc(presetSectionLabel(k)) + '</label>';
  });
  h += '</div><div id="rResult" class="restore-result"></div>';
  h += '<div class="actions"><button class="btn" type="button" data-close>' + tx('common.cancel') + '</button>' +
    '<button class="btn admin-only" type="button" id="rLoad">' + tx('restore.load') + '</button>' +
    '<button class="btn warn" type="button" id="rApply">' + tx('restore.apply') + '</button></div></div>';
  openModal(h, true);
  restoreUpdate();
}

// The differences per chosen mixer: the part's values of ticked sections that
// differ from what the mixer has read.
function restoreJobs(p, chosen, ticked) {
  var jobs = [];
  (p.parts || []).forEach(function (part, i) {
    var m = mixerById(chosen[i]);
    if (!m) return;
    var read = m.values || {};
    var diffs = [];
    Object.keys(part.values || {}).forEach(function (path) {
      var param = S.params && S.params[path];
      if (!param || ticked.indexOf(param.section) < 0) return;
      var v = part.values[path];
      if (read[path] !== v) diffs.push({ path: path, old: read[path], v: v });
    });
    jobs.push({ part: i, mixer: m, diffs: diffs });
  });
  return jobs;
}

function presetDiffList(m, diffs) {
  var changes = {};
  diffs.forEach(function (d) { changes[d.path] = d.v; });
  return diffListHtml(changes, m);
}

function restoreUpdate() {
  var st = restoreOpen();
  if (!st) return;
  var body = document.getElementById('modalBody');
  var chosen = [];
  $$('select[data-part]', body).forEach(function (s) { chosen[+s.dataset.part] = s.value || null; });
  var ticked = $$('input[data-rsec]', body).filter(function (c) { return c.checked; }).map(function (c) { return c.value; });
  var jobs = restoreJobs(st.preset, chosen, ticked);
  st.jobs = jobs;
  var ids = jobs.map(function (j) { return j.mixer.id; });
  var dup = ids.some(function (id, i) { return ids.indexOf(id) !== i; });
  var total = jobs.reduce(function (n, j) { return n + j.diffs.length; }, 0);
  var offline = jobs.filter(function (j) { return j.diffs.length && !j.mixer.online; });
  var h = '';
  if (!jobs.length) h += '<p class="hint">' + tx('restore.noTarget') + '</p>';
  if (dup) h += '<p class="err-t">' + tx('restore.dup') + '</p>';
  jobs.forEach(function (j) {
    var part = st.preset.parts[j.part];
    var srcIp = part.source && part.source.ip;
    h += '<div class="restore-job"><h4>' + esc(mixerName(j.mixer)) +
      (srcIp !== j.mixer.ip ? ' <small class="muted">(' + tx('restore.savedFromLower', { x: presetPartLabel(part) }) + ')</small>' : '') +
      ' – ' + tx('restore.changes', { n: j.diffs.length }) + '</h4>' + presetDiffList(j.mixer, j.diffs) + '</div>';
  });
  if (offline.length) {
    h += '<p class="err-t">' + tx('panel.offline') + ': ' + esc(offline.map(function (j) { return mixerName(j.mixer); }).join(', ')) + ' – ' + tx('restore.offlineOnlyLoad') + '</p>';
  }
  document.getElementById('rResult').innerHTML = h;
  var load = document.getElementById('rLoad');
  var apply = document.getElementById('rApply');
  if (load) load.disabled = dup || !total;
  if (apply) apply.disabled = dup || !total || offline.length > 0;
}

function restoreLoad() {
  var st = restoreOpen();
  if (!st || RO()) return;
  var jobs = st.jobs.filter(function (j) { return j.diffs.length; });
  if (!jobs.length) return;
  var total = 0, sets = {};
  jobs.forEach(function (j) {
    var set = sets[j.mixer.id] || (sets[j.mixer.id] = {});
    j.diffs.forEach(function (d) { set[d.path] = d.v; total++; });
  });
  update({ type: 'pendingLoaded', sets: sets });
  restoreState = null;
  closeModal();
  presetGoTo(jobs[0].mixer.id);
  if (jobs.length > 1) toast(tr('restore.loadedMany', { n: total, m: jobs.length }), 'ok');
  else toast(tr('restore.loaded', { n: total }), 'ok');
}

// A restore dialog whose preset another browser deleted closes and says so,
// instead of offering the values of a preset that no longer exists. One that
// is applying finishes what it has begun.
function closeRestoreOfDeletedPreset() {
  var st = restoreOpen();
  if (!st || st.applying) return;
  if ((S.presets || []).some(function (p) { return p.id === st.preset.id; })) return;
  restoreState = null;
  closeModal();
  toast(tr('err.preset_not_found'), 'err');
}
HOOKS.presetsLoaded.push(closeRestoreOfDeletedPreset);

async function restoreApply() {
  var st = restoreOpen();
  if (!st || !canPresets()) return;
  st.applying = true;
  ['rLoad', 'rApply'].forEach(function (id) { var b = document.getElementById(id); if (b) b.disabled = true; });
  var jobs = st.jobs.filter(function (j) { return j.diffs.length; });
  for (var i = 0; i < jobs.length; i++) {
    var changes = {};
    jobs[i].diffs.forEach(function (d) { changes[d.path] = d.v; });
    try {
      await applyChanges(jobs[i].mixer, changes, { presetId: st.preset.id, part: jobs[i].part });
    } catch (e) {
      toast(tr('apply.error', { e: e.message }), 'err');
      if (e.status === 403) runHooks('refused');
    }
  }
  if (restoreOpen() === st) { restoreState = null; closeModal(); }
}

// ---- Document dispatch ----

CLICKS.push({
  step: 10,
  fn: function (ev) {
    var t = ev.target;
    if (t.closest('#rLoad')) { restoreLoad(); return true; }
    if (t.closest('#rApply')) { restoreApply(); return true; }
    var b = t.closest('[data-preset]');
    if (!b) return false;
    if (b.disabled) return true;
    var act = b.dataset.preset;
    if (act === 'import') { var f = document.getElementById('importFile'); if (f && !RO()) f.click(); return true; }
    if (act === 'exportAll') { presetDownload(presetsExportAllFileName(), S.presets || []); return true; }
    var p = presetById(b.dataset.id);
    if (!p) return true;
    if (act === 'restore') { if (canPresets()) restore(p); else roNotice(); }
    else if (act === 'preview') presetPreview(p);
    else if (act === 'export') presetDownload(presetExportFileName(p), p);
    else if (act === 'rename') presetRename(p);
    else if (act === 'delete') presetDelete(p);
    return true;
  }
});

CHANGES.push(function (ev) {
  var t = ev.target;
  if (t.id === 'importFile') { presetImport(t); return true; }
  if (t.closest && t.closest('#modalBody .restore-dlg')) { restoreUpdate(); return true; }
  return false;
});

SUBMITS.push(function (ev) {
  if (ev.target.id !== 'presetForm') return false;
  ev.preventDefault();
  presetSave(ev.target);
  return true;
});
