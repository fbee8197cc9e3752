// ---- Patch sheet: the inputs, outputs and stage boxes of a console as lists ----
// The lists are built as plain rows from a mixer's values (the read ones, or
// the effective ones with the pending changes), then drawn as tables; the
// printing and the CSV files (86-sheet-export.js) use the same rows.

// Reads mixer id's values: the console's, or with its pending changes (and a
// viewer's preview) on top.
function sheetReader(id, withPending) {
  return withPending ? function (path) { return eff(path, id); } : function (path) { return curVal(path, id); };
}

// A read name of the console, trimmed ('' when none).
function sheetName(path, id) {
  var v = curVal(path, id);
  return typeof v === 'string' ? v.trim() : '';
}

// ---- Inputs: channels 1-32 and Aux In 1-8 with their source and jack ----

function sheetInputs(id, get) {
  return S.schema.params.filter(function (p) { return p.section === 'channels'; }).map(function (p) {
    var v = get(p.path), origin = resolvePhysical(v, get);
    return {
      key: p.path, no: p.label, name: p.nameRef ? sheetName(p.nameRef, id) : '',
      source: optLabel(p, v, id), jack: origin.text, ref: origin.jack, fam: origin.fam,
    };
  });
}

// ---- Outputs: every physical port with the signal it carries ----

var TAPLESS = { tap: '' };

// The signal of an output (its /src path) with the tap point when it has one.
function sheetOutSignal(srcPath, via, id, get) {
  var v = get(srcPath), tapPath = srcPath.replace(/\/src$/, '/pos'), tap = '';
  if (S.params[tapPath]) {
    var t = TAPS[get(tapPath)];
    tap = t ? t.name : '—';
  }
  return { via: via, signal: optLabel(srcPath, v, id), fam: valFam(srcPath, v), tap: tap };
}

function outSrcPath(kind, n) { return '/outputs/' + kind + '/' + pad2(n) + '/src'; }

// What one single-channel source label carries ("AN5", "OUT3", "P16 2",
// "AUX4", "AuxIn1", "TB int", "Monitor L", a User slot …); `via` lists the
// routing steps passed so far, from the port towards the source.
function sheetSlotSignal(label, via, id, get) {
  var m = /^(AN|A|B|CARD|OUT|P16 |AUX|AuxIn|UIN|UOUT)(\d+)$/.exec(label || ''), n = m ? +m[2] : 0;
  var plain = function (text, fam) { return Object.assign({ via: via, signal: text, fam: fam }, TAPLESS); };
  if (label === undefined) return plain('—', 'off');
  if (!m) {
    if (label === 'OFF') return plain(tr('common.off'), 'off');
    if (/^TB /.test(label)) return plain('Talkback ' + label.slice(3), 'monitor');
    return plain(label, /^(Monitor|Talkback)/.test(label) ? 'monitor' : 'other');
  }
  var prefix = m[1].trim();
  if (JACK_FAM[prefix]) return plain(jackName(prefix, n), JACK_FAM[prefix]);
  if (prefix === 'AuxIn') return plain(tr('phys.auxInJack', { k: n }), 'aux');
  if (prefix === 'OUT') return sheetOutSignal(outSrcPath('main', n), via.concat(['Out ' + n]), id, get);
  if (prefix === 'P16') return sheetOutSignal(outSrcPath('p16', n), via.concat(['P16 ' + n]), id, get);
  if (prefix === 'AUX') return sheetOutSignal(outSrcPath('aux', n), via.concat(['Aux Out ' + n]), id, get);
  if (prefix === 'UIN') {
    var o = userInOrigin(n, get);
    return plain(o.text, o.fam);
  }
  // A User Out slot: its own source, once (a slot cannot feed another slot).
  var slot = userPath('out', n), sv = get(slot);
  var slotLabel = sv === undefined || sv === null ? undefined : enumOf('USER_OUT')[sv];
  if (/^UOUT/.test(slotLabel || '')) return plain(slotLabel, 'other');
  return sheetSlotSignal(slotLabel, via.concat(['User Out ' + n]), id, get);
}

