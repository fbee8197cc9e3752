// ---- Mixer list: tabs, mixer bar, add, demo, rescan, rename, remove, diagnostics ----

var DEFAULT_OSC_PORT = 10023;

// While the event stream is down the page cannot know a console's state.
function dotClass(m) {
  if (S.streamDown) return 'dot unknown';
  return 'dot' + (m.scanning ? ' busy' : (m.online ? ' on' : ''));
}

function statusText(m) {
  if (S.streamDown) return tr('panel.unknown');
  return m.scanning ? tr('mixer.scanning') : tr(m.online ? 'panel.online' : 'panel.offline');
}

function pendingCount(id) { return Object.keys(pendingOf(id)).length; }

function renderTabs() {
  $('#mixerTabs').innerHTML = S.mixers.map(function (m) {
    var n = pendingCount(m.id);
    return '<button type="button" class="mixer-tab' + (m.id === S.cur ? ' active' : '') + '" data-mixer="' + esc(m.id) + '">' +
      '<span class="' + dotClass(m) + '" title="' + esc(statusText(m)) + '"></span><span class="name">' + esc(mixerName(m)) + '</span>' +
      '<small>' + esc(m.ip) + '</small>' + (n ? '<span class="badge pending">' + n + '</span>' : '') + '</button>';
  }).join('');
}

function scanTime(text) {
  var d = text ? new Date(text) : null;
  if (!d || isNaN(d.getTime())) return tr('mixer.never');
  return d.toLocaleTimeString(I18N.locale());
}

function renderMixerBar() {
  var bar = $('#mixerBar');
  var m = curMixer();
  if (!m) { bar.hidden = true; bar.innerHTML = ''; return; }
  var facts = [];
  facts.push('<span class="status">' + esc(statusText(m)) + '</span>');
  var addr = tr('panel.ip', { ip: m.ip + (m.port && m.port !== DEFAULT_OSC_PORT ? ':' + m.port : '') });
  facts.push('<span>' + esc(addr) + '</span>');
  if (m.info && m.info.model) {
    facts.push('<span>' + esc(modelNameOf(m.info.model) + ' ' + tr('common.quoted', { x: m.info.name || '' }) + ' · FW ' + (m.info.firmware || '')) + '</span>');
  }
  facts.push('<span>' + tx('mixer.lastScan', { t: scanTime(m.lastScan) }) + '</span>');
  var missing = Array.isArray(m.missing) ? m.missing : [];
  if (missing.length) {
    facts.push('<span class="bad-t" title="' + esc(missing.join('\n')) + '">⚠ ' + tx('mixer.missing', { n: missing.length }) + '</span>');
  }
  var pr = protectionOf(m.id);
  if (pr && pr.showLock) {
    facts.push('<span class="showlock-on" title="' + esc(pr.note) + '">' + lockIcon() + ' ' + tx('prot.showLockOn') + '</span>');
  } else if (pr && pr.paths.length) {
    facts.push('<span class="prot-count" title="' + esc(pr.note) + '">' + lockIcon() + ' ' + tx('prot.count', { n: pr.paths.length }) + '</span>');
  }
  // A console gone quiet whose name answered at another address.
  if (m.foundAt && !m.online) {
    var found = m.foundAt.ip + (m.foundAt.port !== DEFAULT_OSC_PORT ? ':' + m.foundAt.port : '');
    facts.push('<button type="button" class="btn small warn admin-only" data-act="useFound">' + esc(tr('mixer.foundAt', { ip: found })) + '</button>');
  }
  bar.classList.toggle('show-locked', !!(pr && pr.showLock));
  bar.innerHTML = '<span class="' + dotClass(m) + '"></span><span class="title">' + esc(mixerName(m)) + '</span>' +
    '<span class="meta">' + facts.join('') + '</span><span class="spacer"></span>' +
    '<button type="button" class="btn small" data-act="sceneDownload">' + tx('scene.download') + '</button>' +
    '<button type="button" class="btn small admin-only" data-act="scan"' + (m.scanning ? ' disabled' : '') + '>⟳ ' + tx('mixer.rescan') + '</button>' +
    '<button type="button" class="btn small admin-only' + (S.protectDraft && S.protectDraft.mixerId === m.id ? ' primary' : '') +
    '" data-act="protectOpen">' + lockIcon() + ' ' + tx('prot.open') + '…</button>' +
    '<button type="button" class="btn small admin-only" data-act="diag">' + tx('mixer.diag') + '</button>' +
    '<button type="button" class="btn small admin-only" data-act="rename">' + tx('mixer.rename') + '</button>' +
    '<button type="button" class="btn small danger admin-only" data-act="remove">' + tx('common.delete') + '</button>';
  bar.hidden = false;
}

