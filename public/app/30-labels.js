// ---- Value presentation: labels, families, chips, taps, physical origins ----
// Every function here reads the current mixer (S.cur) through eff()/curVal()
// of the store; `p` is a schema parameter object or its path.

// Tap points of an output (value of its /pos parameter), in value order.
var TAPS = [
  { name: 'Input/LC', color: '#ef5350', mute: false },
  { name: 'Input/LC + Mute', color: '#ef5350', mute: true },
  { name: 'Pre EQ', color: '#43a047', mute: false },
  { name: 'Pre EQ + Mute', color: '#43a047', mute: true },
  { name: 'Post EQ', color: '#fdd835', mute: false },
  { name: 'Post EQ + Mute', color: '#fdd835', mute: true },
  { name: 'Pre Fader', color: '#2979ff', mute: false },
  { name: 'Pre Fader + Mute', color: '#2979ff', mute: true },
  { name: 'Post Fader', color: '#e040fb', mute: false },
];

// Schema parameter for a path or a parameter object (null when unknown).
function paramOf(p) {
  if (p && typeof p === 'object') return p;
  return (S.params && S.params[p]) || null;
}

// Option labels of a value list (empty list when unknown).
function enumOf(name) {
  return (S.schema && S.schema.enums && S.schema.enums[name]) || [];
}

// Family names of the options of a value list.
function enumFams(name) {
  return (S.schema && S.schema.families && S.schema.families[name]) || [];
}

// Inline style that colours an element by a family (empty family = other).
function famStyle(fam) {
  return '--c:var(--f-' + (fam || 'other') + ')';
}

// Class that colours an element by a family (cheaper than an inline style
// where hundreds of elements are drawn).
function famClass(fam) {
  return 'fam-' + (fam || 'other');
}

// Display name of a family.
function famName(fam) {
  return tr('fam.' + (fam || 'other'));
}

// Family of a parameter's value: off without a value, else the option's family.
function valFam(p, v) {
  p = paramOf(p);
  if (v === undefined || v === null) return 'off';
  if (!p || !p.enum) return 'other';
  return enumFams(p.enum)[v] || 'other';
}

// Read (console) name belonging to an OUT_SIGNAL value, or ''; `id` picks a
// mixer other than the current one.
function signalName(v, id) {
  var path = null;
  if (v >= 4 && v <= 19) path = '/bus/' + pad2(v - 3) + '/config/name';
  else if (v >= 20 && v <= 25) path = '/mtx/' + pad2(v - 19) + '/config/name';
  else if (v >= 26 && v <= 57) path = '/ch/' + pad2(v - 25) + '/config/name';
  else if (v >= 58 && v <= 65) path = '/auxin/' + pad2(v - 57) + '/config/name';
  var name = path ? curVal(path, id) : null;
  return typeof name === 'string' ? name.trim() : '';
}

// Label of a parameter's value: "—" without a value, bit names for bit sets,
// the option label ("#n" beyond the list), plus " · name" for named signals
// (the names of mixer `id`, the current one when not given).
function optLabel(p, v, id) {
  p = paramOf(p);
  if (v === undefined || v === null) return '—';
  if (!p) return '#' + v;
  if (p.bits) {
    var on = [];
    for (var i = 0; i < p.bits.length; i++) if (v & (1 << i)) on.push(p.bits[i]);
    return on.length ? on.join(', ') : tr('common.none');
  }
  var opts = enumOf(p.enum);
  var text = v >= 0 && v < opts.length ? opts[v] : '#' + v;
  if (p.enum === 'OUT_SIGNAL') {
    var name = signalName(v, id);
    if (name) text += ' · ' + name;
  }
  return text;
}

