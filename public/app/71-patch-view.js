// ---- Connections view: the patch bay's cards and rows ----
// Sources on the left, User In, the console, User Out and the output ports on
// the right; the cables are drawn over it by drawPatch (72-patch-input.js).

var SRC_DEVICES = [
  { key: 'Wejścia lokalne', title: function () { return tr('patch.devLocal'); }, sub: function () { return 'XLR AN 1-32'; },
    fam: 'local', prefix: 'AN', n: 4, label: function (q) { return 'AN ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { key: 'AES50-A', title: function () { return 'AES50-A'; }, sub: function () { return 'stagebox / DL'; },
    fam: 'aes50a', prefix: 'A', n: 6, label: function (q) { return 'A ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { key: 'AES50-B', title: function () { return 'AES50-B'; }, sub: function () { return 'stagebox / DL'; },
    fam: 'aes50b', prefix: 'B', n: 6, label: function (q) { return 'B ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { key: 'Karta', title: function () { return tr('phys.card'); }, sub: function () { return cardName(); },
    fam: 'card', prefix: 'CARD', n: 4, label: function (q) { return tr('phys.card') + ' ' + (8 * q + 1) + '-' + (8 * q + 8); } },
  { key: 'Aux In (gniazda)', title: function () { return tr('patch.devAuxIn'); }, sub: function () { return tr('patch.local'); },
    fam: 'aux', pins: ['auxloc'], label: function () { return 'Aux In 1-6'; } },
];

// The set of collapsed card keys (kept in S.collapsed, stored under vldr.collapsed).
function patchCollapsed() {
  if (!(S.collapsed instanceof Set)) S.collapsed = new Set(store.get('vldr.collapsed', []));
  return S.collapsed;
}

// A card: header with the collapse toggle and header pins (shown only while
// collapsed), then its rows. sides: 'left', 'right' or 'both'.
function devCard(key, title, sub, fam, sides, rows) {
  var shut = patchCollapsed().has(key);
  var pinL = sides !== 'right' ? '<i class="dot l"></i>' : '', pinR = sides !== 'left' ? '<i class="dot r"></i>' : '';
  var style = fam === 'accent' ? '--c:var(--accent)' : famStyle(fam);
  return '<div class="pcard' + (shut ? ' collapsed' : '') + '" data-card="' + esc(key) + '" style="' + style + '">' +
    '<div class="pcard-h" data-collapse="' + esc(key) + '" title="' + esc(tr(shut ? 'patch.expand' : 'patch.collapse')) + '">' +
    pinL + '<span class="tw">' + (shut ? '▸' : '▾') + '</span><b>' + esc(title) + '</b>' +
    (sub ? '<small>' + esc(sub) + '</small>' : '') + pinR + '</div>' +
    '<div class="pcard-b">' + rows + '</div></div>';
}

// A source row: a pin on its right edge.
function srcRow(pin, label, o) {
  o = o || {};
  var cls = 'prow src' + (o.used ? ' used' : '') + (o.editable ? ' editable' : '') + (o.pending ? ' pending' : '');
  return '<div class="' + cls + '" data-pin="' + esc(pin) + '" style="' + famStyle(o.fam || pinFam(pin)) + '" title="' +
    esc(o.title || tr('patch.dragToTarget')) + '"><span class="pl"><span>' + esc(label) + '</span>' +
    (o.second ? '<small>' + esc(o.second) + '</small>' : '') + '</span><i class="dot r"></i></div>';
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
  var fam = pins.length ? pinFam(pins[0]) : 'off';
  return '<div class="prow dst' + (extraCls ? ' ' + extraCls : '') + (isPending(p.path) ? ' pending' : '') + '" data-target data-path="' +
    esc(p.path) + '" data-pin="' + esc(pins.join(' ')) + '" style="' + famStyle(fam) + '" title="' + esc(tr('patch.dstTitle')) +
    '"><i class="dot l"></i><span class="pl"><span>' + esc(name) + '</span><small>← ' + esc(label) + '</small></span></div>';
}

// A User In / User Out block row: pins on both edges.
function uioRow(kind, q, routedSlots) {
  var name = (kind === 'in' ? 'User In ' : 'User Out ') + (8 * q + 1) + '-' + (8 * q + 8);
  var inPins = [], used = false, routed = false, pending = false, prefix = kind === 'in' ? 'UIN' : 'UOUT';
  for (var k = 8 * q + 1; k <= 8 * q + 8; k++) {
    var label = userSrcLabel(kind, k), pin = chanPin(label);
    if (label && label !== 'OFF') used = true;
    if (pin && inPins.indexOf(pin) < 0) inPins.push(pin);
    if (isPending(userPath(kind, k))) pending = true;
    if (routedSlots[prefix + k]) routed = true;
  }
  var sum = userBlockSummary(kind, q);
  var cls = 'prow uio editable' + (used ? ' used' : '') + (routed ? ' routed' : '') + (pending ? ' pending' : '');
  var title = name + '\n' + tr('patch.uioTitle', { src: sum.full || tr('common.none') });
  return '<div class="' + cls + '" data-pin="' + prefix + ':' + q + '" data-inpins="' + esc(inPins.join(' ')) + '" style="' +
    famStyle('user') + '" title="' + esc(title) + '"><i class="dot l"></i><span class="pl"><span>' + esc(name) + '</span><small>' +
    esc(sum.full ? '← ' + sum.short : tr('patch.empty')) + '</small></span><i class="dot r"></i></div>';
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
      pending: anyPending(outSignalPaths('main', 4 * q + 1, 4 * q + 4)), second: sum.short || tr('common.offLower'),
      title: label + ': ' + (sum.full || tr('patch.allOff')) + '\n' + tr('patch.outTitle') });
  }
  for (q = 0; q < 2; q++) {
    rows += srcRow('P16:' + q, 'P16 ' + (8 * q + 1) + '-' + (8 * q + 8), { used: used['P16:' + q], editable: true, fam: 'p16', title: tr('patch.p16Title') });
  }
  var auxSum = signalSummary('/outputs/aux/');
  rows += srcRow('auxout', 'Aux Out 1-6', { used: !!auxSum.full, editable: true, fam: 'aux',
    pending: anyPending(outSignalPaths('aux', 1, 6)), second: auxSum.short || tr('patch.allOffShort'),
    title: 'Aux Out 1-6: ' + (auxSum.full || tr('patch.allOff')) + '\n' + tr('patch.auxOutTitle') });
  return devCard('console', m.label || 'X32', tr('patch.console'), 'accent', 'both', rows);
}

