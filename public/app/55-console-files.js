// ---- Console files: open a scene or routing-preset file, download one ----

var SCENE_MAX_BYTES = 2 * 1024 * 1024;
var SCENE_SHOWN_LINES = 12; // line numbers listed per skip reason

var sceneState = null; // { file, fileName, parsed, jobs } while the open-file dialog is shown

function sceneOpen() {
  return sceneState && document.querySelector('#modalBody .scene-dlg') ? sceneState : null;
}

// POST /api/scene/parse takes the file's text as it is.
function sceneParse(text) {
  return fetch('/api/scene/parse', { method: 'POST', headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: text })
    .then(function (res) {
      return res.text().then(function (body) {
        var data;
        try { data = JSON.parse(body); } catch (e) { data = {}; }
        if (res.status === 401) { location.href = '/login'; throw new Error(tr('api.loginRequired')); }
        if (res.status < 200 || res.status > 299) throw new Error(I18N.apiError(data) || res.statusText || String(res.status));
        return data;
      });
    });
}

// The writable values of a parsed file (the names are only compared).
function sceneWritable(values) {
  var out = {};
  Object.keys(values || {}).forEach(function (path) {
    var p = S.params && S.params[path];
    if (p && p.section !== 'names' && p.section !== 'status') out[path] = values[path];
  });
  return out;
}

function sceneSections(values) {
  var out = [];
  Object.keys(values).forEach(function (path) {
    var s = S.params[path].section;
    if (out.indexOf(s) < 0) out.push(s);
  });
  return out;
}

// "Ch 01" for "/ch/01/config/name": the label of the source that names it, else the node.
function sceneNameLabel(path) {
  var src = (S.schema.params || []).find(function (p) { return p.nameRef === path; });
  if (src) return src.label;
  var m = /^\/(bus|mtx)\/(\d+)\//.exec(path);
  return m ? (m[1] === 'bus' ? 'Bus ' : 'Matrix ') + m[2] : path;
}

function sceneSkippedHtml(skipped) {
  if (!skipped.length) return '';
  var byReason = {};
  skipped.forEach(function (s) { (byReason[s.reason] = byReason[s.reason] || []).push(s.line); });
  var h = '<details class="scene-skipped"><summary>' + tx('scene.skipped', { n: skipped.length }) + '</summary><ul>';
  Object.keys(byReason).forEach(function (reason) {
    var lines = byReason[reason];
    var key = 'scene.reason.' + reason;
    var shown = lines.slice(0, SCENE_SHOWN_LINES).join(', ') + (lines.length > SCENE_SHOWN_LINES ? ', …' : '');
    var text = tr(key);
    h += '<li><b>' + esc(lines.length) + '×</b> ' + esc(text === key ? reason : text) +
      ' <small class="muted">(' + esc(shown) + ')</small></li>';
  });
  return h + '</ul></details>';
}

function openSceneDialog(fileName, parsed) {
  var writable = sceneWritable(parsed.values);
  sceneState = { fileName: fileName, parsed: parsed, writable: writable, diffs: [] };
  var title = parsed.name || fileName;
  var h = '<div class="scene-dlg"><h2>' + tx('scene.openTitle', { name: title }) + '</h2>';
  if (parsed.note) h += '<p class="scene-note">' + tx('scene.note', { note: parsed.note }) + '</p>';
  h += '<p class="hint">' + esc(fileName) + ' · ' + tx('scene.read', { n: Object.keys(parsed.values || {}).length }) + '</p>';
  h += sceneSkippedHtml(parsed.skipped || []);
  if (!Object.keys(parsed.values || {}).length) {
    h += '<p class="err-t">' + tx('scene.noRouting') + '</p>';
  }
  h += '<h3>' + tx('scene.target') + '</h3><div class="restore-part"><select id="sTarget">';
  (S.mixers || []).forEach(function (m) {
    var port = m.port && m.port !== DEFAULT_OSC_PORT ? ':' + m.port : '';
    h += '<option value="' + esc(m.id) + '"' + (m.id === S.cur ? ' selected' : '') + '>' +
      esc(mixerName(m) + ' (' + m.ip + port + ')' + (m.online ? '' : ' – ' + tr('panel.offline'))) + '</option>';
  });
  h += '</select></div>';
  var secs = sceneSections(writable);
  if (secs.length) {
    h += '<h3>' + tx('preset.sections') + '</h3><div class="preset-ticks">';
    secs.forEach(function (k) {
      h += '<label class="preset-tick"><input type="checkbox" data-ssec value="' + esc(k) + '" checked> ' + esc(presetSectionLabel(k)) + '</label>';
    });
    h += '</div>';
  }
  h += '<div id="sResult" class="restore-result"></div>';
  h += '<div class="actions"><button class="btn" type="button" data-close>' + tx('common.cancel') + '</button>' +
    '<button class="btn admin-only" type="button" id="sSave">' + tx('scene.savePreset') + '</button>' +
    '<button class="btn primary admin-only" type="button" id="sLoad">' + tx('scene.load') + '</button></div></div>';
  openModal(h, true);
  sceneUpdate();
}