// What channel `o` (from 0) of an output block label carries: "OUT1-4" at 2
// is Out 3; past the range, "…/Mon" gives Monitor L and R, "…/TB" Talkback.
function sheetBlockSignal(label, o, id, get) {
  var m = /^(AN|A|B|CARD|OUT|P16 |AUX|AuxIn|UOUT|UIN)(\d+)-(\d+)(.*)$/.exec(label || '');
  if (!m) return sheetSlotSignal(label, [], id, get);
  var n = +m[2] + o;
  if (n <= +m[3]) return sheetSlotSignal(m[1] + n, [], id, get);
  var extra = n - m[3] - 1;
  if (m[4] === '/Mon') return sheetSlotSignal(extra ? 'Monitor R' : 'Monitor L', [], id, get);
  if (m[4] === '/TB') return sheetSlotSignal('Talkback', [], id, get);
  return sheetSlotSignal('#' + n, [], id, get);
}

// The output ports in the order of the console's back panel: the block-routed
// ports (XLR, AES50-A, AES50-B, card), then P16, Aux Out and AES/EBU.
function sheetOutputs(id, get) {
  var rows = [], io = mixerIo(mixerById(id)), xlr;
  S.schema.params.forEach(function (p) {
    if (p.section !== 'outblocks') return;
    var label = effLabel(p.path, get);
    for (var o = 0; o < (p.size || 0); o++) {
      if ((xlr = xlrBlockStart(p)) !== null && !hasSocket(io, 'XLR', xlr + o)) continue;
      rows.push(Object.assign({ key: p.path + '#' + o, port: portSlotName(p.label, o) }, sheetBlockSignal(label, o, id, get)));
    }
  });
  ['p16', 'aux', 'aes'].forEach(function (kind) {
    S.schema.params.forEach(function (p) {
      if (p.tapOf || p.path.indexOf('/outputs/' + kind + '/') !== 0 || !outSignalExists(io, p.path)) return;
      rows.push(Object.assign({ key: p.path, port: p.label }, sheetOutSignal(p.path, [], id, get)));
    });
  });
  return rows;
}

// ---- Stage boxes: each jack that feeds a channel, by input block ----

var STAGE_BLOCKS = ['AN', 'A', 'B', 'CARD', 'AUX'];

function stageBlockName(prefix) {
  if (prefix === 'AN') return tr('phys.local');
  if (prefix === 'A') return 'AES50-A';
  if (prefix === 'B') return 'AES50-B';
  if (prefix === 'CARD') return tr('phys.card');
  return 'Aux In';
}

function sheetStage(inputs, io) {
  var byJack = {};
  inputs.forEach(function (r) {
    if (!r.ref || !hasSocket(io, r.ref.prefix === 'AUX' ? 'AuxIn' : r.ref.prefix, r.ref.n)) return;
    var k = r.ref.prefix + ':' + r.ref.n;
    var row = byJack[k] || (byJack[k] = {
      key: k, rank: STAGE_BLOCKS.indexOf(r.ref.prefix), n: r.ref.n, block: stageBlockName(r.ref.prefix),
      jack: r.ref.prefix === 'AUX' ? 'Aux In ' + r.ref.n : jackName(r.ref.prefix, r.ref.n), feeds: [],
    });
    row.feeds.push({ no: r.no, name: r.name });
  });
  return Object.keys(byJack).map(function (k) { return byJack[k]; })
    .sort(function (a, b) { return a.rank - b.rank || a.n - b.n; });
}

// A channel a jack feeds: "Ch 05 · Kick", or "Ch 05" without a name.
function feedText(f) { return f.no + (f.name ? ' · ' + f.name : ''); }

