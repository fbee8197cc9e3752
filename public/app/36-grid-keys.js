// ---- Arrow keys in the matrices ----
// A matrix is not a long row of Tab stops: Tab reaches it once (the routing
// matrices: one cell of the first row; the slot editor's matrix: each slot's
// head), and the arrow keys, Home and End move from cell to cell. Enter or
// Space on a cell sets its value, as a click does.

// box: the element holding the rows; row: a row in it; cell: the cells of a
// row, in order.
var GRIDS = [
  { box: '.matrix', row: '.mx-row', cell: '.cell' },
  { box: '.umx tbody', row: 'tr', cell: '.umx-head, td[data-umx]' }
];

var GRID_STEPS = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };

function gridOf(el) {
  for (var i = 0; i < GRIDS.length; i++) {
    var g = GRIDS[i], row = el.closest(g.row), box = row && row.parentElement && row.closest(g.box);
    if (box && el.matches(g.cell)) return { g: g, box: box, row: row };
  }
  return null;
}

// The cell the key moves to from el, or null.
function gridTarget(el, key) {
  var at = gridOf(el);
  if (!at) return null;
  var cells = $$(at.g.cell, at.row), i = cells.indexOf(el);
  if (key === 'Home') return cells[0];
  if (key === 'End') return cells[cells.length - 1];
  var step = GRID_STEPS[key];
  if (!step[0]) return cells[i + step[1]] || null;
  var rows = $$(at.g.row, at.box).filter(function (r) { return r.parentElement === at.row.parentElement; });
  var next = rows[rows.indexOf(at.row) + step[0]];
  if (!next) return null;
  var across = $$(at.g.cell, next);
  return across[Math.min(i, across.length - 1)] || null;
}

document.addEventListener('keydown', function (ev) {
  if (ev.altKey || ev.ctrlKey || ev.metaKey || ev.shiftKey) return;
  if (!hasOwn(GRID_STEPS, ev.key) && ev.key !== 'Home' && ev.key !== 'End') return;
  var t = ev.target;
  if (!t.closest || !gridOf(t)) return;
  var next = gridTarget(t, ev.key);
  ev.preventDefault();
  if (next) next.focus();
});
