// ---- Slot editor: opening and rendering ----

// An editor's fields with `set` applied; an active slot outside its slots
// becomes the first one, and the source groups open at first are those
// holding a used source.
function editorWith(um, set) {
  var next = Object.assign({}, um, set), d = slotDesc(next);
  if (d.slots.indexOf(next.active) < 0) next.active = d.slots[0];
  if (!next.open) next.open = initialOpenGroups(d);
  return next;
}

// Opens the editor described by d: { type, kind, block, back, active, mode }.
function openSlotEditor(d) {
  if (!curMixer() || !S.schema) return;
  openModal('<div id="ublk"></div>', 'xl');
  update({ type: 'editor', editor: editorWith({
    type: d.type, kind: d.kind, block: d.block, back: d.back || null,
    mode: d.mode || (d.type === 'mainout' ? 'matrix' : 'cables'),
    active: d.active, auto: S.userAuto !== false, open: null,
  }, {}) });
}
function openUserBlock(kind, block, back) {
  openSlotEditor({ type: 'user', kind: kind, block: block, back: back });
}
function openAuxEditor(which) {
  openSlotEditor({ type: which === 'in' ? 'auxin' : 'auxout' });
}

function slotSourceHtml(d, k) {
  var v = d.value(k), label = d.vlabel(v), pend = d.pending(k);
  var was = pend ? '<s>' + esc(d.vlabel(d.cur(k))) + '</s> ' : '';
  return was + '<b style="' + famStyle(d.vfam(v)) + '">' + esc(label) + '</b>';
}

function slotDestHtml(d, k) {
  var dest = d.dest(k);
  return dest.length ? esc(dest.join(', ')) : '<span class="muted">' + esc(tr('common.unused')) + '</span>';
}

// Values held by the slots: value → list of slot numbers.
function slotHolders(d) {
  var by = {};
  d.slots.forEach(function (k) {
    var v = d.value(k);
    if (v === undefined || v === null || v === 0) return;
    (by[v] = by[v] || []).push(k);
  });
  return by;
}

function headerHtml(d, um, m) {
  var h = '<div class="uhead"><h2 data-for-mixer="' + esc(m.id) + '">' + esc(d.title) + ' <small class="muted">· ' + esc(mixerName(m)) + '</small></h2><div class="ubtns">';
  ['grid', 'cables', 'matrix'].forEach(function (mode) {
    h += '<button type="button" class="btn small' + (um.mode === mode ? ' primary' : '') + '" data-umode="' + mode + '">' + esc(tr('slot.' + mode)) + '</button>';
  });
  if (d.back) h += '<button type="button" class="btn small" data-uback>◀ ' + esc(tr('slot.backTo', { x: d.back })) + '</button>';
  if (d.nav) {
    h += '<button type="button" class="btn small" data-unav="-1"' + (d.nav.prev ? '' : ' disabled') + '>◀ ' + esc(d.nav.prev || '') + '</button>' +
      '<button type="button" class="btn small" data-unav="1"' + (d.nav.next ? '' : ' disabled') + '>' + esc(d.nav.next || '') + ' ▶</button>';
  }
  return h + '</div></div>';
}

function tapBarHtml(d, um) {
  var tp = d.tap && d.tap(um.active);
  if (!tp || RO()) return '';
  var tv = eff(tp), pend = isPending(tp);
  var h = '<div class="utapbar">' + esc(tr('slot.tapFor', { x: d.label(um.active) })) + ':';
  TAPS.forEach(function (t, i) {
    h += '<button type="button" class="tapbtn' + (i === tv ? ' sel' + (pend ? ' pending' : '') : '') + '" data-utap="' + i + '" title="' +
      esc(t.name) + '">' + tapRing(i) + '</button>';
  });
  return h + ' <span class="muted">· ' + esc(tr('slot.tapHint')) + '</span></div>';
}

