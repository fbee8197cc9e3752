// ---- Connections view: cables, hover, wheel, dragging and clicks ----

// Cubic curve from a to b that leaves and enters horizontally.
function wirePath(a, b) {
  var dx = Math.max(50, 0.45 * Math.abs(b.x - a.x));
  return 'M' + a.x.toFixed(1) + ' ' + a.y.toFixed(1) + 'C' + (a.x + dx).toFixed(1) + ' ' + a.y.toFixed(1) + ' ' +
    (b.x - dx).toFixed(1) + ' ' + b.y.toFixed(1) + ' ' + b.x.toFixed(1) + ' ' + b.y.toFixed(1);
}

// The colour an element is drawn in (its --c), as a CSS value.
function elColour(el) {
  var m = /--c:\s*([^;]+)/.exec(el.getAttribute('style') || '');
  return m ? m[1].trim() : 'var(--f-other)';
}

var patchQueued = false;
// Redraws the cables at most once per animation frame (scrolling).
function queuePatchDraw() {
  if (patchQueued) return;
  patchQueued = true;
  requestAnimationFrame(function () { patchQueued = false; drawPatch(); });
}

function patchAfterRender() {
  $$('#patch .pcol.side').forEach(function (col) { col.addEventListener('scroll', queuePatchDraw, { passive: true }); });
  drawPatch();
}

window.addEventListener('scroll', function () { if ($('#patch')) queuePatchDraw(); }, { passive: true });

// The element a pin is seen at: the row, or the header of its collapsed card.
function visibleEnd(el) {
  var card = el.closest('.pcard.collapsed');
  return card ? card.querySelector('.pcard-h') : el;
}

// The cables of the patch: [{ s, d, row, src, dst, pending }] between visible
// elements s and d; row is the source row, whose colour the cable takes.
function patchCables(patch) {
  var srcs = {}, out = [], seen = {};
  $$('.prow.src, .prow.uio', patch).forEach(function (r) { srcs[r.dataset.pin] = r; });
  function add(srcRowEl, dstRowEl, srcName, dstName, pending) {
    var s = visibleEnd(srcRowEl), d = visibleEnd(dstRowEl);
    if (s === d) return;
    if (s !== srcRowEl || d !== dstRowEl) {
      var key = (s !== srcRowEl ? 'card:' + s.dataset.collapse : srcName) + '|' + (d !== dstRowEl ? 'card:' + d.dataset.collapse : dstName);
      if (seen[key]) { if (pending) seen[key].pending = true; return; }
      seen[key] = { s: s, d: d, row: srcRowEl, src: srcName, dst: dstName, pending: pending };
      out.push(seen[key]);
      return;
    }
    out.push({ s: s, d: d, row: srcRowEl, src: srcName, dst: dstName, pending: pending });
  }
  $$('.prow.dst', patch).forEach(function (row) {
    var pend = row.classList.contains('pending');
    (row.dataset.pin || '').split(' ').forEach(function (pin) {
      if (pin && srcs[pin]) add(srcs[pin], row, pin, row.dataset.path || row.dataset.fixed, pend);
    });
  });
  $$('.prow.uio', patch).forEach(function (row) {
    var pend = row.classList.contains('pending');
    (row.dataset.inpins || '').split(' ').forEach(function (pin) {
      if (pin && srcs[pin]) add(srcs[pin], row, pin, row.dataset.pin, pend);
    });
  });
  return out;
}

// Centre of an element's dot (side 'r' or 'l'; an element with one dot uses
// it), relative to the patch, kept inside the visible part of a scrolling column.
function dotPoint(el, side, origin, cache) {
  var key = side, hit = cache.get(el);
  if (hit && hit[key]) return hit[key];
  var dot = el.querySelector(':scope > .dot.' + side) || el.querySelector(':scope > .dot');
  var r = (dot || el).getBoundingClientRect();
  var x = dot ? r.left + r.width / 2 : (side === 'r' ? r.right : r.left), y = r.top + r.height / 2;
  var col = el.closest('.pcol.side');
  if (col) {
    var cr = col.getBoundingClientRect();
    y = Math.max(cr.top + 6, Math.min(cr.bottom - 6, y));
  }
  var pt = { x: x - origin.left, y: y - origin.top };
  if (!hit) { hit = {}; cache.set(el, hit); }
  hit[key] = pt;
  return pt;
}

