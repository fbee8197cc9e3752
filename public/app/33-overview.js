// ---- Overview: input and output flow diagrams and the channel map ----

function paramsWhere(test) {
  return S.schema.params.filter(test);
}

// Source text of a target: its option label, "—" or unknown index.
function flowSource(p) {
  var v = eff(p.path);
  if (v === undefined || v === null) return '—';
  var opts = enumOf(p.enum);
  return v >= 0 && v < opts.length ? opts[v] : tr('common.unknown', { v: v });
}

// Flow diagram: distinct sources (by family, then natural order) on the left,
// targets in schema order with group headings on the right; lines are drawn
// by drawFlows() once the HTML is in place.
function flowHtml(params, srcTitle, dstTitle) {
  var sources = {}, targets = '', group = null;
  params.forEach(function (p) {
    var text = flowSource(p), fam = valFam(p, eff(p.path));
    if (!sources[text]) sources[text] = fam;
    if (p.group !== group) { group = p.group; targets += '<div class="flow-group">' + esc(groupLabel(group)) + '</div>'; }
    targets += chunk('<div class="node dst' + (isPending(p.path) ? ' pending' : '') + '" tabindex="0" role="button" data-path="' + esc(p.path) + '" data-src="' +
      esc(text) + '" style="' + famStyle(fam) + '" title="' + esc(tr('ov.clickChange')) + '"><b>' + esc(p.label) +
      '</b> <span class="from">← ' + esc(text) + '</span></div>');
  });
  var names = Object.keys(sources).sort(function (a, b) {
    return famRank(sources[a]) - famRank(sources[b]) || naturalCompare(a, b);
  });
  var srcs = names.map(function (n) {
    return '<div class="node src" data-key="' + esc(n) + '" style="' + famStyle(sources[n]) + '"><b>' + esc(n) +
      '</b><small>' + esc(famName(sources[n])) + '</small></div>';
  }).join('');
  return '<div class="flow"><svg class="flow-lines" aria-hidden="true" data-drawn></svg><div class="flow-col"><div class="flow-title">' +
    esc(srcTitle) + '</div>' + srcs + '</div><div class="flow-gap"></div><div class="flow-col"><div class="flow-title">' +
    esc(dstTitle) + '</div>' + targets + '</div></div>';
}

// Lines from each source's right edge to the left edge of its targets.
function drawFlows() {
  document.querySelectorAll('#main .flow').forEach(function (flow) {
    var svg = flow.querySelector('.flow-lines'), box = flow.getBoundingClientRect(), at = {};
    flow.querySelectorAll('.node.src').forEach(function (n) { at[n.dataset.key] = n.getBoundingClientRect(); });
    svg.setAttribute('width', box.width);
    svg.setAttribute('height', box.height);
    var h = '';
    flow.querySelectorAll('.node.dst').forEach(function (d) {
      var s = at[d.dataset.src];
      if (!s) return;
      var r = d.getBoundingClientRect();
      var x1 = s.right - box.left, y1 = s.top + s.height / 2 - box.top;
      var x2 = r.left - box.left, y2 = r.top + r.height / 2 - box.top, xm = (x1 + x2) / 2;
      var col = d.style.getPropertyValue('--c');
      h += '<path d="M' + x1 + ' ' + y1 + 'C' + xm + ' ' + y1 + ' ' + xm + ' ' + y2 + ' ' + x2 + ' ' + y2 + '" style="stroke:' + col + '"' +
        (d.classList.contains('pending') ? ' stroke-dasharray="6 4"' : '') + '/><circle cx="' + x2 + '" cy="' + y2 + '" r="3" style="fill:' + col + '"/>';
    });
    drawInto(svg, h);
  });
}

// Channel map tiles: channels 1-32 and Aux In 1-8 with their physical origin.
function chmapHtml() {
  var legend = ['local', 'aes50a', 'aes50b', 'card', 'user', 'aux', 'fx', 'bus', 'off'].map(famChip).join(' ');
  var tiles = '';
  function tile(prefix, n, path, nameRef) {
    var v = eff(path), o = resolvePhysical(v), name = curVal(nameRef), label = optLabel(path, v);
    name = typeof name === 'string' ? name.trim() : '';
    tiles += chunk('<div class="chtile ' + famClass(o.fam) + (isPending(path) ? ' pending' : '') + '" tabindex="0" role="button" data-path="' + path +
      '" title="' + esc(tr('ov.source', { s: label })) + '"><div class="ct-top"><b>' + prefix + ' ' + n + '</b> · ' + esc(label) +
      '</div><div class="ct-name">' + (name ? '<b>' + esc(name) + '</b>' : '<span class="muted">—</span>') +
      '</div><div class="ct-origin">' + esc(o.text) + '</div></div>');
  }
  for (var i = 1; i <= 32; i++) tile('Ch', i, '/ch/' + pad2(i) + '/config/source', '/ch/' + pad2(i) + '/config/name');
  for (var k = 1; k <= 8; k++) tile('AuxIn', k, '/auxin/' + pad2(k) + '/config/source', '/auxin/' + pad2(k) + '/config/name');
  return '<section class="panel"><h2>' + esc(tr('ov.chmap')) + '</h2><p class="hint">' + esc(tr('ov.chmapHint')) +
    '</p><div class="legend">' + legend + '</div><div class="chmap">' + tiles + '</div></section>';
}

VIEWS.overview = {
  render: function () {
    var mode = modeKey(), prefix = '/config/routing/' + mode + '/';
    var ins = paramsWhere(function (p) { return p.section === 'inputs' && p.path.indexOf(prefix) === 0; });
    var outs = paramsWhere(function (p) { return p.section === 'outblocks'; });
    return '<div class="ov-flows"><section class="panel"><h2>' + esc(tr('ov.inputs')) + ' <span class="badge">' +
      esc(tr('common.mode', { m: modeName(mode) })) + '</span></h2><p class="hint">' + esc(tr('ov.inputsHint')) + '</p>' +
      flowHtml(ins, tr('ov.physSources'), tr('ov.inBlocks')) + '</section><section class="panel"><h2>' + esc(tr('ov.outputs')) +
      '</h2><p class="hint">' + esc(tr('ov.outputsHint')) + '</p>' + flowHtml(outs, tr('ov.signals'), tr('ov.outPorts')) +
      '</section></div>' + chmapHtml();
  },
  after: drawFlows,
  resize: drawFlows,
};
