// Finding consoles from the add dialog, and the offer of a quiet console's
// new address in the mixer bar.

var findState = { seq: 0, list: [] };

function findSectionHtml() {
  return '<section class="find-box" id="findBox">' +
    '<form id="findForm" class="find-form" autocomplete="off">' +
    '<label class="field"><span>' + tx('find.target') + '</span>' +
    '<input name="target" data-i18n-placeholder="find.targetPh" placeholder="' + esc(tr('find.targetPh')) + '" spellcheck="false"></label>' +
    '<button type="submit" id="findBtn" class="btn">' + tx('find.button') + '</button></form>' +
    '<div id="findResult" aria-live="polite"></div></section>';
}

HOOKS.addOpened.push(function () {
  var form = $('#addForm');
  if (form) form.insertAdjacentHTML('afterend', findSectionHtml());
});

// Addresses and ranges typed in the field, separated by commas or spaces.
function findTargets(text) {
  return String(text).split(/[\s,;]+/).filter(function (t) { return t !== ''; });
}

function findRowHtml(c, i) {
  var addr = c.ip + (c.port !== DEFAULT_OSC_PORT ? ':' + c.port : '');
  var action = c.registered
    ? '<span class="badge">' + tx('find.added') + '</span>'
    : '<button type="button" class="btn small primary" data-find-add="' + i + '">' + tx('find.add') + '</button>';
  // The action first: on a narrow screen the table scrolls sideways.
  return '<tr' + (c.registered ? ' class="find-known"' : '') + '><td>' + action + '</td><td class="lab">' + esc(c.name) +
    '</td><td>' + esc(modelNameOf(c.model)) + '</td><td>' + esc(c.firmware) + '</td><td class="mono">' + esc(addr) + '</td></tr>';
}

function renderFindResult(list, note, searched) {
  var box = $('#findResult');
  if (!box) return;
  var html = '';
  if (note === 'flood') html += '<p class="form-err">' + tx('find.flood') + '</p>';
  if (list.length) {
    html += '<div class="find-table"><table class="list"><thead><tr><th></th><th>' + tx('common.name') + '</th><th>' +
      tx('find.model') + '</th><th>' + tx('find.firmware') + '</th><th>IP</th></tr></thead><tbody>' +
      list.map(findRowHtml).join('') + '</tbody></table></div>';
  } else if (note === 'no_interface') {
    html += '<p class="hint find-empty">' + tx('find.noInterface') + '</p>';
  } else {
    html += '<p class="hint find-empty">' + tx(searched ? 'find.noneAt' : 'find.none') + '</p>';
  }
  box.innerHTML = html;
}

function findConsoles(form) {
  var targets = findTargets(form.elements.target.value);
  var btn = $('#findBtn');
  var seq = ++findState.seq;
  btn.disabled = true;
  btn.textContent = tr('find.searching');
  $('#findResult').innerHTML = '<p class="hint find-busy"><span class="find-spinner"></span>' + tx('find.searching') + '</p>';
  var body = targets.length ? { targets: targets } : {};
  request('POST', '/api/discover', body).then(function (r) {
    if (r.status === 401) { location.href = '/login'; return; }
    if (seq !== findState.seq || !form.isConnected) return;
    if (!r.ok) {
      $('#findResult').innerHTML = '<p class="form-err">' + esc(I18N.apiError(r.data) || String(r.status)) + '</p>';
      return;
    }
    findState.list = Array.isArray(r.data) ? r.data : [];
    renderFindResult(findState.list, r.headers.get('X-Discovery-Note'), targets.length > 0);
  }, function (e) {
    if (seq === findState.seq && form.isConnected) $('#findResult').innerHTML = '<p class="form-err">' + esc(e.message) + '</p>';
  }).then(function () {
    if (seq !== findState.seq || !btn.isConnected) return;
    btn.disabled = false;
    btn.textContent = tr('find.button');
  });
}

action('findSubmit', { on: 'submit', sel: '#findForm', run: function (form) { findConsoles(form); } });

// Adding a found console is the usual add, with its name as the label.
action('findAdd', { on: 'click', sel: '[data-find-add]', run: function (b) {
  var c = findState.list[Number(b.getAttribute('data-find-add'))];
  var form = $('#addForm');
  if (!c || !form) return;
  form.elements.ip.value = c.ip;
  form.elements.label.value = c.name;
  form.elements.port.value = c.port;
  submitAdd(form, false);
} });

action('useFound', function () {
  var m = curMixer();
  if (!m || !m.foundAt) return;
  var to = m.foundAt;
  $$('[data-act="useFound"]').forEach(function (b) { b.disabled = true; });
  api('PATCH', '/api/mixers/' + encodeURIComponent(m.id), { ip: to.ip, port: to.port }).then(function (reply) {
    delete m.foundAt;
    showMixer(reply);
    toast(tr('find.moved', { x: mixerName(reply), ip: reply.ip }), 'ok');
  }, function (e) {
    toast(e.message, 'err');
    $$('[data-act="useFound"]').forEach(function (b) { b.disabled = false; });
  });
});
