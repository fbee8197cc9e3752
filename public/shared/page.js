'use strict';
// Helpers of both pages, the panel and the login page. The embed step puts
// the files of public/shared/ in front of each page's own script; they may
// use only the translation library (i18n.js), which the pages load first.

var ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// The one HTML escape: every value from the server or the user, and every
// text of tr(), goes through esc before it enters HTML.
function esc(v) {
  if (v === null || v === undefined) return '';
  return String(v).replace(/[&<>"']/g, function (c) { return ESC_MAP[c]; });
}

// One call of the JSON API. Resolves with { ok, status, data } for every
// reply (data: the body as an object, {} when it is not one); rejects only
// when no reply came.
function request(method, url, body) {
  var opts = { method: method, headers: {} };
  if (method !== 'GET') {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body === undefined ? {} : body);
  }
  return fetch(url, opts).then(function (res) {
    return res.text().then(function (text) {
      var data;
      try { data = JSON.parse(text); } catch (e) { data = {}; }
      if (data === null || typeof data !== 'object') data = {};
      return { ok: res.status >= 200 && res.status <= 299, status: res.status, statusText: res.statusText, data: data, headers: res.headers };
    });
  });
}

// Copies text; resolves true when it was copied. The clipboard interface
// needs a secure context, and the pages are usually served over plain HTTP:
// there a hidden text area and the copy command do it.
function copyText(text) {
  if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
    return navigator.clipboard.writeText(text).then(function () { return true; }, function () { return copyBySelection(text); });
  }
  return Promise.resolve(copyBySelection(text));
}

function copyBySelection(text) {
  var ta = document.createElement('textarea');
  ta.value = text;
  ta.readOnly = true;
  ta.style.position = 'fixed';
  ta.style.opacity = '0';
  ta.style.left = '-1000px';
  document.body.appendChild(ta);
  ta.select();
  var ok = false;
  try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
  ta.remove();
  return ok;
}
