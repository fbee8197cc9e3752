// ---- Top bar: its items fold into a menu when they do not fit on one line ----
// The bar is "compact" when, laid out in full, its items would wrap; the
// folded items (add, demo, addresses, language, passwords, log out) then open
// under the menu button.

function topbarWraps(bar) {
  var first = $('.brand', bar), items = $$('.brand, .topview, #mixerTabs > *, #topItems > *, .topright > *', bar);
  var top = first.offsetTop;
  return items.some(function (el) { return el.getClientRects().length && el.offsetTop > top + 8; });
}

function fitTopbar() {
  var bar = $('.topbar');
  if (!bar) return;
  var was = bar.classList.contains('compact');
  bar.classList.remove('compact');
  var compact = topbarWraps(bar);
  bar.classList.toggle('compact', compact);
  if (!compact && was) setTopMenu(false);
}

function setTopMenu(open) {
  var bar = $('.topbar');
  bar.classList.toggle('menu-open', open);
  $('#menuBtn').setAttribute('aria-expanded', open ? 'true' : 'false');
}

function topMenuOpen() { return $('.topbar').classList.contains('menu-open'); }

// The button opens and closes the menu; a choice inside it or a click
// elsewhere closes it (the language menu stays open until a language is chosen).
action('topMenu', { on: 'click', sel: '#menuBtn', run: function () { setTopMenu(!topMenuOpen()); } });
DISMISS.push(function (ev) {
  if (!topMenuOpen() || ev.target.closest('#menuBtn')) return;
  var inside = ev.target.closest('#topItems');
  if (!inside || (ev.target.closest('button') && !ev.target.closest('.lang-btn'))) setTopMenu(false);
});

HOOKS.escape.push(function () {
  if (!topMenuOpen()) return;
  setTopMenu(false);
  $('#menuBtn').focus();
});
// Measured after the browser has laid the bar out anew: when the window,
// the language, the mixer tabs or the role badge change its items' widths.
if (window.ResizeObserver) {
  var fitQueued = false;
  var topbarWatch = new ResizeObserver(function () {
    if (fitQueued) return;
    fitQueued = true;
    requestAnimationFrame(function () { fitQueued = false; fitTopbar(); });
  });
  ['.topbar', '#mixerTabs', '.topright'].forEach(function (sel) { var el = $(sel); if (el) topbarWatch.observe(el); });
} else {
  HOOKS.resize.push(fitTopbar);
}
