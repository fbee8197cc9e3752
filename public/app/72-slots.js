// ---- Slot editor: what each editor edits ----
// One dialog edits a row of single-channel slots: a User In or User Out block,
// the output signals Out 1-16, Aux Out 1-6, or Aux In 1-6. slotDesc turns the
// open editor (S.userModal) into a descriptor that the rendering
// (73-slot-view.js) and the input handling (74-slot-input.js) work from.

// Group key of a source label: without its trailing number or word.
function srcKey(label) {
  var m = /^(.*?)\s?(\d+|int|ext|L|R)$/.exec(label || '');
  return m && m[1] ? m[1] : (label || '');
}
function srcShort(label) {
  var m = /^(.*?)\s?(\d+|int|ext|L|R)$/.exec(label || '');
  return m && m[1] ? m[2] : (label || '');
}

// Options of a value list except 0, in runs of one group key:
// [{ key, fam, items: [{ v, short, label }] }].
function srcGroups(enumName) {
  var opts = enumOf(enumName), fams = enumFams(enumName), out = [];
  for (var v = 1; v < opts.length; v++) {
    var key = srcKey(opts[v]), last = out[out.length - 1];
    if (!last || last.key !== key) out.push(last = { key: key, fam: fams[v] || 'other', items: [] });
    last.items.push({ v: v, short: srcShort(opts[v]), label: opts[v] });
  }
  return out;
}

var GROUP_TITLES = {
  AN: function () { return tr('patch.devLocal'); }, A: 'AES50-A', B: 'AES50-B', CARD: function () { return tr('phys.card'); },
  AuxIn: function () { return tr('patch.devAuxIn'); }, TB: 'Talkback', OUT: function () { return tr('src.out'); },
  P16: 'P16 (Ultranet)', AUX: 'Aux Out', Monitor: 'Monitor', Main: 'Main L/R', 'M/C': 'Main Mono / Center',
  MixBus: 'Mix Bus', Matrix: 'Matrix', 'DirOut Ch': function () { return tr('src.dirOutCh'); }, 'DirOut Aux': 'Direct Out – Aux In',
  Talkback: 'Talkback', UIN: 'User In',
};
function groupTitle(key) {
  var t = GROUP_TITLES[key];
  if (typeof t === 'function') return t();
  return t || String(key).replace(/^DirOut /, 'Direct Out ');
}

function slotEditorTitle(type) {
  return type === 'auxin' ? 'Aux In 1-6' : type === 'auxout' ? 'Aux Out 1-6' : type === 'mainout' ? tr('slot.mainOutTitle') : '';
}

// Fields every descriptor shares, from the value list of p0 and one path per slot.
function baseDesc(um, p0, pathOf, slots) {
  var en = paramOf(p0).enum, opts = enumOf(en), fams = enumFams(en);
  return {
    type: um.type, p0: p0, enumName: en, slots: slots,
    path: pathOf,
    value: function (k) { return eff(pathOf(k)); },
    cur: function (k) { return curVal(pathOf(k)); },
    pending: function (k) { return isPending(pathOf(k)); },
    can: function () { return true; },
    set: function (k, v) { setPending(pathOf(k), v); return true; },
    paths: slots.map(pathOf),
    note: function () { return ''; },
    tap: null, nav: null, hint: '', extra: '', back: '',
    vlabel: function (v) { return optLabel(p0, v); },
    vfam: function (v) { return v === undefined || v === null ? 'off' : fams[v] || 'other'; },
    vkey: function (v) { return srcKey(opts[v]); },
    vsub: function () { return ''; },
    exists: function (v) { return v >= 0 && v < opts.length; },
    gtitle: groupTitle,
    groups: srcGroups(en),
  };
}

function backText(back) {
  return back && (back.type === 'auxin' || back.type === 'auxout') ? slotEditorTitle(back.type) : '';
}

