// ---- Drawing the marked parts ----
// The parts update() marks are drawn together, at most once per animation
// frame: right after the current task when nothing was drawn since the last
// frame, otherwise in the next frame. The shell draws a user's click, key,
// change or submit at once (flushRenders).

// The parts of the page, in drawing order.
var RENDER_ORDER = ['role', 'stale', 'tabs', 'mixerBar', 'protectBar', 'view', 'pendingBar', 'editor'];

var dirty = {};
var viewForced = false;
var viewDeferred = false;
var frameAsked = false;
var soonAsked = false;
var drawnSinceFrame = false;
var drawing = false;   // false until the start-up has everything for a first drawing
var inFrame = false;   // true while the frame's drawing runs

function markDirty(parts, force) {
  if (!parts.length) return;
  parts.forEach(function (name) { dirty[name] = true; });
  if (force && dirty.view) viewForced = true;
  if (!drawing) return;
  if (drawnSinceFrame) askFrame();
  else if (!soonAsked) {
    soonAsked = true;
    queueMicrotask(function () {
      soonAsked = false;
      if (drawnSinceFrame) askFrame(); else flushRenders();
    });
  }
}

function askFrame() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(function () {
    frameAsked = false;
    drawnSinceFrame = false;
    inFrame = true;
    try { flushRenders(); } finally { inFrame = false; }
  });
}

function selectOpenInMain() {
  var a = document.activeElement;
  return !!a && a.tagName === 'SELECT' && $('#main').contains(a);
}

// Draws the marked parts now.
function flushRenders() {
  if (!drawing || !Object.keys(dirty).length) return;
  drawnSinceFrame = true;
  askFrame();
  var parts = dirty, forced = viewForced;
  dirty = {};
  viewForced = false;
  var open = parts.view && selectOpenInMain();
  // A select changed with the keyboard keeps the focus across the redraw.
  var focusPath = open && forced ? document.activeElement.getAttribute('data-path') : null;
  if (open && !forced) { viewDeferred = true; delete parts.view; }
  if (parts.view) viewDeferred = false;
  RENDER_ORDER.forEach(function (name) { if (parts[name]) RENDERS[name](); });
  if (focusPath) {
    var again = $('#main select[data-path="' + CSS.escape(focusPath) + '"]');
    if (again) again.focus();
  }
}

// Runs fn once the new HTML is laid out: at once when this is the frame's
// drawing (so that nothing is painted without it), else in the next frame.
function afterLayout(fn) {
  if (inFrame) fn();
  else requestAnimationFrame(fn);
}

// Draws the given parts at once, the view even with a select open.
function renderNow(parts) {
  markDirty(parts, true);
  flushRenders();
}

// The header, the view and the bars, at once.
function renderAll() { renderNow(ALL); }

// The first drawing, once the start-up has the user, schema, presets and
// mixers; changes before it are drawn then.
function startDrawing() {
  drawing = true;
  renderAll();
}

// A view that waited for its select is drawn when the focus leaves it.
document.addEventListener('focusout', function () {
  if (!viewDeferred) return;
  setTimeout(function () {
    if (viewDeferred && !selectOpenInMain()) markDirty(['view']);
  }, 0);
});
