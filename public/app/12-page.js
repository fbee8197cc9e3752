// ---- Around the views: role badge, addresses, stale notice, leaving, language ----

function renderRole() {
  document.body.classList.toggle('readonly', RO());
  var b = $('#roleBadge');
  if (!RO()) { b.hidden = true; return; }
  var presets = !!S.me.allowPresets;
  b.textContent = tr(presets ? 'role.roPresets' : 'role.ro');
  b.title = tr(presets ? 'role.titlePresets' : 'role.title', { x: S.me.name || '' });
  b.hidden = false;
}

function renderUrls() {
  var host = $('#srvUrls');
  var urls = Array.isArray(S.me.urls) ? S.me.urls : [];
  host.innerHTML = urls.map(function (u) {
    return '<button type="button" class="srv-url" data-url="' + esc(u) + '" title="' + esc(tr('urls.title')) + '">' +
      esc(String(u).replace(/^http:\/\//, '')) + '</button>';
  }).join('');
  host.hidden = urls.length === 0;
}

RENDERS.role = function () { renderRole(); renderUrls(); };

// Without the event stream the page learns of no change: the notice says
// that what it shows may be out of date.
RENDERS.stale = function () {
  $('#staleBar').hidden = !S.streamDown;
  document.body.classList.toggle('stale', S.streamDown);
};

// ---- Leaving the page ----

function hasAnyPending() {
  return Object.keys(S.pending).some(function (id) { return Object.keys(S.pending[id]).length > 0; });
}

// Leaving or reloading with pending changes asks first (the browser's own
// prompt); the changes are kept in the tab either way. A lost session goes
// to the login page without asking.
window.addEventListener('beforeunload', function (ev) {
  if (leavingForLogin || RO() || !hasAnyPending()) return;
  ev.preventDefault();
  ev.returnValue = '';
});

// The pending changes this tab kept from before a reload come back once the
// consoles are known.
function restorePending() {
  if (RO()) return;
  var sets = storedPendingSets(), n = 0;
  update({ type: 'pendingRestored', sets: sets });
  Object.keys(sets).forEach(function (id) { n += Object.keys(pendingOf(id)).length; });
  if (n) toast(tr('panel.pendingRestored', { n: n }), 'ok');
}

function copyUrl(url) {
  copyText(url).then(function (ok) {
    if (ok) toast(tr('urls.copied', { x: url }), 'ok');
    else toast(tr('urls.copyFail'), 'err');
  });
}

function logout() {
  api('POST', '/api/logout').catch(function () { /* leaving anyway */ }).then(function () {
    location.href = '/login';
  });
}

// ---- Language ----

function onLangChange() {
  runHooks('langchange');
  update({ type: 'language' });
  flushRenders();
}
