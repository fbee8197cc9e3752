// ---- Cables: their curve and dragging one from a source onto a target ----
// Shared by the Connections view (72-patch-input.js) and the slot editor's
// Cables mode (82-slot-input.js).

// Cubic curve from a to b that leaves and enters horizontally.
function wirePath(a, b) {
  var dx = Math.max(50, 0.45 * Math.abs(b.x - a.x));
  return 'M' + a.x.toFixed(1) + ' ' + a.y.toFixed(1) + 'C' + (a.x + dx).toFixed(1) + ' ' + a.y.toFixed(1) + ' ' +
    (b.x - dx).toFixed(1) + ' ' + b.y.toFixed(1) + ' ' + b.x.toFixed(1) + ' ' + b.y.toFixed(1);
}

var cableDrag = null;  // the drag between press and release
var dragEndedAt = 0;   // performance.now() when a drag last ended

// The click that follows a drag's release is not a click on what lies below.
function clickEndsDrag() { return performance.now() - dragEndedAt < 80; }
function swallowNextClick() { dragEndedAt = performance.now(); }

// Starts a drag from `row` on a press (ev). The area the cable is drawn in is
// looked up again on every move, since a live update may rebuild it:
//   area(): the area element, or null
//   start: the cable's start point in the area's coordinates (kept from the press)
//   point(x, y, area): a client point in the area's coordinates
//   layer(area): the svg the dragged cable is drawn in
//   prepare(area): optional; marks the targets, on the press and on a rebuilt area
//   targetAt(x, y): the target under the pointer, or null
//   finish(area): optional; clears what prepare marked
//   click(): a release without moving; drop(target, ev): a release after moving
function startCableDrag(ev, row, o) {
  ev.preventDefault();
  var area = o.area();
  cableDrag = { o: o, row: row, x0: ev.clientX, y0: ev.clientY, moved: false, over: null, wire: null, area: area };
  if (o.prepare) o.prepare(area);
  try { row.setPointerCapture(ev.pointerId); } catch (e) { /* capture is a nicety */ }
  document.addEventListener('pointermove', cableDragMove);
  document.addEventListener('pointerup', cableDragEnd);
  document.addEventListener('pointercancel', cableDragEnd);
}

function cableDragMove(ev) {
  var d = cableDrag, area = d && d.o.area();
  if (!d || !area) return;
  if (area !== d.area) {
    d.area = area;
    d.wire = null;
    d.over = null;
    if (d.o.prepare) d.o.prepare(area);
  }
  if (!d.moved && Math.hypot(ev.clientX - d.x0, ev.clientY - d.y0) < 5) return;
  d.moved = true;
  area.classList.add('dragging');
  if (!d.wire || !d.wire.isConnected) {
    var svg = d.o.layer(area);
    if (!svg) return;
    svg.insertAdjacentHTML('beforeend', '<path class="dragwire"/>');
    d.wire = svg.lastChild;
  }
  d.wire.setAttribute('d', wirePath(d.o.start, d.o.point(ev.clientX, ev.clientY, area)));
  var over = d.o.targetAt(ev.clientX, ev.clientY);
  if (over !== d.over) {
    if (d.over) d.over.classList.remove('over');
    if (over) over.classList.add('over');
    d.over = over;
  }
}

function cableDragEnd(ev) {
  var d = cableDrag;
  document.removeEventListener('pointermove', cableDragMove);
  document.removeEventListener('pointerup', cableDragEnd);
  document.removeEventListener('pointercancel', cableDragEnd);
  cableDrag = null;
  swallowNextClick();
  if (!d) return;
  var area = d.o.area();
  if (area) {
    area.classList.remove('dragging');
    if (d.over) d.over.classList.remove('over');
    var svg = d.o.layer(area), wire = svg && $('.dragwire', svg);
    if (wire) wire.remove();
    if (d.o.finish) d.o.finish(area);
  }
  if (ev.type !== 'pointercancel') {
    if (!d.moved) d.o.click();
    else d.o.drop(d.o.targetAt(ev.clientX, ev.clientY), ev);
  }
  flushRenders();
}