function userDesc(um) {
  var kind = um.kind, b = um.block, word = kind === 'in' ? 'User In' : 'User Out', prefix = kind === 'in' ? 'UIN' : 'UOUT';
  var slots = [];
  for (var k = 8 * b + 1; k <= 8 * b + 8; k++) slots.push(k);
  var d = baseDesc(um, userPath(kind, 1), function (k) { return userPath(kind, k); }, slots);
  var last = kind === 'in' ? 3 : 5;
  var blockName = function (q) { return word + ' ' + (8 * q + 1) + '-' + (8 * q + 8); };
  d.title = blockName(b);
  d.color = 'user';
  d.label = function (k) { return word + ' ' + k; };
  d.dest = function (k) {
    var uses = userSlotUses(prefix, k).map(function (u) { return u.text; });
    return uses.length > 1 ? ['⚠ ' + uses.join(', ')] : uses;
  };
  d.nav = { prev: b > 0 ? blockName(b - 1) : null, next: b < last ? blockName(b + 1) : null };
  d.hint = tr('slot.userHint', { b: prefix + ' ' + (8 * b + 1) + '-' + (8 * b + 8) });
  d.back = backText(um.back);
  if (kind === 'out') {
    d.gtitle = function (key) {
      return /^(AN|A|B|CARD|AuxIn)$/.test(key) ? tr('slot.asInputs', { g: groupTitle(key) }) : groupTitle(key);
    };
  }
  return d;
}

// Where each output signal goes, by slot: ports whose block (prefix,
// range a-b) covers the slot, and User Out slots whose source is the prefix
// followed by the slot's number. One pass over the ports for all slots.
function signalDestsBySlot(blockRe, prefix, slots) {
  var out = {};
  slots.forEach(function (k) { out[k] = []; });
  S.schema.params.forEach(function (p) {
    if (p.section !== 'outblocks') return;
    var m = blockRe.exec(effLabel(p.path) || '');
    if (!m) return;
    for (var k = +m[1]; k <= +m[2]; k++) if (out[k]) out[k].push(portSlotName(p.label, k - m[1]));
  });
  for (var j = 1; j <= 48; j++) {
    var label = userSrcLabel('out', j), k = label && label.indexOf(prefix) === 0 ? label.slice(prefix.length) : '';
    if (/^[1-9]\d*$/.test(k) && out[k]) out[k].push('User Out ' + j);
  }
  return out;
}

function outDesc(um) {
  var main = um.type === 'mainout', n = main ? 16 : 6, dir = main ? 'main' : 'aux', slots = [];
  for (var k = 1; k <= n; k++) slots.push(k);
  var src = function (k) { return '/outputs/' + dir + '/' + pad2(k) + '/src'; };
  var d = baseDesc(um, src(1), src, slots);
  d.title = slotEditorTitle(um.type);
  d.color = main ? 'out' : 'aux';
  d.label = function (k) { return (main ? 'Out ' : 'Aux Out ') + k; };
  d.tap = function (k) { var p = src(k).replace(/\/src$/, '/pos'); return S.params[p] ? p : null; };
  d.paths = slots.map(src).concat(slots.map(d.tap).filter(Boolean));
  var dests = null;
  d.dest = function (k) {
    if (!dests) dests = main ? signalDestsBySlot(/^OUT(\d+)-(\d+)/, 'OUT', slots) : signalDestsBySlot(/^AUX(\d)-(\d)(?!\d)/, 'AUX', slots);
    return main ? dests[k] : [tr('aux.jack', { k: k })].concat(dests[k]);
  };
  d.hint = tr(main ? 'slot.mainOutHint' : 'slot.auxOutHint');
  return d;
}

// ---- Aux In 1-6: fed by a block (the AUX parameter of the active mode) or by User In 1-6 ----

var AUXIN_UIN = 1000; // pseudo-source "User In k" = 1000 + k

function auxBlockPath() { return '/config/routing/' + modeKey() + '/AUX'; }

// How many Aux In slots a block option gives to User In ("UIN1-4" → 4).
function uinCount(label) {
  var m = /^UIN1-([246])$/.exec(label || '');
  return m ? +m[1] : 0;
}

