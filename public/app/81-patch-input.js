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
    prepare: function (el) {
      el.classList.add('dragging');
      markTargets(el, pin);
    },
    finish: clearTargets,
    targetAt: function (x, y) {
      var under = document.elementFromPoint(x, y);
      return under && under.closest ? under.closest('#patch .prow.dst.accept') : null;
    },
    click: function () { if (!longPressFired()) patchPinClick(pin); },
    drop: function (target, up) {
      var under = document.elementFromPoint(up.clientX, up.clientY);
      var row = under && under.closest ? under.closest('#patch .prow.dst[data-path]') : null;
      if (row) connectPin(pin, row);
    }
  });
});

// Every target row is marked as able to take the pin or not.
function markTargets(patch, pin) {
  $$('.prow.dst', patch).forEach(function (t) {
    t.classList.add(canTake(t, pin) ? 'accept' : 'reject');
  });
}
function clearTargets(patch) {
  $$('.prow.dst', patch).forEach(function (t) { t.classList.remove('accept', 'reject', 'over'); });
}
function canTake(row, pin) {
  return !!row.dataset.path && pinCandidates(row.dataset.path, pin).length > 0;
}

// A pin dropped on a target row: the one option that connects them becomes a
// pending change, several are offered in the picker.
function connectPin(pin, row) {
  var path = row.dataset.path, cands = pinCandidates(path, pin);
  if (!cands.length) toast(tr('patch.cannotConnect'), 'err');
  else if (cands.length === 1) setPending(path, cands[0]);
  else openPicker(path, row, cands);
}

// ---- Touch: a long press highlights the cables of a row (hover's stand-in) ----

var LONG_PRESS_MS = 500;
var longPress = null; // { x, y, timer, fired } from a finger's press on a row

function longPressFired() { return !!longPress && longPress.fired; }

document.addEventListener('pointerdown', function (ev) {
  if (longPress) clearTimeout(longPress.timer);
  longPress = null;
  if (ev.pointerType !== 'touch' || !ev.target.closest) return;
  var row = ev.target.closest('#patch .prow');
  if (!row) { if (!ev.target.closest('#patch')) setPatchHover(null); return; }
  var lp = longPress = { x: ev.clientX, y: ev.clientY, fired: false };
  lp.timer = setTimeout(function () {
    if (longPress !== lp || cableDrag && cableDrag.moved) return;
    lp.fired = true;
    setPatchHover(row);
  }, LONG_PRESS_MS);
}, true);
document.addEventListener('pointermove', function (ev) {
  if (longPress && !longPress.fired && Math.hypot(ev.clientX - longPress.x, ev.clientY - longPress.y) > 8) clearTimeout(longPress.timer);
});
document.addEventListener('pointerup', function () {
  if (!longPress) return;
  clearTimeout(longPress.timer);
  // The press was the highlight, not a click on the row.
  if (longPress.fired) swallowNextClick();
});
// A long press opens no context menu on the patch bay.
document.addEventListener('contextmenu', function (ev) {
  if (ev.target.closest && ev.target.closest('#patch')) ev.preventDefault();
});

// ---- Keyboard: Enter on a source pin, then a target by the arrow keys and Enter ----

var keyLink = null; // { pin, hint } while a pin chosen with Enter waits for its target

function keyTargets() {
  return $$('#patch .prow.dst[data-path]').filter(function (t) {
    return t.getClientRects().length > 0 && canTake(t, keyLink.pin);
  });
}

function startKeyLink(row) {
  endKeyLink();
  var patch = document.getElementById('patch');
  keyLink = { pin: row.dataset.pin };
  row.classList.add('key-src');
  markTargets(patch, keyLink.pin);
  patch.classList.add('dragging');
  document.body.insertAdjacentHTML('beforeend', '<div class="key-hint" role="status">' + esc(tr('panel.keyPick')) + '</div>');
  var first = keyTargets()[0];
  if (first) first.focus();
}

// Ends the choice; back: the focus returns to the source pin.
function endKeyLink(back) {
  if (!keyLink) return;
  var pin = keyLink.pin, patch = document.getElementById('patch');
  keyLink = null;
  $$('.key-hint').forEach(function (el) { el.remove(); });
  if (!patch) return;
  patch.classList.remove('dragging');
  clearTargets(patch);
  $$('.prow.key-src', patch).forEach(function (el) { el.classList.remove('key-src'); });
  if (back) {
    var src = $('#patch .prow[data-pin="' + CSS.escape(pin) + '"]:not(.dst)');
    if (src) src.focus();
  }
}

var KEY_STEP = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };

document.addEventListener('keydown', function (ev) {
  var t = ev.target;
  if (!t.closest || !t.closest('#patch')) return;
  if (keyLink) {
    if (hasOwn(KEY_STEP, ev.key)) {
      ev.preventDefault();
      var list = keyTargets(), i = list.indexOf(t);
      var next = list[(i + KEY_STEP[ev.key] + list.length) % list.length];
      if (next) next.focus();
    } else if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      var row = t.closest('.prow.dst[data-path]'), pin = keyLink.pin;
      if (!row || !canTake(row, pin)) return;
      var path = row.dataset.path;
      endKeyLink();
      row.focus();
      clickByKey = true;
      try { connectPin(pin, row); } finally { clickByKey = false; }
      flushRenders();
      var again = $('#patch .prow.dst[data-path="' + CSS.escape(path) + '"]');
      if (again && !$('#popover:not([hidden])')) again.focus();
    } else if (ev.key === 'Escape') {
      ev.stopPropagation();
      endKeyLink(true);
    }
    return;
  }
  var src = t.closest('.prow.src, .prow.uio');
  if (!src || src !== t) return;
  if (ev.key === 'Enter') { ev.preventDefault(); startKeyLink(src); }
  else if (ev.key === ' ') { ev.preventDefault(); patchPinClick(src.dataset.pin); flushRenders(); }
}, true);

HOOKS.escape.push(function () { endKeyLink(true); });

// A press and release without moving on a source row: the editors.
function patchPinClick(pin) {
  var m = /^(UIN|UOUT|OUT):(\d)$/.exec(pin);
  if (m && m[1] === 'OUT') openSlotEditor({ type: 'mainout', active: 4 * m[2] + 1 });
  else if (m) openUserBlock(m[1] === 'UIN' ? 'in' : 'out', +m[2]);
  else if (pin === 'auxout') openAuxEditor('out');
}

// ---- Clicks ----

action('collapseCard', { on: 'click', sel: '#patch [data-collapse]', run: function (head) {
  update({ type: 'collapse', key: head.dataset.collapse });
} });
// An output cable: the tap points of the outputs behind it.
action('tapWire', { on: 'click', sel: '#patch .wire-hit', run: function (hit, ev) {
  var paths = [];
  hit.dataset.tappin.split(' ').forEach(function (pin) { paths = paths.concat(tapOutputs(pin)); });
  openTapPopover(paths, ev.clientX, ev.clientY);
} });
// A target row: its editor, or the options of its parameter.
action('patchTarget', { on: 'click', sel: '#patch .prow.dst', run: function (row) {
  if (row.classList.contains('auxin')) openAuxEditor('in');
  else if (row.dataset.fixed) openAuxEditor('out');
  else if (row.dataset.path) openPicker(row.dataset.path, row);
} });
