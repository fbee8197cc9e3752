// ---- Start-up ----

(function start() {
  I18N.mountSwitcher($('#langSwitch'));
  bindDocument();
  var collapsed = store.get('vldr.collapsed', []);
  S.collapsed = new Set(Array.isArray(collapsed) ? collapsed : []);
  I18N.apply();
  api('GET', '/api/me').then(function (me) {
    S.me = me && typeof me === 'object' ? me : S.me;
    renderRole();
    renderUrls();
    var ui = store.get('vldr.ui', {});
    S.view = ui && VIEW_NAMES.indexOf(ui.view) >= 0 ? ui.view : 'overview';
    S.cur = ui && typeof ui.cur === 'string' ? ui.cur : null;
    return api('GET', '/api/schema');
  }).then(function (schema) {
    setSchema(schema);
    return api('GET', '/api/presets');
  }).then(function (presets) {
    S.presets = Array.isArray(presets) ? presets : [];
    return loadMixers();
  }).then(function () {
    renderAll();
    openEvents();
  }).catch(function (e) {
    // A 401 has already left for the login page; anything else stays as far as it got.
    if (e && e.status !== 401) toast(e.message, 'err');
  });
})();