// The physical source (USER_IN index) of Aux In k under a block option label;
// readEff: take User In sources' effective values (else read values).
function auxInSrc(k, label, readEff) {
  var ui = enumOf('USER_IN'), m = /^(AN|A|B|CARD|UIN)(\d+)-(\d+)$/.exec(label || '');
  if (m && k <= m[3] - m[2] + 1) {
    var n = +m[2] + k - 1;
    if (m[1] === 'UIN') return readEff ? eff(userInPath(n)) : curVal(userInPath(n));
    return ui.indexOf(m[1] + n);
  }
  return ui.indexOf('AuxIn' + k);
}

function auxSlotValue(k, label, readEff) {
  return uinCount(label) >= k ? AUXIN_UIN + k : auxInSrc(k, label, readEff);
}

// Uses of User In k other than the Aux In block.
function uinOtherUses(k) {
  var aux = auxBlockPath();
  return userSlotUses('UIN', k).filter(function (u) { return u.path !== aux; }).map(function (u) { return u.text; });
}

function auxInDesc(um) {
  var bp = auxBlockPath(), bparam = paramOf(bp), en = enumOf('IN_AUX'), slots = [1, 2, 3, 4, 5, 6];
  var ui = enumOf('USER_IN'), uiFam = enumFams('USER_IN');
  var bv = eff(bp), n = uinCount(en[bv]);
  var d = baseDesc(um, userInPath(1), function () { return bp; }, slots);
  var srcLabel = function (j) { var v = eff(userInPath(j)); return v === undefined || v === null ? 'OFF' : ui[v] || '#' + v; };
  d.title = 'Aux In 1-6';
  d.color = 'aux';
  d.blockPath = bp;
  d.label = function (k) { return 'Aux In ' + k; };
  d.value = function (k) { return auxSlotValue(k, en[bv], true); };
  d.cur = function (k) { return auxSlotValue(k, en[curVal(bp)], false); };
  d.pending = function () { return isPending(bp); };
  d.paths = [bp];
  d.note = function (k) { return k <= n ? '= ' + srcLabel(k) : ''; };
  d.dest = function (k) {
    var out = [];
    S.schema.params.forEach(function (p) {
      if (p.enum === 'CH_SOURCE' && eff(p.path) === 32 + k) out.push(tr('aux.channel', { ch: p.label }));
    });
    if (k <= n) {
      var others = uinOtherUses(k);
      if (others.length) out.push('⚠ ' + tr('slot.uinAlso', { k: k, x: others.join(', ') }));
    }
    return out;
  };
  // A non-UIN block option that gives source v to slot k (its index), or -1.
  var optionFor = function (k, v) {
    for (var o = 0; o < en.length; o++) if (!/^UIN/.test(en[o]) && auxInSrc(k, en[o], true) === v) return o;
    return -1;
  };
  d.can = function (k, v) {
    if (v > AUXIN_UIN) return v === AUXIN_UIN + k;
    return optionFor(k, v) >= 0;
  };
  d.set = function (k, v) {
    if (v > AUXIN_UIN) {
      if (v !== AUXIN_UIN + k) { toast(tr('slot.auxOnlyUin', { k: k }), 'err'); return false; }
      if (n < k) setPending(bp, en.indexOf(k <= 2 ? 'UIN1-2' : k <= 4 ? 'UIN1-4' : 'UIN1-6'));
      return true;
    }
    // The current block already gives this source to the slot: nothing to change.
    if (n < k && auxInSrc(k, en[bv], true) === v) return true;
    var o = optionFor(k, v);
    if (o < 0) { toast(tr('slot.auxNoBlock', { k: k }), 'err'); return false; }
    setPending(bp, o);
    return true;
  };
  d.hint = n > 0 ? tr('slot.auxInUinHint', { n: n }) : tr('slot.auxInHint');
  var isPseudo = function (v) { return v > AUXIN_UIN && v <= AUXIN_UIN + 6; };
  var baseLabel = d.vlabel, baseFam = d.vfam, baseKey = d.vkey, baseExists = d.exists;
  d.vlabel = function (v) { return isPseudo(v) ? 'User In ' + (v - AUXIN_UIN) : baseLabel(v); };
  d.vfam = function (v) { return isPseudo(v) ? 'user' : baseFam(v); };
  d.vkey = function (v) { return isPseudo(v) ? 'UIN' : baseKey(v); };
  d.exists = function (v) { return isPseudo(v) || baseExists(v); };
  d.vsub = function (v) {
    if (!isPseudo(v)) return '';
    var j = v - AUXIN_UIN, others = uinOtherUses(j);
    return '= ' + srcLabel(j) + (others.length ? ' · ⚠ ' + tr('slot.also', { x: others.join(', ') }) : '');
  };
  var uinItems = [];
  for (var j = 1; j <= 6; j++) uinItems.push({ v: AUXIN_UIN + j, short: String(j), label: 'User In ' + j });
  d.groups = srcGroups('USER_IN').concat([{ key: 'UIN', fam: 'user', items: uinItems }]);
  d.groupAction = function (key) {
    return key === 'UIN' ? '<button type="button" class="btn small" data-ublk="in:0">' + esc(tr('slot.editUin')) + ' ›</button>' : '';
  };
  d.mid = true;
  d.uinSrc = function (j) { return eff(userInPath(j)); };
  d.uinFam = function (j) { var v = eff(userInPath(j)); return v === undefined || v === null ? 'off' : uiFam[v] || 'other'; };
  d.uinLabel = srcLabel;
  d.uinOthers = uinOtherUses;
  // The block select, the link to User In, "Move to User In 1-6" and the sharing warning.
  var shared = [], sharedUses = [];
  for (j = 1; j <= 6; j++) {
    var o = uinOtherUses(j);
    if (!o.length) continue;
    if (j <= n) {
      shared.push(j);
      o.forEach(function (x) { if (sharedUses.indexOf(x) < 0) sharedUses.push(x); });
    }
    d.uinShared = true;
  }
  var sel = '<select data-path="' + esc(bp) + '" class="aux-sel"' + (RO() ? ' disabled' : '') + '>';
  if (bv === undefined || bv === null) sel += '<option value="" disabled selected>—</option>';
  en.forEach(function (l, i) {
    var text = l === 'AUX1-4' ? tr('aux.optJacks') : /^UIN1-\d$/.test(l) ? tr('aux.optUin', { r: l.slice(3) }) : l;
    sel += '<option value="' + i + '"' + (i === bv ? ' selected' : '') + '>' + esc(text) + '</option>';
  });
  sel += '</select>';
  d.extra = '<div class="uextra"><span>' + esc(tr('slot.auxBlock', { m: modeName() })) + '</span> ' + sel +
    ' <button type="button" class="btn small" data-ublk="in:0">' + esc(tr('slot.editUin')) + ' ›</button>' +
    (n === 0 && !d.uinShared && !RO() ? ' <button type="button" class="btn small" data-auin title="' + esc(tr('slot.toUinTitle')) + '">' +
      esc(tr('slot.toUin')) + '</button>' : '') + '</div>' +
    (shared.length ? '<div class="uwarn">⚠ ' + esc(tr('slot.sharedWarn', { n: shared.length, k: shared.join(', '), x: sharedUses.join(', ') })) + '</div>' : '');
  d.toUin = function () {
    for (var k = 1; k <= 6; k++) setPending(userInPath(k), auxInSrc(k, en[bv], true));
    setPending(bp, en.indexOf('UIN1-6'));
  };
  if (!bparam) d.extra = '';
  return d;
}

// The descriptor of the open editor, rebuilt from the state on every render.
function slotDesc(um) {
  if (um.type === 'user') return userDesc(um);
  if (um.type === 'auxin') return auxInDesc(um);
  return outDesc(um);
}
