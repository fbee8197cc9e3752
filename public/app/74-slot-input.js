// ---- Slot editor: choosing, clicks, dragging and the cables area ----

// Chooses source v for the active slot; with auto-advance the next slot
// becomes active (never past the last).
function userPick(d, v) {
  var um = S.userModal, k = um.active;
  var ok = d.set(k, v);
  if (ok !== false && um.auto && S.userModal === um) {
    var i = d.slots.indexOf(k);
    if (i >= 0 && i < d.slots.length - 1) update({ type: 'editorSet', set: { active: d.slots[i + 1] } });
  }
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
}

// Drops every pending change of the editor's parameters.
function userReset(d) {
  update({ type: 'discard', paths: d.paths });
}

function reopenBack() {
  var back = S.userModal && S.userModal.back;
  if (back) openSlotEditor({ type: back.type, kind: back.kind, block: back.block });
}

// ---- Actions inside the open editor ----

// An action on an element of the open editor (#ublk): run(element, editor,
// descriptor). A viewer's clicks on slots, sources, cells and taps do nothing
// unless `viewer` is set.
function slotAction(name, sel, run, viewer) {
  action(name, { on: 'click', sel: '#ublk ' + sel, run: function (el, ev) {
    var um = S.userModal;
    if (!um || (RO() && !viewer)) return;
    run(el, um, slotDesc(um), ev);
  } });
}

slotAction('slotOpenBlock', '[data-ublk]', function (el, um) {
  var parts = el.dataset.ublk.split(':');
  openUserBlock(parts[0], +parts[1], { type: um.type, kind: um.kind, block: um.block });
}, true);
slotAction('slotBack', '[data-uback]', function () { reopenBack(); }, true);
slotAction('slotMode', '[data-umode]', function (el) { update({ type: 'editorSet', set: { mode: el.dataset.umode } }); }, true);
slotAction('slotGroup', '[data-ugtoggle]', function (el, um) {
  var key = el.dataset.ugtoggle, open = new Set(um.open);
  if (open.has(key)) open.delete(key); else open.add(key);
  update({ type: 'editorSet', set: { open: open } });
}, true);
slotAction('slotBlockStep', '[data-unav]', function (el, um) {
  var nb = um.block + +el.dataset.unav, max = um.kind === 'in' ? 3 : 5;
  if (nb >= 0 && nb <= max) update({ type: 'editor', editor: editorWith(um, { block: nb, active: null, open: null }) });
}, true);
// A cell of the matrix: the slot's source, or the tap points of the one it has.
slotAction('slotCell', '[data-umx]', function (el, um, d) {
  var kv = el.dataset.umx.split(':'), k = +kv[0], v = +kv[1];
  var tp = d.tap && d.tap(k);
  update({ type: 'editorSet', set: { active: k } });
  if (tp && v !== 0 && v === d.value(k) && !d.pending(k)) {
    var r = el.getBoundingClientRect();
    openTapPopover([d.path(k)], r.left + r.width / 2, r.top + r.height / 2);
    return;
  }
  if (!d.can(k, v)) { toast(tr('slot.naToast', { x: d.label(k) }), 'err'); return; }
  d.set(k, v);
});
slotAction('slotTap', '[data-utap]', function (el, um, d) {
  var tpath = d.tap && d.tap(um.active);
  if (tpath) setPending(tpath, +el.dataset.utap);
});
slotAction('slotChoose', '[data-uslot]', function (el) { update({ type: 'editorSet', set: { active: +el.dataset.uslot } }); });
slotAction('slotSource', '[data-usrc]', function (el, um, d) { userPick(d, +el.dataset.usrc); });
slotAction('slotToUin', '[data-auin]', function (el, um, d) { if (d.toUin) d.toUin(); });
slotAction('slotFill', '[data-ufill]', function (el) { if (!el.disabled) userFill(); });
slotAction('slotReset', '[data-ureset]', function (el, um, d) { userReset(d); });

// The block editor buttons of the views ("in:0" … "out:5").
action('openBlockEditor', { on: 'click', sel: '#main [data-ublk]', run: function (el) {
  var m = /^(in|out):(\d)$/.exec(el.dataset.ublk || '');
  if (m && +m[2] <= (m[1] === 'in' ? 3 : 5)) openUserBlock(m[1], +m[2]);
} });

// The auto-advance box and the Aux In block select.
action('slotAuto', { on: 'change', sel: '#ublk #uAuto', run: function (el) {
  if (S.userModal) update({ type: 'editorSet', set: { auto: !!el.checked } });
} });
action('slotBlockSelect', { on: 'change', sel: '#ublk select[data-path]', run: function (el) {
  if (S.userModal && el.value !== '') setPending(el.getAttribute('data-path'), +el.value);
} });

HOOKS.resize.push(function () { if (S.userModal) drawSlotCables(); });

// ---- Dragging a source onto a slot (Cables mode) ----

document.addEventListener('pointerdown', function (ev) {
  if (ev.button !== 0 || !ev.target.closest || !S.userModal) return;
  var row = ev.target.closest('#ublk .ucab [data-uv]');
  if (!row || ev.target.closest('button')) return;
  var v = +row.dataset.uv;
  if (RO()) {
    ev.preventDefault();
    if (v > AUXIN_UIN) {
      // The click that follows the release must not land in the new editor.
      document.addEventListener('pointerup', swallowNextClick, { once: true });
      openSlotBack('in', 0);
      flushRenders();
    }
    return;
  }
  var cab = row.closest('.ucab');
  var area = function () { return $('#ublk .ucab'); };
  startCableDrag(ev, row, {
    area: area,
    start: cabPoint(row, 'r', cab.getBoundingClientRect(), cab),
    point: function (x, y, el) {
      var box = el.getBoundingClientRect();
      return { x: x - box.left + el.scrollLeft, y: y - box.top + el.scrollTop };
    },
    layer: function (el) { return $('.ucab-top', el); },
    targetAt: function (x, y) { return S.userModal ? slotDropAt(x, y, v) : null; },
    click: function () {
      if (!S.userModal) return;
      if (v > AUXIN_UIN) openSlotBack('in', 0);
      else userPick(slotDesc(S.userModal), v);
    },
    drop: function (target) {
      if (!target || !S.userModal) return;
      if (target.dataset.mid) {
        setPending(userInPath(+target.dataset.mid), v);
        return;
      }
      var k = +target.dataset.uslot;
      update({ type: 'editorSet', set: { active: k } });
      slotDesc(S.userModal).set(k, v);
    }
  });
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
