// ---- Start-up ----

(function start() {
  I18N.mountSwitcher($('#langSwitch'));
  bindDocument();
  var collapsed = store.get('vldr.collapsed', []);
  S.collapsed = new Set(Array.isArray(collapsed) ? collapsed : []);
  I18N.apply();
  // The four start-up calls are sent at once and used in their order.
  var early = ['/api/schema', '/api/presets', '/api/mixers'].map(function (url) {
    var p = api('GET', url);
    p.catch(function () { /* handled where it is used */ });
    return p;
  });
  api('GET', '/api/me').then(function (me) {
    S.me = me && typeof me === 'object' ? me : S.me;
    renderRole();
    renderUrls();
    var ui = store.get('vldr.ui', {});
    S.view = ui && VIEW_NAMES.indexOf(ui.view) >= 0 ? ui.view : 'overview';
    S.cur = ui && typeof ui.cur === 'string' ? ui.cur : null;
    return early[0];
  }).then(function (schema) {
    setSchema(schema);
    return early[1];
  }).then(function (presets) {
    S.presets = Array.isArray(presets) ? presets : [];
    return loadMixers(early[2]);
  }).then(function () {
    renderAll();
    openEvents();
  }).catch(function (e) {
    // A 401 has already left for the login page; anything else stays as far as it got.
    if (e && e.status !== 401) toast(e.message, 'err');
  });
})();
