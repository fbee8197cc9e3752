// ---- Connections view: hover, wheel, dragging and clicks ----

// ---- Hover: highlight the cables of the row under the pointer ----

var patchHoverRow = null;
function setPatchHover(row) {
  if (row === patchHoverRow) return;
  patchHoverRow = row;
  var patch = document.getElementById('patch');
  if (!patch) return;
  patch.classList.toggle('hover', !!row);
  var pin = row && row.dataset.pin, isSrc = row && row.classList.contains('src'), isUio = row && row.classList.contains('uio');
  var dst = row && (row.dataset.path || row.dataset.fixed);
  $$('#patchWires .wire').forEach(function (w) {
    var on = false;
    if (row) {
      if (isSrc) on = w.dataset.src === pin;
      else if (isUio) on = w.dataset.src === pin || w.dataset.dst === pin;
      else on = w.dataset.dst === dst;
    }
    w.classList.toggle('hl', on);
  });
}

document.addEventListener('mouseover', function (ev) {
  if (cableDrag) return;
  var row = ev.target.closest ? ev.target.closest('#patch .prow') : null;
  setPatchHover(row);
});

// ---- Mouse wheel: the side columns scroll before the page ----

document.addEventListener('wheel', function (ev) {
  if (ev.ctrlKey || Math.abs(ev.deltaY) <= Math.abs(ev.deltaX)) return;
  var patch = ev.target.closest ? ev.target.closest('#patch') : null;
  if (!patch) return;
  var con = $('[data-pcol="console"]', patch);
  if (!con) return;
  var cr = con.getBoundingClientRect(), col;
  if (ev.clientX < cr.left) col = $('[data-pcol="src"]', patch);
  else if (ev.clientX > cr.right) col = $('[data-pcol="out"]', patch);
  if (!col) return;
  var unit = ev.deltaMode === 1 ? 16 : ev.deltaMode === 2 ? col.clientHeight : 1, dy = ev.deltaY * unit;
  if (dy < 0 && col.scrollTop <= 0) return;
  if (dy > 0 && col.scrollTop + col.clientHeight >= col.scrollHeight - 1) return;
  ev.preventDefault();
  col.scrollTop += dy;
}, { passive: false });

// ---- Dragging a cable from a source pin onto a target ----

document.addEventListener('pointerdown', function (ev) {
  if (ev.button !== 0 || !ev.target.closest) return;
  var row = ev.target.closest('#patch .prow.src, #patch .prow.uio');
  if (!row) return;
  setPatchHover(null);
  var pin = row.dataset.pin, patch = document.getElementById('patch');
  startCableDrag(ev, row, {
    area: function () { return document.getElementById('patch'); },
    start: dotPoint(row, 'r', patch.getBoundingClientRect(), new Map()),
    point: function (x, y, el) {
      var origin = el.getBoundingClientRect();
      return { x: x - origin.left, y: y - origin.top };
    },
    layer: function () { return document.getElementById('patchDrag'); },
    // Every target row is marked as able to take the pin or not.
    prepare: function (el) {
      el.classList.add('dragging');
      $$('.prow.dst', el).forEach(function (t) {
        var ok = !!t.dataset.path && pinCandidates(t.dataset.path, pin).length > 0;
        t.classList.add(ok ? 'accept' : 'reject');
      });
    },
    finish: function (el) {
      $$('.prow.dst', el).forEach(function (t) { t.classList.remove('accept', 'reject', 'over'); });
    },
    targetAt: function (x, y) {
      var under = document.elementFromPoint(x, y);
      return under && under.closest ? under.closest('#patch .prow.dst.accept') : null;
    },
    click: function () { patchPinClick(pin); },
    drop: function (target, up) {
      var under = document.elementFromPoint(up.clientX, up.clientY);
      var row = under && under.closest ? under.closest('#patch .prow.dst[data-path]') : null;
      if (!row) return;
      var path = row.dataset.path, cands = pinCandidates(path, pin);
      if (!cands.length) toast(tr('patch.cannotConnect'), 'err');
      else if (cands.length === 1) setPending(path, cands[0]);
      else openPicker(path, row, cands);
    }
  });
});

// A press and release without moving on a source row: the editors.
function patchPinClick(pin) {
  var m = /^(UIN|UOUT|OUT):(\d)$/.exec(pin);
  if (m && m[1] === 'OUT') openSlotEditor({ type: 'mainout', active: 4 * m[2] + 1 });
  else if (m) openUserBlock(m[1] === 'UIN' ? 'in' : 'out', +m[2]);
  else if (pin === 'auxout') openAuxEditor('out');
}

// ---- Clicks (step 8 of the document dispatch) ----

CLICKS.push({ step: 8, fn: function (ev) {
  var t = ev.target;
  if (!t.closest || !t.closest('#patch')) return false;
  var head = t.closest('[data-collapse]');
  if (head && !t.closest('button')) {
    update({ type: 'collapse', key: head.dataset.collapse });
    return true;
  }
  var hit = t.closest('.wire-hit');
  if (hit) { openTapPopover(tapOutputs(hit.dataset.tappin), ev.clientX, ev.clientY); return true; }
  var sw = t.closest('[data-set]');
  if (sw) { setPending(sw.dataset.set, +sw.dataset.v); return true; }
  var row = t.closest('.prow.dst');
  if (!row) return false;
  if (row.classList.contains('auxin')) openAuxEditor('in');
  else if (row.dataset.fixed) openAuxEditor('out');
  else if (row.dataset.path) openPicker(row.dataset.path, row);
  return true;
} });