function gridSlotsHtml(d, um) {
  var h = '<div class="ugrid" style="grid-template-columns:repeat(' + d.slots.length + ',minmax(0,1fr))">';
  d.slots.forEach(function (k) {
    var note = d.note(k);
    h += chunk('<button type="button" class="uslot' + (k === um.active ? ' active' : '') + (d.pending(k) ? ' pending' : '') + (lockedHere(d.path(k)) ? ' locked' : '') + '" data-uslot="' + k + '">' +
      '<span class="ulabel">' + esc(d.label(k)) + (note ? ' · ' + esc(note) : '') + lockMarkHtml(d.path(k)) + '</span><span class="usrcname">' + slotSourceHtml(d, k) +
      '</span><span class="udest">→ ' + slotDestHtml(d, k) + '</span></button>');
  });
  return h + '</div>';
}

function sourceTitle(d, it, holders, k) {
  var t = d.vlabel(it.v), sub = d.vsub(it.v), others = (holders[it.v] || []).filter(function (s) { return s !== k; });
  if (sub) t += ' ' + sub;
  if (others.length) t += ' – ' + tr('slot.alreadyIn', { s: others.join(', ') });
  if (!d.can(k, it.v)) t += ' – ' + tr('slot.na');
  return t;
}

function gridGroupsHtml(d, um) {
  var holders = slotHolders(d), k = um.active, cur = d.value(k), h = '<div class="ugroups">';
  d.groups.forEach(function (g) {
    h += CHUNK_OPEN + '<div class="ugroup"><div class="ugroup-h" style="' + famStyle(g.fam) + '">' + esc(d.gtitle(g.key)) +
      (d.groupAction ? ' ' + d.groupAction(g.key) : '') + '</div><div class="ugroup-b">';
    g.items.forEach(function (it) {
      var others = (holders[it.v] || []).filter(function (s) { return s !== k; });
      var cls = 'usrcbtn' + (it.v === cur ? ' sel' : '') + (others.length ? ' used' : '') + (d.can(k, it.v) ? '' : ' na');
      h += '<button type="button" class="' + cls + '" data-usrc="' + it.v + '" style="' + famStyle(d.vfam(it.v)) + '" title="' +
        esc(sourceTitle(d, it, holders, k)) + '">' + esc(it.short) + (others.length ? '<sup>' + others.join(',') + '</sup>' : '') + '</button>';
    });
    h += '</div></div>' + CHUNK_CLOSE;
  });
  return h + '</div>';
}

// Columns of the slot matrix: OFF (when a slot may take 0), then every source.
function matrixCols(d) {
  var cols = [];
  if (d.slots.some(function (k) { return d.can(k, 0); })) cols.push({ v: 0, short: '—', label: 'OFF', fam: 'off', key: '\u0000off' });
  d.groups.forEach(function (g) {
    g.items.forEach(function (it) { cols.push({ v: it.v, short: it.short, label: d.vlabel(it.v), fam: d.vfam(it.v), key: g.key }); });
  });
  return cols;
}

// The rows of the slot matrix drawn last, by what they were drawn from, so
// that a change of one slot builds one row's HTML, not every row's. Kept for
// one editor, console and schema at a time.
var matrixRowMemo = { owner: '', schema: null, rows: new Map() };

function matrixRowsFor(owner) {
  var memo = matrixRowMemo;
  if (memo.owner !== owner || memo.schema !== S.schema || memo.rows.size > 512) {
    memo.owner = owner;
    memo.schema = S.schema;
    memo.rows = new Map();
  }
  return memo.rows;
}

