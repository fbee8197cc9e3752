// ---- The store: the page's state, every kind of change to it, and drawing ----
// S is read everywhere but written only here: update(change) applies one of
// the named changes of UPDATES to S, saves what is kept across reloads
// ("vldr.ui", "vldr.collapsed") and marks the parts of the page that depend
// on it. The marked parts are drawn together, at most once per animation
// frame: right after the current task when nothing was drawn since the last
// frame, otherwise in the next frame. The shell draws a user's click, key,
// change or submit at once (flushRenders).

var S = {
  me: { role: 'admin', allowPresets: true, name: '', urls: [] },
  schema: null,
  params: {},            // path → schema parameter
  mixers: [],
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
  streamDown: false      // the event stream is lost: console states are unknown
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

// ---- Helpers of the changes ----

function saveUi() { prefs.set('vldr.ui', { cur: S.cur, view: S.view }); }

// The pending set of a mixer, created when missing.
function pendingSet(id) {
  return S.pending[id] || (S.pending[id] = {});
}

// Removes the pending changes of a mixer that the console now has.
function dropConfirmed(id) {
  var set = S.pending[id], m = mixerById(id);
  if (!set || !m) return;
  Object.keys(set).forEach(function (p) { if (m.values && m.values[p] === set[p]) delete set[p]; });
}

function upsertMixer(mixer) {
  if (!mixer || !mixer.id) return;
  var m = mixerById(mixer.id);
  if (m) Object.assign(m, mixer);
  else S.mixers.push(mixer);
}

function keepCurrentMixer() {
  if (!mixerById(S.cur)) S.cur = S.mixers.length ? S.mixers[0].id : null;
}

// Every parameter keeps the server's label in label0 and shows its
// translation in label.
function translateSchema() {
  if (!S.schema) return;
  S.schema.params.forEach(function (p) {
    if (!('label0' in p)) p.label0 = p.label;
    if (typeof p.label0 === 'string') p.label = lbl(p.label0);
  });
}

function isView(name) { return hasOwn(VIEWS, name); }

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

// The parts of the page, in drawing order.
var RENDER_ORDER = ['role', 'stale', 'tabs', 'mixerBar', 'view', 'pendingBar', 'editor'];
var ALL = ['tabs', 'mixerBar', 'view', 'pendingBar'];
var ALL_AND_EDITOR = ALL.concat(['editor']);
var ROUTING = ['tabs', 'view', 'pendingBar', 'editor'];

// ---- Every kind of change ----
// name → function (change) applying it to S; returns the parts to draw again
// (a list), or { parts, force } where force draws the view even while one of
// its selects is open (the user's own edit; otherwise the view waits until
// the select is left, so that a live update does not close it).
var UPDATES = {
  // The signed-in user: { me }. A changed presets right redraws the view.
  me: function (c) {
    var before = canPresets();
    S.me = c.me;
    return canPresets() === before ? ['role'] : ['role', 'view'];
  },
  // The routing schema: { schema }.
  schema: function (c) {
    S.schema = c.schema && typeof c.schema === 'object' ? c.schema : null;
    S.params = {};
    if (!S.schema) return ALL;
    if (!Array.isArray(S.schema.params)) S.schema.params = [];
    translateSchema();
    S.schema.params.forEach(function (p) { S.params[p.path] = p; });
    return ALL;
  },
  // The language changed: schema labels are translated again.
  language: function () {
    translateSchema();
    return ['role'].concat(S.schema ? ALL_AND_EDITOR : []);
  },
  // The fetched mixer list: { list, journal } (journal: "status" and
  // "values" events that came while it was fetched, applied again on top).
  mixers: function (c) {
    S.mixers = Array.isArray(c.list) ? c.list : [];
    (c.journal || []).forEach(function (msg) {
      var m = mixerById(msg.mixerId);
      if (!m) return;
      if (msg.type === 'status') Object.assign(m, msg.status);
      else m.values = Object.assign(m.values || {}, msg.values);
    });
    keepCurrentMixer();
    return ALL;
  },
  // One mixer as the server now describes it (added, renamed, scanned): { mixer }.
  mixer: function (c) {
    upsertMixer(c.mixer);
    return ALL;
  },
  // A mixer removed by this page: { id }.
  mixerRemoved: function (c) {
    S.mixers = S.mixers.filter(function (x) { return x.id !== c.id; });
    delete S.pending[c.id];
    delete S.preview[c.id];
    keepCurrentMixer();
    saveUi();
    return ALL;
  },
  // A "status" event: { mixerId, status }.
  status: function (c) {
    var m = mixerById(c.mixerId);
    if (!m) return [];
    Object.assign(m, c.status);
    if (m.id !== S.cur) return ['tabs'];
    // An empty state (never read, offline) depends on the status too, and
    // so does a view that shows it.
    var empty = $('#main [data-empty]') || neverRead(m) || (isView(S.view) && VIEWS[S.view].showsStatus);
    return empty ? ['tabs', 'mixerBar', 'view'] : ['tabs', 'mixerBar'];
  },
  // A "values" event: { mixerId, values }. A pending change the console now
  // has is done.
  values: function (c) {
    var m = mixerById(c.mixerId);
    if (!m) return [];
    if (!m.values) m.values = {};
    var pend = S.pending[m.id];
    for (var p in c.values) {
      m.values[p] = c.values[p];
      if (hasOwn(pend, p) && pend[p] === c.values[p]) delete pend[p];
    }
    return m.id === S.cur ? ROUTING : ['tabs'];
  },
  // Another mixer or view: { cur, view } (either may be left out).
  show: function (c) {
    if (c.cur !== undefined) S.cur = c.cur;
    if (c.view !== undefined && isView(c.view)) S.view = c.view;
    saveUi();
    return ALL;
  },
  // The user sets a value of the current mixer: { path, value }. A value
  // equal to the read one is no change.
  pending: function (c) {
    var set = pendingSet(S.cur);
    if (c.value === curVal(c.path)) delete set[c.path];
    else set[c.path] = c.value;
    return { parts: ROUTING, force: true };
  },
  // Changes loaded as pending from a preset: { sets: { mixer id → { path → value } } }.
  pendingLoaded: function (c) {
    Object.keys(c.sets).forEach(function (id) { Object.assign(pendingSet(id), c.sets[id]); });
    return ALL_AND_EDITOR;
  },
  // Pending changes kept from before a reload: { sets: { mixer id → { path → value } } }.
  // Those the console already has are done; the others are pending again.
  pendingRestored: function (c) {
    Object.keys(c.sets).forEach(function (id) {
      Object.assign(pendingSet(id), c.sets[id]);
      dropConfirmed(id);
    });
    return ALL_AND_EDITOR;
  },
  // The event stream was lost ({ down: true }) or is back ({ down: false }).
  stream: function (c) {
    if (S.streamDown === c.down) return [];
    S.streamDown = c.down;
    return ['stale', 'tabs', 'mixerBar'];
  },
  // Pending changes of the current mixer dropped: { paths } or all of them.
  discard: function (c) {
    if (!S.cur) return [];
    if (!c.paths) S.pending[S.cur] = {};
    else c.paths.forEach(function (p) { delete pendingSet(S.cur)[p]; });
    return ROUTING;
  },
  // A viewer tries a value (the mode switch) on the current mixer: { path, value }.
  preview: function (c) {
    if (!S.cur) return [];
    var pv = S.preview[S.cur] || (S.preview[S.cur] = { values: {}, preset: null });
    if (!pv.preset && c.value === curVal(c.path)) delete pv.values[c.path];
    else pv.values[c.path] = c.value;
    if (!pv.preset && !Object.keys(pv.values).length) delete S.preview[S.cur];
    return ALL_AND_EDITOR;
  },
  // A viewer previews a preset: { previews: { mixer id → { values, preset } } }.
  previewPreset: function (c) {
    Object.assign(S.preview, c.previews);
    return ALL_AND_EDITOR;
  },
  // The preview of the current mixer ends.
  endPreview: function () {
    delete S.preview[S.cur];
    return ALL_AND_EDITOR;
  },
  // This page sends values: { paths } (their live updates are not flashed).
  sending: function (c) {
    var now = Date.now();
    c.paths.forEach(function (p) { S.justApplied[p] = now; });
    return [];
  },
  // The reply of an apply: { mixerId, changes, failed: [{ path, actual }] }.
  // The server read every confirmed value back, so it is the console's value
  // now; only what was sent and confirmed leaves the pending set (a newer
  // edit of the same path stays).
  applied: function (c) {
    var m = mixerById(c.mixerId), set = pendingSet(c.mixerId), bad = {};
    if (!m) return ALL_AND_EDITOR;
    if (!m.values) m.values = {};
    c.failed.forEach(function (f) {
      bad[f.path] = true;
      if (f.actual !== undefined && f.actual !== null) m.values[f.path] = f.actual;
    });
    Object.keys(c.changes).forEach(function (p) {
      if (bad[p]) return;
      m.values[p] = c.changes[p];
      if (set[p] === c.changes[p]) delete set[p];
    });
    dropConfirmed(c.mixerId);
    return ALL_AND_EDITOR;
  },
  // A mixer read again after an apply: { mixer }.
  rescanned: function (c) {
    upsertMixer(c.mixer);
    if (c.mixer && c.mixer.id) dropConfirmed(c.mixer.id);
    return ALL_AND_EDITOR;
  },
  // The preset list: { list }.
  presets: function (c) {
    S.presets = Array.isArray(c.list) ? c.list : [];
    return S.view === 'presets' ? ['view'] : [];
  },
  // A card of the Connections view opened or closed: { key }.
  collapse: function (c) {
    if (S.collapsed.has(c.key)) S.collapsed.delete(c.key); else S.collapsed.add(c.key);
    prefs.set('vldr.collapsed', Array.from(S.collapsed));
    return { parts: ['view'], force: true };
  },
  // Stored collapsed keys renamed: { from → to }.
  collapsedRenamed: function (c) {
    var renamed = Array.from(S.collapsed).map(function (k) { return hasOwn(c.names, k) ? c.names[k] : k; });
    S.collapsed = new Set(renamed);
    prefs.set('vldr.collapsed', renamed);
    return [];
  },
  // The patch sheet with or without the pending changes: { on }.
  sheetPending: function (c) {
    S.sheetPending = !!c.on;
    return { parts: ['view'], force: true };
  },
  // The slot editor opened ({ editor }) or closed ({ editor: null }).
  editor: function (c) {
    S.userModal = c.editor;
    return c.editor ? ['editor'] : [];
  },
  // Fields of the open slot editor: { set: { mode, active, block, open, auto } }.
  editorSet: function (c) {
    if (!S.userModal) return [];
    Object.assign(S.userModal, c.set);
    if ('auto' in c.set) S.userAuto = c.set.auto;
    return ['editor'];
  }
};

// setPending(path, value): the one way the views change a value. A viewer gets
// a preview of the mode switch, and for anything else a notice and the view
// drawn again with the value it had.
function setPending(path, v) {
  if (RO()) {
    if (path === ROUTSWITCH) update({ type: 'preview', path: path, value: v });
    else { roNotice(); markDirty(['view'], true); }
    return;
  }
  if (S.cur) update({ type: 'pending', path: path, value: v });
}

// ---- Drawing ----

var dirty = {};
var viewForced = false;
var viewDeferred = false;
var frameAsked = false;
var soonAsked = false;
var drawnSinceFrame = false;
var drawing = false;   // false until the start-up has everything for a first drawing
var inFrame = false;   // true while the frame's drawing runs

// update(change): applies the change named by change.type.
function update(change) {
  var res = UPDATES[change.type](change);
  var parts = Array.isArray(res) ? res : res.parts;
  savePendingSets();
  markDirty(parts, !Array.isArray(res) && res.force);
}

function markDirty(parts, force) {
  if (!parts.length) return;
  parts.forEach(function (name) { dirty[name] = true; });
  if (force && dirty.view) viewForced = true;
  if (!drawing) return;
  if (drawnSinceFrame) askFrame();
  else if (!soonAsked) {
    soonAsked = true;
    queueMicrotask(function () {
      soonAsked = false;
      if (drawnSinceFrame) askFrame(); else flushRenders();
    });
  }
}

function askFrame() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(function () {
    frameAsked = false;
    drawnSinceFrame = false;
    inFrame = true;
    try { flushRenders(); } finally { inFrame = false; }
  });
}

