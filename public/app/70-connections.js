// ---- Connections view: pins, summaries and usage of the patch bay ----
// A pin names one block of one kind of source ("AN:0" = local inputs 1-8,
// "OUT:1" = output signals 5-8, "UIN:2" = User In 17-24 …). The drawing and the
// mouse handling are in 80-patch-view.js and 81-patch-input.js; the slot editor
// (72-74) shares the helpers here.

// Block size of the pins of each prefix.
var PIN_SIZE = { AN: 8, A: 8, B: 8, CARD: 8, OUT: 4, P16: 8, UIN: 8, UOUT: 8 };
var PIN_FAM = { AN: 'local', A: 'aes50a', B: 'aes50b', CARD: 'card', OUT: 'out', P16: 'p16', UIN: 'user', UOUT: 'user', auxloc: 'aux', auxout: 'aux' };

function pinFam(pin) {
  return PIN_FAM[String(pin).split(':')[0]] || 'other';
}

// Pins of a block label of a value list ("OUT1-8" → OUT:0 and OUT:1).
function pinsFor(enumName, label) {
  if (!label || label === 'OFF') return [];
  if (enumName === 'IN_AUX' && /^AUX/.test(label)) return ['auxloc'];
  if (/^auxin/i.test(label)) return ['auxloc'];
  if (/^AUX/.test(label)) return ['auxout'];
  var m = /^(UOUT|UIN|CARD|OUT|P16|AN|A|B) ?(\d+)-(\d+)/.exec(label);
  if (!m) return [];
  var size = PIN_SIZE[m[1]], out = [];
  for (var q = Math.floor((m[2] - 1) / size); q <= Math.floor((m[3] - 1) / size); q++) out.push(m[1] + ':' + q);
  return out;
}

// Pin of the source of one User slot ("AN5" → AN:0, "AuxIn3" → auxloc), or null.
function chanPin(label) {
  if (!label) return null;
  if (/^AuxIn\d/.test(label)) return 'auxloc';
  if (/^AUX\d/.test(label) || /^Monitor/.test(label)) return 'auxout';
  var m = /^(CARD|OUT|P16|AN|A|B) ?(\d+)$/.exec(label);
  return m ? m[1] + ':' + Math.floor((m[2] - 1) / PIN_SIZE[m[1]]) : null;
}

// Pins of every option of a value list, computed once per list.
var pinCache = {};
function optionPins(enumName) {
  if (!pinCache[enumName]) pinCache[enumName] = enumOf(enumName).map(function (l) { return pinsFor(enumName, l); });
  return pinCache[enumName];
}

// Options of a parameter whose pins include the pin.
function pinCandidates(path, pin) {
  var p = paramOf(path), out = [];
  if (!p || !p.enum) return out;
  optionPins(p.enum).forEach(function (pins, i) { if (pins.indexOf(pin) >= 0) out.push(i); });
  return out;
}

function userPath(kind, k) { return '/config/userrout/' + kind + '/' + pad2(k); }

// Effective option label of a User slot's source, or undefined.
function userSrcLabel(kind, k) { return effLabel(userPath(kind, k)); }

// Blocks of 8 User slots: runs of consecutive sources, e.g. "AN1-4, A9, OUT3-4".
// Returns { full, short } (full '' when no slot has a source).
function userBlockSummary(kind, q) {
  var runs = [];
  for (var k = 8 * q + 1; k <= 8 * q + 8; k++) {
    var label = userSrcLabel(kind, k);
    if (!label || label === 'OFF') { runs.push(null); continue; }
    var m = /^(.*?)( ?)(\d+)$/.exec(label), last = runs[runs.length - 1];
    if (m && last && last.text === m[1] && last.blank === m[2] && last.e + 1 === +m[3]) { last.e++; continue; }
    runs.push(m ? { text: m[1], blank: m[2], s: +m[3], e: +m[3] } : { label: label });
  }
  var full = runs.filter(Boolean).map(function (r) {
    if (r.label) return r.label;
    return r.text + r.blank + r.s + (r.e > r.s ? '-' + r.e : '');
  }).join(', ');
  return { full: full, short: full.length > 24 ? full.slice(0, 23) + '…' : full };
}

