// ---- Option picker: the options of one parameter as chips beside an anchor ----

var pickerState = null; // { path } while the picker is open

// openPicker(path, anchor element, only): shows the parameter's options grouped
// by family next to the anchor; `only` (optional list of values) limits them.
// Choosing one asks setPending and closes the picker.
function openPicker(path, anchor, only) {
  if (RO()) { roNotice(); return; }
  var p = paramOf(path), pop = document.getElementById('popover');
  if (!p || !pop || !anchor) return;
  var cur = eff(p.path), opts = enumOf(p.enum), fams = enumFams(p.enum);
  var h = '<div class="picker"><b>' + esc(p.label || p.path) + '</b>';
  famRuns(p.enum).forEach(function (r) {
    var items = '';
    for (var i = r.from; i < r.from + r.n; i++) {
      if (only && only.indexOf(i) < 0) continue;
      items += '<button type="button" class="chip pick' + (i === cur ? ' sel' : '') + '" data-pick="' + i + '" style="' +
        famStyle(fams[i]) + '">' + esc(optLabel(p, i)) + '</button>';
    }
    if (items) h += '<div class="pick-fam" style="' + famStyle(r.fam) + '">' + esc(famName(r.fam)) + '</div><div class="pick-row">' + items + '</div>';
  });
  if (!opts.length) h += '<div class="hint">—</div>';
  pop.innerHTML = h + '</div>';
  pop.hidden = false;
  // Opened from the keyboard: the focus moves to the chosen option and comes
  // back to the anchor when the picker closes.
  var byKey = clickByKey && document.activeElement === anchor;
  pickerState = { path: p.path, byKey: byKey };
  placePicker(pop, anchor.getBoundingClientRect());
  if (byKey) {
    var first = $('.chip.pick.sel', pop) || $('.chip.pick', pop);
    if (first) first.focus();
  }
}

// The focus back on the element the picker was opened from (drawn anew by now).
function refocusPickerAnchor(path) {
  flushRenders();
  var el = $('[data-path="' + CSS.escape(path) + '"][tabindex], #main select[data-path="' + CSS.escape(path) + '"]');
  if (el) el.focus();
}

// 8 px right of the anchor, or left of it when it does not fit; the top level
// with the anchor's, kept 8 px inside the window.
function placePicker(pop, r) {
  var w = pop.offsetWidth, hgt = pop.offsetHeight, vw = window.innerWidth, vh = window.innerHeight;
  var left = r.right + 8;
  if (left + w > vw - 8) left = r.left - 8 - w;
  left = Math.max(8, Math.min(left, vw - 8 - w));
  var top = Math.min(r.top, vh - 8 - hgt);
  top = Math.max(8, top);
  pop.style.left = left + 'px';
  pop.style.top = top + 'px';
}

function closePicker() {
  var pop = document.getElementById('popover');
  if (pickerState && pop) { pop.hidden = true; pop.innerHTML = ''; }
  pickerState = null;
}

// A choice inside the picker.
action('pick', { on: 'click', sel: '#popover [data-pick]', run: function (b) {
  if (!pickerState) return;
  var path = pickerState.path, byKey = pickerState.byKey;
  closePicker();
  setPending(path, +b.dataset.pick);
  if (byKey) refocusPickerAnchor(path);
} });
// A click elsewhere closes it, except on the targets that open it again.
DISMISS.push(function (ev) {
  if (!pickerState || ev.target.closest('#popover, .node.dst, .chtile, [data-target]')) return;
  closePicker();
});

HOOKS.langchange.push(closePicker);
HOOKS.escape.push(function () {
  var st = pickerState;
  closePicker();
  if (st && st.byKey) refocusPickerAnchor(st.path);
});
