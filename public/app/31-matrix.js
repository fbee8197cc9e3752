// ---- Matrix, value selects and list rows ----

// Runs of consecutive options of one family: [{ fam, from, n }].
function famRuns(enumName) {
  var fams = enumFams(enumName), opts = enumOf(enumName), runs = [];
  for (var i = 0; i < opts.length; i++) {
    var f = fams[i] || 'other', last = runs[runs.length - 1];
    if (last && last.fam === f) last.n++;
    else runs.push({ fam: f, from: i, n: 1 });
  }
  return runs;
}

// Chip of a parameter as lists show it: the effective value, with the read
// value struck through while a change is pending.
function valueChip(path) {
  var pend = isPending(path);
  return chip(path, eff(path), pend, pend ? curVal(path) : undefined);
}

// A grid of round buttons: one row per parameter (all sharing one value list),
// one column per option. Shows the read value and the pending one, never a
// preview. Rows are `mx-row` elements (display: contents) carrying data-path.
function matrixHtml(params) {
  if (!params.length) return '';
  var en = params[0].enum, opts = enumOf(en), fams = enumFams(en), runs = famRuns(en);
  var first = {}, m = curMixer(), io = mixerIo(m), absent = absentOptions(io, en), none = ' (' + absentText(m) + ')';
  runs.forEach(function (r) { first[r.from] = true; });
  // The heading (families, then options) is one element that lays out as
  // grid items, like the rows.
  var top = '<div class="mx-top"><div class="mx-corner" style="grid-row:span 2"></div>';
  runs.forEach(function (r) {
    top += '<div class="mx-fam run0 ' + famClass(r.fam) + '" style="grid-column:span ' + r.n + '" title="' + esc(famName(r.fam)) + '">' +
      (r.n > 1 ? esc(famName(r.fam)) : '') + '</div>';
  });
  opts.forEach(function (o, i) {
    top += '<div class="mx-opt' + (first[i] ? ' run0' : '') + (absent[i] ? ' absent" title="' + esc(o + none) : '') + '"><span>' + esc(o) + '</span></div>';
  });
  var h = '<div class="matrix-wrap"><div class="matrix" style="grid-template-columns:minmax(120px,max-content) repeat(' + opts.length +
    ',var(--cell))">' + chunk(top + '</div>');
  var pend = pendingOf();
  params.forEach(function (p, ri) {
    var read = curVal(p.path), has = Object.prototype.hasOwnProperty.call(pend, p.path), nv = pend[p.path];
    // Tab reaches one cell of the matrix (the first row's value); the arrow
    // keys reach the others.
    var stop = ri !== 0 ? -1 : has ? nv : read >= 0 && read < opts.length ? read : 0;
    var label = esc(p.label || p.path), path = esc(p.path);
    var gone = paramAbsent(io, p);
    var row = '<div class="mx-row' + (gone ? ' absent' : '') + (lockedHere(p.path) ? ' locked' : '') + '" data-path="' + path + '"><div class="mx-head">' + label + lockHtml(p.path) +
      (gone ? ' <small class="io-absent">' + esc(absentText(m)) + '</small>' : '') + '<div>' +
      (has ? chip(p, nv, true, read) : chip(p, read)) + '</div></div>';
    for (var i = 0; i < opts.length; i++) {
      var cls = 'cell ' + famClass(fams[i]) + (first[i] ? ' run0' : '') + (absent[i] ? ' absent' : '');
      if (has) { if (i === nv) cls += ' new'; else if (i === read) cls += ' was'; } else if (i === read) cls += ' cur';
      row += '<button type="button" class="' + cls + '" data-path="' + path + '" data-v="' + i + '"' + (i === stop ? '' : ' tabindex="-1"') +
        ' title="' + label + ' ← ' + esc(opts[i]) + (absent[i] || gone ? esc(none) : '') + '"></button>';
    }
    h += chunk(row + '</div>');
  });
  return h + '</div></div>';
}

// A select of a parameter's value. It is drawn with the selected option only;
// the whole list (options grouped by family runs) is filled in when the user
// reaches for it (pointer, focus, key), which keeps views with many selects
// quick to rebuild.
function selectHtml(p, v) {
  p = paramOf(p);
  return '<select data-path="' + esc(p.path) + '" data-lazy="1">' + chosenOptionHtml(p, v) + '</select>';
}

function chosenOptionHtml(p, v) {
  if (v === undefined || v === null) return '<option value="" disabled selected>—</option>';
  return '<option value="' + v + '" selected>' + esc(optLabel(p, v)) + '</option>';
}

function selectOptionsHtml(p, v) {
  var h = v === undefined || v === null ? '<option value="" disabled selected>—</option>' : '';
  var m = curMixer(), absent = absentOptions(mixerIo(m), p.enum), none = ' (' + absentText(m) + ')';
  famRuns(p.enum).forEach(function (r) {
    h += '<optgroup label="' + esc(famName(r.fam)) + '">';
    for (var i = r.from; i < r.from + r.n; i++) {
      h += '<option value="' + i + '"' + (i === v ? ' selected' : '') + (absent[i] ? ' class="absent"' : '') + '>' + esc(optLabel(p, i) + (absent[i] ? none : '')) + '</option>';
    }
    h += '</optgroup>';
  });
  return h;
}

function fillSelect(ev) {
  var el = ev.target;
  if (!el || el.tagName !== 'SELECT' || !el.hasAttribute('data-lazy')) return;
  el.removeAttribute('data-lazy');
  el.setAttribute('data-filled', '');
  var p = paramOf(el.getAttribute('data-path'));
  if (p) el.innerHTML = selectOptionsHtml(p, eff(p.path));
}
['pointerdown', 'mousedown', 'focusin', 'keydown'].forEach(function (type) {
  document.addEventListener(type, fillSelect, true);
});
// A select that loses the focus goes back to its chosen option only, so that
// the next time it is opened its list is filled afresh (names change).
document.addEventListener('focusout', function (ev) {
  var el = ev.target, p;
  if (!el || !el.hasAttribute || !el.hasAttribute('data-filled') || !(p = paramOf(el.getAttribute('data-path')))) return;
  el.removeAttribute('data-filled');
  el.innerHTML = chosenOptionHtml(p, el.value === '' ? undefined : +el.value);
  el.setAttribute('data-lazy', '1');
}, true);

// A table row of one parameter: label, `before` cells, select, chip, `after` cells.
function listRow(p, before, after) {
  p = paramOf(p);
  var cls = (isPending(p.path) ? 'pending' : '') + (lockedHere(p.path) ? ' locked' : '');
  return chunk('<tr class="' + cls + '" data-path="' + esc(p.path) + '"><td class="lab">' +
    esc(p.label || p.path) + lockHtml(p.path) + '</td>' + (before || '') + '<td>' + selectHtml(p, eff(p.path)) + '</td><td>' +
    valueChip(p.path) + '</td>' + (after || '') + '</tr>');
}
