// ---- Slot editor: choosing, clicks, dragging and the cables area ----

// Chooses source v for the active slot; with auto-advance the next slot
// becomes active (never past the last).
function userPick(d, v) {
  var um = S.userModal, k = um.active;
  var ok = d.set(k, v);
  if (ok !== false && um.auto && S.userModal === um) {
    var i = d.slots.indexOf(k);
    if (i >= 0 && i < d.slots.length - 1) um.active = d.slots[i + 1];
  }
  renderUserModal();
}

// Gives the following slots the sources after the active slot's one, while
// they stay in the same group; stops at the first slot that cannot take its
// value or refuses it. Each step sees the previous steps' pending values.
function userFill() {
  var um = S.userModal, d = slotDesc(um), v0 = d.value(um.active), i = d.slots.indexOf(um.active);
  if (v0 === undefined || v0 === null || v0 === 0 || i < 0) return;
  var key = d.vkey(v0);
  for (var step = 1; i + step < d.slots.length; step++) {
    var k = d.slots[i + step], v = v0 + step;
    if (!d.exists(v) || d.vkey(v) !== key || !d.can(k, v)) break;
    if (d.set(k, v) === false) break;
    d = slotDesc(um);
  }
  renderUserModal();
}

// Drops every pending change of the editor's parameters.
function userReset(d) {
  var set = pendingOf();
  d.paths.forEach(function (p) { delete set[p]; });
  if (typeof renderTabs === 'function') renderTabs();
  renderView();
  if (typeof renderPendingBar === 'function') renderPendingBar();
  renderUserModal();
}

function reopenBack() {
  var back = S.userModal && S.userModal.back;
  if (back) openSlotEditor({ type: back.type, kind: back.kind, block: back.block });
}

// Clicks inside the open editor (step 3 of the document dispatch).
CLICKS.push({ step: 3, fn: function (ev) {
  var um = S.userModal, host = document.getElementById('ublk'), t = ev.target;
  if (!um || !host || !host.contains(t)) return false;
  var el;
  if ((el = t.closest('[data-ublk]'))) {
    var parts = el.dataset.ublk.split(':');
    openUserBlock(parts[0], +parts[1], { type: um.type, kind: um.kind, block: um.block });
    return true;
  }
  if (t.closest('[data-uback]')) { reopenBack(); return true; }
  var d = slotDesc(um), ro = RO();
  if ((el = t.closest('[data-umode]'))) { um.mode = el.dataset.umode; renderUserModal(); return true; }
  if ((el = t.closest('[data-ugtoggle]'))) {
    if (t.closest('button')) return false;
    var key = el.dataset.ugtoggle;
    if (um.open.has(key)) um.open.delete(key); else um.open.add(key);
    renderUserModal();
    return true;
  }
  if ((el = t.closest('[data-unav]'))) {
    var nb = um.block + +el.dataset.unav, max = um.kind === 'in' ? 3 : 5;
    if (nb >= 0 && nb <= max) { um.block = nb; um.active = null; um.open = null; renderUserModal(); }
    return true;
  }
  if (ro) {
    // Read-only: slots, sources, cells, taps and the move button do nothing.
    return !!t.closest('[data-umx], [data-utap], [data-uslot], [data-usrc], [data-auin], [data-ufill], [data-ureset], [data-uv]');
  }
  if ((el = t.closest('[data-umx]'))) {
    var kv = el.dataset.umx.split(':'), k = +kv[0], v = +kv[1];
    var tp = d.tap && d.tap(k);
    if (tp && v !== 0 && v === d.value(k) && !d.pending(k)) {
      um.active = k;
      renderUserModal();
      var r = el.getBoundingClientRect();
      openTapPopover([d.path(k)], r.left + r.width / 2, r.top + r.height / 2);
      return true;
    }
    um.active = k;
    if (!d.can(k, v)) { toast(tr('slot.naToast', { x: d.label(k) }), 'err'); renderUserModal(); return true; }
    d.set(k, v);
    renderUserModal();
    return true;
  }
  if ((el = t.closest('[data-utap]'))) {
    var tpath = d.tap && d.tap(um.active);
    if (tpath) setPending(tpath, +el.dataset.utap);
    return true;
  }
  if ((el = t.closest('[data-uslot]'))) { um.active = +el.dataset.uslot; renderUserModal(); return true; }
  if ((el = t.closest('[data-usrc]'))) { userPick(d, +el.dataset.usrc); return true; }
  if (t.closest('[data-auin]')) { if (d.toUin) d.toUin(); return true; }
  if ((el = t.closest('[data-ufill]'))) { if (!el.disabled) userFill(); return true; }
  if (t.closest('[data-ureset]')) { userReset(d); return true; }
  return false;
} });