// Draws every cable of the Connections view.
function drawPatch() {
  var patch = document.getElementById('patch'), svg = document.getElementById('patchWires');
  if (!patch || !svg) return;
  var con = $('[data-pcol="console"]', patch), height;
  if (con && !$('.pcard.collapsed', con)) height = con.offsetHeight;
  else height = Math.max(320, window.innerHeight - patch.getBoundingClientRect().top - 40);
  $$('.pcol.side', patch).forEach(function (col) { col.style.maxHeight = height + 'px'; });
  var origin = patch.getBoundingClientRect(), cache = new Map(), tapTitle = esc(tr('patch.tapClick')), html = '';
  patchCables(patch).forEach(function (c) {
    var d = wirePath(dotPoint(c.s, 'r', origin, cache), dotPoint(c.d, 'l', origin, cache));
    html += '<path class="wire' + (c.pending ? ' pending' : '') + '" d="' + d + '" style="stroke:' + elColour(c.row) +
      '" data-src="' + esc(c.src) + '" data-dst="' + esc(c.dst) + '"/>';
    if (/^(OUT|P16):\d$|^auxout$/.test(c.src) && c.s.classList.contains('prow')) {
      html += '<path class="wire-hit" d="' + d + '" data-tappin="' + esc(c.src) + '"><title>' + tapTitle + '</title></path>';
    }
  });
  svg.innerHTML = html;
}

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
  if (patchDrag) return;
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

var patchDrag = null; // { pin, row, x0, y0, start, moved, over } between press and release

document.addEventListener('pointerdown', function (ev) {
  if (ev.button !== 0 || !ev.target.closest) return;
  var row = ev.target.closest('#patch .prow.src, #patch .prow.uio');
  if (!row) return;
  ev.preventDefault();
  setPatchHover(null);
  var patch = document.getElementById('patch');
  patchDrag = { pin: row.dataset.pin, row: row, x0: ev.clientX, y0: ev.clientY, moved: false, over: null,
    start: dotPoint(row, 'r', patch.getBoundingClientRect(), new Map()) };
  markDragTargets(patch);
  try { row.setPointerCapture(ev.pointerId); } catch (e) { /* capture is a nicety */ }
  document.addEventListener('pointermove', patchDragMove);
  document.addEventListener('pointerup', patchDragEnd);
  document.addEventListener('pointercancel', patchDragEnd);
});

// Marks every target row as able to take the dragged pin or not.
function markDragTargets(patch) {
  var d = patchDrag;
  d.patch = patch;
  d.wire = null;
  d.over = null;
  patch.classList.add('dragging');
  $$('.prow.dst', patch).forEach(function (t) {
    var ok = !!t.dataset.path && pinCandidates(t.dataset.path, d.pin).length > 0;
    t.classList.add(ok ? 'accept' : 'reject');
  });
}

function patchDragMove(ev) {
  var d = patchDrag, patch = document.getElementById('patch');
  if (!d || !patch) return;
  // A live update may have rebuilt the view under the drag.
  if (patch !== d.patch) markDragTargets(patch);
  if (!d.moved && Math.hypot(ev.clientX - d.x0, ev.clientY - d.y0) < 5) return;
  d.moved = true;
  var origin = patch.getBoundingClientRect();
  var a = d.start, b = { x: ev.clientX - origin.left, y: ev.clientY - origin.top };
  if (!d.wire) {
    var svg = document.getElementById('patchDrag');
    if (!svg) return;
    svg.innerHTML = '<path class="dragwire"/>';
    d.wire = svg.firstChild;
  }
  d.wire.setAttribute('d', wirePath(a, b));
  var under = document.elementFromPoint(ev.clientX, ev.clientY);
  var over = under && under.closest ? under.closest('#patch .prow.dst.accept') : null;
  if (over !== d.over) {
    if (d.over) d.over.classList.remove('over');
    if (over) over.classList.add('over');
    d.over = over;
  }
}

function patchDragEnd(ev) {
  var d = patchDrag;
  document.removeEventListener('pointermove', patchDragMove);
  document.removeEventListener('pointerup', patchDragEnd);
  document.removeEventListener('pointercancel', patchDragEnd);
  patchDrag = null;
  S.dragEndedAt = performance.now();
  var patch = document.getElementById('patch');
  if (patch) {
    patch.classList.remove('dragging');
    $$('.prow.dst', patch).forEach(function (t) { t.classList.remove('accept', 'reject', 'over'); });
    var svg = document.getElementById('patchDrag');
    if (svg) svg.innerHTML = '';
  }
  if (!d || ev.type === 'pointercancel') return;
  if (!d.moved) { patchPinClick(d.pin); return; }
  var under = document.elementFromPoint(ev.clientX, ev.clientY);
  var target = under && under.closest ? under.closest('#patch .prow.dst[data-path]') : null;
  if (!target) return;
  var path = target.dataset.path, cands = pinCandidates(path, d.pin);
  if (!cands.length) toast(tr('patch.cannotConnect'), 'err');
  else if (cands.length === 1) setPending(path, cands[0]);
  else openPicker(path, target, cands);
}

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
    var set = patchCollapsed(), key = head.dataset.collapse;
    if (set.has(key)) set.delete(key); else set.add(key);
    store.set('vldr.collapsed', Array.from(set));
    renderView();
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