// One row of the slot matrix: one light cell per source (the dot is its
// background), coloured by a family class; its title is filled in when the
// pointer reaches it.
function matrixRowHtml(d, um, k, cols, rows) {
  var read = d.cur(k), pend = d.pending(k), nv = d.value(k), tp = d.tap && d.tap(k), tv = tp ? eff(tp) : undefined;
  var tapT = tp && TAPS[tv];
  var head = (tp ? '<span class="' + (isPending(tp) ? 'tapwrap pending' : 'tapwrap') + '">' + tapRing(tv) + '</span> ' : '') +
    '<b>' + esc(d.label(k)) + '</b>' + lockMarkHtml(d.path(k)) + ' <span class="umx-src">' + slotSourceHtml(d, k) + '</span>';
  // The head is a chunk of its own: when the slot's source changes, the
  // cells change only their classes and are written without parsing the row.
  var h = '<tr' + (k === um.active ? ' class="active"' : '') + '>' + chunk('<th class="umx-head" tabindex="0" role="button" data-uslot="' + k + '" title="' +
    esc(d.dest(k).join(', ')) + '">' + head + '</th>');
  var key = h + '|' + read + '|' + pend + '|' + nv + '|' + tv, drawn = rows.get(key);
  if (drawn) return drawn;
  cols.forEach(function (c, ci) {
    var cls = 'uc fam-' + (c.fam || 'other'), tap = '';
    if (pend) { if (c.v === nv) cls += ' new'; else if (c.v === read) cls += ' was'; } else if (c.v === read) cls += ' cur';
    if (!d.can(k, c.v)) cls += ' na';
    if (tapT && c.v !== 0 && c.v === read) { cls += ' tapc' + (tapT.mute ? ' tapmute' : ''); tap = tapT.color; }
    if (ci === 0 || cols[ci - 1].key !== c.key) cls += ' run0';
    h += '<td class="' + cls + '" data-umx="' + k + ':' + c.v + '" tabindex="-1" role="button"' + (tap ? ' style="--t:' + tap + '"' : '') + '></td>';
  });
  drawn = h + '</tr>';
  rows.set(key, drawn);
  return drawn;
}

// The matrix's rows, each a chunk's HTML, drawn into its body by
// morphChunkList: the same HTML is the same string from one drawing to the
// next, so an unchanged row costs nothing, not even a comparison.
function matrixRowsHtml(d, um) {
  var cols = matrixCols(d);
  var owner = [um.type, um.kind, um.block, curMixer().id].concat(cols.map(function (c) { return c.v + ':' + c.fam + ':' + c.key; })).join('|');
  var rows = matrixRowsFor(owner);
  return d.slots.map(function (k) { return matrixRowHtml(d, um, k, cols, rows); });
}

function slotMatrixHtml(d, um) {
  // A fixed layout with the column widths given up front: the browser does
  // not measure the hundreds of cells on every re-render.
  var cols = matrixCols(d), h = '<div class="umx-wrap"><table class="umx" style="width:calc(230px + ' + cols.length + ' * var(--cell))">' +
    '<colgroup><col style="width:230px"><col span="' + cols.length + '" style="width:var(--cell)"></colgroup><thead><tr><th class="umx-corner"></th>';
  for (var i = 0; i < cols.length;) {
    var j = i;
    while (j < cols.length && cols[j].key === cols[i].key) j++;
    var n = j - i, off = cols[i].v === 0 && cols[i].key === '\u0000off';
    var title = off ? tr('common.off') : n > 1 ? d.gtitle(cols[i].key) : '';
    h += '<th class="umx-grp" colspan="' + n + '" style="' + famStyle(cols[i].fam) + '"' + (title ? ' title="' + esc(title) + '"' : '') + '>' +
      (n > 1 ? '<span>' + esc(title) + '</span>' : '') + '</th>';
    i = j;
  }
  h += '</tr><tr><th class="umx-corner"></th>';
  cols.forEach(function (c, ci) {
    var first = ci === 0 || cols[ci - 1].key !== c.key;
    h += '<th class="umx-opt' + (first ? ' run0' : '') + '" title="' + esc(c.label) + '">' + esc(c.short) + '</th>';
  });
  // The rows are drawn into the body afterwards (matrixRowsHtml).
  return h + '</tr></thead><tbody data-drawn></tbody></table></div>';
}

function pickLineHtml(d, um) {
  var k = um.active, v = d.value(k), last = d.slots[d.slots.length - 1];
  var canFill = v !== undefined && v !== null && v !== 0 && k !== last;
  return '<div class="upick"><span>' + esc(tr('slot.sourceFor', { x: d.label(k) })) + '</span>' +
    (d.can(k, 0) ? '<button type="button" class="usrcbtn' + (v === 0 ? ' sel' : '') + '" data-usrc="0" style="' + famStyle('off') + '">OFF</button>' : '') +
    '<span class="spacer"></span><label class="uauto"><input type="checkbox" id="uAuto"' + (um.auto ? ' checked' : '') + '> ' +
    esc(tr('slot.autoNext')) + '</label><button type="button" class="btn small" data-ufill title="' + esc(tr('slot.fillTitle')) + '"' +
    (canFill ? '' : ' disabled') + '>' + esc(tr('slot.fill', { x: d.label(k) })) + '</button></div>';
}