// A small coloured label of a value; `pending` draws the dashed outline and
// `old` (a value) is shown first, struck through. Signal names are those of
// mixer `id`, the current one when not given.
function chip(p, v, pending, old, id) {
  p = paramOf(p);
  var fam = valFam(p, v);
  var title = famName(fam) + ' · ' + tr('chip.value', { v: v === undefined || v === null ? '—' : v });
  var before = old !== undefined ? '<s class="was">' + esc(optLabel(p, old, id)) + '</s> ' : '';
  return '<span class="chip ' + famClass(fam) + (pending ? ' pending' : '') + '" title="' +
    esc(title) + '">' + before + esc(optLabel(p, v, id)) + '</span>';
}

// Chip of a family name alone (legends).
function famChip(fam) {
  return '<span class="chip ' + famClass(fam) + '">' + esc(famName(fam)) + '</span>';
}

// Ring of a tap value: its colour, filled when the tap mutes.
function tapRing(v) {
  var t = TAPS[v];
  if (!t) return '<span class="tapring none"></span>';
  return '<span class="tapring' + (t.mute ? ' mute' : '') + '" style="--c:' + t.color + '" title="' + esc(t.name) + '"></span>';
}

// Expansion card name of the current mixer.
function cardName() {
  var v = curVal('/-stat/xcardtype');
  if (v === undefined || v === null) return 'X-USB / X-LIVE';
  if (v === 2) return 'X-USB';
  if (v === 3) return 'X-DANTE';
  return tr('card.type', { v: v });
}

// A schema group name for display, with the card's real name.
function groupLabel(g) {
  return lbl(g || '').replace('X-USB / X-LIVE', cardName());
}

// The resolvers below read values through `get` (path → value), the
// effective values of the current mixer when not given; the patch sheet
// passes the read or effective values of any mixer.

// Effective input mode: 'PLAY' when the switch is 1, else 'IN' (its display name REC).
function modeKey(get) {
  return (get || eff)(ROUTSWITCH) === 1 ? 'PLAY' : 'IN';
}
function modeName(key) {
  return (key || modeKey()) === 'PLAY' ? 'PLAY' : 'REC';
}

// Block label "AN9-16" → { prefix: 'AN', s: 9, e: 16 }, or null.
function blockForm(label) {
  var m = /^([A-Z]+)(\d+)-(\d+)$/.exec(label || '');
  return m ? { prefix: m[1], s: +m[2], e: +m[3] } : null;
}

var JACK_FAM = { AN: 'local', A: 'aes50a', B: 'aes50b', CARD: 'card' };

// Name of one physical jack: "Local 9", "AES50-A 1", "Card 3".
function jackName(prefix, n) {
  if (prefix === 'AN') return tr('phys.local') + ' ' + n;
  if (prefix === 'A') return 'AES50-A ' + n;
  if (prefix === 'B') return 'AES50-B ' + n;
  return tr('phys.card') + ' ' + n;
}

// Option label of a parameter's effective value, or undefined.
function effLabel(path, get) {
  var p = paramOf(path), v = (get || eff)(path);
  if (!p || v === undefined || v === null) return undefined;
  return enumOf(p.enum)[v];
}

function userInPath(k) { return '/config/userrout/in/' + pad2(k); }

// Where User In slot k gets its signal: { text, fam, jack }; jack
// ({ prefix, n }, prefix AN, A, B, CARD or AUX) only for a physical input.
function userInOrigin(k, get) {
  var path = userInPath(k), v = (get || eff)(path);
  if (v === undefined || v === null) return { text: 'User In ' + k, fam: 'user', jack: null };
  if (v === 0) return { text: tr('phys.userInOff', { k: k }), fam: 'off', jack: null };
  var label = enumOf('USER_IN')[v];
  var text = label === undefined ? '#' + v : label;
  var j = /^(AN|A|B|CARD)(\d+)$/.exec(text), aux = /^AuxIn(\d+)$/.exec(text), jack = null;
  if (j) { text = jackName(j[1], +j[2]); jack = { prefix: j[1], n: +j[2] }; }
  else if (aux) jack = { prefix: 'AUX', n: +aux[1] };
  return { text: text + ' (User In ' + k + ')', fam: valFam(path, v), jack: jack };
}

