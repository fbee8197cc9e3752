// ---- Tap popover: the tap points of the outputs behind a pin ----
// Opened by a click on an output cable of the Connections view and by the
// active point of the slot editor's matrix; it shares the option picker's
// popover element.

var tapPop = null; // { paths, x, y } while the tap popover is open

function openTapPopover(paths, x, y) {
  if (!curMixer() || !paths.length) return;
  closePicker();
  tapPop = { paths: paths, x: x, y: y };
  renderTapPopover(true);
}

function closeTapPopover() {
  if (!tapPop) return;
  tapPop = null;
  var pop = document.getElementById('popover');
  if (pop) { pop.hidden = true; pop.innerHTML = ''; pop.classList.remove('tap-pop'); }
}

function renderTapPopover(place) {
  var pop = document.getElementById('popover');
  if (!pop || !tapPop) return;
  var h = '<div class="tappop"><b>' + esc(tr('tap.title')) + '</b>';
  tapPop.paths.forEach(function (src) {
    var p = paramOf(src), pos = src.replace(/\/src$/, '/pos'), tv = eff(pos), pend = isPending(pos);
    h += '<div class="taprow"><div class="tapname"><b>' + esc(p.label) + '</b><small>' + esc(optLabel(p, eff(src))) + '</small></div><div class="taps">';
    TAPS.forEach(function (t, i) {
      h += '<button type="button" class="tapbtn' + (i === tv ? ' sel' + (pend ? ' pending' : '') : '') + '" data-tapset="' + esc(pos) + ':' + i +
        '" title="' + esc(t.name) + '">' + tapRing(i) + '</button>';
    });
    h += '</div></div>';
  });
  h += '<div class="taplegend">' + TAPS.filter(function (t) { return !t.mute; }).map(function (t) {
    return '<span>' + tapRing(TAPS.indexOf(t)) + ' ' + esc(t.name) + '</span>';
  }).join('') + '<span><span class="tapring mute" style="--c:#8a929c"></span> + Mute</span></div></div>';
  pop.innerHTML = h;
  pop.classList.add('tap-pop');
  pop.hidden = false;
  if (!place) return;
  var w = pop.offsetWidth, hh = pop.offsetHeight;
  var left = Math.max(8, Math.min(tapPop.x + 10, window.innerWidth - 8 - w));
  var top = Math.max(8, Math.min(tapPop.y - 20, window.innerHeight - 8 - hh));
  pop.style.left = left + 'px';
  pop.style.top = top + 'px';
}

// A tap button inside the popover; a click elsewhere closes it.
action('tapSet', { on: 'click', sel: '#popover [data-tapset]', run: function (b) {
  if (!tapPop) return;
  var i = b.dataset.tapset.lastIndexOf(':');
  setPending(b.dataset.tapset.slice(0, i), +b.dataset.tapset.slice(i + 1));
  renderTapPopover(false);
} });
DISMISS.push(function (ev) {
  if (tapPop && !ev.target.closest('#popover')) closeTapPopover();
});

HOOKS.escape.push(closeTapPopover);
HOOKS.langchange.push(closeTapPopover);