// Output cards: one per output-block group, then the Aux Out jacks.
function outputCards() {
  var groups = [], byName = {};
  S.schema.params.forEach(function (p) {
    if (p.section !== 'outblocks') return;
    if (!byName[p.group]) { byName[p.group] = []; groups.push(p.group); }
    byName[p.group].push(p);
  });
  var html = groups.map(function (g) {
    var fam = /^AES50-A/.test(g) ? 'aes50a' : /^AES50-B/.test(g) ? 'aes50b' : /^Karta/.test(g) ? 'card' : 'local';
    return devCard('out:' + g, groupLabel(g), '', fam, 'left', byName[g].map(function (p) { return dstRow(p); }).join(''));
  }).join('');
  var auxSum = signalSummary('/outputs/aux/');
  var row = '<div class="prow dst fixed' + (anyPending(outSignalPaths('aux', 1, 6)) ? ' pending' : '') +
    '" data-target data-pin="auxout" data-fixed="auxout" style="' + famStyle('aux') + '" title="' + esc(tr('patch.auxJackTitle')) +
    '"><i class="dot l"></i><span class="pl"><span>Aux Out 1-6</span><small>' + esc(auxSum.short || tr('common.offLower')) + '</small></span></div>';
  return html + devCard('out:auxjack', tr('patch.devAuxOut'), tr('patch.local'), 'aux', 'left', row);
}

function patchLegend() {
  return '<div class="legend">' + ['local', 'aes50a', 'aes50b', 'card', 'user', 'out', 'p16', 'aux'].map(famChip).join(' ') + '</div>';
}

function renderPatch(m) {
  var used = usedPins(), src = '', q;
  SRC_DEVICES.forEach(function (d) {
    var rows = '', pins = d.pins || [];
    if (!d.pins) for (q = 0; q < d.n; q++) pins.push(d.prefix + ':' + q);
    pins.forEach(function (pin, i) { rows += srcRow(pin, d.label(i), { used: used[pin], fam: d.fam }); });
    src += devCard('src:' + d.key, d.title(), d.sub(), d.fam, 'right', rows);
  });
  var uin = '', uout = '', routed = routedUserSlots();
  for (q = 0; q < 4; q++) uin += uioRow('in', q, routed);
  for (q = 0; q < 6; q++) uout += uioRow('out', q, routed);
  return '<section class="panel patch-panel"><h2>' + esc(tr('view.patch')) + '</h2><p class="hint">' + esc(tr('patch.hint')) + '</p>' +
    patchLegend() + '<div class="patch-scroll"><div class="patch" id="patch"><svg class="patch-wires" id="patchWires"></svg>' +
    '<div class="pcol side" data-pcol="src">' + src + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="uin">' + devCard('uin', 'User In', 'patch 1:1', 'user', 'both', uin) + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="console">' + consoleCard(m, used) + '</div><div class="pgap"></div>' +
    '<div class="pcol" data-pcol="uout">' + devCard('uout', 'User Out', 'patch 1:1', 'user', 'both', uout) + '</div><div class="pgap"></div>' +
    '<div class="pcol side" data-pcol="out">' + outputCards() + '</div>' +
    '<svg class="patch-drag" id="patchDrag"></svg></div></div></section>';
}

VIEWS.patch = {
  render: function (m) { return renderPatch(m); },
  after: function () { patchAfterRender(); },
  resize: function () { drawPatch(); },
};
