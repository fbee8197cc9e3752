// ---- Configuration: card and clock, settings, mixer safes ----

function hasValue(path) {
  var v = eff(path);
  return v !== undefined && v !== null;
}

function noReply() {
  return '<span class="noreply">' + esc(tr('cfg.noReply')) + '</span>';
}

// One radio button per option, or "no reply".
function optionBox(path) {
  var p = paramOf(path);
  if (!p) return '';
  var head = '<div class="cfg-label">' + esc(p.label) + (p.risky ? ' <span class="risky" title="' + esc(tr('cfg.risky')) + '">⚠</span>' : '') + '</div>';
  if (!hasValue(path)) return chunk('<div class="cfg-box" data-path="' + esc(path) + '">' + head + noReply() + '</div>');
  var v = eff(path), pend = isPending(path);
  var radios = enumOf(p.enum).map(function (o, i) {
    return '<label class="cfg-opt' + (i === v && pend ? ' pending' : '') + '"><input type="radio" name="' + esc(path) + '" data-cfg="' +
      esc(path) + '" value="' + i + '"' + (i === v ? ' checked' : '') + '> ' + esc(o) + '</label>';
  }).join('');
  return chunk('<div class="cfg-box" data-path="' + esc(path) + '">' + head + radios + '</div>');
}

// Check boxes for a group of on/off parameters.
function checkGroup(id) {
  var params = groupParams(id);
  if (!params.length) return '';
  var items = params.map(function (p) {
    if (!hasValue(p.path)) return '<div class="cfg-check" data-path="' + esc(p.path) + '"><span>' + esc(p.label) + ': ' + noReply() + '</span></div>';
    return '<label class="cfg-check' + (isPending(p.path) ? ' pending' : '') + '" data-path="' + esc(p.path) + '"><input type="checkbox" data-cfg="' +
      esc(p.path) + '"' + (eff(p.path) === 1 ? ' checked' : '') + '> ' + esc(p.label) + '</label>';
  }).join('');
  return chunk('<div class="cfg-box"><div class="cfg-label">' + esc(lbl(params[0].group)) + '</div>' + items + '</div>');
}

// A mixer-safes parameter: one check box per bit and "All".
function bitsBox(p) {
  var head = '<div class="cfg-label">' + esc(p.label);
  if (!hasValue(p.path)) return chunk('<div class="cfg-box" data-path="' + esc(p.path) + '">' + head + '</div>' + noReply() + '</div>');
  var v = eff(p.path), read = curVal(p.path);
  var boxes = p.bits.map(function (b, i) {
    var on = !!(v & (1 << i)), changed = read === undefined || read === null ? false : on !== !!(read & (1 << i));
    return '<label class="cfg-bit' + (changed ? ' pending' : '') + '"><input type="checkbox" data-cfg="' + esc(p.path) + '" data-bit="' + i + '"' +
      (on ? ' checked' : '') + '> ' + esc(b) + '</label>';
  }).join('');
  return chunk('<div class="cfg-box safes' + (isPending(p.path) ? ' pending' : '') + '" data-path="' + esc(p.path) + '">' + head +
    ' <button type="button" class="btn small" data-cfgall="' + esc(p.path) + '">All</button></div><div class="cfg-bits">' + boxes + '</div></div>');
}

VIEWS.config = {
  render: function () {
    var h = panel(esc(tr('cfg.cardClock')), hint(trHtml('cfg.cardHint', { card: strong(cardName()) })) +
      '<div class="cfg-grid">' + optionBox('/-prefs/clockrate') + optionBox('/-prefs/clocksource') + '</div>');
    h += panel(esc(tr('cfg.settings')), '<div class="cfg-grid">' + optionBox('/-prefs/show_control') + optionBox('/config/mono/mode') +
      checkGroup('config.prefs') + checkGroup('config.mute') + checkGroup('config.link') + '</div>');
    var safes = groupParams('config.safes');
    h += panel('Mixer Safes <small class="muted">– ' + esc(tr('cfg.safesSub')) + '</small>',
      '<div class="info-box"><div><b>Mixer Safes</b> (' + esc(tr('cfg.msWhere')) + ') ' + trHtml('cfg.msText') + '</div><div><b>Scene Safes</b> (Setup → Scene Safes) ' +
      trHtml('cfg.ssText') + '</div><div class="note">' + esc(tr('cfg.safesNote')) + '</div></div><div class="cfg-grid">' + safes.map(bitsBox).join('') + '</div>');
    return h + hint(esc(tr('cfg.footer')));
  },
};

// Changes of configuration inputs: radios, on/off boxes and bits.
action('configInput', { on: 'change', sel: 'input[data-cfg]', run: function (el) {
  var path = el.dataset.cfg;
  if (el.type === 'radio') setPending(path, +el.value);
  else if (el.dataset.bit !== undefined) {
    var bit = 1 << +el.dataset.bit, v = eff(path) || 0;
    setPending(path, el.checked ? (v | bit) >>> 0 : (v & ~bit) >>> 0);
  } else setPending(path, el.checked ? 1 : 0);
} });

// Value selects of the lists.
action('valueSelect', { on: 'change', sel: '#main select[data-path]', run: function (el) {
  if (el.value !== '') setPending(el.dataset.path, +el.value);
} });

// The routing views: matrix cells, value buttons, "All" of a bit set, flow
// targets and channel tiles.
action('matrixCell', { on: 'click', sel: 'button.cell[data-path]', run: function (el) { setPending(el.dataset.path, +el.dataset.v); } });
action('setValue', { on: 'click', sel: '[data-set]', run: function (el) { setPending(el.dataset.set, +el.dataset.v); } });
action('allBits', { on: 'click', sel: '[data-cfgall]', run: function (el) {
  var p = paramOf(el.dataset.cfgall);
  if (!p || !p.bits) return;
  var full = Math.pow(2, p.bits.length) - 1;
  setPending(p.path, eff(p.path) === full ? 0 : full);
} });
action('pickValue', { on: 'click', sel: '#main .node.dst[data-path], #main .chtile[data-path]', run: function (el) {
  openPicker(el.dataset.path, el);
} });
