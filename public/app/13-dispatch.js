// ---- Document-level dispatch: actions, keys, resizing ----

function selectView(view) {
  if (!isView(view)) return;
  update({ type: 'show', view: view });
  if (view === 'presets') runHooks('presetsOpened');
  window.scrollTo(0, 0);
}

action('closeDialog', { on: 'click', sel: '[data-close]', run: function () { dismissModal(); } });
// A click on the backdrop itself, beside the dialog.
action('backdrop', { on: 'click', sel: '#modal', run: function (el, ev) { if (ev.target === el) dismissModal(); } });
action('showMixer', { on: 'click', sel: '[data-mixer]', run: function (el) {
  update({ type: 'show', cur: el.getAttribute('data-mixer') });
} });
action('goTo', { on: 'click', sel: '[data-goto]', run: function (el, ev) {
  ev.preventDefault();
  selectView(el.getAttribute('data-goto'));
} });
action('showView', { on: 'click', sel: '#views [data-view], .topbar [data-view]', run: function (el) {
  selectView(el.getAttribute('data-view'));
} });
action('copyUrl', { on: 'click', sel: '.srv-url[data-url]', run: function (el) { copyUrl(el.getAttribute('data-url')); } });

// The action of an event: the nearest element around its target that an
// action of the event's type takes, or null.
function actionFor(ev) {
  var list = Object.keys(ACTIONS).filter(function (name) { return ACTIONS[name].on === ev.type && ACTIONS[name].sel; });
  for (var el = ev.target; el && el.nodeType === 1; el = el.parentElement) {
    var named = ev.type === 'click' && el.getAttribute('data-act');
    if (named) {
      if (!hasOwn(ACTIONS, named) || el.disabled) return null;
      return { el: el, action: ACTIONS[named] };
    }
    var hits = list.filter(function (name) { return el.matches(ACTIONS[name].sel); });
    if (hits.length > 1) console.error('the actions ' + hits.join(', ') + ' both take the same element');
    if (hits.length) return { el: el, action: ACTIONS[hits[0]] };
  }
  return null;
}

function dispatch(ev) {
  if (ev.type === 'click') {
    if (clickEndsDrag()) return;
    DISMISS.forEach(function (fn) {
      try { fn(ev); } catch (e) { console.error(e); }
    });
  }
  var hit = actionFor(ev);
  if (!hit) return;
  try { hit.action.run(hit.el, ev); } catch (e) { console.error(e); }
}

// Enter or Space on an element drawn as a button (role="button") acts like a
// click; clickByKey is true while that click is dispatched.
var clickByKey = false;
function pressByKey(ev) {
  var el = ev.target;
  if ((ev.key !== 'Enter' && ev.key !== ' ') || !el || !el.getAttribute || el.getAttribute('role') !== 'button') return false;
  if (/^(BUTTON|A|INPUT|SELECT|TEXTAREA)$/.test(el.tagName) || ev.defaultPrevented) return false;
  ev.preventDefault();
  clickByKey = true;
  try { el.click(); } finally { clickByKey = false; }
  return true;
}

function onKey(ev) {
  if (ev.key === 'Tab') { keepTabInModal(ev); return; }
  if (pressByKey(ev)) return;
  if (ev.key !== 'Escape') return;
  runHooks('escape');
  dismissModal();
}

var resizeQueued = false;
function onResize() {
  if (resizeQueued) return;
  resizeQueued = true;
  requestAnimationFrame(function () {
    resizeQueued = false;
    var view = VIEWS[S.view];
    if (view.resize) {
      try { view.resize(); } catch (e) { console.error(e); }
    }
    runHooks('resize');
  });
}

// What a user's click, change, submit or key changes is drawn before the
// handler returns.
function drawnAtOnce(handler) {
  return function (ev) {
    handler(ev);
    flushRenders();
  };
}

function bindDocument() {
  ['click', 'change', 'input'].forEach(function (type) { document.addEventListener(type, drawnAtOnce(dispatch)); });
  document.addEventListener('submit', drawnAtOnce(function (ev) {
    // A form of the panel never navigates.
    ev.preventDefault();
    dispatch(ev);
  }));
  document.addEventListener('keydown', drawnAtOnce(onKey));
  document.addEventListener('langchange', onLangChange);
  window.addEventListener('resize', onResize);
}

action('logout', function () { logout(); });
