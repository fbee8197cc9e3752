'use strict';
// The browser translation library: dictionaries register themselves here.
var I18N = (function () {
  var dicts = {};
  return {
    register: function (code, dict) { dicts[code] = dict; },
    t: function (key) { var d = dicts.en || {}; return typeof d[key] === 'string' ? d[key] : key; }
  };
})();