// Which source groups the Cables mode opens at first: those holding a used source.
function initialOpenGroups(d) {
  var used = {}, open = new Set();
  d.slots.forEach(function (k) { used[d.value(k)] = true; });
  if (d.mid) for (var j = 1; j <= 6; j++) used[d.uinSrc(j)] = true;
  d.groups.forEach(function (g) {
    if (g.items.some(function (it) { return used[it.v]; })) open.add(g.key);
  });
  return open;
}

function cablesHtml(d, um) {
  var ro = RO(), k = um.active, holders = slotHolders(d), usedBy = {}, h = '<div class="ucab' + (d.mid ? ' has-mid' : '') + '"><svg class="ucab-wires" data-drawn></svg><svg class="ucab-top" data-drawn></svg>';
  Object.keys(holders).forEach(function (v) { usedBy[v] = true; });
  if (d.mid) for (var j = 1; j <= 6; j++) usedBy[d.uinSrc(j)] = true;
  h += '<div class="ucol usrcs">';
  d.groups.forEach(function (g) {
    if (d.mid && g.key === 'UIN') return;
    var open = um.open.has(g.key), nUsed = g.items.filter(function (it) { return usedBy[it.v]; }).length;
    h += chunk('<div tabindex="0" role="button" class="ugh' + (open ? ' open' : '') + (nUsed ? ' used' : '') + '" data-ugtoggle="' + esc(g.key) + '" data-gpin="' + esc(g.key) + '" style="' +
      famStyle(g.fam) + '" title="' + esc(tr(open ? 'slot.collapseGroup' : 'slot.expandGroup')) + '"><span class="tw">' + (open ? '▾' : '▸') +
      '</span> <b>' + esc(d.gtitle(g.key)) + '</b>' + (d.groupAction ? ' ' + d.groupAction(g.key) : '') + ' <small>' +
      esc(tr('slot.inUse', { n: nUsed })) + ' · ' + g.items.length + '</small>' + (open ? '' : '<i class="dot r"></i>') + '</div>');
    if (!open) return;
    g.items.forEach(function (it) {
      var pseudo = it.v > AUXIN_UIN, t = d.vlabel(it.v);
      if (!ro) t += ' · ' + tr(pseudo ? 'slot.dragOrOpenUin' : 'slot.dragOrSet');
      else if (pseudo) t += ' · ' + tr('slot.clickOpensUin');
      h += chunk('<div tabindex="0" role="button" class="usrc' + (usedBy[it.v] ? ' used' : '') + (d.can(k, it.v) ? '' : ' na') + '" data-uv="' + it.v + '" style="' + famStyle(d.vfam(it.v)) +
        '" title="' + esc(t) + '"><span>' + esc(it.label) + '</span>' + (d.vsub(it.v) ? '<small>' + esc(d.vsub(it.v)) + '</small>' : '') +
        '<i class="dot r"></i></div>');
    });
  });
  h += '</div><div class="ugap"></div>';
  if (d.mid) {
    h += '<div class="ucol umid"><div class="ucard"><div class="ucard-h" style="' + famStyle('user') + '"><b>User In 1-6</b> ' +
      '<button type="button" class="btn small" data-ublk="in:0">' + esc(tr('common.edit')) + ' ›</button></div>';
    for (j = 1; j <= 6; j++) {
      var others = d.uinOthers(j), src = d.uinLabel(j), pend = isPending(userInPath(j));
      var title = 'User In ' + j + ' ← ' + src + (others.length ? '\n⚠ ' + tr('slot.alsoUsedBy', { x: others.join(', ') }) : '') + '\n' + tr('slot.midTitle', { k: j });
      h += chunk('<div class="umidrow' + (pend ? ' pending' : '') + (holders[AUXIN_UIN + j] ? ' used' : '') + '" data-mid="' + j + '" data-uv="' + (AUXIN_UIN + j) +
        '" style="' + famStyle('user') + '" title="' + esc(title) + '"><i class="dot l"></i><span>User In ' + j + '</span><small>← ' +
        '<b style="' + famStyle(d.uinFam(j)) + '">' + esc(src) + '</b>' + (others.length ? ' · ⚠ ' + esc(tr('slot.also', { x: others.join(', ') })) : '') +
        '</small><i class="dot r"></i></div>');
    }
    h += '</div></div><div class="ugap"></div>';
  }
  h += '<div class="ucol uslots"><div class="ucard"><div class="ucard-h" style="' + famStyle(d.color) + '"><b>' + esc(d.title) + '</b></div>';
  d.slots.forEach(function (s) {
    var note = d.note(s);
    h += chunk('<div tabindex="0" role="button" class="uslotpin' + (s === k ? ' active' : '') + (d.pending(s) ? ' pending' : '') + '" data-uslot="' + s + '" title="' +
      esc(tr('slot.slotTitle')) + '"><i class="dot l"></i><span><b>' + esc(d.label(s)) + '</b>' + (note ? ' <small>' + esc(note) + '</small>' : '') +
      '</span><small>→ ' + slotDestHtml(d, s) + '</small><small>← ' + slotSourceHtml(d, s) + '</small></div>');
  });
  return h + '</div></div></div>';
}