RENDERS.tabs = renderTabs;
RENDERS.mixerBar = renderMixerBar;

// A mixer the server has just described (added, scanned, renamed) becomes
// the current one.
function showMixer(m) {
  update({ type: 'mixer', mixer: m });
  if (m && m.id) update({ type: 'show', cur: m.id });
}

// ---- Add ----

action('add', function () {
  if (RO()) { roNotice(); return; }
  openModal('<h2>' + tx('add.title') + '</h2>' +
    '<form id="addForm" autocomplete="off"><div class="add-grid">' +
    '<label class="field"><span>' + tx('add.ip') + '</span><input name="ip" required placeholder="192.168.1.50" autocomplete="off" spellcheck="false"></label>' +
    '<label class="field"><span>' + tx('add.name') + '</span><input name="label" maxlength="60" data-i18n-placeholder="add.namePh" placeholder="' + esc(tr('add.namePh')) + '"></label>' +
    '<label class="field"><span>' + tx('add.port') + '</span><input name="port" type="number" min="1" max="65535" value="' + DEFAULT_OSC_PORT + '"></label>' +
    '</div><p id="addErr" class="form-err" hidden></p>' +
    '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.cancel') + '</button>' +
    '<button type="button" id="addForce" class="btn warn" hidden>' + tx('add.force') + '</button>' +
    '<button type="submit" id="addBtn" class="btn primary">' + tx('add.connect') + '</button></div></form>');
  // An answer belongs to the address it was about: an edit drops the old
  // error and the "Add anyway" offered for it.
  $('#addForm').addEventListener('input', function () {
    $('#addErr').hidden = true;
    $('#addForce').hidden = true;
  });
  runHooks('addOpened');
});

function submitAdd(form, force) {
  var btn = $('#addBtn');
  var errLine = $('#addErr');
  var forceBtn = $('#addForce');
  var port = Number(form.elements.port.value);
  var body = {
    ip: form.elements.ip.value.trim(),
    label: form.elements.label.value.trim(),
    port: isFinite(port) ? port : 0,
    force: !!force
  };
  btn.disabled = true;
  forceBtn.disabled = true;
  btn.textContent = tr('add.connecting');
  errLine.hidden = true;
  api('POST', '/api/mixers', body).then(function (m) {
    if (form.isConnected) closeModal();
    showMixer(m);
    toast(tr(m.online ? 'add.added' : 'add.addedOffline', { x: m.label }), 'ok');
  }, function (e) {
    if (!form.isConnected) return;
    errLine.textContent = e.message;
    errLine.hidden = false;
    forceBtn.hidden = !(e.data && e.data.canForce === true);
  }).then(function () {
    btn.disabled = false;
    forceBtn.disabled = false;
    btn.textContent = tr('add.connect');
  });
}

action('addSubmit', { on: 'submit', sel: '#addForm', run: function (form) { submitAdd(form, false); } });
action('addForce', { on: 'click', sel: '#addForce', run: function (b) { if (!b.disabled) submitAdd(b.form, true); } });

// ---- Demo ----

action('demo', function () {
  if (RO()) { roNotice(); return; }
  var buttons = $$('[data-act="demo"]');
  buttons.forEach(function (b) { b.disabled = true; });
  api('POST', '/api/demo').then(function (m) {
    showMixer(m);
    toast(tr('demo.added', { x: m.label }), 'ok');
  }, function (e) {
    toast(e.message, 'err');
  }).then(function () {
    $$('[data-act="demo"]').forEach(function (b) { b.disabled = false; });
  });
});

// ---- Rescan ----

