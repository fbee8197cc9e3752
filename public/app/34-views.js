// ---- Console inputs, Physical outputs, Output signals, Channel sources, User In / Out ----

function panel(title, body, cls) {
  return chunk('<section class="panel' + (cls ? ' ' + cls : '') + '"><h2>' + title + '</h2>' + body + '</section>');
}

function badge(text, cls) {
  return '<span class="badge' + (cls ? ' ' + cls : '') + '">' + esc(text) + '</span>';
}

function hint(html) {
  return '<p class="hint">' + html + '</p>';
}

function modeBadge() {
  return badge(tr('common.mode', { m: modeName() }));
}

// Groups of a section in schema order: [{ id, label, params }].
function sectionGroups(section, test) {
  var out = [], byId = {};
  S.schema.params.forEach(function (p) {
    if (p.section !== section || (test && !test(p))) return;
    if (!byId[p.groupId]) { byId[p.groupId] = { id: p.groupId, label: p.group, params: [] }; out.push(byId[p.groupId]); }
    byId[p.groupId].params.push(p);
  });
  return out;
}

function pathsOf(params) { return params.map(function (p) { return p.path; }); }

// The parameters of one group.
function groupParams(id) {
  return S.schema.params.filter(function (p) { return p.groupId === id; });
}

// One matrix per value list of the parameters, 10 px apart.
function matricesByEnum(params) {
  var lists = [], byEnum = {};
  params.forEach(function (p) {
    if (!byEnum[p.enum]) { byEnum[p.enum] = []; lists.push(byEnum[p.enum]); }
    byEnum[p.enum].push(p);
  });
  return lists.map(matrixHtml).join('<div class="mx-gap"></div>');
}

VIEWS.inputs = {
  render: function () {
    var sw = eff(ROUTSWITCH), read = curVal(ROUTSWITCH), pend = isPending(ROUTSWITCH);
    function modeBtn(v, name) {
      var cls = 'btn' + (sw === v ? ' primary' + (pend ? ' warn' : '') : '');
      return '<button type="button" class="' + cls + '" data-set="' + ROUTSWITCH + '" data-v="' + v + '">' + name + '</button>';
    }
    var h = unknownModelHtml(curMixer()) + panel(esc(tr('in.mode')), hint(esc(tr('in.modeHint')) + (RO() ? ' ' + esc(tr('in.modeHintRo')) : '')) +
      '<div class="mode-switch">' + modeBtn(0, 'REC') + ' ' + modeBtn(1, 'PLAY') +
      (pend ? ' ' + badge(tr('common.unsaved'), 'pending') : '') + '</div>');
    [['inputs.rec', 0, 'REC'], ['inputs.play', 1, 'PLAY']].forEach(function (g) {
      var params = groupParams(g[0]);
      var head = esc(tr('in.inputs')) + ' – ' + g[2];
      if (read === g[1]) head += ' ' + badge(tr('common.active'));
      else if (RO() && sw === g[1]) head += ' ' + badge(tr('common.preview'), 'preview');
      var body = hint(esc(tr('in.matrixHint')) + (RO() ? '' : ' ' + esc(tr('common.clickToAssign'))) +
        ' <a href="#" data-goto="patch">' + esc(tr('common.showAsPatch')) + '</a> →');
      body += matrixHtml(params.filter(function (p) { return p.enum === 'IN_BLOCK'; })) + '<div class="mx-gap"></div>' +
        matrixHtml(params.filter(function (p) { return p.enum === 'IN_AUX'; }));
      h += panel(head + groupLockHtml(params.map(function (p) { return p.path; })), body);
    });
    return h;
  },
};

VIEWS.outblocks = {
  render: function () {
    var h = unknownModelHtml(curMixer()) + hint(esc(tr('ob.matrixView')) + ' <a href="#" data-goto="patch">' + esc(tr('ob.showCables')) + '</a> →');
    sectionGroups('outblocks').forEach(function (g) {
      var body = g.id === 'outblocks.xlr' ? hint(esc(tr('ob.xlrHint'))) : '';
      h += panel(esc(groupLabel(g.label)) + groupLockHtml(pathsOf(g.params)), body + matricesByEnum(g.params));
    });
    return h;
  },
};

// The tap cell of an output signal row: ring and select of its /pos partner.
function tapCell(srcPath) {
  var tap = paramOf(srcPath.replace(/\/src$/, '/pos'));
  if (!tap) return '<td></td>';
  var v = eff(tap.path);
  return '<td class="tapcell' + (isPending(tap.path) ? ' pending' : '') + '" data-path="' + esc(tap.path) + '">' + tapRing(v) +
    ' ' + selectHtml(tap, v) + lockHtml(tap.path) + '</td>';
}