function sceneChosen() {
  var body = document.getElementById('modalBody');
  var sel = body && body.querySelector('#sTarget');
  var ticked = $$('input[data-ssec]', body).filter(function (c) { return c.checked; }).map(function (c) { return c.value; });
  return { mixer: mixerById(sel ? sel.value : null), ticked: ticked };
}

function sceneNamesHtml(values, m) {
  var read = (m && m.values) || {};
  var paths = Object.keys(values || {}).filter(function (p) { return S.params[p] && S.params[p].section === 'names'; });
  if (!paths.length) return '';
  var h = '<h3>' + tx('scene.names') + '</h3><div class="scene-names"><table><thead><tr><th></th><th>' + tx('scene.nameFile') +
    '</th><th>' + tx('scene.nameConsole') + '</th></tr></thead><tbody>';
  paths.forEach(function (path) {
    var here = read[path];
    var differs = here !== values[path];
    h += '<tr' + (differs ? ' class="scene-name-diff"' : '') + ' data-path="' + esc(path) + '"><th>' + esc(sceneNameLabel(path)) + '</th><td>' +
      esc(values[path]) + '</td><td>' + esc(here === undefined ? '—' : here) + '</td></tr>';
  });
  return h + '</tbody></table></div>';
}

function sceneUpdate() {
  var st = sceneOpen();
  if (!st) return;
  var chosen = sceneChosen();
  var m = chosen.mixer;
  var read = (m && m.values) || {};
  var changes = {};
  Object.keys(st.writable).forEach(function (path) {
    if (chosen.ticked.indexOf(S.params[path].section) >= 0 && read[path] !== st.writable[path]) changes[path] = st.writable[path];
  });
  st.changes = changes;
  st.mixer = m;
  var n = Object.keys(changes).length;
  var h = '';
  if (m) {
    h += '<div class="restore-job"><h4>' + esc(mixerName(m)) + ' – ' + tx('restore.changes', { n: n }) + '</h4>' +
      diffListHtml(changes, m) + '</div>';
  } else {
    h += '<p class="hint">' + tx('restore.noTarget') + '</p>';
  }
  h += sceneNamesHtml(st.parsed.values, m);
  document.getElementById('sResult').innerHTML = h;
  var load = document.getElementById('sLoad');
  var save = document.getElementById('sSave');
  if (load) load.disabled = !m || !n;
  if (save) save.disabled = !m || !chosen.ticked.length;
}

function sceneLoad() {
  var st = sceneOpen();
  if (!st || RO() || !st.mixer) return;
  var n = Object.keys(st.changes).length;
  if (!n) return;
  var sets = {};
  sets[st.mixer.id] = Object.assign({}, st.changes);
  update({ type: 'pendingLoaded', sets: sets });
  sceneState = null;
  closeModal();
  presetGoTo(st.mixer.id);
  toast(tr('restore.loaded', { n: n }), 'ok');
}