action('scan', function () {
  var m = curMixer();
  if (!m) return;
  $$('[data-act="scan"]').forEach(function (b) { b.disabled = true; });
  api('POST', '/api/mixers/' + encodeURIComponent(m.id) + '/scan').then(function (reply) {
    update({ type: 'mixer', mixer: reply });
    var missing = Array.isArray(reply.missing) ? reply.missing.length : 0;
    if (missing) toast(tr('scan.doneMissing', { x: tr('mixer.missing', { n: missing }) }), 'err');
    else toast(tr('scan.done'), 'ok');
  }, function (e) {
    toast(e.message, 'err');
  }).then(renderAll);
});

// ---- Rename ----

action('rename', function () {
  var m = curMixer();
  if (!m) return;
  if (RO()) { roNotice(); return; }
  promptModal(tr('mixer.renameTitle'), tr('common.name'), m.label || '').then(function (text) {
    if (!text) return;
    return api('PATCH', '/api/mixers/' + encodeURIComponent(m.id), { label: text }).then(function (reply) {
      update({ type: 'mixer', mixer: reply });
    });
  }).catch(function (e) { toast(e.message, 'err'); });
});

// ---- Remove ----

action('remove', function () {
  var m = curMixer();
  if (!m) return;
  if (RO()) { roNotice(); return; }
  confirmModal(tr('mixer.removeTitle'), tr('mixer.removeText', { x: mixerName(m) }), tr('common.delete'), true).then(function (yes) {
    if (!yes) return;
    return api('DELETE', '/api/mixers/' + encodeURIComponent(m.id)).then(function () {
      update({ type: 'mixerRemoved', id: m.id });
    });
  }).catch(function (e) { toast(e.message, 'err'); });
});

// ---- Diagnostics ----

var DIAG_NODES = ['config/routing/IN', 'config/routing/PLAY', 'config/routing/OUT', 'config/routing/AES50A',
  'config/routing/AES50B', 'config/routing/CARD', 'config/userrout/in', 'config/userrout/out'];

// The value the page has read for a parameter as the console spells it in its
// node replies ("?" for none).
function readLabel(m, p) {
  var v = m.values ? m.values[p.path] : undefined;
  if (v === undefined || v === null) return '?';
  var list = p.enum && S.schema && S.schema.tokens ? S.schema.tokens[p.enum] : null;
  if (list && typeof v === 'number' && list[v] !== undefined) return list[v];
  return String(v);
}

function squash(text) { return String(text).replace(/\s+/g, '').toLowerCase(); }

action('diag', function () {
  var m = curMixer();
  if (!m) return;
  var body = openModal('<h2>' + esc(tr('mixer.diag') + ' – ' + mixerName(m)) + '</h2>' +
    '<p class="hint">' + tx('diag.hint') + '</p><div class="diag-results" id="diagResults">' + tx('common.loading') + '</div>' +
    '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.close') + '</button></div>', true);
  var parts = [];
  var params = S.schema && Array.isArray(S.schema.params) ? S.schema.params : [];
  var i = 0;
  function next() {
    if (i >= DIAG_NODES.length || !body.isConnected) return;
    var node = DIAG_NODES[i++];
    api('GET', '/api/mixers/' + encodeURIComponent(m.id) + '/node?path=' + encodeURIComponent(node)).then(
      function (r) { return typeof r.text === 'string' ? r.text : null; },
      function () { return null; }
    ).then(function (text) {
      var prefix = '/' + node + '/';
      var app = params.filter(function (p) { return p.path.indexOf(prefix) === 0; }).map(function (p) { return readLabel(m, p); });
      var mixerVals = text === null ? null : text.replace(/^\s*\S+\s*/, '').replace(/\s+$/, '');
      var verdict;
      if (mixerVals === null) verdict = '<span class="muted">(' + tx('cfg.noReply') + ')</span>';
      else if (squash(mixerVals) === squash(app.join(''))) verdict = '<span class="ok-t">✓ ' + tx('diag.match') + '</span>';
      else verdict = '<span class="bad-t">≠ ' + tx('diag.diff') + '</span>';
      parts.push('<h4>/' + esc(node) + ' ' + verdict + '</h4><pre>' +
        tx('diag.rawMixer', { x: mixerVals === null ? '—' : mixerVals }) + '\n' +
        tx('diag.rawApp', { x: app.join('  ') }) + '</pre>');
      var res = $('#diagResults', body);
      if (!res) return;
      res.innerHTML = parts.join('');
      next();
    });
  }
  next();
});