// Signals of the outputs under a path prefix ("/outputs/main/"), optionally
// only the listed positions (counted from 1). Returns { full, short }, '' when
// no output has a signal.
function signalSummary(prefix, only) {
  var list = S.schema.params.filter(function (p) {
    return p.path.indexOf(prefix) === 0 && /\/src$/.test(p.path);
  });
  var runs = [];
  list.forEach(function (p, i) {
    if (only && only.indexOf(i + 1) < 0) return;
    var v = eff(p.path);
    if (!v) return;
    var last = runs[runs.length - 1];
    if (last && last.v === v && last.e === i) { last.e = i + 1; return; }
    runs.push({ v: v, s: i + 1, e: i + 1, label: optLabel(p, v), opt: enumOf(p.enum)[v] });
  });
  var full = runs.map(function (r) {
    return r.s + (r.e > r.s ? '-' + r.e : '') + ' ← ' + r.label;
  }).join(', ');
  var labels = [];
  runs.forEach(function (r) { if (labels.indexOf(r.opt) < 0) labels.push(r.opt); });
  var short = runs.length ? '← ' + mergeNumbered(labels).join(', ') : '';
  return { full: full, short: short.length > 30 ? short.slice(0, 29) + '…' : short };
}

// "MixBus 01", "MixBus 02", "MixBus 03" → "MixBus 01-03" (runs of consecutive
// numbers after the same text merge).
function mergeNumbered(labels) {
  var out = [], run = null;
  labels.forEach(function (l) {
    var m = /^(.*?)(\d+)$/.exec(l || '');
    if (m && run && run.text === m[1] && +run.last + 1 === +m[2]) { run.last = m[2]; return; }
    if (run) out.push(runText(run));
    run = m ? { text: m[1], first: m[2], last: m[2] } : { label: l };
  });
  if (run) out.push(runText(run));
  return out;
}
function runText(r) {
  if (r.label !== undefined) return String(r.label);
  return r.text + r.first + (r.last !== r.first ? '-' + r.last : '');
}

// Where User slot k of a prefix (UIN or UOUT) is used, as a list of
// { text, path }: the input blocks of the active mode and the output blocks
// whose effective label covers the slot.
function userSlotUses(prefix, k) {
  var re = new RegExp('^' + prefix + '(\\d+)-(\\d+)'), mode = '/config/routing/' + modeKey() + '/', out = [];
  S.schema.params.forEach(function (p) {
    if (p.section === 'inputs' ? p.path.indexOf(mode) !== 0 || p.path === ROUTSWITCH : p.section !== 'outblocks') return;
    var m = re.exec(effLabel(p.path) || '');
    if (!m || k < +m[1] || k > +m[2]) return;
    out.push({ text: portSlotName(p.label, k - m[1]), path: p.path });
  });
  return out;
}

// One channel of a port or block label: "AES50-A 1-8" at offset 2 → "AES50-A 3";
// a label without a range gets the channel number appended.
function portSlotName(label, off) {
  var r = /^(.*?)\s*(\d+)-(\d+)$/.exec(label || '');
  return r ? r[1] + ' ' + (+r[2] + off) : (label || '') + ' ' + (off + 1);
}

// User slots that a block uses: { 'UIN5': true, 'UOUT12': true, … }.
function routedUserSlots() {
  var out = {}, mode = '/config/routing/' + modeKey() + '/';
  S.schema.params.forEach(function (p) {
    if (p.section === 'inputs' ? p.path.indexOf(mode) !== 0 : p.section !== 'outblocks') return;
    var m = /^(UIN|UOUT)(\d+)-(\d+)/.exec(effLabel(p.path) || '');
    if (m) for (var k = +m[2]; k <= +m[3]; k++) out[m[1] + k] = true;
  });
  return out;
}

// Pins in use: those of the effective labels of every output block and of the
// active mode's input blocks, plus the single-channel pins of the User slots.
function usedPins() {
  var used = {}, mode = '/config/routing/' + modeKey() + '/';
  S.schema.params.forEach(function (p) {
    var inMode = p.section === 'inputs' && p.path.indexOf(mode) === 0;
    if (inMode || p.section === 'outblocks') {
      pinsFor(p.enum, effLabel(p.path)).forEach(function (pin) { used[pin] = true; });
    } else if (p.section === 'user') {
      var pin = chanPin(effLabel(p.path));
      if (pin) used[pin] = true;
    }
  });
  return used;
}

// Output signal paths behind a source pin that has taps: OUT:q → Out 4q+1…4q+4,
// P16:q → P16 8q+1…8q+8, auxout → Aux Out 1-6.
function tapOutputs(pin) {
  var m = /^(OUT|P16):(\d)$/.exec(pin), paths = [], i;
  if (m && m[1] === 'OUT') for (i = 4 * m[2] + 1; i <= 4 * m[2] + 4; i++) paths.push('/outputs/main/' + pad2(i) + '/src');
  else if (m) for (i = 8 * m[2] + 1; i <= 8 * m[2] + 8; i++) paths.push('/outputs/p16/' + pad2(i) + '/src');
  else if (pin === 'auxout') for (i = 1; i <= 6; i++) paths.push('/outputs/aux/' + pad2(i) + '/src');
  return paths.filter(function (p) { return S.params[p] && S.params[p.replace(/\/src$/, '/pos')]; });
}
