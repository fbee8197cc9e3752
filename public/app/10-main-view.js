// ---- The main area: the shown view, or what stands in its place ----

function emptyHtml(title, text, extra) {
  return '<div class="empty" data-empty><h2>' + esc(title) + '</h2><p>' + esc(text) + '</p>' + (extra || '') + '</div>';
}

// The main area's content when there is nothing to show a view for, or
// undefined when the view itself should render.
function emptyState(m) {
  if (S.view === 'presets') return undefined;
  if (S.view === 'history' && m) return undefined;
  if (!S.mixers.length) {
    if (RO()) return emptyHtml(tr('empty.noMixers'), tr('empty.noMixersRo'));
    return emptyHtml(tr('empty.noMixers'), tr('empty.addHint'),
      '<div class="actions"><button type="button" class="btn primary" data-act="add">+ ' + esc(tr('top.addMixer')) + '</button>' +
      '<button type="button" class="btn" data-act="demo">' + esc(tr('empty.runDemo')) + '</button></div>' +
      '<p class="hint">' + esc(tr('empty.demoHint')) + '</p>');
  }
  if (m && neverRead(m)) {
    var scanBtn = '<div class="actions"><button type="button" class="btn" data-act="scan"' + (m.scanning ? ' disabled' : '') +
      '>⟳ ' + esc(tr('mixer.scan')) + '</button></div>';
    if (m.online) return emptyHtml(tr('empty.noData'), tr('empty.notRead'), scanBtn);
    return emptyHtml(tr('empty.offline'), tr('empty.noReply', { ip: m.ip }), scanBtn);
  }
  return undefined;
}

var firstViewMarked = false;

function renderView() {
  $$('#views [data-view], .topbar [data-view]').forEach(function (b) {
    b.classList.toggle('active', b.getAttribute('data-view') === S.view);
  });
  var main = $('#main');
  if (!S.schema) { replaceHtml(main, ''); return; }
  var m = curMixer();
  var key = S.view + ' ' + (m ? m.id : '') + ' ' + I18N.lang;
  // The same view of the same console in the same language is changed in
  // place; another one replaces the content.
  var same = main.getAttribute('data-key') === key;
  var view = VIEWS[S.view];
  var html = emptyState(m);
  var isEmpty = html !== undefined;
  if (!isEmpty) {
    try {
      html = view.render(m);
    } catch (e) {
      console.error(e);
      html = '<div class="empty" data-empty><p>' + esc(String(e && e.message || e)) + '</p></div>';
      isEmpty = true;
    }
  }
  if (main.className !== 'view-' + S.view) main.className = 'view-' + S.view;
  if (!same) main.setAttribute('data-key', key);
  if (same) morphHtml(main, html); else replaceHtml(main, html);
  if (!firstViewMarked) {
    firstViewMarked = true;
    try { performance.mark('vldr:first-view'); } catch (e) { /* no marks */ }
  }
  if (!isEmpty && view.after) {
    var shown = S.view;
    afterLayout(function () {
      if (S.view !== shown) return;
      try { view.after(); } catch (e) { console.error(e); }
    });
  }
}

RENDERS.view = renderView;
