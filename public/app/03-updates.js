// ---- The store: every kind of change ----
// update(change) applies one of the named changes of UPDATES to S, saves
// what is kept across reloads and marks the parts of the page that depend on
// it for drawing (04-schedule.js).

// The parts of the page a change marks, as lists.
var ALL = ['tabs', 'mixerBar', 'protectBar', 'view', 'pendingBar'];
var ALL_AND_EDITOR = ALL.concat(['editor']);
var ROUTING = ['tabs', 'view', 'pendingBar', 'editor'];

// ---- Helpers of the changes ----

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
  // The console models: { list }.
  models: function (c) {
    S.models = Array.isArray(c.list) ? c.list : [];
    return ['mixerBar', 'view'];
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
    var wasEmpty = neverRead(m);
    Object.assign(m, c.status);
    if (m.id !== S.cur) return ['tabs'];
    // The empty state of a console never read (offline, or not yet scanned)
    // depends on the status too, and so does a view that shows it.
    var empty = wasEmpty || neverRead(m) || (isView(S.view) && VIEWS[S.view].showsStatus);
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
  // The History view shows a console: its entries are read afresh ({ mixerId }),
  // or forgotten until it is shown again ({ mixerId: null }).
  historyOpened: function (c) {
    S.history = c.mixerId ? { mixerId: c.mixerId, entries: [], done: false, loading: false, error: '', failures: [], note: null } : null;
    return historyParts(c.mixerId);
  },
  // A page of older entries is asked for: { mixerId }.
  historyLoading: function (c) {
    var st = historyOf(c.mixerId);
    if (!st) return [];
    st.loading = true;
    return historyParts(c.mixerId);
  },
  // The page came ({ mixerId, list }) or the reading failed ({ mixerId, error }).
  historyPage: function (c) {
    var st = historyOf(c.mixerId);
    if (!st) return [];
    st.loading = false;
    if (c.error !== undefined) { st.error = c.error; return historyParts(c.mixerId); }
    var known = {};
    st.entries.forEach(function (e) { known[e.id] = true; });
    c.list.forEach(function (e) { if (!known[e.id]) st.entries.push(e); });
    st.done = c.list.length < c.pageSize;
    st.error = '';
    return historyParts(c.mixerId);
  },
  // A "history" event: { mixerId, entry } (new, or a console entry that took
  // in more changes: same id, now newest) or { mixerId, failedAt }.
  historyEvent: function (c) {
    var st = historyOf(c.mixerId);
    if (!st) return [];
    if (c.failedAt !== undefined) {
      st.failures.unshift(c.failedAt);
    } else {
      st.entries = st.entries.filter(function (e) { return e.id !== c.entry.id; });
      if (Array.isArray(c.entry.changes) && c.entry.changes.length) st.entries.unshift(c.entry);
    }
    return historyParts(c.mixerId);
  },
  // The changes a revert left out: { note }.
  historyNote: function (c) {
    if (!S.history) return [];
    S.history.note = c.note;
    return { parts: ['view'], force: true };
  },
  // Which entries the History view lists: { filter }.
  historyFilter: function (c) {
    S.historyFilter = c.filter;
    return { parts: ['view'], force: true };
  },
  // The preset save form as typed and ticked: { draft } (null: empty again);
  // redraw: the form is drawn from it (the typing itself is on screen already).
  presetDraft: function (c) {
    S.presetDraft = c.draft;
    return c.redraw ? ['view'] : [];
  },
  // A console's protected routes as the server has them: { mixerId, protection }.
  protection: function (c) {
    var pr = c.protection || {};
    S.protection[c.mixerId] = {
      paths: Array.isArray(pr.paths) ? pr.paths : [], note: typeof pr.note === 'string' ? pr.note : '',
      showLock: pr.showLock === true, alarms: Array.isArray(pr.alarms) ? pr.alarms : []
    };
    return ALL_AND_EDITOR;
  },
  // An alarm raised or moved on: { mixerId, alarm }.
  protectionAlarm: function (c) {
    var pr = S.protection[c.mixerId];
    if (!pr || !c.alarm || !c.alarm.id) return [];
    pr.alarms = pr.alarms.filter(function (a) { return a.id !== c.alarm.id; }).concat([c.alarm]);
    return ['protectBar'];
  },
  // The Protect mode opened on the current mixer from its stored protection
  // ({ open: true }) or closed ({ open: false }).
  protectMode: function (c) {
    var pr = protectionOf() || { paths: [], note: '', showLock: false };
    S.protectDraft = null;
    if (c.open && S.cur) {
      var paths = {};
      pr.paths.forEach(function (p) { paths[p] = true; });
      S.protectDraft = { mixerId: S.cur, paths: paths, note: pr.note, showLock: pr.showLock };
    }
    return { parts: ALL_AND_EDITOR, force: true };
  },
  // Paths ticked or unticked in the Protect mode: { paths, on }.
  protectTick: function (c) {
    var d = S.protectDraft;
    if (!d) return [];
    c.paths.forEach(function (p) { if (c.on) d.paths[p] = true; else delete d.paths[p]; });
    return { parts: ['view', 'editor', 'protectBar'], force: true };
  },
  // The Protect mode's note or show lock: { note } or { showLock }.
  protectDraftSet: function (c) {
    var d = S.protectDraft;
    if (!d) return [];
    if ('note' in c) { d.note = c.note; return []; }
    d.showLock = !!c.showLock;
    return { parts: ['view', 'editor', 'protectBar'], force: true };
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

// update(change): applies the change named by change.type.
// When it shows another view or console, the areas learn of it (HOOKS.shown).
function update(change) {
  var shown = shownKey();
  var res = UPDATES[change.type](change);
  var parts = Array.isArray(res) ? res : res.parts;
  savePendingSets();
  markDirty(parts, !Array.isArray(res) && res.force);
  if (shownKey() !== shown) runHooks('shown');
}

function shownKey() { return S.view + '\n' + (curMixer() ? S.cur : ''); }
