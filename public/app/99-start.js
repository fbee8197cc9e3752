// ---- Start-up ----

(function start() {
  I18N.mountSwitcher($('#langSwitch'));
  bindDocument();
  I18N.apply();
  // The four start-up calls are sent at once and used in their order.
  var early = ['/api/schema', '/api/presets', '/api/mixers'].map(function (url) {
    var p = api('GET', url);
    p.catch(function () { /* handled where it is used */ });
    return p;
  });
  api('GET', '/api/me').then(function (me) {
    if (me && typeof me === 'object') update({ type: 'me', me: me });
    var ui = prefs.get('vldr.ui', {});
    update({
      type: 'show',
      view: ui && isView(ui.view) ? ui.view : 'overview',
      cur: ui && typeof ui.cur === 'string' ? ui.cur : null
    });
    return early[0];
  }).then(function (schema) {
    update({ type: 'schema', schema: schema });
    if (S.schema) renameOldCardKeys();
    return early[1];
  }).then(function (presets) {
    update({ type: 'presets', list: presets });
    return loadMixers(early[2]);
  }).then(function () {
    loadModels();
    restorePending();
    startDrawing();
    openEvents();
  }).catch(function (e) {
    // A 401 has already left for the login page; anything else stays as far as it got.
    if (e && e.status !== 401) toast(e.message, 'err');
  });
})();
