// ---- Passwords dialog: administrator password and read-only viewers ----

var pwState = null; // { viewers } while the dialog is open

function pwOpen() {
  return pwState && document.querySelector('#modalBody .pw-dlg') ? pwState : null;
}

function pwField(label, input) {
  return '<label class="field"><span>' + esc(label) + '</span>' + input + '</label>';
}

function pwRowHtml(v) {
  return '<div class="pw-row" data-vid="' + esc(v.id) + '"><div class="pw-row-main">' +
    '<b class="pw-row-name">' + esc(v.name) + '</b>' +
    '<label class="pw-check"><input type="checkbox" data-vact="presets"' + (v.allowPresets ? ' checked' : '') + '> ' + tx('pw.allowPresets') + '</label>' +
    '<span class="spacer"></span>' +
    '<button type="button" class="btn small" data-vact="pw">' + tx('pw.change') + '</button>' +
    '<button type="button" class="btn small danger" data-vact="del">' + tx('common.delete') + '</button></div>' +
    '<form class="pw-vform" data-vform hidden autocomplete="off">' +
    '<input type="password" name="password" minlength="8" required autocomplete="new-password" placeholder="' + esc(tr('pw.newPh')) + '">' +
    '<input type="password" name="repeat" required autocomplete="new-password" placeholder="' + esc(tr('pw.repeatShort')) + '">' +
    '<button type="submit" class="btn small primary">' + tx('common.save') + '</button>' +
    '<button type="button" class="btn small" data-vact="cancel">' + tx('common.cancel') + '</button></form>' +
    '<div class="form-err pw-err" data-verr hidden></div></div>';
}

function pwRenderList() {
  var st = pwOpen();
  var host = document.getElementById('pwList');
  if (!st || !host) return;
  host.innerHTML = st.viewers.length ? st.viewers.map(pwRowHtml).join('') : '<p class="hint">' + tx('pw.none') + '</p>';
}

function pwDialogHtml(envPassword) {
  var h = '<div class="pw-dlg"><h2>' + tx('pw.title') + '</h2><section class="pw-sec"><h3>' + tx('pw.admin') + '</h3>';
  if (envPassword) {
    h += '<p class="muted">' + tx('pw.env') + '</p>';
  } else {
    h += '<form id="pwAdmin" class="pw-form" autocomplete="off">' +
      pwField(tr('pw.current'), '<input type="password" name="old" autocomplete="current-password" required>') +
      pwField(tr('pw.new'), '<input type="password" name="password" autocomplete="new-password" minlength="8" required>') +
      pwField(tr('pw.repeatNew'), '<input type="password" name="repeat" autocomplete="new-password" required>') +
      '<div class="pw-submit"><button type="submit" class="btn primary">' + tx('pw.change') + '</button></div>' +
      '<div id="pwAdminErr" class="form-err pw-err" hidden></div></form>';
  }
  h += '</section><section class="pw-sec"><h3>' + tx('pw.viewers') + '</h3><p class="hint">' + tx('pw.viewersHint') + '</p>' +
    '<div id="pwList" class="pw-list"></div>' +
    '<form id="pwAdd" class="pw-form" autocomplete="off">' +
    pwField(tr('common.name'), '<input name="name" maxlength="60" required placeholder="' + esc(tr('pw.namePh')) + '">') +
    pwField(tr('pw.password'), '<input type="password" name="password" autocomplete="new-password" minlength="8" required>') +
    pwField(tr('pw.repeat'), '<input type="password" name="repeat" autocomplete="new-password" required>') +
    '<label class="pw-check pw-allow"><input type="checkbox" name="allowPresets"> ' + tx('pw.allowPresets') + '</label>' +
    '<div class="pw-submit"><button type="submit" class="btn primary">' + tx('pw.add') + '</button></div>' +
    '<div id="pwAddErr" class="form-err pw-err" hidden></div></form></section>' +
    '<div class="actions"><button type="button" class="btn" data-close>' + tx('common.close') + '</button></div></div>';
  return h;
}

var pwOpening = false;

async function openPasswords() {
  if (RO() || pwOpening) return;
  pwOpening = true;
  try {
    var both = await Promise.all([api('GET', '/api/auth/info'), api('GET', '/api/auth/viewers')]);
    pwState = { viewers: Array.isArray(both[1]) ? both[1] : [] };
    openModal(pwDialogHtml(!!both[0].envPassword), 'pw-modal');
    pwRenderList();
  } catch (e) {
    toast(e.message, 'err');
  } finally {
    pwOpening = false;
  }
}

function pwShowErr(el, text) {
  if (!el) return;
  el.textContent = text || '';
  el.hidden = !text;
}

function pwViewer(id) {
  var st = pwOpen();
  return st ? st.viewers.find(function (v) { return v.id === id; }) || null : null;
}

function pwMerge(v) {
  var st = pwOpen();
  if (!st || !v) return;
  var i = st.viewers.findIndex(function (x) { return x.id === v.id; });
  if (i >= 0) st.viewers[i] = Object.assign({}, st.viewers[i], v);
}