async function sceneSavePreset() {
  var st = sceneOpen();
  if (!st || RO() || !st.mixer) return;
  var m = st.mixer, ticked = sceneChosen().ticked, values = {};
  Object.keys(st.writable).forEach(function (path) {
    if (ticked.indexOf(S.params[path].section) >= 0) values[path] = st.writable[path];
  });
  var name = st.parsed.name || st.fileName.replace(/\.[^.]*$/, '');
  var preset = {
    name: name, note: st.parsed.note || st.fileName,
    parts: [{ source: { label: mixerName(m), ip: m.ip, port: m.port, name: (m.info && m.info.name) || '' }, sections: ticked, values: values }]
  };
  try {
    var added = await api('POST', '/api/presets/import', preset);
    sceneState = null;
    closeModal();
    toast(tr('scene.saved', { name: (added && added[0] && added[0].name) || name }), 'ok');
  } catch (e) {
    toast(e.message, 'err');
  }
}

async function sceneFileChosen(input) {
  var file = input.files && input.files[0];
  if (!file) return;
  try {
    var parsed = await sceneParse(file.size > SCENE_MAX_BYTES ? file.slice(0, SCENE_MAX_BYTES + 1) : file);
    openSceneDialog(file.name, parsed);
  } catch (e) {
    toast(e.message, 'err');
  } finally {
    input.value = '';
  }
}

// ---- Download ----

function sceneDownloadDialog(title, request) {
  var h = '<div class="scene-dl"><h2>' + tx('scene.downloadTitle', { name: title }) + '</h2><p class="hint">' + tx('scene.downloadHint') + '</p>';
  [['rou', 'scene.formRou', 'scene.formRouHint'], ['scn', 'scene.formScn', 'scene.formScnHint']].forEach(function (f, i) {
    h += '<label class="scene-form"><input type="radio" name="sceneForm" value="' + f[0] + '"' + (i ? '' : ' checked') + '><span><b>' +
      tx(f[1]) + '</b><small class="muted">' + tx(f[2]) + '</small></span></label>';
  });
  h += '<div class="actions"><button class="btn" type="button" data-close>' + tx('common.cancel') + '</button>' +
    '<button class="btn primary" type="button" id="sDownload">' + tx('scene.download') + '</button></div></div>';
  var body = openModal(h);
  var btn = body.querySelector('#sDownload');
  btn.onclick = function () {
    var checked = body.querySelector('input[name="sceneForm"]:checked');
    var form = checked ? checked.value : 'rou';
    btn.disabled = true;
    sceneDownload(title, Object.assign({ name: title, form: form }, request)).then(closeModal, function () { btn.disabled = false; });
  };
}

async function sceneDownload(title, request) {
  try {
    var r = await api('POST', '/api/scene/render', request);
    var file = fileSafeName(title) + '.' + request.form;
    downloadBlob(file, new Blob([r.text], { type: 'text/plain' }));
    var notes = [tr('scene.downloaded', { name: file })];
    if (r.leftOut && r.leftOut.length) notes.push(tr('scene.leftOut', { list: r.leftOut.join(', ') }));
    if (r.defaults && r.defaults.length) notes.push(tr('scene.defaults', { list: r.defaults.join(', ') }));
    toast(notes.join(' '), r.leftOut && r.leftOut.length ? 'err' : 'ok');
  } catch (e) {
    toast(e.message, 'err');
    throw e;
  }
}

action('sceneDownload', function () {
  var m = mixerById(S.cur);
  if (m) sceneDownloadDialog(mixerName(m), { mixer: m.id });
});

// ---- Document dispatch ----

action('sceneLoad', { on: 'click', sel: '#sLoad', run: function () { sceneLoad(); } });
action('sceneSave', { on: 'click', sel: '#sSave', run: function () { sceneSavePreset(); } });
action('sceneOpen', function () {
  var f = document.getElementById('sceneFile');
  if (f) f.click();
});
action('sceneFileChosen', { on: 'change', sel: '#sceneFile', run: function (input) { sceneFileChosen(input); } });
action('sceneChoice', { on: 'change', sel: '#modalBody .scene-dlg', run: function () { sceneUpdate(); } });
// A preset part as a console file.
action('scenePart', function (b) {
  var p = presetById(b.dataset.id);
  var part = p && (p.parts || [])[+b.dataset.part];
  if (!part) return;
  var title = p.name + ((p.parts || []).length > 1 ? ' ' + presetPartLabel(part) : '');
  sceneDownloadDialog(title, { values: part.values || {} });
});
