// ---- Presets view: the list, export, import, rename, delete, preview ----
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
    h += '<button class="btn primary" data-act="presetRestore"' + id + dis + '>' + tx(ro ? 'preset.loadCompare' : 'preset.restoreCompare') + '…</button>';
  }
  parts.forEach(function (part, i) {
    h += '<button class="btn" data-act="scenePart"' + id + ' data-part="' + i + '">' + tx('scene.download') +
      (parts.length > 1 ? ' – ' + esc(presetPartLabel(part)) : '') + '</button>';
  });
  if (ro) {
    h += '<button class="btn" data-act="presetPreview"' + id + dis + ' title="' + esc(tr('preset.previewTitle')) + '">' + tx('common.previewBtn') + '</button>';
  } else {
    h += '<button class="btn admin-only" data-act="presetExport"' + id + '>' + tx('preset.export') + '</button>';
    h += '<button class="btn admin-only" data-act="presetRename"' + id + '>' + tx('common.name') + '</button>';
    h += '<button class="btn danger admin-only" data-act="presetDelete"' + id + '>' + tx('common.delete') + '</button>';
  }
  return h + '</div></div>';
}

function presetListHtml() {
  var list = S.presets || [];
  var hasMixers = (S.mixers || []).length > 0;
  var h = '<section class="panel preset-list"><div class="preset-list-head"><h2>' + tx('preset.saved', { n: list.length }) + '</h2>';
  h += '<span class="spacer"></span>';
  h += '<button class="btn admin-only" type="button" data-act="presetImport">' + tx('preset.importJson') + '</button>';
  h += '<input type="file" id="importFile" accept=".json,application/json" hidden>';
  h += '<button class="btn" type="button" data-act="sceneOpen">' + tx('scene.open') + '</button>';
  h += '<input type="file" id="sceneFile" accept=".scn,.rou,.txt,text/plain" hidden>';
  h += '<button class="btn admin-only" type="button" data-act="presetExportAll"' + (list.length ? '' : ' disabled') + '>' + tx('preset.exportAll') + '</button></div>';
  if (RO() && !canPresets()) h += '<p class="hint preset-ro">' + tx('preset.roDisabled') + '</p>';
  if (!list.length) h += '<p class="hint">' + tx('preset.none') + '</p>';
  else h += '<div class="preset-rows">' + list.map(function (p) { return presetRowHtml(p, hasMixers); }).join('') + '</div>';
  return h + '</section>';
}

VIEWS.presets = {
  render: function (m) {
    return '<div class="presets-view">' + (RO() ? '' : presetSaveHtml(m)) + presetListHtml() + '</div>';
  }
};

// ---- Actions ----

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

action('presetImport', function () {
  var f = document.getElementById('importFile');
  if (f && !RO()) f.click();
});
action('presetImportFile', { on: 'change', sel: '#importFile', run: function (input) { presetImport(input); } });
action('presetExportAll', function () { presetDownload(presetsExportAllFileName(), S.presets || []); });

// The buttons of a preset's row, which name it by its id.
function presetAction(name, run) {
  action(name, function (b) {
    var p = presetById(b.dataset.id);
    if (p) run(p);
  });
}
presetAction('presetRestore', function (p) { if (canPresets()) restore(p); else roNotice(); });
presetAction('presetPreview', presetPreview);
presetAction('presetExport', function (p) { presetDownload(presetExportFileName(p), p); });
presetAction('presetRename', presetRename);
presetAction('presetDelete', presetDelete);