// The frame of the three password forms: the error line cleared, the
// repeated password checked, the submit button disabled while `send` runs,
// and a refusal shown in the error line.
async function pwSubmit(form, err, mismatchKey, send) {
  pwShowErr(err, '');
  var f = form.elements;
  if (f.password.value !== f.repeat.value) { pwShowErr(err, tr(mismatchKey)); return; }
  var btn = form.querySelector('button[type="submit"]');
  btn.disabled = true;
  try {
    await send(f);
  } catch (e) {
    pwShowErr(err, e.message);
  } finally {
    btn.disabled = false;
  }
}

function pwChangeAdmin(form) {
  return pwSubmit(form, document.getElementById('pwAdminErr'), 'pw.newMismatch', async function (f) {
    await api('POST', '/api/auth/password', { old: f.old.value, password: f.password.value });
    form.reset();
    toast(tr('pw.changed'), 'ok');
  });
}

function pwAddViewer(form) {
  return pwSubmit(form, document.getElementById('pwAddErr'), 'pw.mismatch', async function (f) {
    var v = await api('POST', '/api/auth/viewers', { name: f.name.value.trim(), password: f.password.value, allowPresets: f.allowPresets.checked });
    var st = pwOpen();
    if (st) { st.viewers.push(v); pwRenderList(); }
    form.reset();
    toast(tr('pw.added', { x: v.name }), 'ok');
  });
}

async function pwTogglePresets(cb) {
  var row = cb.closest('[data-vid]');
  var id = row.dataset.vid;
  var want = cb.checked;
  pwShowErr($('[data-verr]', row), '');
  cb.disabled = true;
  try {
    var v = await api('PATCH', '/api/auth/viewers/' + encodeURIComponent(id), { allowPresets: want });
    pwMerge(v);
    toast(tr(v.allowPresets ? 'pw.presetsOn' : 'pw.presetsOff', { x: v.name }), 'ok');
  } catch (e) {
    cb.checked = !want;
    pwShowErr($('[data-verr]', row), e.message);
  } finally {
    cb.disabled = false;
  }
}

async function pwDeleteViewer(btn, row) {
  if (!btn.dataset.armed) {
    btn.dataset.armed = '1';
    btn.textContent = tr('pw.confirmDel');
    return;
  }
  var id = row.dataset.vid;
  var v = pwViewer(id);
  btn.disabled = true;
  try {
    await api('DELETE', '/api/auth/viewers/' + encodeURIComponent(id));
    var st = pwOpen();
    if (st) { st.viewers = st.viewers.filter(function (x) { return x.id !== id; }); pwRenderList(); }
    toast(tr('pw.deleted', { x: v ? v.name : '' }), 'ok');
  } catch (e) {
    btn.disabled = false;
    pwShowErr($('[data-verr]', row), e.message);
  }
}

function pwChangeViewer(form) {
  var row = form.closest('[data-vid]');
  return pwSubmit(form, $('[data-verr]', row), 'pw.mismatch', async function (f) {
    var v = await api('PATCH', '/api/auth/viewers/' + encodeURIComponent(row.dataset.vid), { password: f.password.value });
    pwMerge(v);
    form.reset();
    form.hidden = true;
    toast(tr('pw.viewerChanged', { x: v.name }), 'ok');
  });
}

// The top bar's key button.
action('passwords', function () { openPasswords(); });

action('viewerButton', { on: 'click', sel: '#modalBody [data-vid] button[data-vact]', run: function (b) {
  if (!pwOpen()) return;
  var row = b.closest('[data-vid]');
  pwShowErr($('[data-verr]', row), '');
  var form = $('[data-vform]', row);
  var act = b.dataset.vact;
  if (act === 'pw') { form.hidden = false; form.elements.password.focus(); }
  else if (act === 'cancel') { form.reset(); form.hidden = true; }
  else if (act === 'del') pwDeleteViewer(b, row);
} });
action('viewerPresets', { on: 'change', sel: 'input[data-vact="presets"]', run: function (t) { if (pwOpen()) pwTogglePresets(t); } });
action('pwAdmin', { on: 'submit', sel: '#pwAdmin', run: function (form) { if (pwOpen()) pwChangeAdmin(form); } });
action('pwAdd', { on: 'submit', sel: '#pwAdd', run: function (form) { if (pwOpen()) pwAddViewer(form); } });
action('viewerPassword', { on: 'submit', sel: 'form[data-vform]', run: function (form) { if (pwOpen()) pwChangeViewer(form); } });

// ---- A viewer's presets right, kept current ----
// The administrator may grant or withdraw the right while a viewer's page is
// open. The page asks again when the viewer comes back to the window, opens
// the presets or is refused, so the badge and the presets buttons follow.
var rightsCheckedAt = 0;
var rightsAsked = 0;  // the newest question; an older answer that comes later is stale

function refreshRights(force) {
  if (!RO()) return Promise.resolve();
  var now = Date.now();
  if (!force && now - rightsCheckedAt < 3000) return Promise.resolve();
  rightsCheckedAt = now;
  var asked = ++rightsAsked;
  return api('GET', '/api/me').then(function (me) {
    if (asked !== rightsAsked) return;
    if (me && typeof me === 'object') update({ type: 'me', me: me });
  }, function () { /* a 401 has left for the login page; otherwise keep what is known */ });
}

window.addEventListener('focus', function () { refreshRights(false); });
HOOKS.presetsOpened.push(function () { refreshRights(false); });
HOOKS.refused.push(function () { refreshRights(true); });