// Step 4: the block editor buttons of the other views ("in:0" … "out:5").
CLICKS.push({ step: 4, fn: function (ev) {
  var el = ev.target.closest('[data-ublk]');
  if (!el) return false;
  var m = /^(in|out):(\d)$/.exec(el.dataset.ublk || '');
  if (m && +m[2] <= (m[1] === 'in' ? 3 : 5)) openUserBlock(m[1], +m[2]);
  return true;
} });

// The auto-advance box and the Aux In block select.
CHANGES.unshift(function (ev) {
  var um = S.userModal, host = document.getElementById('ublk'), t = ev.target;
  if (!um || !host || !host.contains(t)) return false;
  if (t.id === 'uAuto') { um.auto = S.userAuto = !!t.checked; return true; }
  if (t.matches('select[data-path]')) {
    if (t.value !== '') setPending(t.getAttribute('data-path'), +t.value);
    return true;
  }
  return false;
});

HOOKS.resize.push(function () { if (S.userModal) drawSlotCables(); });

// ---- Cables area ----

var slotCablesQueued = false;
function queueSlotCables() {
  if (slotCablesQueued) return;
  slotCablesQueued = true;
  requestAnimationFrame(function () { slotCablesQueued = false; drawSlotCables(); });
}

// Centre of an element's dot in the area's content coordinates.
function cabPoint(el, side, box, cab) {
  var dot = el.querySelector(':scope > .dot.' + side) || el.querySelector(':scope > .dot');
  var r = (dot || el).getBoundingClientRect();
  var x = dot ? r.left + r.width / 2 : (side === 'r' ? r.right : r.left);
  return { x: x - box.left + cab.scrollLeft, y: r.top + r.height / 2 - box.top + cab.scrollTop };
}

// The source row of value v, or the header of its closed group.
function cabSourceEl(cab, d, v) {
  var row = $('[data-uv="' + v + '"]', cab);
  if (row) return row;
  var g = null;
  d.groups.forEach(function (gr) { if (!g && gr.items.some(function (it) { return it.v === v; })) g = gr; });
  return g ? $('[data-gpin="' + CSS.escape(g.key) + '"]', cab) : null;
}

function drawSlotCables() {
  var um = S.userModal, cab = $('#ublk .ucab');
  if (!um || !cab) return;
  var svg = $('.ucab-wires', cab), top = $('.ucab-top', cab), d = slotDesc(um), box = cab.getBoundingClientRect(), lines = [];
  // With a middle column, cables from the sources straight to the slots pass
  // over it, so that they are not taken for User In cables.
  function wire(srcEl, dstEl, fam, pending, over) {
    if (!srcEl || !dstEl) return;
    lines.push({ a: cabPoint(srcEl, 'r', box, cab), b: cabPoint(dstEl, 'l', box, cab), fam: fam, pending: pending, over: !!over });
  }
  if (d.mid) {
    for (var j = 1; j <= 6; j++) {
      var v = d.uinSrc(j);
      if (v) wire(cabSourceEl(cab, d, v), $('[data-mid="' + j + '"]', cab), d.uinFam(j), isPending(userInPath(j)));
    }
  }
  d.slots.forEach(function (k) {
    var v = d.value(k);
    if (v === undefined || v === null || v === 0) return;
    wire(cabSourceEl(cab, d, v), $('.uslots [data-uslot="' + k + '"]', cab), d.vfam(v), d.pending(k), d.mid && v < AUXIN_UIN);
  });
  var draw = function (l) {
    return '<path class="wire' + (l.pending ? ' pending' : '') + '" d="' + wirePath(l.a, l.b) + '" style="stroke:' + famColour(l.fam) + '"/>';
  };
  [svg, top].forEach(function (layer) {
    if (!layer) return;
    layer.setAttribute('width', cab.scrollWidth);
    layer.setAttribute('height', cab.scrollHeight);
  });
  svg.innerHTML = lines.filter(function (l) { return !l.over; }).map(draw).join('');
  if (top) top.innerHTML = lines.filter(function (l) { return l.over; }).map(draw).join('');
}

