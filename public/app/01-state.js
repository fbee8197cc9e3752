// ---- The store: the page's state and the reads of it ----
// S is read everywhere but written only by the named changes of UPDATES
// (03-updates.js), applied with update(change).

var S = {
  me: { role: 'admin', allowPresets: true, name: '', urls: [] },
  schema: null,
  params: {},            // path → schema parameter
  mixers: [],
  models: [],            // the console models with their sockets (GET /api/models)
  cur: null,             // id of the selected mixer
  view: 'overview',
  pending: {},           // mixer id → { path → value } (never equal to the read value)
  preview: {},           // mixer id → { values, preset } (read-only role only)
  presets: [],
  justApplied: {},       // path → time (ms) this page last sent a value for it
  collapsed: new Set(prefs.get('vldr.collapsed', [])), // collapsed cards of the Connections view
  userModal: null,       // open slot editor: { type, kind, block, back, mode, active, auto, open }
  userAuto: true,        // slot editor: move to the next slot after a choice
  sheetPending: false,   // the patch sheet shows the values after the pending changes
  streamDown: false,     // the event stream is lost: console states are unknown
  // The History view's console: { mixerId, entries (newest first), done (no
  // older ones), loading, error, failures (times recording failed), note (the
  // last revert's changes left out) }, or null before it is shown.
  history: null,
  historyFilter: 'all',  // all | ours | console
  presetDraft: null,     // the preset save form as typed: { mixerId, name, note, mix, sec }
  // mixer id → its protected routes: { paths, note, showLock, alarms: [{ id, path, was, now, at }] }
  protection: {},
  // The administrator's "Protect…" mode: { mixerId, paths: { path → true }, note, showLock }, or null.
  protectDraft: null
};

var ROUTSWITCH = '/config/routing/routswitch';

// ---- Reading the state ----

function mixerById(id) {
  for (var i = 0; i < S.mixers.length; i++) if (S.mixers[i].id === id) return S.mixers[i];
  return null;
}
function curMixer() { return mixerById(S.cur); }
// A mixer's display name: its label, or its address when the label is empty.
function mixerName(m) { return m ? (m.label || m.ip || '') : ''; }

function RO() { return S.me.role !== 'admin'; }
function canPresets() { return !RO() || !!S.me.allowPresets; }

// A mixer whose routing has never been read: no scan finished and no values.
function neverRead(m) {
  return !m.lastScan && (!m.values || Object.keys(m.values).length === 0);
}

// pendingOf(mixer id = current): its pending changes (an empty set when none).
function pendingOf(id) {
  return S.pending[id === undefined ? S.cur : id] || {};
}

// curVal(path, mixer id = current): the value read from the console.
function curVal(path, id) {
  var m = mixerById(id === undefined ? S.cur : id);
  return m && m.values ? m.values[path] : undefined;
}

// isPending(path): the current mixer has a pending change of the path.
function isPending(path) {
  return hasOwn(S.pending[S.cur], path);
}

// eff(path, mixer id = current): preview value, else pending value, else read value.
function eff(path, id) {
  id = id === undefined ? S.cur : id;
  var pv = S.preview[id];
  if (pv && hasOwn(pv.values, path)) return pv.values[path];
  var set = S.pending[id];
  if (hasOwn(set, path)) return set[path];
  return curVal(path, id);
}

function isView(name) { return hasOwn(VIEWS, name); }

// The History view's state when it is that console's, else null.
function historyOf(mixerId) {
  return S.history && S.history.mixerId === mixerId ? S.history : null;
}

function historyParts(mixerId) {
  return S.view === 'history' && S.cur === mixerId ? ['view'] : [];
}

// ---- Protected routes ----

function protectionOf(id) {
  return S.protection[id === undefined ? S.cur : id] || null;
}

// A routing parameter: one the console's routing has (not a name, not a status).
function isRoutingParam(path) {
  var p = S.params[path];
  return !!p && p.section !== 'names' && p.section !== 'status';
}

// isProtected(path, mixer id = current): the stored protection covers the path
// (every routing parameter while the show lock is on).
function isProtected(path, id) {
  var pr = protectionOf(id);
  if (!pr) return false;
  if (pr.showLock) return isRoutingParam(path);
  return pr.paths.indexOf(path) >= 0;
}

// The Protect mode's draft when it is open on the current mixer, else null.
function protectDraftHere() {
  return S.protectDraft && S.protectDraft.mixerId === S.cur && !RO() ? S.protectDraft : null;
}

// What a view's lock shows: the draft's tick in the Protect mode, else the stored protection.
function lockedHere(path) {
  var d = protectDraftHere();
  if (d) return d.showLock ? isRoutingParam(path) : !!d.paths[path];
  return isProtected(path);
}