function selectOpenInMain() {
  var a = document.activeElement;
  return !!a && a.tagName === 'SELECT' && $('#main').contains(a);
}

// Draws the marked parts now.
function flushRenders() {
  if (!drawing || !Object.keys(dirty).length) return;
  drawnSinceFrame = true;
  askFrame();
  var parts = dirty, forced = viewForced;
  dirty = {};
  viewForced = false;
  var open = parts.view && selectOpenInMain();
  // A select changed with the keyboard keeps the focus across the redraw.
  var focusPath = open && forced ? document.activeElement.getAttribute('data-path') : null;
  if (open && !forced) { viewDeferred = true; delete parts.view; }
  if (parts.view) viewDeferred = false;
  RENDER_ORDER.forEach(function (name) { if (parts[name]) RENDERS[name](); });
  if (focusPath) {
    var again = $('#main select[data-path="' + CSS.escape(focusPath) + '"]');
    if (again) again.focus();
  }
}

// Runs fn once the new HTML is laid out: at once when this is the frame's
// drawing (so that nothing is painted without it), else in the next frame.
function afterLayout(fn) {
  if (inFrame) fn();
  else requestAnimationFrame(fn);
}

// Draws the given parts at once, the view even with a select open.
function renderNow(parts) {
  markDirty(parts, true);
  flushRenders();
}

// The header, the view and the bars, at once.
function renderAll() { renderNow(ALL); }

// The first drawing, once the start-up has the user, schema, presets and
// mixers; changes before it are drawn then.
function startDrawing() {
  drawing = true;
  renderAll();
}

// A view that waited for its select is drawn when the focus leaves it.
document.addEventListener('focusout', function () {
  if (!viewDeferred) return;
  setTimeout(function () {
    if (viewDeferred && !selectOpenInMain()) markDirty(['view']);
  }, 0);
});
