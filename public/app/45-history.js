// ---- History view: who changed the routing of the current mixer, and reverting an entry ----

// The shown console's entries are in the store (S.history): read page by page
// when the view is shown and kept current by "history" events.
var HISTORY_PAGE = 50;

// The view shows a console: its history is read unless it is already there.
function showHistory() {
  if (S.view !== 'history' || !curMixer() || historyOf(S.cur)) return;
  update({ type: 'historyOpened', mixerId: S.cur });
  historyLoad();
}
HOOKS.shown.push(showHistory);

// The next page: the newest one at first, then those older than the last shown.
function historyLoad() {
  var st = S.history;
  if (!st || st.loading || st.done) return;
  var id = st.mixerId, last = st.entries[st.entries.length - 1];
  update({ type: 'historyLoading', mixerId: id });
  var url = '/api/mixers/' + encodeURIComponent(id) + '/history?limit=' + HISTORY_PAGE +
    (last ? '&before=' + encodeURIComponent(last.id) : '');
  api('GET', url).then(function (list) {
    if (S.history !== st) return;
    update({ type: 'historyPage', mixerId: id, list: Array.isArray(list) ? list : [], pageSize: HISTORY_PAGE });
  }, function (e) {
    if (S.history !== st) return;
    update({ type: 'historyPage', mixerId: id, error: e && e.message ? e.message : String(e) });
  });
}

function historyEntryById(id) {
  return S.history ? S.history.entries.find(function (e) { return e.id === id; }) || null : null;
}

// A "history" event: a new entry, a console entry that took in more changes
// (same id, now newest), or a failure to record.
EVENTS.history = function (msg) {
  if (msg.error && typeof msg.error === 'object') {
    update({ type: 'historyEvent', mixerId: msg.mixerId, failedAt: String(msg.error.at || '') });
  } else if (msg.entry && typeof msg.entry === 'object') {
    update({ type: 'historyEvent', mixerId: msg.mixerId, entry: msg.entry });
  }
};

// A reconnected stream may have missed entries: read the history again.
EVENTS.hello = function () {
  update({ type: 'historyOpened', mixerId: null });
  showHistory();
};

function historyTime(at) {
  var d = new Date(at);
  if (isNaN(d.getTime())) return String(at || '');
  try { return d.toLocaleString(I18N.locale()); } catch (e) { return d.toLocaleString(); }
}

function historyWho(by) {
  var role = by && by.role;
  if (role === 'admin') return tr('history.byAdmin');
  if (role === 'console') return tr('history.byConsole');
  if (role === 'viewer') return by.name && !(RO() && by.name === 'viewer') ? tr('history.byViewer', { name: by.name }) : tr('history.byAViewer');
  return String(role || '');
}

function historyShown(e) {
  var role = e.by && e.by.role, filter = S.historyFilter;
  if (filter === 'console') return role === 'console';
  if (filter === 'ours') return role === 'admin' || role === 'viewer';
  return true;
}

function historyEntryHtml(e, m) {
  var rows = (e.changes || []).map(function (c) {
    return diffRowHtml(c.path, c.before === null ? undefined : c.before, c.after === null ? undefined : c.after, m,
      c.ok === false ? ' <span class="bad-t history-unconfirmed">' + esc(tr('history.notConfirmed')) + '</span>' : '');
  }).join('');
  var revert = RO() ? '' : '<button type="button" class="btn small admin-only" data-act="historyRevert" data-entry="' + esc(e.id) + '">' +
    esc(tr('history.revert')) + '</button>';
  return chunk('<li class="history-entry" data-entry="' + esc(e.id) + '" data-by="' + esc(e.by && e.by.role || '') + '">' +
    '<div class="history-head"><time datetime="' + esc(e.at) + '">' + esc(historyTime(e.at)) + '</time>' +
    '<span class="history-who">' + esc(historyWho(e.by)) + '</span>' +
    (e.preset !== null && e.preset !== undefined ? '<span class="history-preset">' + esc(tr('history.preset', { name: e.preset })) + '</span>' : '') +
    '<span class="history-gap"></span>' + revert + '</div>' +
    '<div class="diff-list">' + rows + '</div></li>');
}

function historyNoteHtml(st, m) {
  if (!st.note || !st.note.length) return '';
  return '<div class="history-note" data-history-note><p>' + esc(tr('history.changedSince')) + '</p><div class="diff-list">' +
    st.note.map(function (c) { return diffRowHtml(c.path, c.after, curVal(c.path, m.id), m, ''); }).join('') + '</div></div>';
}

VIEWS.history = {
  render: function (m) {
    if (!m) return '';
    var st = historyOf(m.id) || { entries: [], failures: [], note: null, loading: true };
    var opts = ['all', 'ours', 'console'].map(function (k) {
      return '<option value="' + k + '"' + (S.historyFilter === k ? ' selected' : '') + '>' + esc(tr('history.' + k)) + '</option>';
    }).join('');
    var html = '<div class="history"><div class="history-bar"><h2>' + esc(tr('history.title', { x: mixerName(m) })) + '</h2>' +
      '<label class="history-filter">' + esc(tr('history.filter')) + ' <select data-history-filter>' + opts + '</select></label></div>';
    html += st.failures.map(function (at) {
      return '<p class="history-failed err-t" data-history-failed>' + esc(tr('history.failed', { t: historyTime(at) })) + '</p>';
    }).join('');
    html += historyNoteHtml(st, m);
    if (st.error) html += '<p class="err-t">' + esc(tr('history.loadError', { e: st.error })) + '</p>';
    var shown = st.entries.filter(historyShown);
    if (shown.length) {
      html += '<ol class="history-list">' + shown.map(function (e) { return historyEntryHtml(e, m); }).join('') + '</ol>';
    } else if (!st.loading) {
      html += '<p class="muted history-empty">' + esc(tr(st.entries.length ? 'history.none' : 'history.empty')) + '</p>';
    }
    if (st.loading) html += '<p class="muted">' + esc(tr('history.loading')) + '</p>';
    else if (!st.done) html += '<button type="button" class="btn" data-act="historyOlder">' + esc(tr('history.older')) + '</button>';
    return html + '</div>';
  }
};

action('historyOlder', function () { historyLoad(); });

// The inverse of an entry as pending changes: each path back to its value
// before, except those whose value is no longer the entry's after (listed in
// a note) and those already back.
action('historyRevert', function (el) {
  var m = curMixer(), e = historyEntryById(el.getAttribute('data-entry'));
  if (RO() || !m || !e) return;
  var set = {}, since = [];
  (e.changes || []).forEach(function (c) {
    if (typeof c.before !== 'number' || c.before === c.after) return;
    var now = curVal(c.path, m.id);
    if (now !== c.after) since.push(c);
    else set[c.path] = c.before;
  });
  update({ type: 'historyNote', note: since });
  var n = Object.keys(set).length;
  if (n) {
    var sets = {};
    sets[m.id] = set;
    update({ type: 'pendingLoaded', sets: sets });
    toast(tr('history.reverted', { n: n }), 'ok');
  } else {
    toast(tr('history.nothing'), 'err');
  }
});

action('historyFilter', { on: 'change', sel: '[data-history-filter]', run: function (sel) {
  update({ type: 'historyFilter', filter: sel.value });
} });