// A block label at an offset: the User In slot or jack it stands for, or null.
function blockOrigin(label, offset, get) {
  var b = blockForm(label);
  if (!b || offset > b.e - b.s) return null;
  var n = b.s + offset;
  if (b.prefix === 'UIN') return userInOrigin(n, get);
  if (JACK_FAM[b.prefix]) return { text: jackName(b.prefix, n), fam: JACK_FAM[b.prefix], jack: { prefix: b.prefix, n: n } };
  return null;
}

var IN_BLOCKS = ['1-8', '9-16', '17-24', '25-32'];

// The physical origin of a channel source value: { text, fam, jack } (jack
// as userInOrigin gives it, null when the origin is no physical input).
function resolvePhysical(v, get) {
  if (v === undefined || v === null) return { text: '—', fam: 'off', jack: null };
  if (v === 0) return { text: tr('common.off'), fam: 'off', jack: null };
  var mode = modeKey(get);
  if (v >= 1 && v <= 32) {
    var origin = blockOrigin(effLabel('/config/routing/' + mode + '/' + IN_BLOCKS[(v - 1) >> 3], get), (v - 1) % 8, get);
    return origin || { text: 'In ' + pad2(v), fam: 'input', jack: null };
  }
  if (v >= 33 && v <= 38) {
    var k = v - 32, aux = effLabel('/config/routing/' + mode + '/AUX', get);
    var o = aux !== undefined && !/^AUX/.test(aux) ? blockOrigin(aux, k - 1, get) : null;
    return o || { text: tr('phys.auxInLocal', { k: k }), fam: 'aux', jack: { prefix: 'AUX', n: k } };
  }
  var label = enumOf('CH_SOURCE')[v];
  return { text: label === undefined ? '#' + v : label, fam: valFam('/ch/01/config/source', v), jack: null };
}

// Steps from the jack to the block for a block label at offset o.
function blockSteps(label, o, title, path) {
  var b = blockForm(label);
  if (!b) return [{ text: label === undefined ? '?' : label, fam: label === undefined ? 'other' : valFam(path, eff(path)), title: title, path: path }];
  var n = b.s + o;
  var blockStep = { text: tr('sp.block', { label: label }), fam: valFam(path, eff(path)), title: title, path: path };
  if (b.prefix === 'UIN') {
    var slot = userInPath(n), src = eff(slot);
    var srcLabel = src === undefined || src === null ? undefined : enumOf('USER_IN')[src];
    var jack = { text: tr('common.offLower'), fam: 'off' }, m;
    if ((m = /^(AN|A|B|CARD)(\d+)$/.exec(srcLabel || ''))) jack = { text: jackName(m[1], +m[2]), fam: JACK_FAM[m[1]] };
    else if ((m = /^AuxIn(\d+)$/.exec(srcLabel || ''))) jack = { text: tr('phys.auxInJack', { k: +m[1] }), fam: 'aux' };
    else if (/^TB/.test(srcLabel || '')) jack = { text: 'Talkback ' + srcLabel.slice(3), fam: 'monitor' };
    blockStep.fam = 'user';
    return [
      { text: jack.text, fam: jack.fam, title: tr('sp.jackToUserIn', { k: n }), path: slot },
      { text: 'User In ' + n, fam: 'user', title: 'Patch User In: User In ' + n + ' ← ' + (srcLabel === undefined ? '?' : srcLabel), path: slot },
      blockStep,
    ];
  }
  if (JACK_FAM[b.prefix]) {
    return [{ text: jackName(b.prefix, n), fam: JACK_FAM[b.prefix], title: tr('sp.physJack'), path: path }, blockStep];
  }
  return [blockStep];
}

