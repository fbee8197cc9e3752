// ---- Connections view: the patch bay's cards and rows ----
// Sources on the left, User In, the console, User Out and the output ports on
// the right, and the cables drawn over them (drawPatch).

var SRC_DEVICES = [
  { title: function () { return tr('patch.devLocal'); }, sub: function (io) { return 'XLR AN 1-' + io.localIn; },
    fam: 'local', prefix: 'AN', n: function (io) { return Math.ceil(io.localIn / 8); }, label: function (q) { return 'AN ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { title: function () { return 'AES50-A'; }, sub: function () { return 'stagebox / DL'; },
    fam: 'aes50a', prefix: 'A', n: 6, label: function (q) { return 'A ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { title: function () { return 'AES50-B'; }, sub: function () { return 'stagebox / DL'; },
    fam: 'aes50b', prefix: 'B', n: 6, label: function (q) { return 'B ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { title: function () { return tr('phys.card'); }, sub: function () { return cardName(); },
    fam: 'card', prefix: 'CARD', n: 4, label: function (q) { return tr('phys.card') + ' ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { title: function () { return tr('patch.devAuxIn'); }, sub: function () { return tr('patch.local'); },
    fam: 'aux', pins: function (io) { return io.auxIn ? ['auxloc'] : []; }, label: function (q, io) { return 'Aux In 1-' + io.auxIn; } },
];

// The source cards are keyed by family and the output cards by group id;
// collapsed ones stored by earlier versions under a label get the key.
var OLD_SOURCE_KEYS = { 'src:Wejścia lokalne': 'src:local', 'src:AES50-A': 'src:aes50a', 'src:AES50-B': 'src:aes50b',
  'src:Karta': 'src:card', 'src:Aux In (gniazda)': 'src:aux' };
function renameOldCardKeys() {
  var names = Object.assign({}, OLD_SOURCE_KEYS);
  S.schema.params.forEach(function (p) {
    if (p.section === 'outblocks') names['out:' + p.group] = 'out:' + p.groupId;
  });
  update({ type: 'collapsedRenamed', names: names });
}

// A card: header with the collapse toggle and header pins (shown only while
// collapsed), then its rows. sides: 'left', 'right' or 'both'.
function devCard(key, title, sub, fam, sides, rows) {
  var shut = S.collapsed.has(key);
  var pinL = sides !== 'right' ? '<i class="dot l"></i>' : '', pinR = sides !== 'left' ? '<i class="dot r"></i>' : '';
  var style = fam === 'accent' ? '--c:var(--accent)' : famStyle(fam);
  return chunk('<div class="pcard' + (shut ? ' collapsed' : '') + '" data-card="' + esc(key) + '" style="' + style + '">' +
    '<div class="pcard-h" tabindex="0" role="button" aria-expanded="' + !shut + '" data-collapse="' + esc(key) + '" title="' + esc(tr(shut ? 'patch.expand' : 'patch.collapse')) + '">' +
    pinL + '<span class="tw">' + (shut ? '▸' : '▾') + '</span><b>' + esc(title) + '</b>' +
    (sub ? '<small>' + esc(sub) + '</small>' : '') + pinR + '</div>' +
    '<div class="pcard-b">' + rows + '</div></div>');
}

// A source row: a pin on its right edge.
function srcRow(pin, label, o) {
  o = o || {};
  var cls = 'prow src' + (o.used ? ' used' : '') + (o.editable ? ' editable' : '') + (o.pending ? ' pending' : '') + (o.locked ? ' locked' : '');
  return chunk('<div class="' + cls + '" tabindex="0" role="button" data-pin="' + esc(pin) + '" style="' + famStyle(o.fam || pinFam(pin)) + '" title="' +
    esc(o.title || tr('patch.dragToTarget')) + '"><span class="pl"><span>' + esc(label) + (o.locked ? ' ' + lockSpanHtml() : '') + '</span>' +
    (o.second ? '<small>' + esc(o.second) + '</small>' : '') + '</span><i class="dot r"></i></div>');
}

// A target row of a parameter: its effective label and the pins it takes.
function dstRow(p, extraCls) {
  var v = eff(p.path), opts = enumOf(p.enum);
  var label = v === undefined || v === null ? '—' : (v >= 0 && v < opts.length ? opts[v] : tr('common.unknown', { v: v }));
  var pins = v >= 0 && v < opts.length ? pinsFor(p.enum, label).slice() : [];
  if (p.enum === 'IN_AUX' && v !== undefined && v !== null && pins.indexOf('auxloc') < 0) {
    var r = /(\d+)-(\d+)/.exec(label);
    if (!r || r[2] - r[1] + 1 < 6) pins.push('auxloc');
  }
  var name = (p.label || '').replace(/^(XLR Out |AES50-A |AES50-B |Card )/, '');
  var fam = pins.length ? pinFam(pins[0]) : 'off', m = curMixer(), gone = optionAbsent(mixerIo(m), p.enum, label);
  return chunk('<div class="prow dst' + (extraCls ? ' ' + extraCls : '') + (gone ? ' absent' : '') + (isPending(p.path) ? ' pending' : '') + (lockedHere(p.path) ? ' locked' : '') + '" tabindex="0" role="button" data-target data-path="' +
    esc(p.path) + '" data-pin="' + esc(pins.join(' ')) + '" style="' + famStyle(fam) + '" title="' + esc(tr('patch.dstTitle')) +
    (gone ? esc('\n' + absentText(m)) : '') +
    '"><i class="dot l"></i><span class="pl"><span>' + esc(name) + lockHtml(p.path) + '</span><small>← ' + esc(label) + '</small></span></div>');
}

// A User In / User Out block row: pins on both edges.
function uioRow(kind, q, routedSlots) {
  var name = (kind === 'in' ? 'User In ' : 'User Out ') + (8 * q + 1) + '-' + (8 * q + 8);
  var inPins = [], used = false, routed = false, pending = false, locked = false, prefix = kind === 'in' ? 'UIN' : 'UOUT';
  for (var k = 8 * q + 1; k <= 8 * q + 8; k++) {
    var label = userSrcLabel(kind, k), pin = chanPin(label);
    if (label && label !== 'OFF') used = true;
    if (pin && inPins.indexOf(pin) < 0) inPins.push(pin);
    if (isPending(userPath(kind, k))) pending = true;
    if (lockedHere(userPath(kind, k))) locked = true;
    if (routedSlots[prefix + k]) routed = true;
  }
  var sum = userBlockSummary(kind, q);
  var cls = 'prow uio editable' + (used ? ' used' : '') + (routed ? ' routed' : '') + (pending ? ' pending' : '') + (locked ? ' locked' : '');
  var title = name + '\n' + tr('patch.uioTitle', { src: sum.full || tr('common.none') });
  return chunk('<div class="' + cls + '" tabindex="0" role="button" data-pin="' + prefix + ':' + q + '" data-inpins="' + esc(inPins.join(' ')) + '" style="' +
    famStyle('user') + '" title="' + esc(title) + '"><i class="dot l"></i><span class="pl"><span>' + esc(name) + (locked ? ' ' + lockSpanHtml() : '') + '</span><small>' +
    esc(sum.full ? '← ' + sum.short : tr('patch.empty')) + '</small></span><i class="dot r"></i></div>');
}

function anyPending(paths) {
  for (var i = 0; i < paths.length; i++) if (isPending(paths[i])) return true;
  return false;
}

function outSignalPaths(kind, from, to) {
  var out = [];
  for (var i = from; i <= to; i++) out.push('/outputs/' + kind + '/' + pad2(i) + '/src');
  return out;
}

// The console card: input targets of the active mode, then the output signals.
function consoleCard(m, used) {
  var mode = modeKey(), sw = eff(ROUTSWITCH), base = '/config/routing/' + mode + '/', rows = '';
  rows += '<div class="psec">' + esc(tr('patch.inChannels')) + ' · ' + modeName(mode) +
    '<span class="psec-b"><button type="button" class="btn small' + (sw !== 1 ? ' primary' : '') + '" data-set="' + ROUTSWITCH +
    '" data-v="0">REC</button><button type="button" class="btn small' + (sw === 1 ? ' primary' : '') + '" data-set="' + ROUTSWITCH +
    '" data-v="1">PLAY</button></span></div>';
  var aux = null;
  S.schema.params.forEach(function (p) {
    if (p.section !== 'inputs' || p.path.indexOf(base) !== 0) return;
    if (p.enum === 'IN_AUX') aux = p; else rows += dstRow(p);
  });
  if (aux) rows += dstRow(aux, 'auxin');
  rows += '<div class="psec right">' + esc(tr('fam.out')) + '</div>';
  for (var q = 0; q < 4; q++) {
    var sum = signalSummary('/outputs/main/', [4 * q + 1, 4 * q + 2, 4 * q + 3, 4 * q + 4]), label = 'Out ' + (4 * q + 1) + '-' + (4 * q + 4);
    rows += srcRow('OUT:' + q, label, { used: used['OUT:' + q], editable: true, fam: 'out',
      pending: anyPending(outSignalPaths('main', 4 * q + 1, 4 * q + 4)), locked: outSignalPaths('main', 4 * q + 1, 4 * q + 4).some(lockedHere), second: sum.short || tr('common.offLower'),
      title: label + ': ' + (sum.full || tr('patch.allOff')) + '\n' + tr('patch.outTitle') });
  }
  for (q = 0; q < (mixerIo(m).p16 ? 2 : 0); q++) {
    rows += srcRow('P16:' + q, 'P16 ' + (8 * q + 1) + '-' + (8 * q + 8), { used: used['P16:' + q], editable: true, fam: 'p16', title: tr('patch.p16Title') });
  }
  var auxSum = signalSummary('/outputs/aux/');
  rows += srcRow('auxout', 'Aux Out 1-6', { used: !!auxSum.full, editable: true, fam: 'aux',
    pending: anyPending(outSignalPaths('aux', 1, 6)), locked: outSignalPaths('aux', 1, 6).some(lockedHere), second: auxSum.short || tr('patch.allOffShort'),
    title: 'Aux Out 1-6: ' + (auxSum.full || tr('patch.allOff')) + '\n' + tr('patch.auxOutTitle') });
  return devCard('console', m.label || 'X32', tr('patch.console'), 'accent', 'both', rows);
}

// Output cards: one per output-block group, then the Aux Out jacks.
// Family of the output cards by group id.
var OUT_CARD_FAM = { 'outblocks.aes50a': 'aes50a', 'outblocks.aes50b': 'aes50b', 'outblocks.card': 'card' };

function outputCards(io) {
  var html = sectionGroups('outblocks', function (p) { return outBlockExists(io, p); }).map(function (g) {
    var fam = OUT_CARD_FAM[g.id] || 'local';
    return devCard('out:' + g.id, groupLabel(g.label), '', fam, 'left', g.params.map(function (p) { return dstRow(p); }).join(''));
  }).join('');
  var auxSum = signalSummary('/outputs/aux/');
  var auxLocked = outSignalPaths('aux', 1, 6).some(lockedHere);
  var row = '<div class="prow dst fixed' + (anyPending(outSignalPaths('aux', 1, 6)) ? ' pending' : '') + (auxLocked ? ' locked' : '') +
    '" tabindex="0" role="button" data-target data-pin="auxout" data-fixed="auxout" style="' + famStyle('aux') + '" title="' + esc(tr('patch.auxJackTitle')) +
    '"><i class="dot l"></i><span class="pl"><span>Aux Out 1-' + io.auxOut + (auxLocked ? ' ' + lockSpanHtml() : '') + '</span><small>' + esc(auxSum.short || tr('common.offLower')) + '</small></span></div>';
  if (!io.auxOut) return html;
  return html + devCard('out:auxjack', tr('patch.devAuxOut'), tr('patch.local'), 'aux', 'left', row);
}

function patchLegend() {
  return '<div class="legend">' + ['local', 'aes50a', 'aes50b', 'card', 'user', 'out', 'p16', 'aux'].map(famChip).join(' ') + '</div>';
}

function renderPatch(m) {
  var used = usedPins(), src = '', q, io = mixerIo(m);
  SRC_DEVICES.forEach(function (d) {
    var rows = '', pins = d.pins ? d.pins(io) : [], count = typeof d.n === 'function' ? d.n(io) : d.n;
    if (!d.pins) for (q = 0; q < count; q++) pins.push(d.prefix + ':' + q);
    if (!pins.length) return;
    pins.forEach(function (pin, i) { rows += srcRow(pin, d.label(i, io), { used: used[pin], fam: d.fam }); });
    src += devCard('src:' + d.fam, d.title(), d.sub(io), d.fam, 'right', rows);
  });
  var uin = '', uout = '', routed = routedUserSlots();
  for (q = 0; q < 4; q++) uin += uioRow('in', q, routed);
  for (q = 0; q < 6; q++) uout += uioRow('out', q, routed);
  return '<section class="panel patch-panel"><h2>' + esc(tr('view.patch')) + '</h2><p class="hint">' + esc(tr(COARSE_POINTER.matches ? 'patch.hintTouch' : 'patch.hint')) + '</p>' + unknownModelHtml(m) +
    patchLegend() + '<div class="patch-scroll"><div class="patch" id="patch"><svg class="patch-wires" id="patchWires" data-drawn></svg>' +
    '<div class="pcol side" data-pcol="src" data-drawn>' + src + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="uin">' + devCard('uin', 'User In', 'patch 1:1', 'user', 'both', uin) + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="console">' + consoleCard(m, used) + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="uout">' + devCard('uout', 'User Out', 'patch 1:1', 'user', 'both', uout) + '</div><div class="pgap"></div>' +
    '<div class="pcol side" data-pcol="out" data-drawn>' + outputCards(io) + '</div>' +
    '<svg class="patch-drag" id="patchDrag" data-drawn></svg></div></div></section>';
}

// ---- The cables, drawn over the cards ----

// The colour an element is drawn in (its --c), as a CSS value.
function elColour(el) {
  var m = /--c:\s*([^;]+)/.exec(el.getAttribute('style') || '');
  return m ? m[1].trim() : 'var(--f-other)';
}

var patchQueued = false;
// Redraws the cables at most once per animation frame (scrolling).
function queuePatchDraw() {
  if (patchQueued) return;
  patchQueued = true;
  requestAnimationFrame(function () { patchQueued = false; drawPatch(); });
}

function patchAfterRender() {
  $$('#patch .pcol.side').forEach(function (col) { col.addEventListener('scroll', queuePatchDraw, { passive: true }); });
  drawPatch();
}

window.addEventListener('scroll', function () { if ($('#patch')) queuePatchDraw(); }, { passive: true });

// The element a pin is seen at: the row, or the header of its collapsed card.
function visibleEnd(el) {
  var card = el.closest('.pcard.collapsed');
  return card ? card.querySelector('.pcard-h') : el;
}

// The cables of the patch: [{ s, d, row, src, srcs, dst, pending }] between
// visible elements s and d; row is the source row, whose colour the cable
// takes; srcs are the source pins a cable from a collapsed card stands for.
function patchCables(patch) {
  var srcs = {}, out = [], seen = {};
  $$('.prow.src, .prow.uio', patch).forEach(function (r) { srcs[r.dataset.pin] = r; });
  function add(srcRowEl, dstRowEl, srcName, dstName, pending, locked) {
    var s = visibleEnd(srcRowEl), d = visibleEnd(dstRowEl);
    if (s === d) return;
    if (s !== srcRowEl || d !== dstRowEl) {
      var key = (s !== srcRowEl ? 'card:' + s.dataset.collapse : srcName) + '|' + (d !== dstRowEl ? 'card:' + d.dataset.collapse : dstName);
      var seenCable = seen[key];
      if (seenCable) {
        if (pending) seenCable.pending = true;
        if (locked) seenCable.locked = true;
        if (seenCable.srcs.indexOf(srcName) < 0) seenCable.srcs.push(srcName);
        return;
      }
      seen[key] = { s: s, d: d, row: srcRowEl, src: srcName, srcs: [srcName], dst: dstName, pending: pending, locked: locked };
      out.push(seen[key]);
      return;
    }
    out.push({ s: s, d: d, row: srcRowEl, src: srcName, srcs: [srcName], dst: dstName, pending: pending, locked: locked });
  }
  $$('.prow.dst', patch).forEach(function (row) {
    var pend = row.classList.contains('pending'), locked = row.classList.contains('locked');
    (row.dataset.pin || '').split(' ').forEach(function (pin) {
      if (pin && srcs[pin]) add(srcs[pin], row, pin, row.dataset.path || row.dataset.fixed, pend, locked);
    });
  });
  $$('.prow.uio', patch).forEach(function (row) {
    var pend = row.classList.contains('pending'), locked = row.classList.contains('locked');
    (row.dataset.inpins || '').split(' ').forEach(function (pin) {
      if (pin && srcs[pin]) add(srcs[pin], row, pin, row.dataset.pin, pend, locked);
    });
  });
  return out;
}

// Centre of an element's dot (side 'r' or 'l'; an element with one dot uses
// it), relative to the patch, kept inside the visible part of a scrolling column.
function dotPoint(el, side, origin, cache) {
  var key = side, hit = cache.get(el);
  if (hit && hit[key]) return hit[key];
  var dot = el.querySelector(':scope > .dot.' + side) || el.querySelector(':scope > .dot');
  var r = (dot || el).getBoundingClientRect();
  var x = dot ? r.left + r.width / 2 : (side === 'r' ? r.right : r.left), y = r.top + r.height / 2;
  var col = el.closest('.pcol.side');
  if (col) {
    var cr = col.getBoundingClientRect();
    y = Math.max(cr.top + 6, Math.min(cr.bottom - 6, y));
  }
  var pt = { x: x - origin.left, y: y - origin.top };
  if (!hit) { hit = {}; cache.set(el, hit); }
  hit[key] = pt;
  return pt;
}

// Source pins of output signals, whose cables carry a tap point.
var TAP_PIN = /^(OUT|P16):\d$|^auxout$/;

// Draws every cable of the Connections view.
function drawPatch() {
  var patch = document.getElementById('patch'), svg = document.getElementById('patchWires');
  if (!patch || !svg) return;
  var con = $('[data-pcol="console"]', patch), height;
  if (con && !$('.pcard.collapsed', con)) height = con.offsetHeight;
  else height = Math.max(320, window.innerHeight - patch.getBoundingClientRect().top - 40);
  $$('.pcol.side', patch).forEach(function (col) { col.style.maxHeight = height + 'px'; });
  var origin = patch.getBoundingClientRect(), cache = new Map(), tapTitle = esc(tr('patch.tapClick')), html = '';
  patchCables(patch).forEach(function (c) {
    var d = wirePath(dotPoint(c.s, 'r', origin, cache), dotPoint(c.d, 'l', origin, cache));
    html += '<path class="wire' + (c.pending ? ' pending' : '') + (c.locked ? ' locked' : '') + '" d="' + d + '" style="stroke:' + elColour(c.row) +
      '" data-src="' + esc(c.src) + '" data-dst="' + esc(c.dst) + '"/>';
    // Output cables open their tap points, also when drawn from a collapsed card.
    var taps = c.srcs.filter(function (pin) { return TAP_PIN.test(pin); });
    if (taps.length) {
      html += '<path class="wire-hit" d="' + d + '" data-tappin="' + esc(taps.join(' ')) + '"><title>' + tapTitle + '</title></path>';
    }
  });
  // Cables that did not move are not drawn again.
  drawInto(svg, html);
}

VIEWS.patch = {
  render: function (m) { return renderPatch(m); },
  after: function () { patchAfterRender(); },
  resize: function () { drawPatch(); },
};
