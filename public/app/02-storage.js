// ---- The store: what outlives a reload ----
// The shown console and view ("vldr.ui", local storage) and the pending
// changes of each console (the tab's session storage).

function saveUi() { prefs.set('vldr.ui', { cur: S.cur, view: S.view }); }

// ---- Pending changes kept in the tab's session storage ----
// One entry per console ("vldr.pending.<id>": { path → value }), so that a
// reload or a new login in the same tab finds them again.

var PENDING_KEY = 'vldr.pending.';
var savedPending = {}; // mixer id → the JSON last written for it

function sessionGet(key) {
  try { return sessionStorage.getItem(key); } catch (e) { return null; }
}
function sessionSet(key, text) {
  try {
    if (text === null) sessionStorage.removeItem(key); else sessionStorage.setItem(key, text);
  } catch (e) { /* not kept */ }
}

// Writes the pending set of every console whose set changed since the last write.
function savePendingSets() {
  var ids = Object.keys(S.pending).concat(Object.keys(savedPending));
  ids.forEach(function (id) {
    var set = S.pending[id], text = set && Object.keys(set).length ? JSON.stringify(set) : null;
    if ((savedPending[id] || null) === text) return;
    sessionSet(PENDING_KEY + id, text);
    if (text === null) delete savedPending[id]; else savedPending[id] = text;
  });
}

// The stored sets of the known consoles: mixer id → { path → value }, only
// integer values of parameters the schema knows.
function storedPendingSets() {
  var out = {};
  S.mixers.forEach(function (m) {
    var text = sessionGet(PENDING_KEY + m.id), set;
    try { set = JSON.parse(text); } catch (e) { set = null; }
    if (!set || typeof set !== 'object' || Array.isArray(set)) return;
    var clean = {};
    Object.keys(set).forEach(function (path) {
      if (hasOwn(S.params, path) && Number.isInteger(set[path])) clean[path] = set[path];
    });
    if (Object.keys(clean).length) { out[m.id] = clean; savedPending[m.id] = text; }
  });
  return out;
}
