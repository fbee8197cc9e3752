// ---- Focus trap: Tab stays inside an open dialog ----

// Tab inside an open dialog stays in it: the controls of the view behind
// the backdrop are out of reach of the keyboard as they are of the mouse.
function keepTabInModal(ev) {
  var back = $('#modal');
  if (!back || back.hidden) return;
  var body = $('#modalBody');
  var items = $$('button, [href], input, select, textarea, [tabindex]', body).filter(function (el) {
    return !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0;
  });
  var a = document.activeElement;
  var inside = body.contains(a);
  if (!items.length) { ev.preventDefault(); return; }
  var first = items[0], last = items[items.length - 1];
  if (!inside) {
    ev.preventDefault();
    (ev.shiftKey ? last : first).focus();
  } else if (!ev.shiftKey && a === last) {
    ev.preventDefault();
    first.focus();
  } else if (ev.shiftKey && a === first) {
    ev.preventDefault();
    last.focus();
  }
}