function actionsHtml(d) {
  var n = d.paths.filter(isPending).length, any = Object.keys(pendingOf()).length > 0;
  var h = '<div class="actions uactions">';
  if (n) h += '<span class="badge pending">' + esc(tr('slot.nPending', { n: n })) + '</span><button type="button" class="btn small" data-ureset>' + esc(tr('slot.reset')) + '</button>';
  h += '<span class="spacer"></span>';
  if (RO()) return h + '<button type="button" class="btn" data-close>' + esc(tr('common.close')) + '</button></div>';
  return h + '<button type="button" class="btn" data-close>' + esc(tr('common.done')) + '</button><button type="button" class="btn warn" data-act="review"' +
    (any ? '' : ' disabled') + '>' + esc(tr('common.applyOnMixer')) + '…</button></div>';
}

// The editor's content: its head, the mode's body and its buttons.
function slotEditorHtml(d, um, m) {
  var ro = RO(), hintText = ro ? tr('slot.roHint') : [tr('slot.' + um.mode + 'Hint'), tr('slot.pendingHint'), d.hint].filter(Boolean).join(' ');
  var h = chunk('<div class="utop">' + headerHtml(d, um, m) + '<p class="hint">' + esc(hintText) + '</p>' + (d.extra || '') + tapBarHtml(d, um) + '</div>');
  if (um.mode === 'grid') h += gridSlotsHtml(d, um);
  if (um.mode === 'matrix') h += slotMatrixHtml(d, um);
  else {
    if (!ro) h += chunk(pickLineHtml(d, um));
    h += um.mode === 'cables' ? cablesHtml(d, um) : gridGroupsHtml(d, um);
  }
  return h + chunk(actionsHtml(d));
}

// Draws the open editor again in place (after every pending change, values
// message and language switch): what stays keeps its focus and scroll.
function renderUserModal() {
  var um = S.userModal, host = document.getElementById('ublk'), back = document.getElementById('modal');
  if (!um || !host || !back || back.hidden) return;
  var m = curMixer();
  if (!m || !S.schema) return;
  var cls = 'ublk ublk-' + um.mode + (RO() ? ' ro' : '');
  if (host.className !== cls) host.className = cls;
  var d = slotDesc(um);
  morphHtml(host, slotEditorHtml(d, um, m));
  if (um.mode === 'matrix') morphChunkList(host.querySelector('table.umx > tbody'), matrixRowsHtml(d, um));
  if (um.mode === 'cables') queueSlotCables();
}

RENDERS.editor = renderUserModal;