VIEWS.outputs = {
  render: function () {
    var h = hint(esc(tr('outs.hint')));
    sectionGroups('outputs', function (p) { return !p.tapOf; }).forEach(function (g) {
      var rows = g.params.map(function (p) { return listRow(p, '', tapCell(p.path)); }).join('');
      var paths = pathsOf(g.params).concat(g.params.map(function (p) { return p.path.replace(/\/src$/, '/pos'); }).filter(function (q) { return !!S.params[q]; }));
      h += panel(esc(groupLabel(g.label)) + groupLockHtml(paths), '<table class="list"><thead><tr><th>' + esc(tr('outs.output')) + '</th><th>' +
        esc(tr('outs.signal')) + '</th><th></th><th>Tap</th></tr></thead><tbody>' + rows + '</tbody></table>');
    });
    return h;
  },
};

// The signal path of a channel as chips joined by arrows, ending in the channel.
function pathChain(p, v, rowPending) {
  var pend = pendingOf();
  return '<span class="sigpath">' + signalPath(v).map(function (s) {
    var pending = rowPending || (s.path && hasOwn(pend, s.path));
    return '<span class="chip ' + famClass(s.fam) + (pending ? ' pending' : '') + '" title="' + esc(s.title || '') + '"' +
      (s.path ? ' data-step="' + esc(s.path) + '"' : '') + '>' + esc(s.text) + '</span>';
  }).join(' → ') + ' → <b>' + esc(p.label) + '</b></span>';
}

function channelRow(p) {
  var v = eff(p.path), pend = isPending(p.path), name = curVal(p.nameRef);
  name = typeof name === 'string' ? name.trim() : '';
  var src = RO() ? chip(p, v, pend) : selectHtml(p, v);
  var before = pend ? '<div class="hint">' + esc(tr('ch.before', { v: optLabel(p, curVal(p.path)) })) + '</div>' : '';
  return chunk('<tr class="' + (pend ? 'pending' : '') + (lockedHere(p.path) ? ' locked' : '') + '" data-path="' + esc(p.path) + '"><td class="lab">' +
    esc(p.label) + lockHtml(p.path) + '</td><td>' +
    (name ? esc(name) : '<span class="muted">—</span>') + '</td><td>' + src + '</td><td>' + pathChain(p, v, pend) + before + '</td></tr>');
}

VIEWS.channels = {
  render: function () {
    var h = '';
    sectionGroups('channels').forEach(function (g) {
      var main = g.id === 'channels.ch', params = g.params;
      var body = (main ? hint(esc(tr('ch.hint'))) : '') + '<table class="list chlist"><thead><tr><th>' + esc(tr('ch.channel')) +
        '</th><th>' + esc(tr('common.name')) + '</th><th>' + esc(tr('ch.source')) + '</th><th>' + esc(tr('ch.path')) +
        '</th></tr></thead><tbody>' + params.map(channelRow).join('') + '</tbody></table>';
      h += panel(esc(lbl(g.label)) + (main ? ' ' + modeBadge() : '') + groupLockHtml(pathsOf(params)), body);
    });
    return h;
  },
};

VIEWS.user = {
  render: function () {
    var h = hint(trHtml('user.hint'));
    [['in', 'User In 1-32', 'user.inHint', 'UIN'], ['out', 'User Out 1-48', 'user.outHint', 'UOUT']].forEach(function (k) {
      var prefix = '/config/userrout/' + k[0] + '/', body = hint(esc(tr(k[2])));
      sectionGroups('user', function (p) { return p.path.indexOf(prefix) === 0; }).forEach(function (g) {
        var first = +g.params[0].path.slice(prefix.length), blk = (first - 1) >> 3;
        body += '<div class="ublock"><h3>' + esc(groupLabel(g.label)) + ' <button type="button" class="btn small" data-ublk="' +
          k[0] + ':' + blk + '">' + esc(tr('user.blockEditor')) + '…</button>' + groupLockHtml(pathsOf(g.params)) + '</h3><table class="list"><thead><tr><th>Slot</th><th>' +
          esc(tr('common.source')) + '</th><th>' + esc(tr('user.value')) + '</th><th>' + esc(tr('user.goesTo')) + '</th></tr></thead><tbody>' +
          g.params.map(function (p) {
            return listRow(p, '', '<td>' + userSlotUsage(k[3], +p.path.slice(prefix.length)) + '</td>');
          }).join('') + '</tbody></table></div>';
      });
      h += panel(k[1], body);
    });
    return h;
  },
};