// ---- The three lists of a mixer ----

// { inputs, outputs, stage, mode }; with `withPending`, rows that the pending
// changes alter carry changed: true.
function sheetModel(id, withPending) {
  var get = sheetReader(id, withPending);
  var inputs = sheetInputs(id, get);
  var io = mixerIo(mixerById(id));
  var model = { inputs: inputs, outputs: sheetOutputs(id, get), stage: sheetStage(inputs, io), mode: modeName(modeKey(get)) };
  if (withPending) {
    var readGet = sheetReader(id, false), readInputs = sheetInputs(id, readGet);
    var read = { inputs: readInputs, outputs: sheetOutputs(id, readGet), stage: sheetStage(readInputs, io) };
    ['inputs', 'outputs', 'stage'].forEach(function (t) { markChanged(model[t], read[t], SHEET_TABLES[t]); });
    model.modeChanged = model.mode !== modeName(modeKey(readGet));
  }
  return model;
}

function markChanged(rows, readRows, table) {
  var before = {};
  readRows.forEach(function (r) { before[r.key] = rowTexts(table, r).join('\n'); });
  rows.forEach(function (r) { r.changed = before[r.key] !== rowTexts(table, r).join('\n'); });
}

// The columns of each table: the dictionary key of the heading and the text
// of a row's cell. Screen, print and CSV show the same cells.
var SHEET_TABLES = {
  inputs: [
    { head: 'sheet.no', cell: function (r) { return r.no; }, cls: 'lab' },
    { head: 'common.name', cell: function (r) { return r.name; } },
    { head: 'ch.source', cell: function (r) { return r.source; } },
    { head: 'sp.physJack', cell: function (r) { return r.jack; }, fam: true },
  ],
  outputs: [
    { head: 'sheet.port', cell: function (r) { return r.port; }, cls: 'lab' },
    { head: 'outs.signal', cell: function (r) { return r.signal; }, fam: true },
    { head: 'sheet.tap', cell: function (r) { return r.tap; } },
    { head: 'sheet.via', cell: function (r) { return r.via.slice().reverse().join(' → '); } },
  ],
  stage: [
    { head: 'sheet.block', cell: function (r) { return r.block; } },
    { head: 'sheet.jack', cell: function (r) { return r.jack; }, cls: 'lab' },
    { head: 'sheet.feeds', cell: function (r) { return r.feeds.map(feedText).join('; '); }, lines: function (r) { return r.feeds.map(feedText); } },
  ],
};

function rowTexts(table, r) {
  return table.map(function (c) { return c.cell(r); });
}

// ---- Drawing ----

function sheetTableHtml(name, rows) {
  var cols = SHEET_TABLES[name];
  var head = cols.map(function (c) { return '<th>' + esc(tr(c.head)) + '</th>'; }).join('');
  var body = rows.map(function (r) {
    var cells = cols.map(function (c, i) {
      var inner = c.lines ? c.lines(r).map(function (l) { return '<div>' + esc(l) + '</div>'; }).join('') : esc(c.cell(r));
      if (c.fam) inner = '<span class="sheet-fam ' + famClass(r.fam) + '">' + inner + '</span>';
      if (i === 0 && r.changed) inner = '<span class="sheet-mark" title="' + esc(tr('sheet.changed')) + '">✱</span> ' + inner;
      if (i === 0) inner += lockMarkHtml(String(r.key).split('#')[0]);
      return '<td' + (c.cls ? ' class="' + c.cls + '"' : '') + '>' + inner + '</td>';
    }).join('');
    return chunk('<tr' + (r.changed ? ' class="changed"' : '') + '>' + cells + '</tr>');
  }).join('');
  var empty = rows.length ? '' : '<tr><td colspan="' + cols.length + '" class="muted">' + esc(tr('sheet.noRows')) + '</td></tr>';
  return '<div class="sheet-wrap"><table class="sheet sheet-' + name + '"><thead><tr>' + head + '</tr></thead><tbody>' +
    body + empty + '</tbody></table></div>';
}