// ---- Cables area ----

var slotCablesQueued = false;
function queueSlotCables() {
  if (slotCablesQueued) return;
  slotCablesQueued = true;
  afterLayout(function () { slotCablesQueued = false; drawSlotCables(); });
}

// Centre of an element's dot in the area's content coordinates.
function cabPoint(el, side, box, cab) {
  var dot = el.querySelector(':scope > .dot.' + side) || el.querySelector(':scope > .dot');
  var r = (dot || el).getBoundingClientRect();
  var x = dot ? r.left + r.width / 2 : (side === 'r' ? r.right : r.left);
  return { x: x - box.left + cab.scrollLeft, y: r.top + r.height / 2 - box.top + cab.scrollTop };
}

// The source row of value v, or the header of its closed group.
function cabSourceEl(cab, d, v) {
  var row = $('[data-uv="' + v + '"]', cab);
  if (row) return row;
  var g = null;
  d.groups.forEach(function (gr) { if (!g && gr.items.some(function (it) { return it.v === v; })) g = gr; });
  return g ? $('[data-gpin="' + CSS.escape(g.key) + '"]', cab) : null;
}

function drawSlotCables() {
  var um = S.userModal, cab = $('#ublk .ucab');
  if (!um || !cab) return;
  var svg = $('.ucab-wires', cab), top = $('.ucab-top', cab), d = slotDesc(um), box = cab.getBoundingClientRect(), lines = [];
  // With a middle column, cables from the sources straight to the slots pass
  // over it, so that they are not taken for User In cables.
  function wire(srcEl, dstEl, fam, pending, over) {
    if (!srcEl || !dstEl) return;
    lines.push({ a: cabPoint(srcEl, 'r', box, cab), b: cabPoint(dstEl, 'l', box, cab), fam: fam, pending: pending, over: !!over });
  }
  if (d.mid) {
    for (var j = 1; j <= 6; j++) {
      var v = d.uinSrc(j);
      if (v) wire(cabSourceEl(cab, d, v), $('[data-mid="' + j + '"]', cab), d.uinFam(j), isPending(userInPath(j)));
    }
  }
  d.slots.forEach(function (k) {
    var v = d.value(k);
    if (v === undefined || v === null || v === 0) return;
    wire(cabSourceEl(cab, d, v), $('.uslots [data-uslot="' + k + '"]', cab), d.vfam(v), d.pending(k), d.mid && v < AUXIN_UIN);
  });
  var draw = function (l) {
    return '<path class="wire' + (l.pending ? ' pending' : '') + '" d="' + wirePath(l.a, l.b) + '" style="stroke:' + famColour(l.fam) + '"/>';
  };
  [svg, top].forEach(function (layer) {
    if (!layer) return;
    layer.setAttribute('width', cab.scrollWidth);
    layer.setAttribute('height', cab.scrollHeight);
  });
  drawInto(svg, lines.filter(function (l) { return !l.over; }).map(draw).join(''));
  if (top) drawInto(top, lines.filter(function (l) { return l.over; }).map(draw).join(''));
}

function famColour(fam) { return 'var(--f-' + (fam || 'other') + ')'; }

// Title of a slot matrix cell ("User In 3 ← A5"), set when the pointer or
// the focus reaches it.
function titleSlotCell(ev) {
  var cell = ev.target.closest ? ev.target.closest('#ublk td.uc[data-umx]') : null;
  if (!cell || cell.title || !S.userModal) return;
  var kv = cell.dataset.umx.split(':'), d = slotDesc(S.userModal);
  cell.title = d.label(+kv[0]) + ' ← ' + (+kv[1] === 0 ? 'OFF' : d.vlabel(+kv[1]));
  cell.setAttribute('aria-label', cell.title);
}
// The cables follow their area's scrolling.
document.addEventListener('scroll', function (ev) {
  if (ev.target.nodeType === 1 && ev.target.matches('#ublk .ucab')) queueSlotCables();
}, { capture: true, passive: true });
document.addEventListener('mouseover', titleSlotCell);
document.addEventListener('focusin', titleSlotCell);