function famColour(fam) { return 'var(--f-' + (fam || 'other') + ')'; }

// ---- Dragging a source onto a slot (Cables mode) ----

var slotDrag = null; // { v, row, x0, y0, moved, over }

document.addEventListener('pointerdown', function (ev) {
  if (ev.button !== 0 || !ev.target.closest || !S.userModal) return;
  var row = ev.target.closest('#ublk .ucab [data-uv]');
  if (!row || ev.target.closest('button')) return;
  ev.preventDefault();
  var v = +row.dataset.uv;
  if (RO()) {
    if (v > AUXIN_UIN) {
      // The click that follows the release must not land in the new editor.
      document.addEventListener('pointerup', function () { S.dragEndedAt = performance.now(); }, { once: true });
      openSlotBack('in', 0);
    }
    return;
  }
  var cab = row.closest('.ucab');
  slotDrag = { v: v, row: row, x0: ev.clientX, y0: ev.clientY, moved: false, over: null,
    start: cabPoint(row, 'r', cab.getBoundingClientRect(), cab) };
  document.addEventListener('pointermove', slotDragMove);
  document.addEventListener('pointerup', slotDragEnd);
  document.addEventListener('pointercancel', slotDragEnd);
});

// Opens a User block editor that leads back to the current one.
function openSlotBack(kind, block) {
  var um = S.userModal;
  openUserBlock(kind, block, um ? { type: um.type, kind: um.kind, block: um.block } : null);
}

// The drop target under the pointer: a slot pin, or (real sources) a User In
// row of the middle column; none when it already holds the source.
function slotDropAt(x, y, v) {
  var under = document.elementFromPoint(x, y);
  if (!under || !under.closest) return null;
  var d = slotDesc(S.userModal), el = under.closest('#ublk .uslots [data-uslot]');
  if (el) return d.value(+el.dataset.uslot) === v ? null : el;
  el = under.closest('#ublk [data-mid]');
  if (el && v < AUXIN_UIN && d.uinSrc(+el.dataset.mid) !== v) return el;
  return null;
}

function slotDragMove(ev) {
  var sd = slotDrag, cab = $('#ublk .ucab');
  if (!sd || !cab) return;
  if (!sd.moved && Math.hypot(ev.clientX - sd.x0, ev.clientY - sd.y0) < 5) return;
  sd.moved = true;
  cab.classList.add('dragging');
  // The start is kept from the press: a live update may rebuild the area.
  var box = cab.getBoundingClientRect(), a = sd.start;
  var b = { x: ev.clientX - box.left + cab.scrollLeft, y: ev.clientY - box.top + cab.scrollTop };
  var svg = $('.ucab-top', cab), wire = $('.dragwire', svg);
  if (!wire) { svg.insertAdjacentHTML('beforeend', '<path class="dragwire"/>'); wire = $('.dragwire', svg); }
  wire.setAttribute('d', wirePath(a, b));
  var over = slotDropAt(ev.clientX, ev.clientY, sd.v);
  if (over !== sd.over) {
    if (sd.over) sd.over.classList.remove('over');
    if (over) over.classList.add('over');
    sd.over = over;
  }
}

function slotDragEnd(ev) {
  var sd = slotDrag;
  document.removeEventListener('pointermove', slotDragMove);
  document.removeEventListener('pointerup', slotDragEnd);
  document.removeEventListener('pointercancel', slotDragEnd);
  slotDrag = null;
  S.dragEndedAt = performance.now();
  if (!sd || !S.userModal) return;
  var cab = $('#ublk .ucab');
  if (cab) cab.classList.remove('dragging');
  if (ev.type === 'pointercancel') { renderUserModal(); return; }
  var d = slotDesc(S.userModal);
  if (!sd.moved) {
    if (sd.v > AUXIN_UIN) openSlotBack('in', 0);
    else userPick(d, sd.v);
    return;
  }
  var target = slotDropAt(ev.clientX, ev.clientY, sd.v);
  if (target && target.dataset.mid) {
    setPending(userInPath(+target.dataset.mid), sd.v);
  } else if (target) {
    S.userModal.active = +target.dataset.uslot;
    d.set(S.userModal.active, sd.v);
  }
  renderUserModal();
}