// The chain of a channel source value from the jack to the console input:
// a list of { text, fam, title, path }.
function signalPath(v) {
  if (v === undefined || v === null) return [{ text: '—', fam: 'off', title: '' }];
  if (v === 0) return [{ text: tr('common.off'), fam: 'off', title: tr('sp.noSource') }];
  var mode = modeKey(), shown = modeName(mode);
  if (v >= 1 && v <= 32) {
    var blk = IN_BLOCKS[(v - 1) >> 3], path = '/config/routing/' + mode + '/' + blk, label = effLabel(path);
    var title = tr('sp.inBlock', { mode: shown, blk: blk, label: label === undefined ? '?' : label });
    return blockSteps(label, (v - 1) % 8, title, path)
      .concat([{ text: 'In ' + pad2(v), fam: 'input', title: tr('sp.inSlot') }]);
  }
  if (v >= 33 && v <= 38) {
    var k = v - 32, auxPath = '/config/routing/' + mode + '/AUX', aux = effLabel(auxPath), b = blockForm(aux);
    var auxTitle = tr('sp.auxBlock', { mode: shown, label: aux === undefined ? '?' : aux });
    var auxStep = { text: 'Aux ' + k, fam: 'aux', title: tr('sp.auxInput') };
    if (aux === undefined || /^AUX/.test(aux) || !b || k > b.e - b.s + 1) {
      return [{ text: tr('phys.auxInJack', { k: k }), fam: 'aux', title: auxTitle, path: auxPath }, auxStep];
    }
    return blockSteps(aux, k - 1, auxTitle, auxPath).concat([auxStep]);
  }
  var lab = enumOf('CH_SOURCE')[v], fam = valFam('/ch/01/config/source', v), bus;
  if (lab !== undefined && (bus = /^Bus (\d+)$/.exec(lab))) {
    var name = curVal('/bus/' + pad2(+bus[1]) + '/config/name');
    name = typeof name === 'string' ? name.trim() : '';
    return [{ text: lab + (name ? ' · ' + name : ''), fam: fam, title: tr('sp.bus') }];
  }
  if (lab !== undefined && /^FX/.test(lab)) return [{ text: lab, fam: fam, title: tr('sp.fx') }];
  return [{ text: lab === undefined ? '#' + v : lab, fam: fam, title: tr('sp.internal') }];
}

// Where User slot k of a prefix (UIN or UOUT) is used: the input blocks of the
// active mode and the output blocks whose effective label covers the slot.
function userSlotUsage(prefix, k) {
  var re = new RegExp('^' + prefix + '(\\d+)-(\\d+)$'), mode = '/config/routing/' + modeKey() + '/', out = [];
  S.schema.params.forEach(function (p) {
    if (p.section === 'inputs' ? p.path.indexOf(mode) !== 0 : p.section !== 'outblocks') return;
    var m = re.exec(effLabel(p.path) || '');
    if (!m || k < +m[1] || k > +m[2]) return;
    var off = k - m[1], r = /^(.*?)\s*(\d+)-(\d+)$/.exec(p.label || '');
    out.push(r ? r[1] + ' ' + (+r[2] + off) : (p.label || '') + ' ' + (off + 1));
  });
  return out.length ? esc(out.join(', ')) : '<span class="muted">' + esc(tr('common.unused')) + '</span>';
}

// Natural order of texts: numbers inside are compared as numbers.
function naturalCompare(a, b) {
  var ra = String(a).split(/(\d+)/), rb = String(b).split(/(\d+)/);
  for (var i = 0; i < Math.min(ra.length, rb.length); i++) {
    if (ra[i] === rb[i]) continue;
    if (i % 2) return +ra[i] - +rb[i];
    return ra[i] < rb[i] ? -1 : 1;
  }
  return ra.length - rb.length;
}

// Index of a family in the display order (unknown families last).
function famRank(fam) {
  var i = FAM_ORDER.indexOf(fam || 'other');
  return i < 0 ? FAM_ORDER.length : i;
}