function sheetTime(text) {
  var d = text ? new Date(text) : null;
  if (!d || isNaN(d.getTime())) return tr('mixer.never');
  return d.toLocaleString(I18N.locale());
}

// The header of a console's sheet: label, model, address, last scan, and
// whether the lists (none without a model) are the console's values or
// include the pending changes.
function sheetHeadHtml(m, model, withPending) {
  var facts = [];
  if (m.info && m.info.model) facts.push(modelNameOf(m.info.model));
  facts.push('IP ' + m.ip + (m.port && m.port !== DEFAULT_OSC_PORT ? ':' + m.port : ''));
  facts.push(tr('sheet.scanned', { t: sheetTime(m.lastScan) }));
  if (!m.online) facts.push('Offline');
  var state = withPending ? tr('sheet.withPending') : tr('sheet.readValues');
  return '<header class="sheet-head"><h1>' + esc(mixerName(m)) + '</h1><p class="sheet-meta">' + esc(facts.join(' · ')) + '</p>' +
    (model ? '<p class="sheet-state' + (withPending ? ' pending' : '') + '">' + esc(state) + '</p>' : '') + '</header>';
}

function sheetPartHtml(name, title, extra, rows, buttons) {
  var csv = buttons ? ' <button type="button" class="btn small sheet-csv" data-act="csv-' + name + '">CSV</button>' : '';
  return chunk('<section class="sheet-part"><h2>' + esc(title) + (extra ? ' <small>' + esc(extra) + '</small>' : '') + csv + '</h2>' +
    sheetTableHtml(name, rows) + '</section>');
}

// One console's sheet; `buttons` adds the CSV buttons (not in the print of
// every console).
function sheetConsoleHtml(m, withPending, buttons) {
  if (neverRead(m)) {
    var why = m.online ? tr('empty.notRead') : tr('empty.noReply', { ip: m.ip });
    return '<section class="sheet-console" data-mixer-sheet="' + esc(m.id) + '">' +
      sheetHeadHtml(m, null, false) + '<p class="sheet-none">' + esc(why) + '</p></section>';
  }
  var model = sheetModel(m.id, withPending);
  var mode = tr('sheet.mode', { m: model.mode }) + (model.modeChanged ? ' ✱' : '');
  return '<section class="sheet-console" data-mixer-sheet="' + esc(m.id) + '">' + sheetHeadHtml(m, model, withPending) +
    sheetPartHtml('inputs', tr('sheet.inputs'), mode, model.inputs, buttons) +
    sheetPartHtml('outputs', tr('sheet.outputs'), '', model.outputs, buttons) +
    sheetPartHtml('stage', tr('sheet.stage'), mode, model.stage, buttons) +
    (withPending ? '<p class="hint sheet-legend">✱ ' + esc(tr('sheet.changed')) + '</p>' : '') + '</section>';
}

function sheetControlsHtml() {
  return '<div class="sheet-controls"><label class="sheet-switch"><input type="checkbox" data-sheet-pending' +
    (S.sheetPending ? ' checked' : '') + '> ' + esc(tr('sheet.includePending')) + '</label>' +
    '<span class="spacer"></span><button type="button" class="btn" data-act="print">' + esc(tr('sheet.print')) + '</button>' +
    '<button type="button" class="btn" data-act="print-all">' + esc(tr('sheet.printAll')) + '</button></div>';
}

VIEWS.sheet = {
  // The header shows the console's status: drawn again on "status" events.
  showsStatus: true,
  render: function (m) {
    return sheetControlsHtml() + sheetConsoleHtml(m, S.sheetPending, true);
  },
};

action('sheetPending', { on: 'change', sel: '[data-sheet-pending]', run: function (el) {
  update({ type: 'sheetPending', on: el.checked });
} });
