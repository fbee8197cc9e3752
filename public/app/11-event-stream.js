// ---- The mixer list and the event stream ----

// "values" and "status" events that arrive while the list is being fetched
// are kept and applied again to the fetched list, which may predate them (a
// console renamed right after it was added would otherwise keep its old
// label, its event having come before the console was in the list).
var eventJournal = null;

// `sent` is an already sent GET /api/mixers (start-up), or none.
function loadMixers(sent) {
  var journal = eventJournal = eventJournal || [];
  return (sent || api('GET', '/api/mixers')).then(function (list) {
    if (eventJournal === journal) eventJournal = null;
    update({ type: 'mixers', list: list, journal: journal });
    runHooks('mixersLoaded');
  }, function (e) {
    if (eventJournal === journal) eventJournal = null;
    throw e;
  });
}

// ---- Event stream ----

var events = null;

function openEvents() {
  if (events) events.close();
  var es = new EventSource('/api/events');
  events = es;
  es.onopen = function () {
    $('#conn').classList.add('on');
    update({ type: 'stream', down: false });
  };
  es.onmessage = function (ev) {
    var msg;
    try { msg = JSON.parse(ev.data); } catch (e) { return; }
    if (msg && typeof msg === 'object') handleEvent(msg);
  };
  es.onerror = function () {
    $('#conn').classList.remove('on');
    update({ type: 'stream', down: true });
    // The browser reconnects by itself after a lost connection, but not after
    // an error reply (an ended session): ask who we are (a 401 goes to the
    // login page) and open a new stream a little later.
    if (es.readyState === EventSource.CLOSED && events === es) {
      setTimeout(function () {
        if (events !== es) return;
        api('GET', '/api/me').then(function () { if (events === es) openEvents(); },
          function () { if (events === es) setTimeout(openEvents, 3000); });
      }, 1000);
    }
  };
}

function handleEvent(msg) {
  switch (msg.type) {
    case 'hello':
    case 'mixers':
      loadMixers().then(closeDialogOfRemovedMixer, function () { /* next event retries */ });
      break;
    case 'presets':
      api('GET', '/api/presets').then(function (list) {
        update({ type: 'presets', list: list });
        runHooks('presetsLoaded');
      }, function () { /* keep the old list */ });
      break;
    case 'status':
      onStatus(msg);
      break;
    case 'values':
      onValues(msg);
      break;
  }
  if (hasOwn(EVENTS, msg.type)) EVENTS[msg.type](msg);
}

// A dialog about one console (the review of its changes, the slot editor)
// closes when another browser removes that console: its buttons could only
// fail, or would edit the console selected in its place.
function closeDialogOfRemovedMixer() {
  var el = $('#modalBody [data-for-mixer]');
  if (!el || $('#modal').hidden || mixerById(el.getAttribute('data-for-mixer'))) return;
  dismissModal();
  toast(tr('err.mixer_not_found'), 'err');
}

function onStatus(msg) {
  if (!msg.status || typeof msg.status !== 'object') return;
  if (eventJournal) eventJournal.push(msg);
  update({ type: 'status', mixerId: msg.mixerId, status: msg.status });
}

function onValues(msg) {
  var vals = msg.values;
  if (!vals || typeof vals !== 'object') return;
  if (eventJournal) eventJournal.push(msg);
  var m = mixerById(msg.mixerId);
  if (!m) return;
  update({ type: 'values', mixerId: m.id, values: vals });
  if (m.id !== S.cur || m.scanning) return;
  // Changed values flash once drawn, except those this page has just sent.
  var now = Date.now();
  var flash = {};
  var any = false;
  for (var q in vals) {
    var sent = S.justApplied[q];
    if (sent && now - sent < 3000) continue;
    flash[q] = true;
    any = true;
  }
  if (any) requestAnimationFrame(function () { flashPaths(flash); });
}

function flashPaths(paths) {
  $$('[data-path]').forEach(function (el) {
    if (!paths[el.getAttribute('data-path')]) return;
    el.classList.remove('flash');
    void el.offsetWidth; // restart a running animation
    el.classList.add('flash');
  });
}
