'use strict';
// The panel's dictionaries as the tests read them: the texts a user sees in
// each language, with placeholders and plural forms filled in.
const fs = require('node:fs');
const path = require('node:path');

const cache = {};

function dict(lang) {
  if (!cache[lang]) {
    let found = null;
    const I18N = { register: (code, d) => { found = d; } };
    const file = path.join(__dirname, '..', '..', '..', 'public', 'locales', lang + '.js');
    new Function('I18N', fs.readFileSync(file, 'utf8'))(I18N);
    cache[lang] = found;
  }
  return cache[lang];
}

// Text of a key in a language; parameters replace {name}; plural messages
// take their form from params.n.
function text(lang, key, params = {}) {
  let v = dict(lang)[key];
  if (v === undefined) throw new Error('no key ' + key);
  if (typeof v === 'object') {
    const cat = new Intl.PluralRules(lang === 'pl' ? 'pl-PL' : 'en-GB').select(Number(params.n) || 0);
    v = v[cat] || v.other;
  }
  return v.replace(/\{(\w+)\}/g, (m, k) => (k in params ? String(params[k]) : m));
}

// A schema label as shown in a language.
function label(lang, l) {
  const map = dict(lang).lbl || {};
  return map[l] || l;
}

module.exports = { dict, text, label };
