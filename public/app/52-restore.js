// ---- Presets: the restore dialog (compare a preset with consoles, load or apply it) ----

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
  var confirmed = {};
  $$('input[data-rprot]', body).forEach(function (c) { if (c.checked) confirmed[c.getAttribute('data-rprot')] = true; });
  jobs.forEach(function (j) {
    var changes = {};
    j.diffs.forEach(function (d) { changes[d.path] = d.v; });
    j.prot = protectedPaths(changes, j.mixer);
    j.confirmed = j.prot.length > 0 && !!confirmed[j.mixer.id];
  });
  st.jobs = jobs;
  var unconfirmed = jobs.some(function (j) { return j.prot.length && !j.confirmed; });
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
      ' – ' + tx('restore.changes', { n: j.diffs.length }) + '</h4>' + presetDiffList(j.mixer, j.diffs) +
      protectConfirmHtml(j.prot, 'data-rprot="' + esc(j.mixer.id) + '"' + (j.confirmed ? ' checked' : '')) + '</div>';
  });
  if (offline.length) {
    h += '<p class="err-t">' + tx('panel.offline') + ': ' + esc(offline.map(function (j) { return mixerName(j.mixer); }).join(', ')) + ' – ' + tx('restore.offlineOnlyLoad') + '</p>';
  }
  document.getElementById('rResult').innerHTML = h;
  var load = document.getElementById('rLoad');
  var apply = document.getElementById('rApply');
  if (load) load.disabled = dup || !total;
  if (apply) apply.disabled = dup || !total || offline.length > 0 || unconfirmed;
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
      var extra = { presetId: st.preset.id, part: jobs[i].part };
      if (jobs[i].confirmed) extra.confirmProtected = true;
      await applyChanges(jobs[i].mixer, changes, extra);
    } catch (e) {
      toast(tr('apply.error', { e: e.message }), 'err');
      if (e.status === 403) runHooks('refused');
    }
  }
  if (restoreOpen() === st) { restoreState = null; closeModal(); }
}

action('restoreChoice', { on: 'change', sel: '#modalBody .restore-dlg', run: function () { restoreUpdate(); } });
action('restoreLoad', { on: 'click', sel: '#rLoad', run: function () { restoreLoad(); } });
action('restoreApply', { on: 'click', sel: '#rApply', run: function () { restoreApply(); } });
